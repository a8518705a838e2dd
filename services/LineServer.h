#pragma once

#include "platform/ras/LineProtocol.h"
#include "platform/ras/LineSocket.h"
#include "services/LineEngineInterface.h"
#include "services/LineLog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace lined {

// The line service: one engine served over a Unix-domain socket in the
// service folder, one thread per client. A client that sends damage gets an
// error answer or is dropped; everyone else is served on. Idle and slow
// clients cannot lock others out: an idle connection is closed after a
// while, a begun request has one deadline for the whole of it, and a full
// service makes room for a newcomer by closing its oldest idle connection
// (else the one whose request has been arriving longest). It is either a
// user's own service (the simulated line, for that user alone) or the
// system service (an engine from outside, for root and one group).
class LineServer
{
public:
    static constexpr int kMaxClients = 1024;
    static constexpr int kFrameTimeoutMs = 5000; // a begun request must complete in time
    static constexpr int kIdleTimeoutMs = 60000; // between requests

    struct Limits
    {
        int frameTimeoutMs = kFrameTimeoutMs;
        int idleTimeoutMs = kIdleTimeoutMs;
        int maxClients = kMaxClients;
    };

    // The demo account of the README, created on the first start of the
    // simulated line only.
    static constexpr const char* kDemoUser = "demo";
    static constexpr const char* kDemoPassword = "demo123";

    // Made once the service lock is held (only its holder may load the
    // state); null when it cannot start.
    using EngineFactory = std::function<std::unique_ptr<ILineEngine>()>;

    struct Options
    {
        std::string folder;      // lock and socket, ending in '/'
        std::string stateFolder; // the simulation's state and the log; empty: `folder`
        Limits limits;
        // The system service: root and members of this group are served and
        // may open the socket (0660, root's and the group's); the folders are
        // made when missing. Unset: this user alone (socket 0600).
        std::optional<gid_t> group;
        // Unset: the simulated line, with its state in `stateFolder` and the
        // defaults and demo account on its first start.
        EngineFactory engine;
    };

    explicit LineServer(std::string folder);
    LineServer(std::string folder, Limits limits);
    explicit LineServer(Options options);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    enum class StartResult
    {
        Started,
        AlreadyRunning,
        Failed,
    };
    // Takes the service lock, makes the engine and listens.
    StartResult Start();

    // Serves until Stop() or a Shutdown request; then ends every client.
    void Run();

    // Safe from any thread and from a signal-waiting thread.
    void Stop();

private:
    struct Subscriber
    {
        std::uint64_t id = 0;
        int fd = -1;
        std::mutex writeMutex;
        bool dead = false;
        void Push(std::uint64_t token);
    };

    void Serve(sys::UniqueFd fd);
    // `listing`: the client's room for listings, kept from one to the next;
    // `sentMore`: bytes after this request have come.
    bool ServeOne(int fd, const std::string& payload, std::string& listing, bool& keep,
                  bool sentMore);
    void ServePush(int fd, std::uint32_t requestId, bool sentMore);
    std::uint32_t Register(const ras::line::Request& request);
    bool Admit(int fd);
    void MakeRoomLocked();
    void ClientEnded(int fd);
    static bool LimitIdleWait(int fd, int idleMs);
    bool PeerMayUse(int fd) const;
    bool PrepareFolders() const;
    bool OpenSocket();
    std::unique_ptr<ILineEngine> MakeSimulation();
    void FirstStartDefaults(ILineSimulation& line);

    const Options m_options;
    const std::string m_folder;
    const std::string m_stateFolder;
    const Limits m_limits;
    LineLog m_log;
    sys::UniqueFd m_lock;
    sys::UniqueFd m_listen;
    sys::UniqueFd m_wakeRead;
    sys::UniqueFd m_wakeWrite;
    std::unique_ptr<ILineEngine> m_engine;
    std::atomic<bool> m_stopping{false};

    std::mutex m_mutex;
    std::condition_variable m_clientsDone;
    using Clock = std::chrono::steady_clock;
    struct Client
    {
        enum class State
        {
            Idle,    // between requests, since `since`
            Reading, // a request began arriving at `since`
            Serving, // a request is being answered
            Push,    // a notification channel
        };
        State state = State::Idle;
        Clock::time_point since = Clock::now();
        bool closing = false; // shut down to make room; no longer counted
    };
    // False when the client is being closed to make room.
    bool SetState(int fd, Client::State state);

    std::map<int, Client> m_clients; // by descriptor; ended at shutdown
    std::size_t m_closing = 0;
    std::map<std::uint64_t, std::shared_ptr<Subscriber>> m_subscribers;
};

} // namespace lined
