#include "platform/system/Autostart.h"

#include "platform/system/AtomicFile.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace sys {

namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

std::string EscapeQuoted(const std::string& path)
{
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The string-value escapes of a Desktop Entry, and %% for the field codes.
std::string EscapeValue(const std::string& text)
{
    std::string value;
    for (char c : text) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

} // namespace

std::string DesktopExecValue(const std::string& path)
{
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {};
    bool reserved = path.find_first_of(kReserved) != std::string::npos;
    return EscapeValue(reserved ? EscapeQuoted(path) : path);
}

std::string AutostartFolder::DefaultFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/autostart";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/autostart";
}

AutostartFolder::AutostartFolder(std::string folder) : m_folder(std::move(folder)) {}

std::string AutostartFolder::PathOf(const std::string& name) const
{
    return m_folder + "/" + name + ".desktop";
}

bool AutostartFolder::Open() const
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    return std::filesystem::is_directory(m_folder, error) &&
           ::access(m_folder.c_str(), W_OK | X_OK) == 0;
}

bool AutostartFolder::HasValue(const std::string& name) const
{
    std::error_code error;
    return std::filesystem::symlink_status(PathOf(name), error).type() !=
           std::filesystem::file_type::not_found;
}

bool AutostartFolder::SetValue(const std::string& name, const std::string& programPath) const
{
    std::string exec = DesktopExecValue(programPath);
    if (exec.empty() || programPath.front() != '/')
        return false;
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        name +
                        "\n"
                        "Exec=" +
                        exec +
                        "\n"
                        "X-GNOME-Autostart-enabled=true\n";
    return WriteFileAtomically(PathOf(name), entry);
}

bool AutostartFolder::DeleteValue(const std::string& name) const
{
    std::error_code error;
    std::filesystem::remove(PathOf(name), error);
    return !HasValue(name);
}

} // namespace sys
