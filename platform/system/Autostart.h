#pragma once

#include <string>

namespace sys {

// The per-user list of programs the desktop starts at login: the XDG
// autostart folder, where the value `name` is the file name + ".desktop".
// It stands where the Run key stands on the system the client came from.
class AutostartFolder
{
public:
    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset
    // or not absolute.
    static std::string DefaultFolder();

    explicit AutostartFolder(std::string folder = DefaultFolder());

    const std::string& Folder() const { return m_folder; }
    // Makes the folder when it is missing; false when it cannot be made or
    // is not a writable folder.
    bool Open() const;
    bool HasValue(const std::string& name) const;
    // Writes a Desktop Entry that starts `programPath` (UTF-8, absolute)
    // with no arguments; false when it cannot be written or the path cannot
    // be expressed in an Exec line.
    bool SetValue(const std::string& name, const std::string& programPath) const;
    // True when the value is gone afterwards.
    bool DeleteValue(const std::string& name) const;

private:
    std::string PathOf(const std::string& name) const;

    std::string m_folder;
};

// The Exec value that runs `path` with no arguments: quoted when it holds a
// reserved character, with the escapes of the Desktop Entry format (the
// quoting's backslashes, then the string value's). Empty for a path that no
// Exec line can hold (a control character).
std::string DesktopExecValue(const std::string& path);

} // namespace sys
