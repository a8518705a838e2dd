#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keys of a desktop launcher file (.desktop) that the panel uses: the
// "Desktop Entry" group's Type, Exec, URL and Path. Texts are UTF-8, as in
// the file.
struct DesktopEntry
{
    std::string type;
    std::string exec;
    std::string url;
    std::string path; // the working folder of the program

    static bool IsLauncherName(std::string_view path);
    // Nothing when the file cannot be read or has no "Desktop Entry" group.
    static std::optional<DesktopEntry> Read(const std::string& utf8Path);
    static DesktopEntry Parse(std::string_view text);

    // Exec split into the program and its arguments as the desktop does it:
    // blanks separate, double quotes group (with \" \` \$ \\ escapes),
    // field codes such as %f or %U are dropped and %% is a '%'.
    std::vector<std::string> Command() const;
};

// A command line split as Exec is: blanks separate, double quotes group.
std::vector<std::string> SplitArguments(std::string_view line);

// A program name as the desktop finds it: a name with a '/' as it is, else
// the first executable of that name in PATH; empty when there is none.
std::string FindProgram(const std::string& name);
