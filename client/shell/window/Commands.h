#pragma once

// Command numbers of the main window's menu bar, toolbar and tray menu.
namespace cmd {

constexpr int kConnect = 32781;      // toolbar "登录连接"
constexpr int kMenuLogin = 32775;    // menu "登陆Ctrl+N (&N)"
constexpr int kTrayLogin = 32774;    // tray "登录连接"
constexpr int kDisconnect = 32782;   // toolbar "断开连接"
constexpr int kMenuLogout = 32776;   // menu "注销Ctrl+D (&D)"
constexpr int kTrayLogout = 32771;   // tray "断开连接"
constexpr int kSettings = 32783;     // toolbar "客户端设置"
constexpr int kMenuSettings = 32797; // menu "设置"
constexpr int kUpgrade = 32773;      // toolbar "软件升级"
constexpr int kStatistics = 32794;   // menu "统计"
constexpr int kTrayStatus = 32804;   // tray "连接状态"
constexpr int kUserManage = 32795;   // menu "用户管理"
constexpr int kDiagnose = 32779;     // menu "宽带故障检测(&C)"
constexpr int kRecordQuery = 32796;  // menu "查询上网记录"
constexpr int kErrorLog = 32818;     // menu "错误日志"
constexpr int kHelp = 32816;         // menu "帮助    F1", and F1
constexpr int kAbout = 32780;        // menu "关于"
constexpr int kTrayAbout = 32784;    // tray "关于程序"
constexpr int kTrayShow = 32803;     // tray "显示主界面"
constexpr int kExit = 32778;         // menu "退出"
constexpr int kTrayExit = 32772;     // tray "退出"

} // namespace cmd
