#include "client/common/LogindShutdown.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariant>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
// logind answers at once or not at all; the window's timer must not hang.
constexpr int kTimeoutMs = 5000;

QDBusMessage Call(const QDBusMessage& message)
{
    return QDBusConnection::systemBus().call(message, QDBus::Block, kTimeoutMs);
}

bool CallManager(const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, method);
    message << false; // interactive: never ask the user for rights
    return Call(message).type() == QDBusMessage::ReplyMessage;
}

bool TerminateOwnSession()
{
    QDBusMessage lookup =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManager, "GetSessionByPID");
    lookup << static_cast<uint>(::getpid());
    QDBusMessage reply = Call(lookup);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QString path = reply.arguments().front().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return false;
    QDBusMessage terminate = QDBusMessage::createMethodCall(kService, path, kSession, "Terminate");
    return Call(terminate).type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool LogindShutdown::Request(sys::ShutdownKind kind)
{
    if (!QDBusConnection::systemBus().isConnected())
        return false;
    switch (kind) {
    case sys::ShutdownKind::PowerOff:
        return CallManager(QStringLiteral("PowerOff"));
    case sys::ShutdownKind::Reboot:
        return CallManager(QStringLiteral("Reboot"));
    case sys::ShutdownKind::LogOff:
        return TerminateOwnSession();
    }
    return false;
}
