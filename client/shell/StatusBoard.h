#pragma once

#include "library/StatusSink.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// The items of the main window that the connection machinery enables and
// disables.
enum class StatusItem
{
    ConnectButton,    // toolbar "登录连接"
    DisconnectButton, // toolbar "断开连接"
    LoginMenu,        // "登陆Ctrl+N (&N)", also the tray's "登录连接"
    LogoutMenu,       // "注销Ctrl+D (&D)", also the tray's "断开连接"
    StatisticsMenu    // "统计", also the tray's "连接状态"
};
constexpr int kStatusItemCount = 5;

// What the main window shows of the connection: the four status texts
// (CP936) and the enable state of each item by name. It is the status sink
// of the dial library and of the login machinery, which still address the
// items as toolbar commands and (popup, position) pairs; that mapping lives
// here and nowhere else. Thread-safe; the window and the tray only follow
// it through the two observers, which are called on the writing thread
// after the change, outside the lock.
class StatusBoard : public IStatusSink
{
public:
    using TextObserver = std::function<void(int id, const std::string& text)>;
    using ItemObserver = std::function<void(StatusItem item, bool enabled)>;

    // The start: offline, only the log-in items enabled.
    StatusBoard();

    // Set before the first write; observers are not synchronised.
    void Follow(TextObserver onText, ItemObserver onItem);
    // What DispatchPendingWork runs (the user-interface thread's queue).
    void SetDispatcher(std::function<void()> dispatch);

    std::string Text(int id) const;
    bool Enabled(StatusItem item) const;
    void Enable(StatusItem item, bool enabled);
    // Whether the window follows a connection it saw come up (the tray
    // icon, tooltip and advertisement page show it).
    bool ConnectedByClient() const { return m_connectedByClient; }
    void SetConnectedByClient(bool connected) { m_connectedByClient = connected; }

    // The item that a toolbar command or a menu position names; false for
    // one that is not an item.
    static bool ItemOfCommand(int command, StatusItem& item);
    static bool ItemOfMenu(int popup, unsigned position, StatusItem& item);

    // IStatusSink
    void SetText(int id, const char* text) override;
    void SetCtrlEnable(int command, int enable) override;
    void SetMenuEnable(int popup, unsigned position) override;
    void SetMenuDisable(int popup, unsigned position) override;
    void DispatchPendingWork() override;

private:
    mutable std::mutex m_mutex; // guards m_texts and m_enabled
    std::map<int, std::string> m_texts;
    std::array<bool, kStatusItemCount> m_enabled{};
    std::atomic<bool> m_connectedByClient{false};
    TextObserver m_onText;
    ItemObserver m_onItem;
    std::function<void()> m_dispatch;
};
