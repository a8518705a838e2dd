#pragma once

#include <functional>
#include <map>

struct ClientContext;
class QWidget;

// The windows that the main window's commands open.
enum class ClientWindow
{
    Settings,       // "客户端设置" / "设置"
    Statistics,     // "统计" / tray "连接状态"
    UserManagement, // "用户管理"
    Diagnosis,      // "宽带故障检测(&C)", once the line is known to be there
    RecordQuery     // "查询上网记录"
};

// Opens one window over `parent` with what the client gives every window.
using OpenWindow = std::function<void(ClientContext& context, QWidget* parent)>;
using WindowTable = std::map<ClientWindow, OpenWindow>;

// The client's windows, one line each in ClientWindows.cpp. A window that
// is not in the table yet leaves its command doing nothing.
const WindowTable& ClientWindows();

// Builds the page behind tab 1 (shortcuts), 2 (services) or 3 (contact);
// tab 0 is the login page. The main window owns the page.
QWidget* MakeTabPage(int tab, ClientContext& context, QWidget* parent);
