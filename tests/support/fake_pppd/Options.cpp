#include "Options.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>
#include <string_view>

namespace fakepppd {

namespace {

enum class Arg
{
    None,
    Number,
    Text,
    Plugin,
};

enum class Needs
{
    Nothing,
    Pppoe,    // an option of rp-pppoe.so
    Password, // an option of passwordfd.so
};

// option - one entry of the fake's option table, in pppd's manner.
struct Option
{
    const char* name;
    Arg arg;
    bool privileged; // refused from a caller that is not root
    Needs needs;     // unknown until that plugin is loaded
    int min;         // Number: accepted range
    int max;
    void (*apply)(Options&, const std::string&, int);
};

constexpr int kMax = INT_MAX;

void Ignore(Options&, const std::string&, int) {}

// clang-format off
const Option kOptions[] = {
    {"nodetach", Arg::None, false, Needs::Nothing, 0, 0,
     [](Options& o, const std::string&, int) { o.nodetach = true; }},
    {"updetach", Arg::None, false, Needs::Nothing, 0, 0,
     [](Options& o, const std::string&, int) { o.nodetach = false; }},
    {"noauth", Arg::None, true, Needs::Nothing, 0, 0, Ignore},
    {"auth", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"persist", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"nopersist", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"noipdefault", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"defaultroute", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"nodefaultroute", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"replacedefaultroute", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"usepeerdns", Arg::None, false, Needs::Nothing, 0, 0,
     [](Options& o, const std::string&, int) { o.usepeerdns = true; }},
    {"debug", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"hide-password", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"noccp", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"novj", Arg::None, false, Needs::Nothing, 0, 0, Ignore},
    {"maxfail", Arg::Number, false, Needs::Nothing, 0, kMax, Ignore},
    {"holdoff", Arg::Number, false, Needs::Nothing, 0, kMax, Ignore},
    {"lcp-echo-interval", Arg::Number, false, Needs::Nothing, 0, kMax,
     [](Options& o, const std::string&, int n) { o.lcpEchoInterval = n; }},
    {"lcp-echo-failure", Arg::Number, false, Needs::Nothing, 0, kMax,
     [](Options& o, const std::string&, int n) { o.lcpEchoFailure = n; }},
    {"mtu", Arg::Number, false, Needs::Nothing, 128, 16384,
     [](Options& o, const std::string&, int n) { o.mtu = n; }},
    {"mru", Arg::Number, false, Needs::Nothing, 128, 16384, Ignore},
    {"linkname", Arg::Text, true, Needs::Nothing, 0, 0,
     [](Options& o, const std::string& s, int) { o.linkname = s; }},
    {"ipparam", Arg::Text, false, Needs::Nothing, 0, 0,
     [](Options& o, const std::string& s, int) { o.ipparam = s; }},
    {"user", Arg::Text, false, Needs::Nothing, 0, 0, Ignore},
    {"remotename", Arg::Text, false, Needs::Nothing, 0, 0,
     [](Options& o, const std::string& s, int) { o.remotename = s; }},
    {"plugin", Arg::Plugin, true, Needs::Nothing, 0, 0, Ignore},
    {"pppoe-padi-timeout", Arg::Number, false, Needs::Pppoe, 1, kMax,
     [](Options& o, const std::string&, int n) { o.padiTimeout = n; }},
    {"pppoe-padi-attempts", Arg::Number, false, Needs::Pppoe, 1, kMax,
     [](Options& o, const std::string&, int n) { o.padiAttempts = n; }},
    {"pppoe-service", Arg::Text, false, Needs::Pppoe, 0, 0, Ignore},
    {"pppoe-ac-name", Arg::Text, false, Needs::Pppoe, 0, 0, Ignore},
    {"passwordfd", Arg::Number, false, Needs::Password, 0, kMax,
     [](Options& o, const std::string&, int n) { o.passwordFd = n; }},
};
// clang-format on

constexpr std::string_view kNicPrefix = "nic-";

bool Loaded(const Options& options, Needs needs)
{
    switch (needs) {
    case Needs::Nothing:
        return true;
    case Needs::Pppoe:
        return options.pppoePlugin;
    case Needs::Password:
        return options.passwordPlugin;
    }
    return false;
}

const Option* Find(const std::string& word, const Options& options)
{
    for (const Option& option : kOptions) {
        if (word == option.name)
            return Loaded(options, option.needs) ? &option : nullptr;
    }
    return nullptr;
}

bool ParseNumber(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// The plugin's own name: pppd looks a bare name up in its plugin folder.
std::string_view PluginName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool LoadPlugin(const std::string& path, Options& options)
{
    const std::string_view name = PluginName(path);
    if (name == "rp-pppoe.so") {
        options.pppoePlugin = true;
        return true;
    }
    if (name == "passwordfd.so") {
        options.passwordPlugin = true;
        return true;
    }
    return false;
}

class Parser
{
public:
    Parser(const OptionSource& source, Options& options, std::string& error)
        : m_source(source), m_options(options), m_error(error)
    {
    }

    bool Word(const std::vector<std::string>& words, std::size_t& i)
    {
        const std::string& word = words[i];
        if (word.size() > kNicPrefix.size() && word.starts_with(kNicPrefix) &&
            m_options.pppoePlugin)
            return Nic(word);
        const Option* option = Find(word, m_options);
        if (option == nullptr)
            return Fail("unrecognized option '" + word + "'");
        if (option->privileged && !m_source.privileged)
            return Fail("using the " + word + " option requires root privilege");
        if (option->arg == Arg::None) {
            option->apply(m_options, {}, 0);
            return true;
        }
        if (i + 1 >= words.size())
            return Fail("too few parameters for option " + word);
        return Argument(*option, words[++i]);
    }

private:
    bool Nic(const std::string& word)
    {
        if (!m_source.privileged)
            return Fail("using the " + word + " option requires root privilege");
        m_options.nic = word.substr(kNicPrefix.size());
        return true;
    }

    bool Argument(const Option& option, const std::string& value)
    {
        if (option.arg == Arg::Plugin) {
            if (!LoadPlugin(value, m_options))
                return Fail("Couldn't load plugin " + value);
            return true;
        }
        int number = 0;
        if (option.arg == Arg::Number) {
            if (!ParseNumber(value, number))
                return Fail("invalid numeric parameter '" + value + "' for " + option.name +
                            " option");
            if (number < option.min || number > option.max)
                return Fail(std::string(option.name) + " value must be between " +
                            std::to_string(option.min) + " and " + std::to_string(option.max));
        }
        option.apply(m_options, value, number);
        return true;
    }

    bool Fail(const std::string& message)
    {
        m_error = m_source.program + ": ";
        if (!m_source.file.empty())
            m_error += "In file " + m_source.file + ": ";
        m_error += message;
        return false;
    }

    const OptionSource& m_source;
    Options& m_options;
    std::string& m_error;
};

} // namespace

bool ParseOptions(const std::vector<std::string>& words, const OptionSource& source,
                  Options& options, std::string& error)
{
    Parser parser(source, options, error);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!parser.Word(words, i))
            return false;
    }
    return true;
}

bool ReadOptionsFile(const std::string& path, std::vector<std::string>& words)
{
    words.clear();
    std::ifstream in(path);
    if (!in)
        return errno == ENOENT;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream split(line);
        std::string word;
        while (split >> word)
            words.push_back(word);
    }
    return !in.bad();
}

} // namespace fakepppd
