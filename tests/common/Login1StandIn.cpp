// A stand-in for systemd-logind on a private bus: it owns
// org.freedesktop.login1 on the bus DBUS_SYSTEM_BUS_ADDRESS names and
// writes one line per call to the file given as its argument, so that
// tests see the client's requests and nothing shuts down.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QFile>
#include <QObject>
#include <QTextStream>
#include <cstdio>

namespace {

const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

class CallLog
{
public:
    explicit CallLog(const QString& path) : m_path(path) {}
    // Opened for each line: the test empties the log by removing it.
    void Write(const QString& line)
    {
        QFile file(m_path);
        if (file.open(QIODevice::Append))
            file.write((line + "\n").toUtf8());
    }

private:
    QString m_path;
};

QString Flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

class Manager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit Manager(CallLog& log) : m_log(log) {}

public slots:
    void PowerOff(bool interactive) { m_log.Write("PowerOff " + Flag(interactive)); }
    void Reboot(bool interactive) { m_log.Write("Reboot " + Flag(interactive)); }
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        m_log.Write(QStringLiteral("GetSessionByPID %1").arg(pid));
        return QDBusObjectPath(kSessionPath);
    }

private:
    CallLog& m_log;
};

class Session : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    explicit Session(CallLog& log) : m_log(log) {}

public slots:
    void Terminate() { m_log.Write("Terminate " + kSessionPath); }

private:
    CallLog& m_log;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: login1_standin CALL-LOG\n");
        return 2;
    }
    CallLog log(QString::fromLocal8Bit(argv[1]));
    Manager manager(log);
    Session session(log);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerObject(kSessionPath, &session, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "login1_standin: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "Login1StandIn.moc"
