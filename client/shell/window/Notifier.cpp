#include "client/shell/window/Notifier.h"

#include "client/common/Gbk.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

// The shell applies its own minimum to a balloon's time-out.
constexpr int kMinimumTimeoutMs = 3000;

} // namespace

void DesktopNotifier::Notify(const std::string& title, const std::string& text, int timeoutMs)
{
    const int timeout = timeoutMs < kMinimumTimeoutMs ? kMinimumTimeoutMs : timeoutMs;
    // A notification needs a summary; a balloon without a title shows its
    // text there.
    const QString summary = title.empty() ? FromGbk(text) : FromGbk(title);
    const QString body = title.empty() ? QString() : FromGbk(text);
    if (m_icon != nullptr && m_icon->isVisible()) {
        m_icon->showMessage(summary, body, QSystemTrayIcon::NoIcon, timeout);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Korvanel") << 0u << QStringLiteral("network-wired") << summary << body
         << QStringList() << QVariantMap() << timeout;
    bus.asyncCall(call);
}
