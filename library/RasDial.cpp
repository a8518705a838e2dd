#include "library/RasDial.h"

#include "library/DefaultEntry.h"
#include "library/HalvexHost.h"
#include "library/HangUpWait.h"
#include "library/StatusSink.h"
#include "library/StatusTexts.h"
#include "platform/codepage/Codepage.h"
#include "platform/net/RasConnections.h"

#include <string>
#include <vector>

namespace {

constexpr std::size_t kErrorTextBytes = 255;   // a 256-byte buffer with its terminator
constexpr std::size_t kHangUpConnections = 20; // first buffer of the hang-up sweep
constexpr std::size_t kStateConnections = 1;   // the state asks for the first one

} // namespace

int CRasDial::QueryState()
{
    ras::RasService& service = halvex::RemoteAccess();
    std::vector<ras::RasConn> connections;
    if (net::EnumAllConnections(service, kStateConnections, connections) != ras::kSuccess ||
        connections.empty())
        return 0;
    ras::RasConnStatus status;
    if (service.GetConnectStatus(connections.front().handle, status) != ras::kSuccess)
        return 0;
    return status.state == ras::kRasConnStateConnected ? 1 : 0;
}

int CRasDial::Dial()
{
    SetCtrlEnable(IStatusSink::kDisconnectButton, 0);
    SetCtrlEnable(IStatusSink::kConnectButton, 0);
    SetMenuDisable(0, 2);
    SetMenuDisable(0, 0);
    SetText(IStatusSink::kStatusLine, halvex::texts::Connecting().c_str());

    ras::RasDialParams params;
    params.entryName = EntryName();
    params.userName = UserName();
    params.password = Password();

    ras::RasService& service = halvex::RemoteAccess();
    m_hrasconn = 0;
    ras::HRASCONN handle = 0;
    const std::uint32_t rc = service.Dial(params, handle);
    m_hrasconn = handle;
    if (rc != ras::kSuccess) {
        DialFailed(service, rc);
        return 0;
    }
    DialSucceeded(service);
    return 1;
}

void CRasDial::DialFailed(ras::RasService& service, std::uint32_t error)
{
    // A handle that comes back with an error still holds the port.
    HangUpOwn(service);
    const std::string reason(cp936::CutToBytes(ras::RasGetErrorString(error), kErrorTextBytes));
    SetText(IStatusSink::kStatusLine, (halvex::texts::ConnectError() + reason).c_str());
    SetCtrlEnable(IStatusSink::kConnectButton, 1);
    SetMenuEnable(0, 0);
}

void CRasDial::DialSucceeded(ras::RasService& service)
{
    ras::RasPppIp ip;
    service.GetProjectionInfo(m_hrasconn, ip);
    SetText(IStatusSink::kStatusLine, halvex::texts::Connected().c_str());
    SetCtrlEnable(IStatusSink::kDisconnectButton, 1);
    SetCtrlEnable(IStatusSink::kConnectButton, 0);
    SetMenuEnable(0, 2);
    SetMenuEnable(1, 2);
    CheckNet();
}

int CRasDial::HangUp()
{
    SetText(IStatusSink::kStatusLine, halvex::texts::Disconnecting().c_str());
    ras::RasService& service = halvex::RemoteAccess();
    HangUpOwn(service);
    SetCtrlEnable(IStatusSink::kDisconnectButton, 0);
    SetCtrlEnable(IStatusSink::kConnectButton, 0);
    SetMenuDisable(0, 2);

    // Every connection of the default entry goes, also one dialled by
    // another program or before a restart of ours.
    std::vector<ras::RasConn> connections;
    if (net::EnumAllConnections(service, kHangUpConnections, connections) == ras::kSuccess) {
        for (const ras::RasConn& conn : connections) {
            if (conn.entryName != kDefaultEntryName)
                continue;
            ras::RasConnStatus status;
            if (service.GetConnectStatus(conn.handle, status) != ras::kErrorInvalidHandle)
                halvex::HangUpAndWait(service, conn.handle);
        }
    }

    SetText(IStatusSink::kIpAddress, "");
    SetText(IStatusSink::kNetworkState, halvex::texts::ConnectionClosed().c_str());
    SetText(IStatusSink::kConnectionName, "");
    SetText(IStatusSink::kStatusLine, halvex::texts::Welcome().c_str());
    SetCtrlEnable(IStatusSink::kConnectButton, 1);
    SetMenuEnable(0, 0);
    SetMenuDisable(1, 2);
    return CheckNet();
}

void CRasDial::HangUpOwn(ras::RasService& service)
{
    const ras::HRASCONN own = m_hrasconn.load();
    if (own == 0)
        return;
    halvex::HangUpAndWait(service, own);
    m_hrasconn = 0;
}

void CRasDial::SetHrasconn(ras::HRASCONN conn)
{
    m_hrasconn = conn;
}
