#include "platform/net/InterfaceTable.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <memory>

namespace net {
namespace {

// The first number in a one-line sysfs file; false when unreadable (a
// driver without a speed answers EINVAL on read).
bool ReadNumber(const std::string& path, long long& value)
{
    std::ifstream in(path);
    if (!in)
        return false;
    long long v = 0;
    if (!(in >> v))
        return false;
    value = v;
    return true;
}

bool IsLoopback(const std::string& folder)
{
    long long type = 0;
    // ARPHRD_LOOPBACK
    return ReadNumber(folder + "/type", type) && type == 772;
}

struct DirCloser
{
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

bool ReadInterfaceTable(std::vector<InterfaceRow>& rows, const std::string& root)
{
    rows.clear();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(root.c_str()));
    if (!dir)
        return false;
    std::vector<InterfaceRow> loopback;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string folder = root + "/" + name;
        InterfaceRow row;
        row.name = name;
        long long index = 0;
        if (!ReadNumber(folder + "/ifindex", index))
            continue;
        row.index = static_cast<int>(index);
        long long mbps = 0;
        if (ReadNumber(folder + "/speed", mbps) && mbps > 0)
            row.speedBps = static_cast<std::uint64_t>(mbps) * 1000000u;
        (IsLoopback(folder) ? loopback : rows).push_back(row);
    }
    auto byIndex = [](const InterfaceRow& a, const InterfaceRow& b) {
        return a.index < b.index;
    };
    std::sort(rows.begin(), rows.end(), byIndex);
    std::sort(loopback.begin(), loopback.end(), byIndex);
    rows.insert(rows.end(), loopback.begin(), loopback.end());
    return !rows.empty();
}

std::string SpeedText(const std::vector<InterfaceRow>& rows)
{
    if (rows.empty())
        return {};
    char text[32];
    std::snprintf(text, sizeof(text), "%ldMbps",
                  static_cast<long>(rows.front().speedBps / 1000000u));
    return text;
}

std::string HostSpeedText(const std::string& root)
{
    std::vector<InterfaceRow> rows;
    if (!ReadInterfaceTable(rows, root))
        return {};
    return SpeedText(rows);
}

} // namespace net
