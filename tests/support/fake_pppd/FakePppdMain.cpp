// fake-pppd [options] - a stand-in for pppd in the tests. It parses pppd's
// options as pppd does, reads the password from the passwordfd descriptor,
// plays a scenario (ROOT/scenario.<run>, ROOT/scenario or a link that comes
// up) with a fake ppp interface, pid file and the ip-up/ip-down scripts, and
// records what it saw under ROOT/record/<run>/. ROOT is $FAKE_PPPD_ROOT.
#include "Options.h"
#include "Record.h"
#include "Scenario.h"
#include "Session.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace fakepppd;

constexpr std::size_t kMaxPasswordBytes = 255;
constexpr int kMaxFdScan = 4096;

// The descriptors open at start, before the fake opens any of its own.
std::vector<int> OpenDescriptors()
{
    std::vector<int> fds;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        for (int fd = 0; fd < kMaxFdScan; ++fd) {
            if (::fcntl(fd, F_GETFD) >= 0)
                fds.push_back(fd);
        }
        return fds;
    }
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        int fd = -1;
        const std::string_view name = entry->d_name;
        const auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (ec == std::errc() && ptr == name.data() + name.size() && fd != own)
            fds.push_back(fd);
    }
    ::closedir(folder);
    std::sort(fds.begin(), fds.end());
    return fds;
}

std::string Joined(const std::vector<int>& fds)
{
    std::string text;
    for (const int fd : fds)
        text += std::to_string(fd) + "\n";
    return text;
}

std::string NulSeparated(char* const* strings, int count)
{
    std::string bytes;
    for (int i = 0; count < 0 ? strings[i] != nullptr : i < count; ++i) {
        bytes += strings[i];
        bytes += '\0';
    }
    return bytes;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// The password from `fd` to end of file, as the passwordfd plugin reads it:
// at most 255 bytes kept. False when the descriptor cannot be read.
bool ReadPassword(int fd, std::string& password)
{
    password.clear();
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        const std::size_t room = kMaxPasswordBytes - password.size();
        password.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return true;
}

bool SecondMs(int& ms)
{
    const char* text = std::getenv("FAKE_PPPD_SECOND_MS");
    if (text == nullptr)
        return true;
    const std::string_view value = text;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), ms);
    return ec == std::errc() && ptr == value.data() + value.size() && ms > 0;
}

bool LoadScenario(const World& world, const Record& record, std::vector<Step>& steps,
                  std::string& error)
{
    std::string text;
    const std::filesystem::path own = world.root / ("scenario." + std::to_string(record.Run()));
    if (!ReadFile(own.string(), text) && !ReadFile((world.root / "scenario").string(), text)) {
        steps = DefaultScenario();
        return true;
    }
    return ParseScenario(text, steps, error);
}

// The options file, then the command line, as pppd reads them.
bool ParseAll(int argc, char** argv, const World& world, const Record& record, Options& options)
{
    const std::string program = argv[0];
    const std::string file = (world.root / "etc/ppp/options").string();
    std::vector<std::string> words;
    std::string error;
    if (!ReadOptionsFile(file, words)) {
        record.Error(program + ": " + file + ": cannot read");
        return false;
    }
    if (!ParseOptions(words, {program, file, true}, options, error)) {
        record.Error(error);
        return false;
    }
    words.assign(argv + 1, argv + argc);
    if (!ParseOptions(words, {program, {}, ::getuid() == 0}, options, error)) {
        record.Error(error);
        return false;
    }
    if (!options.nodetach) {
        record.Error(program + ": fake pppd needs nodetach");
        return false;
    }
    return true;
}

int Play(int argc, char** argv, World& world, const Record& record)
{
    if (!SecondMs(world.secondMs)) {
        record.Error("fake pppd: FAKE_PPPD_SECOND_MS must be a positive number");
        return 1;
    }
    Options options;
    if (!ParseAll(argc, argv, world, record, options))
        return 2;
    if (options.pppoePlugin)
        record.Log("Plugin rp-pppoe.so loaded.");
    if (options.passwordFd >= 0) {
        std::string password;
        if (!ReadPassword(options.passwordFd, password)) {
            record.Error("fake pppd: cannot read the password from descriptor " +
                         std::to_string(options.passwordFd));
            return 1;
        }
        record.Write("password", password);
    }
    std::vector<Step> steps;
    std::string error;
    if (!LoadScenario(world, record, steps, error)) {
        record.Error("fake pppd: " + error);
        return 1;
    }
    Session session(world, options, record);
    return session.Run(steps);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<int> fds = OpenDescriptors();
    const char* root = std::getenv("FAKE_PPPD_ROOT");
    if (root == nullptr || *root == '\0') {
        const std::string message = "fake pppd: FAKE_PPPD_ROOT is not set\n";
        WriteAll(STDERR_FILENO, message);
        return 1;
    }
    World world;
    world.root = root;
    sigemptyset(&world.handled);
    for (const int signo : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&world.handled, signo);
    ::sigprocmask(SIG_BLOCK, &world.handled, &world.scriptMask);
    // A reader that went away must not kill the fake before it records its end.
    std::signal(SIGPIPE, SIG_IGN);

    Record record;
    if (!record.Open(world.root / "record")) {
        WriteAll(STDERR_FILENO, "fake pppd: cannot make a record folder\n");
        return 1;
    }
    record.Write("argv", NulSeparated(argv, argc));
    record.Write("fds", Joined(fds));
    record.Write("environ", NulSeparated(environ, -1));
    const int status = Play(argc, argv, world, record);
    record.Write("exit", std::to_string(status) + "\n");
    return status;
}
