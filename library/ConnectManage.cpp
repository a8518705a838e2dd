#include "library/ConnectManage.h"

#include "library/DefaultEntry.h"
#include "library/HalvexHost.h"
#include "library/LanDial.h"
#include "library/NetworkKind.h"
#include "library/RasDial.h"
#include "library/StatusTexts.h"
#include "platform/ras/RasApi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kConnectTypeRas = 1;
constexpr int kConnectTypeLan = 2;
constexpr char kPppoeDeviceType[] = "pppoe"; // compared byte for byte

} // namespace

CConnectManage::CConnectManage() = default;

CConnectManage::CConnectManage(const CConnectManage& other)
    : m_dial(other.CurrentDial()), m_connectType(other.m_connectType.load()),
      m_entryNameCallback(other.m_entryNameCallback), m_callbackData(other.m_callbackData)
{
}

CConnectManage& CConnectManage::operator=(const CConnectManage& other)
{
    if (this == &other)
        return *this;
    InstallDial(other.CurrentDial());
    m_connectType = other.m_connectType.load();
    m_entryNameCallback = other.m_entryNameCallback;
    m_callbackData = other.m_callbackData;
    return *this;
}

CConnectManage::~CConnectManage() = default;

std::shared_ptr<CDial> CConnectManage::CurrentDial() const
{
    std::lock_guard lock(m_dialMutex);
    return m_dial;
}

void CConnectManage::InstallDial(std::shared_ptr<CDial> dial)
{
    {
        std::lock_guard lock(m_dialMutex);
        m_dial.swap(dial);
    }
    // `dial` now holds the released object; it goes outside the lock.
}

void CConnectManage::SetConnectType(int type)
{
    InstallDial(nullptr);
    NewConnect(type);
}

void CConnectManage::NewConnect(int type)
{
    if (type == kConnectTypeRas)
        InstallDial(std::make_shared<CRasDial>());
    else if (type == kConnectTypeLan)
        InstallDial(std::make_shared<CLanDial>());
    m_connectType = type;
}

void CConnectManage::SetConnectInfo(const char* user, const char* password, const char* entry)
{
    const std::shared_ptr<CDial> dial = CurrentDial();
    if (!dial)
        return;
    dial->SetUserInfo(user, password);
    dial->SetEntryName(entry);
}

int CConnectManage::Connect()
{
    const std::shared_ptr<CDial> dial = CurrentDial();
    return dial ? dial->Dial() : 0;
}

int CConnectManage::GetConnectState()
{
    const std::shared_ptr<CDial> dial = CurrentDial();
    return dial ? dial->QueryState() : 0;
}

void CConnectManage::Close()
{
    const int kind = CheckNet();
    // Dial-up: a fresh CRasDial sweeps every connection of the entry; LAN:
    // a CLanDial hangs up nothing; otherwise the current object hangs up.
    NewConnect(kind);
    if (const std::shared_ptr<CDial> dial = CurrentDial())
        dial->HangUp();
}

int CConnectManage::CheckNet()
{
    return CDial::CheckNet();
}

int CConnectManage::CheckNetType()
{
    return halvex::QueryNetworkKind();
}

void CConnectManage::InsertEntryName(EntryNameCallback callback, const char* name, void* data)
{
    if (m_entryNameCallback == nullptr && callback != nullptr)
        m_entryNameCallback = callback;
    if (m_callbackData == nullptr && data != nullptr)
        m_callbackData = data;
    if (name == nullptr || m_entryNameCallback == nullptr)
        return;
    // The callback takes a writable text; it gets its own copy.
    std::string copy(name);
    m_entryNameCallback(copy.data(), m_callbackData);
}

void CConnectManage::EnumEntry()
{
    if (halvex::RemoteAccess().ValidateEntryName(kDefaultEntryName) != ras::kErrorAlreadyExists)
        CreateDefaultEntry();
    InsertEntryName(nullptr, kDefaultEntryName, nullptr);
}

int CConnectManage::CreateDefaultEntry()
{
    ras::RasService& service = halvex::RemoteAccess();
    std::vector<ras::RasDevInfo> devices;
    const std::uint32_t enumError = service.EnumDevices(devices);
    if (enumError != ras::kSuccess) {
        halvex::ShowMessage(halvex::texts::EnumDevicesFailed(enumError));
        return 0;
    }
    const auto device = std::find_if(devices.begin(), devices.end(), [](const auto& d) {
        return d.deviceType == kPppoeDeviceType;
    });
    if (device == devices.end()) {
        halvex::ShowMessage(halvex::texts::NoPppoeDriver());
        return 0;
    }

    ras::RasEntry entry;
    entry.options = ras::kRaseoRemoteDefaultGateway | ras::kRaseoSwCompression;
    entry.netProtocols = ras::kRasnpIp;
    entry.framingProtocol = ras::kRasfpPpp;
    entry.deviceType = device->deviceType;
    entry.deviceName = device->deviceName;
    entry.entryType = ras::kRasetBroadband;
    const std::uint32_t setError = service.SetEntryProperties(kDefaultEntryName, entry);
    if (setError != ras::kSuccess) {
        halvex::ShowMessage(halvex::texts::CreateEntryFailed(setError));
        return 0;
    }
    return 1;
}

void CConnectManage::SetHrasconnNull()
{
    if (const std::shared_ptr<CDial> dial = CurrentDial())
        dial->SetHrasconn(0);
}
