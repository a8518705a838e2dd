#include "client/panel/DesktopLinks.h"

#include "client/panel/DesktopEntry.h"
#include "platform/codepage/Codepage.h"

#include <filesystem>

std::string DesktopLinks::Resolve(const std::string& path)
{
    const std::string utf8 = cp936::ToUtf8(path);
    std::error_code error;
    if (std::filesystem::is_symlink(utf8, error)) {
        std::filesystem::path target = std::filesystem::read_symlink(utf8, error);
        if (error)
            return {};
        if (target.is_relative())
            target = std::filesystem::path(utf8).parent_path() / target;
        return cp936::FromUtf8(target.lexically_normal().string());
    }
    if (!DesktopEntry::IsLauncherName(utf8))
        return {};
    std::optional<DesktopEntry> entry = DesktopEntry::Read(utf8);
    if (!entry)
        return {};
    if (entry->type == "Link")
        return cp936::FromUtf8(entry->url);
    std::vector<std::string> command = entry->Command();
    if (command.empty())
        return {};
    return cp936::FromUtf8(FindProgram(command.front()));
}
