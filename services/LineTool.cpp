// korvanel-line - the line service's command-line tool: the system's own
// dialer and the operator's console. Texts of the system are CP936; the
// terminal gets UTF-8.
#include "platform/codepage/Codepage.h"
#include "platform/ras/LineServiceClient.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ras;
using Args = std::vector<std::string>;

struct Command
{
    const char* name;
    const char* args;
    const char* help;
    std::size_t minArgs;
    std::size_t maxArgs;
    int (*run)(LineServiceClient& line, const Args& args);
};

std::string Out(const std::string& gbk)
{
    return cp936::ToUtf8(gbk);
}

std::string In(const std::string& utf8)
{
    return cp936::FromUtf8(utf8);
}

int Report(std::uint32_t result)
{
    if (result == kSuccess)
        return 0;
    std::cerr << "error " << result << ": " << Out(RasGetErrorString(result)) << '\n';
    return 1;
}

bool ParseNumber(const std::string& text, std::uint64_t& value)
{
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    return !digits.empty() && ec == std::errc() && ptr == end;
}

std::string Hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// A password never comes from the command line, where every user of the
// machine could read it: one line of standard input, unechoed on a terminal.
std::string ReadPassword()
{
    const bool tty = ::isatty(0) != 0;
    termios old{};
    if (tty) {
        std::cerr << "password: " << std::flush;
        ::tcgetattr(0, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(0, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (tty) {
        ::tcsetattr(0, TCSANOW, &old);
        std::cerr << '\n';
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

const char* StateName(std::uint32_t state)
{
    switch (state) {
    case kRasConnStateConnected:
        return "connected";
    case kRasConnStateConnectDevice:
        return "dialling";
    case kRasConnStateDisconnected:
        return "disconnecting";
    default:
        return "unknown";
    }
}

void PrintConnections(const LineSnapshot& s)
{
    std::size_t shown = 0;
    for (const auto& c : s.connections) {
        if (!c.listed)
            continue;
        ++shown;
        std::cout << Hex(c.handle) << "  " << StateName(c.state) << (c.stalled ? " (stalled)" : "")
                  << "  entry=" << Out(c.entryName) << "  user=" << Out(c.userName)
                  << "  ip=" << (c.ipAddress.empty() ? "-" : c.ipAddress)
                  << "  sent=" << c.stats.bytesSent << "  received=" << c.stats.bytesReceived
                  << "  up=" << c.stats.connectDurationMs / 1000 << "s\n";
    }
    if (shown == 0)
        std::cout << "no connections\n";
}

void PrintDevices(const std::vector<RasDevInfo>& devices)
{
    for (const auto& d : devices)
        std::cout << Out(d.deviceType) << "  " << Out(d.deviceName) << '\n';
    if (devices.empty())
        std::cout << "no devices\n";
}

// A handle in decimal or 0x-hex, or the entry name of a listed connection.
bool Resolve(LineServiceClient& line, const std::string& what, HRASCONN& handle)
{
    LineSnapshot s;
    if (line.Snapshot(s) != kSuccess)
        return false;
    std::uint64_t number = 0;
    const bool numeric = ParseNumber(what, number);
    for (const auto& c : s.connections) {
        if ((numeric && c.handle == number) || (c.listed && c.entryName == In(what))) {
            handle = c.handle;
            return true;
        }
    }
    std::cerr << "no connection " << what << '\n';
    return false;
}

int CmdStatus(LineServiceClient& line, const Args&)
{
    LineSnapshot s;
    if (const auto e = line.Snapshot(s); e != kSuccess)
        return Report(e);
    std::cout << "service folder: " << line.Folder() << '\n'
              << "dial delay: " << s.dialDelayMs << " ms\n"
              << "hang-up delay: " << s.hangUpDelayMs << " ms\n"
              << "traffic rate: " << s.trafficRate << " bytes/s received\n"
              << "echo: every " << s.echoIntervalMs << " ms, a stalled line drops after "
              << s.echoFailures << " unanswered\n";
    if (s.failNextCount > 0)
        std::cout << "faults: next " << s.failNextCount << " dials fail with " << s.failNextError
                  << (s.failNextWithHandle ? " (with handle)" : " (no handle)") << '\n';
    else
        std::cout << "faults: none\n";
    std::cout << "devices:\n";
    PrintDevices(s.devices);
    std::cout << "phone book:\n";
    for (const auto& e : s.entries)
        std::cout << "  " << Out(e.name) << "  device=" << Out(e.properties.deviceType) << ':'
                  << Out(e.properties.deviceName) << '\n';
    std::cout << "accounts:";
    for (const auto& a : s.accounts)
        std::cout << ' ' << Out(a);
    std::cout << "\nconnections:\n";
    PrintConnections(s);
    return 0;
}

int CmdDevices(LineServiceClient& line, const Args&)
{
    std::vector<RasDevInfo> devices;
    if (const auto e = line.EnumDevices(devices); e != kSuccess)
        return Report(e);
    PrintDevices(devices);
    return 0;
}

int CmdConnections(LineServiceClient& line, const Args&)
{
    LineSnapshot s;
    if (const auto e = line.Snapshot(s); e != kSuccess)
        return Report(e);
    PrintConnections(s);
    return 0;
}

int CmdAccounts(LineServiceClient& line, const Args&)
{
    LineSnapshot s;
    if (const auto e = line.Snapshot(s); e != kSuccess)
        return Report(e);
    for (const auto& a : s.accounts)
        std::cout << Out(a) << '\n';
    return 0;
}

int CmdDial(LineServiceClient& line, const Args& a)
{
    HRASCONN handle = 0;
    const std::uint32_t e = line.Dial({In(a[0]), In(a[1]), In(ReadPassword())}, handle);
    if (e != kSuccess && handle != 0)
        line.HangUp(handle); // never leave a failed dial's handle behind
    if (e != kSuccess)
        return Report(e);
    RasPppIp ip;
    line.GetProjectionInfo(handle, ip);
    std::cout << "connected " << Hex(handle) << " ip=" << ip.ipAddress << '\n';
    return 0;
}

int CmdHangUp(LineServiceClient& line, const Args& a)
{
    HRASCONN handle = 0;
    if (!Resolve(line, a[0], handle))
        return 1;
    return Report(line.HangUp(handle));
}

int CmdDrop(LineServiceClient& line, const Args& a)
{
    HRASCONN handle = 0;
    if (!Resolve(line, a[0], handle))
        return 1;
    return Report(line.DropConnection(handle));
}

int CmdStall(LineServiceClient& line, const Args& a)
{
    return Report(line.StallLine(In(a[0])));
}

int CmdAddAccount(LineServiceClient& line, const Args& a)
{
    return Report(line.AddAccount(In(a[0]), In(ReadPassword())));
}

int CmdRemoveAccount(LineServiceClient& line, const Args& a)
{
    return Report(line.RemoveAccount(In(a[0])));
}

int CmdSetDevices(LineServiceClient& line, const Args& a)
{
    std::vector<RasDevInfo> devices;
    for (const auto& item : a) {
        const auto colon = item.find(':');
        if (colon == std::string::npos) {
            std::cerr << "a device is TYPE:NAME, not " << item << '\n';
            return 2;
        }
        devices.push_back({In(item.substr(0, colon)), In(item.substr(colon + 1))});
    }
    return Report(line.SetDevices(devices));
}

bool Number(const std::string& text, std::uint64_t& value)
{
    if (ParseNumber(text, value))
        return true;
    std::cerr << "not a number: " << text << '\n';
    return false;
}

int CmdDialDelay(LineServiceClient& line, const Args& a)
{
    std::uint64_t ms = 0;
    if (!Number(a[0], ms) || ms > 24ull * 3600 * 1000)
        return 2;
    return Report(line.SetDialDelay(std::chrono::milliseconds(static_cast<std::int64_t>(ms))));
}

int CmdHangUpDelay(LineServiceClient& line, const Args& a)
{
    std::uint64_t ms = 0;
    if (!Number(a[0], ms) || ms > 24ull * 3600 * 1000)
        return 2;
    return Report(line.SetHangUpDelay(std::chrono::milliseconds(static_cast<std::int64_t>(ms))));
}

int CmdRate(LineServiceClient& line, const Args& a)
{
    std::uint64_t rate = 0;
    if (!Number(a[0], rate))
        return 2;
    return Report(line.SetTrafficRate(rate));
}

int CmdFailNext(LineServiceClient& line, const Args& a)
{
    std::uint64_t count = 0;
    std::uint64_t error = 0;
    if (!Number(a[0], count) || !Number(a[1], error) || count > 1000000 || error > UINT32_MAX)
        return 2;
    bool withHandle = false;
    if (a.size() == 3) {
        if (a[2] != "--with-handle") {
            std::cerr << "unknown option " << a[2] << '\n';
            return 2;
        }
        withHandle = true;
    }
    return Report(
        line.FailNextDials(static_cast<int>(count), static_cast<std::uint32_t>(error), withHandle));
}

int CmdEcho(LineServiceClient& line, const Args& a)
{
    std::uint64_t ms = 0;
    std::uint64_t failures = 0;
    if (!Number(a[0], ms) || !Number(a[1], failures) || ms > 24ull * 3600 * 1000 ||
        failures > INT32_MAX)
        return 2;
    return Report(line.SetEcho(std::chrono::milliseconds(static_cast<std::int64_t>(ms)),
                               static_cast<int>(failures)));
}

int CmdStart(LineServiceClient& line, const Args&)
{
    return Report(line.EnsureRunning());
}

int CmdStop(LineServiceClient& line, const Args&)
{
    const std::uint32_t e = line.Shutdown();
    if (e == kErrorRasmanCannotInitialize) {
        std::cout << "the service is not running\n";
        return 0;
    }
    return Report(e);
}

const Command kCommands[] = {
    {"status", "", "show everything: settings, faults, devices, phone book, accounts, connections",
     0, 0, CmdStatus},
    {"devices", "", "list the remote-access devices (type and name)", 0, 0, CmdDevices},
    {"connections", "", "list the connections with state, address and traffic", 0, 0,
     CmdConnections},
    {"dial", "ENTRY USER",
     "dial ENTRY from outside as USER; the password is one line of standard input", 2, 2, CmdDial},
    {"hangup", "HANDLE|ENTRY", "hang up a connection as its owner would", 1, 1, CmdHangUp},
    {"drop", "HANDLE|ENTRY", "end a connection as the operator would (no hang-up delay)", 1, 1,
     CmdDrop},
    {"stall", "ENTRY",
     "the entry's connected line goes dead: still listed, no traffic; it drops once its echoes "
     "go unanswered (see set-echo)",
     1, 1, CmdStall},
    {"accounts", "", "list the operator's account names (never passwords)", 0, 0, CmdAccounts},
    {"add-account", "USER", "add an account or give it a new password (one line of standard input)",
     1, 1, CmdAddAccount},
    {"remove-account", "USER", "remove an account", 1, 1, CmdRemoveAccount},
    {"set-devices", "[TYPE:NAME ...]",
     "replace the device list; no argument leaves no device (e.g. pppoe:\"WAN Miniport (PPPOE)\")",
     0, 64, CmdSetDevices},
    {"set-dial-delay", "MS", "how long a dial takes, in milliseconds", 1, 1, CmdDialDelay},
    {"set-hangup-delay", "MS", "how long a hang-up takes, in milliseconds", 1, 1, CmdHangUpDelay},
    {"set-rate", "BYTES_PER_SECOND",
     "traffic of every connected line: bytes received per second (a quarter of it is sent)", 1, 1,
     CmdRate},
    {"set-echo", "INTERVAL_MS FAILURES",
     "echo timing of the lines: a stalled line drops after INTERVAL_MS x FAILURES "
     "(10000 3 at first)",
     2, 2, CmdEcho},
    {"fail-next", "COUNT ERROR [--with-handle]",
     "make the next COUNT dials fail with error number ERROR, handing back a handle or not; "
     "0 0 clears",
     2, 3, CmdFailNext},
    {"start", "", "start the service unless it runs", 0, 0, CmdStart},
    {"stop", "", "end the service (connections end with it; the phone book stays)", 0, 0, CmdStop},
};

void Usage(std::ostream& out)
{
    out << "usage: korvanel-line COMMAND [ARGUMENTS]\n"
           "       korvanel-line --help | help [COMMAND]\n\n"
           "Controls the line service, which stands in for the remote-access service,\n"
           "the PPPoE line and the operator. The service is started when needed; its\n"
           "folder is $KORVANEL_LINE_DIR, else the user's runtime folder.\n\n"
           "Commands:\n";
    for (const auto& c : kCommands) {
        std::string head = std::string(c.name) + (*c.args ? " " : "") + c.args;
        out << "  " << head;
        if (head.size() >= 34)
            out << "\n" << std::string(36, ' ');
        else
            out << std::string(34 - head.size(), ' ');
        out << c.help << '\n';
    }
    out << "\nLimits of the service: 16,384 phone-book entries, 16,384 accounts,\n"
           "16,384 connections alive at once (the 64 newest failed dials among them),\n"
           "an address pool of 16,384 (10.64.0.2 upwards), 1,024 clients at once\n"
           "(an idle client is closed after a minute, or sooner to make room), and\n"
           "5 s for a request to arrive whole.\n"
           "\nExit status: 0 done, 1 the service refused (the error number and its\n"
           "reason are printed), 2 wrong usage.\n";
}

const Command* Find(const std::string& name)
{
    for (const auto& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage(std::cerr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        if (args.size() > 1) {
            if (const Command* c = Find(args[1])) {
                std::cout << "usage: korvanel-line " << c->name << ' ' << c->args << "\n  "
                          << c->help << '\n';
                return 0;
            }
        }
        Usage(std::cout);
        return 0;
    }
    const Command* command = Find(args[0]);
    if (!command) {
        std::cerr << "unknown command " << args[0] << "\n\n";
        Usage(std::cerr);
        return 2;
    }
    args.erase(args.begin());
    if (args.size() < command->minArgs || args.size() > command->maxArgs) {
        std::cerr << "usage: korvanel-line " << command->name << ' ' << command->args << '\n';
        return 2;
    }
    LineServiceClient line;
    if (line.Folder().empty()) {
        std::cerr << "the service folder cannot be used (not private to this user)\n";
        return 1;
    }
    return command->run(line, args);
}
