#pragma once

#include "platform/ras/LineProtocol.h"
#include "platform/ras/LineSnapshot.h"
#include "platform/ras/LineSocket.h"
#include "platform/ras/RasApi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ras {

// The default remote-access backend: talks to the line service of this
// user, starting it from the program folder when it is not running. A call
// pending when the service dies returns kErrorRasmanCannotInitialize; the
// next call starts the service again. A call the running service refuses
// or drops returns kErrorRequestNotAccepted or kErrorConnectionAborted. Thread-safe; each call uses
// its own connection, so a long dial never holds up another thread.
class LineServiceClient : public RasService
{
public:
    struct Options
    {
        std::string folder;  // empty: line::ServiceFolder()
        std::string program; // empty: the service program in the program folder
        bool autoStart = true;
        std::chrono::milliseconds startTimeout{10000};
    };

    LineServiceClient();
    explicit LineServiceClient(Options options);
    ~LineServiceClient() override;
    LineServiceClient(const LineServiceClient&) = delete;
    LineServiceClient& operator=(const LineServiceClient&) = delete;

    std::uint32_t EnumConnections(std::size_t capacity, std::vector<RasConn>& out,
                                  std::size_t& count) override;
    std::uint32_t GetProjectionInfo(HRASCONN conn, RasPppIp& out) override;
    std::uint32_t Dial(const RasDialParams& params, HRASCONN& handle) override;
    std::uint32_t HangUp(HRASCONN conn) override;
    std::uint32_t GetConnectStatus(HRASCONN conn, RasConnStatus& out) override;
    std::uint32_t EnumDevices(std::vector<RasDevInfo>& out) override;
    std::uint32_t ValidateEntryName(const std::string& entry) override;
    std::uint32_t SetEntryProperties(const std::string& entry, const RasEntry& props) override;
    std::uint32_t GetEntryProperties(const std::string& entry, RasEntry& props) override;
    std::uint32_t ConnectionNotification(HRASCONN conn, std::uint32_t flags,
                                         std::shared_ptr<sys::AutoResetEvent> event) override;
    std::uint32_t GetConnectionStatistics(HRASCONN conn, RasStats& out) override;

    // The operator's side, for the command-line tool and tests.
    std::uint32_t AddAccount(const std::string& user, const std::string& password);
    std::uint32_t RemoveAccount(const std::string& user);
    std::uint32_t SetDevices(const std::vector<RasDevInfo>& devices);
    std::uint32_t SetDialDelay(std::chrono::milliseconds delay);
    std::uint32_t SetHangUpDelay(std::chrono::milliseconds delay);
    std::uint32_t SetTrafficRate(std::uint64_t bytesPerSecond);
    std::uint32_t FailNextDials(int count, std::uint32_t error, bool withHandle);
    std::uint32_t DropConnection(HRASCONN conn);
    std::uint32_t SetEcho(std::chrono::milliseconds interval, int failures);
    std::uint32_t StallLine(const std::string& entry);
    std::uint32_t Snapshot(LineSnapshot& out);
    // Asks the service to end; kSuccess when it said yes. Never starts it.
    std::uint32_t Shutdown();
    // kSuccess when the service answers (started if need be).
    std::uint32_t EnsureRunning();

    const std::string& Folder() const { return m_folder; }

private:
    struct Registration
    {
        std::shared_ptr<sys::AutoResetEvent> event;
        HRASCONN conn = 0;
        std::uint32_t flags = 0;
    };

    // A connection to the service and the room its answers are read into,
    // kept with it so that a long answer finds its room made.
    struct Line
    {
        sys::UniqueFd fd;
        std::string room;
    };

    std::uint32_t Call(line::Request& request, line::Response& response, bool autoStart);
    std::uint32_t Call(line::Request& request, line::Response& response)
    {
        return Call(request, response, m_options.autoStart);
    }
    // `pooled`: the connection was used before (the service may have closed
    // it meanwhile).
    Line Acquire(bool autoStart, bool& pooled);
    static bool Exchange(Line& line, const std::string& frame, std::string_view& payload);
    static bool Answer(Line& line, std::string_view& payload);
    std::uint32_t LostCall();
    void Release(Line line);
    sys::UniqueFd Connect(bool autoStart);
    bool StartService();
    bool SpawnService();

    bool OpenPushLocked(bool autoStart);
    std::uint32_t SendRegistration(std::uint64_t subscriber, std::uint64_t token,
                                   const Registration& r, bool autoStart);
    void PushLoop();
    void ChannelLost();
    void Reregister();

    const Options m_options;
    const std::string m_folder;
    const std::string m_program;
    std::atomic<std::uint32_t> m_nextId{1};

    std::mutex m_poolMutex;
    std::vector<Line> m_pool;

    std::mutex m_pushMutex;
    std::condition_variable m_pushChanged;
    bool m_stopping = false;
    sys::UniqueFd m_push;
    std::uint64_t m_subscriber = 0; // non-zero while m_push is a live channel
    std::uint64_t m_nextToken = 1;
    std::map<std::uint64_t, Registration> m_registrations;
    std::thread m_pushThread;
};

} // namespace ras
