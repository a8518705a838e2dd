#pragma once

#include <string>

class QSystemTrayIcon;

// The connect and drop balloons. The windows show them as desktop
// notifications; tests record them. Texts are CP936.
class INotifier
{
public:
    virtual ~INotifier() = default;
    virtual void Notify(const std::string& title, const std::string& text, int timeoutMs) = 0;
};

// Through the tray icon when there is one, else through the desktop's
// notification service (D-Bus); silent when neither exists.
class DesktopNotifier : public INotifier
{
public:
    void SetTrayIcon(QSystemTrayIcon* icon) { m_icon = icon; }
    void Notify(const std::string& title, const std::string& text, int timeoutMs) override;

private:
    QSystemTrayIcon* m_icon = nullptr;
};
