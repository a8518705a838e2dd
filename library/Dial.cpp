#include "library/Dial.h"

#include "library/DefaultEntry.h"
#include "library/HalvexHost.h"
#include "library/NetworkKind.h"
#include "library/StatusTexts.h"
#include "platform/codepage/Codepage.h"
#include "platform/net/RasConnections.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kLabelConnections = 10;

template <std::size_t N> void CopyField(std::array<char, N>& field, const char* text)
{
    std::string_view fitted = cp936::CutToBytes(text, N - 1);
    std::memcpy(field.data(), fitted.data(), fitted.size());
    field[fitted.size()] = '\0';
}

void RefreshConnectionLabels()
{
    ras::RasService& service = halvex::RemoteAccess();
    std::vector<ras::RasConn> connections;
    if (net::EnumAllConnections(service, kLabelConnections, connections) != ras::kSuccess)
        return;
    if (connections.empty()) {
        CDial::SetText(IStatusSink::kIpAddress, "");
        CDial::SetText(IStatusSink::kConnectionName, "");
        return;
    }
    // Connections of other entries leave the labels alone; of several
    // matching ones the last wins.
    for (const ras::RasConn& conn : connections) {
        if (conn.entryName != kDefaultEntryName)
            continue;
        CDial::SetText(IStatusSink::kIpAddress,
                       net::ConnectionAddress(service, conn.handle).c_str());
        CDial::SetText(IStatusSink::kConnectionName, conn.entryName.c_str());
    }
}

} // namespace

CDial::CDial()
{
    m_userName.fill('\0');
    m_password.fill('\0');
    m_entryName.fill('\0');
}

CDial::~CDial()
{
    // The password leaves no copy behind in freed memory.
    volatile char* password = m_password.data();
    for (std::size_t i = 0; i < m_password.size(); ++i)
        password[i] = '\0';
}

void CDial::SetUserInfo(const char* user, const char* password)
{
    if (user != nullptr)
        CopyField(m_userName, user);
    if (password != nullptr)
        CopyField(m_password, password);
}

void CDial::SetEntryName(const char* entry)
{
    if (entry != nullptr)
        CopyField(m_entryName, entry);
}

int CDial::CheckNet()
{
    RefreshConnectionLabels();
    const int kind = halvex::QueryNetworkKind();
    if (kind == kNetworkOther)
        return kind;
    SetText(IStatusSink::kNetworkState, halvex::texts::NetworkKindText(kind).c_str());
    return kind;
}

int CDial::SetText(int id, const char* text)
{
    if (IStatusSink* window = halvex::MainWindow())
        window->SetText(id, text != nullptr ? text : "");
    return 0;
}

void CDial::SetCtrlEnable(int command, int enable)
{
    // The toolbar's enable request looks at the low word only.
    const int lowWord = enable & 0xFFFF;
    if (IStatusSink* window = halvex::MainWindow())
        window->SetCtrlEnable(command, lowWord != 0 ? 1 : 0);
}

void CDial::SetMenuEnable(int popup, unsigned position)
{
    if (IStatusSink* window = halvex::MainWindow())
        window->SetMenuEnable(popup, position);
}

void CDial::SetMenuDisable(int popup, unsigned position)
{
    if (IStatusSink* window = halvex::MainWindow())
        window->SetMenuDisable(popup, position);
}
