#include "client/shell/StatusBoard.h"

#include "platform/codepage/Codepage.h"

namespace {

using cp936::operator""_gbk;

struct MenuPlace
{
    int popup;
    unsigned position;
    StatusItem item;
};
// Where the menu items sit in the main window's menu (separators count).
constexpr MenuPlace kMenuPlaces[] = {{0, 0, StatusItem::LoginMenu},
                                     {0, 2, StatusItem::LogoutMenu},
                                     {1, 2, StatusItem::StatisticsMenu}};

std::size_t Index(StatusItem item)
{
    return static_cast<std::size_t>(item);
}

} // namespace

StatusBoard::StatusBoard()
{
    m_texts[kNetworkState] = "网络未连接"_gbk;
    m_texts[kConnectionName] = std::string();
    m_texts[kIpAddress] = "未连接因特网"_gbk;
    m_texts[kStatusLine] = "欢迎使用ADSL拨号客户端"_gbk;
    m_enabled[Index(StatusItem::ConnectButton)] = true;
    m_enabled[Index(StatusItem::LoginMenu)] = true;
}

void StatusBoard::Follow(TextObserver onText, ItemObserver onItem)
{
    m_onText = std::move(onText);
    m_onItem = std::move(onItem);
}

void StatusBoard::SetDispatcher(std::function<void()> dispatch)
{
    m_dispatch = std::move(dispatch);
}

std::string StatusBoard::Text(int id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

bool StatusBoard::Enabled(StatusItem item) const
{
    std::lock_guard lock(m_mutex);
    return m_enabled[Index(item)];
}

void StatusBoard::Enable(StatusItem item, bool enabled)
{
    {
        std::lock_guard lock(m_mutex);
        m_enabled[Index(item)] = enabled;
    }
    if (m_onItem)
        m_onItem(item, enabled);
}

bool StatusBoard::ItemOfCommand(int command, StatusItem& item)
{
    switch (command) {
    case kConnectButton:
        item = StatusItem::ConnectButton;
        return true;
    case kDisconnectButton:
        item = StatusItem::DisconnectButton;
        return true;
    default:
        return false;
    }
}

bool StatusBoard::ItemOfMenu(int popup, unsigned position, StatusItem& item)
{
    for (const MenuPlace& place : kMenuPlaces) {
        if (place.popup == popup && place.position == position) {
            item = place.item;
            return true;
        }
    }
    return false;
}

void StatusBoard::SetText(int id, const char* text)
{
    const std::string value = text != nullptr ? text : "";
    {
        std::lock_guard lock(m_mutex);
        m_texts[id] = value;
    }
    if (m_onText)
        m_onText(id, value);
}

void StatusBoard::SetCtrlEnable(int command, int enable)
{
    StatusItem item;
    if (ItemOfCommand(command, item))
        Enable(item, enable != 0);
}

void StatusBoard::SetMenuEnable(int popup, unsigned position)
{
    StatusItem item;
    if (ItemOfMenu(popup, position, item))
        Enable(item, true);
}

void StatusBoard::SetMenuDisable(int popup, unsigned position)
{
    StatusItem item;
    if (ItemOfMenu(popup, position, item))
        Enable(item, false);
}

void StatusBoard::DispatchPendingWork()
{
    if (m_dispatch)
        m_dispatch();
}
