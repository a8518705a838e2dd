#include "client/panel/ShortcutOpener.h"

#include "client/panel/AddDialogRules.h"
#include "client/panel/DesktopEntry.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/Opener.h"
#include "platform/system/Process.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// An address with a scheme ("mailto:x", "ftp://h") is no path.
bool HasScheme(const std::string& target)
{
    const std::size_t colon = target.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok)
            return false;
    }
    return true;
}

// The working folder the item names, or the program's own folder when it
// names none or a file (items this system makes name their target).
std::string FolderFor(const std::string& program, const std::string& workingDir)
{
    std::error_code error;
    if (!workingDir.empty() && std::filesystem::is_directory(workingDir, error))
        return workingDir;
    return std::filesystem::path(program).parent_path().string();
}

} // namespace

ShortcutOpener::ShortcutOpener(sys::IOpener& opener, StartFunction start)
    : m_opener(opener), m_start(std::move(start))
{
    if (!m_start)
        m_start = [](const std::string& program, const std::vector<std::string>& args,
                     const std::string& folder) {
            return sys::StartProgram(program, args, folder);
        };
}

bool ShortcutOpener::Open(const CBarItem& item)
{
    const std::string target = cp936::ToUtf8(item.target);
    if (target.empty())
        return false;
    if (adddialogs::IsWebAddress(target) || HasScheme(target))
        return m_opener.Open(target);
    std::error_code error;
    if (!std::filesystem::exists(target, error))
        return false;
    if (DesktopEntry::IsLauncherName(target) && !std::filesystem::is_directory(target, error))
        return StartLauncher(target);
    if (IsExecutableFile(target))
        return m_start(target, SplitArguments(cp936::ToUtf8(item.parameters)),
                       FolderFor(target, cp936::ToUtf8(item.workingDir)));
    return m_opener.Open(target);
}

bool ShortcutOpener::StartLauncher(const std::string& path)
{
    std::optional<DesktopEntry> entry = DesktopEntry::Read(path);
    if (!entry)
        return false;
    if (entry->type == "Link")
        return !entry->url.empty() && m_opener.Open(entry->url);
    std::vector<std::string> command = entry->Command();
    if (command.empty())
        return false;
    const std::string program = FindProgram(command.front());
    if (program.empty())
        return false;
    command.erase(command.begin());
    return m_start(program, command, entry->path);
}
