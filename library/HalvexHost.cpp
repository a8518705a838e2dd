#include "library/HalvexHost.h"

#include "platform/codepage/Codepage.h"

#include <atomic>

namespace halvex {
namespace {

// The backend before Start: no service to reach.
class Unstarted final : public ras::RasService
{
public:
    std::uint32_t EnumConnections(std::size_t, std::vector<ras::RasConn>& out,
                                  std::size_t& count) override
    {
        out.clear();
        count = 0;
        return kNoService;
    }
    std::uint32_t GetProjectionInfo(ras::HRASCONN, ras::RasPppIp&) override { return kNoService; }
    std::uint32_t Dial(const ras::RasDialParams&, ras::HRASCONN& handle) override
    {
        handle = 0;
        return kNoService;
    }
    std::uint32_t HangUp(ras::HRASCONN) override { return kNoService; }
    std::uint32_t GetConnectStatus(ras::HRASCONN, ras::RasConnStatus&) override
    {
        return kNoService;
    }
    std::uint32_t EnumDevices(std::vector<ras::RasDevInfo>&) override { return kNoService; }
    std::uint32_t ValidateEntryName(const std::string&) override { return kNoService; }
    std::uint32_t SetEntryProperties(const std::string&, const ras::RasEntry&) override
    {
        return kNoService;
    }
    std::uint32_t GetEntryProperties(const std::string&, ras::RasEntry&) override
    {
        return kNoService;
    }
    std::uint32_t ConnectionNotification(ras::HRASCONN, std::uint32_t,
                                         std::shared_ptr<sys::AutoResetEvent>) override
    {
        return kNoService;
    }
    std::uint32_t GetConnectionStatistics(ras::HRASCONN, ras::RasStats&) override
    {
        return kNoService;
    }

private:
    static constexpr std::uint32_t kNoService = ras::kErrorRasmanCannotInitialize;
};

ras::RasService& UnstartedRemoteAccess()
{
    static Unstarted unstarted;
    return unstarted;
}

bool NoConnectedState(std::uint32_t& flags)
{
    flags = 0;
    return false;
}

// Read from every thread that dials, hangs up or checks the network.
std::atomic<ras::RasService& (*)()> g_remoteAccess{&UnstartedRemoteAccess};
std::atomic<bool (*)(std::uint32_t&)> g_connectedState{&NoConnectedState};
std::atomic<IStatusSink*> g_mainWindow{nullptr};
std::atomic<sys::IMessageBox*> g_messageBox{nullptr};

} // namespace

void Start(const HostServices& host)
{
    g_remoteAccess.store(host.remoteAccess != nullptr ? host.remoteAccess : &UnstartedRemoteAccess);
    g_connectedState.store(host.connectedState != nullptr ? host.connectedState
                                                          : &NoConnectedState);
}

ras::RasService& RemoteAccess()
{
    return g_remoteAccess.load()();
}

bool InternetConnectedState(std::uint32_t& flags)
{
    return g_connectedState.load()(flags);
}

void SetMainWindow(IStatusSink* window)
{
    g_mainWindow.store(window);
}

void SetMessageBox(sys::IMessageBox* box)
{
    g_messageBox.store(box);
}

IStatusSink* MainWindow()
{
    return g_mainWindow.load();
}

void ShowMessage(const std::string& text)
{
    using namespace cp936::literals;
    static const std::string caption = "提示"_gbk;
    sys::IMessageBox* box = g_messageBox.load();
    if (box == nullptr)
        return;
    box->Show(text, caption, sys::MbIcon::Error, sys::MbButtons::Ok);
}

} // namespace halvex
