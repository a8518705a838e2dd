#pragma once

#include "platform/ras/LineProtocol.h"
#include "platform/ras/LineSocket.h"
#include "services/LineEngineInterface.h"
#include "services/LineLog.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace lined {

// The line service: one engine served over a Unix-domain socket in the
// service folder, one thread per client. A client that sends damage gets an
// error answer or is dropped; everyone else is served on.
class LineServer
{
public:
    static constexpr int kMaxClients = 256;
    static constexpr int kFrameTimeoutMs = 5000; // a begun request must complete in time

    // The demo account of the README, created on the first start only.
    static constexpr const char* kDemoUser = "demo";
    static constexpr const char* kDemoPassword = "demo123";

    // `frameTimeoutMs`: how long a begun request may take to arrive whole.
    explicit LineServer(std::string folder, int frameTimeoutMs = kFrameTimeoutMs);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    enum class StartResult
    {
        Started,
        AlreadyRunning,
        Failed,
    };
    // Takes the service lock, loads the state and listens.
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
    bool ServeOne(int fd, const std::string& payload, bool& keep);
    void ServePush(int fd, std::uint32_t requestId);
    std::uint32_t Register(const ras::line::Request& request);
    void ClientStarted(int fd);
    void ClientEnded(int fd);
    void FirstStartDefaults(ILineSimulation& line);

    const std::string m_folder;
    const int m_frameTimeoutMs;
    LineLog m_log;
    sys::UniqueFd m_lock;
    sys::UniqueFd m_listen;
    sys::UniqueFd m_wakeRead;
    sys::UniqueFd m_wakeWrite;
    std::unique_ptr<ILineEngine> m_engine;
    std::atomic<bool> m_stopping{false};

    std::mutex m_mutex;
    std::condition_variable m_clientsDone;
    std::map<int, bool> m_clients; // fd -> present; ended at shutdown
    std::map<std::uint64_t, std::shared_ptr<Subscriber>> m_subscribers;
};

} // namespace lined
