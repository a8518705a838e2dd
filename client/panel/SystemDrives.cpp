#include "client/panel/SystemDrives.h"

#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

struct Mount
{
    std::string device;
    std::string point;
};

bool IsOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The mount table escapes blanks and backslashes as octal (\040).
std::string Unescape(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

std::vector<Mount> Mounts(std::string_view text)
{
    std::vector<Mount> mounts;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (fields >> device >> point)
            mounts.push_back({Unescape(device), Unescape(point)});
    }
    return mounts;
}

bool Under(const std::string& point, std::string_view folder)
{
    return point.size() > folder.size() && point.starts_with(folder) && point[folder.size()] == '/';
}

bool IsFloppy(const Mount& m)
{
    return m.device.starts_with("/dev/fd");
}

std::string MountTable()
{
    std::ifstream in("/proc/self/mounts");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home != nullptr && *home == '/' ? home : "";
}

} // namespace

std::vector<std::string> SystemDrives::UserDrives(std::string_view mounts, const std::string& home)
{
    std::vector<std::string> drives = {"/"};
    auto add = [&drives](const std::string& path) {
        if (!path.empty() && std::find(drives.begin(), drives.end(), path) == drives.end())
            drives.push_back(path);
    };
    add(home);
    for (const Mount& m : Mounts(mounts)) {
        const bool user =
            Under(m.point, "/media") || Under(m.point, "/run/media") || Under(m.point, "/mnt");
        if (user && m.device.starts_with("/dev/") && !IsFloppy(m))
            add(m.point);
    }
    return drives;
}

std::string SystemDrives::FloppyMount(std::string_view mounts)
{
    for (const Mount& m : Mounts(mounts))
        if (IsFloppy(m))
            return m.point;
    return {};
}

std::vector<std::string> SystemDrives::Drives()
{
    std::vector<std::string> drives;
    for (const std::string& path : UserDrives(MountTable(), Home()))
        drives.push_back(cp936::FromUtf8(path));
    return drives;
}

std::string SystemDrives::Floppy()
{
    return cp936::FromUtf8(FloppyMount(MountTable()));
}
