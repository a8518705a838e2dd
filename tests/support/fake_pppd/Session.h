#pragma once

#include "FakeInterface.h"
#include "Options.h"
#include "Record.h"
#include "Scenario.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fakepppd {

// Where the session lives and how fast its clock runs.
struct World
{
    std::filesystem::path root; // FAKE_PPPD_ROOT
    int secondMs = 1000;        // real milliseconds per pppd second
    sigset_t scriptMask{};      // the signal mask the fake was started with
    sigset_t handled{};         // SIGTERM, SIGHUP, SIGINT: blocked, taken with sigtimedwait
};

// The link the scenario plays: it comes up, passes or stops traffic, and
// ends with pppd's exit status, running ip-down first when it was up.
class Session
{
public:
    Session(const World& world, const Options& options, const Record& record);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Plays `steps` and waits for a signal after the last; the exit status.
    int Run(const std::vector<Step>& steps);

private:
    using Clock = std::chrono::steady_clock;
    enum class Woken
    {
        Deadline,
        Signal,
    };

    std::optional<int> Play(const Step& step);
    std::optional<int> Up(const Step& step);
    std::optional<int> Stall();
    std::optional<int> NoConcentrator();
    int Terminated() const;
    int Finish(int status);

    // Waits until `deadline` (none: for ever) or a handled signal, moving
    // the counters on every 100 ms while traffic passes.
    Woken Wait(std::optional<Clock::time_point> deadline);
    void Tick(Clock::time_point now);
    std::optional<Clock::time_point> After(long long pppdSeconds) const;

    bool WritePidFile();
    void RemovePidFile();
    void RunHook(const char* name, bool down);
    std::vector<std::string> HookEnvironment(bool down) const;
    long long ConnectSeconds() const;

    const World& m_world;
    const Options& m_options;
    const Record& m_record;
    FakeInterface m_interface;
    std::filesystem::path m_pidFile;
    Step m_link; // the `up` step in force
    bool m_up = false;
    bool m_traffic = false; // counters move
    Clock::time_point m_upSince;
    Clock::time_point m_nextTick;
    int m_signal = 0; // the signal that ended the session
};

} // namespace fakepppd
