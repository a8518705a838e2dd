#include "client/panel/DropRules.h"

#include "platform/codepage/Codepage.h"

#include <sys/stat.h>

namespace droprules {
namespace {

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(cp936::ToUtf8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LastPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<CBarItem> DroppedItems(const std::vector<std::string>& paths, IShellLinks& links,
                                   IShellIcons& icons)
{
    std::vector<CBarItem> items;
    for (const std::string& path : paths) {
        const std::string name = LastPart(path);
        const std::size_t dot = name.rfind('.');
        std::string label = dot == std::string::npos ? name : name.substr(0, dot);
        std::string target = dot == std::string::npos ? std::string() : links.Resolve(path);
        if (target.empty())
            target = path;
        const IconIndex icon = IconForTarget(icons, target);
        if (!icon)
            continue;
        if (!target.empty() && target.back() != '/' && IsFolder(target))
            target += '/';
        items.push_back(CBarItem::Make(*icon, label, std::move(target)));
    }
    return items;
}

} // namespace droprules
