#pragma once

#include "platform/system/MessageBox.h"

#include <functional>
#include <memory>

class CUpdaterDlg;

// Brindle from start to end: single instance, UpdateConfig.ini, the window
// run modally, the worker stopped. Needs a QApplication.
class CUpdaterApp
{
public:
    // `box` shows every message (default: Qt boxes). `onWindow`, when
    // given, sees the window before it is shown.
    explicit CUpdaterApp(std::shared_ptr<sys::IMessageBox> box = nullptr,
                         std::function<void(CUpdaterDlg&)> onWindow = {});

    // The program's exit code.
    int Run();

private:
    std::shared_ptr<sys::IMessageBox> m_box;
    std::function<void(CUpdaterDlg&)> m_onWindow;
};
