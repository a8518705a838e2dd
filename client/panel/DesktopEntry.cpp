#include "client/panel/DesktopEntry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One argument of Exec from `pos` on; false at the end.
bool NextArgument(std::string_view exec, std::size_t& pos, std::string& arg)
{
    while (pos < exec.size() && (exec[pos] == ' ' || exec[pos] == '\t'))
        ++pos;
    if (pos >= exec.size())
        return false;
    arg.clear();
    bool quoted = false;
    for (; pos < exec.size(); ++pos) {
        const char c = exec[pos];
        if (!quoted && (c == ' ' || c == '\t'))
            break;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted && c == '\\' && pos + 1 < exec.size()) {
            arg += exec[++pos];
            continue;
        }
        arg += c;
    }
    return true;
}

// Field codes are dropped; %% stands for '%'. An argument that was only a
// field code disappears.
bool DropFieldCodes(std::string& arg)
{
    std::string out;
    bool hadCode = false;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%' || i + 1 >= arg.size()) {
            out += arg[i];
            continue;
        }
        if (arg[++i] == '%') {
            out += '%';
            continue;
        }
        hadCode = true;
    }
    arg = std::move(out);
    return !(hadCode && arg.empty());
}

} // namespace

bool DesktopEntry::IsLauncherName(std::string_view path)
{
    return path.ends_with(".desktop");
}

DesktopEntry DesktopEntry::Parse(std::string_view text)
{
    DesktopEntry entry;
    bool inGroup = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = Trim(
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.starts_with('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        std::size_t eq = line.find('=');
        if (!inGroup || eq == std::string_view::npos)
            continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string value(Trim(line.substr(eq + 1)));
        if (key == "Type")
            entry.type = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "URL")
            entry.url = value;
        else if (key == "Path")
            entry.path = value;
    }
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::Read(const std::string& utf8Path)
{
    std::ifstream in(utf8Path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    if (bytes.find("[Desktop Entry]") == std::string::npos)
        return std::nullopt;
    return Parse(bytes);
}

std::vector<std::string> DesktopEntry::Command() const
{
    std::vector<std::string> args;
    std::size_t pos = 0;
    std::string arg;
    while (NextArgument(exec, pos, arg))
        if (DropFieldCodes(arg))
            args.push_back(arg);
    return args;
}

std::vector<std::string> SplitArguments(std::string_view line)
{
    std::vector<std::string> args;
    std::size_t pos = 0;
    std::string arg;
    while (NextArgument(line, pos, arg))
        args.push_back(arg);
    return args;
}

std::string FindProgram(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat st
        {
        };
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}
