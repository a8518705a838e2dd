#include "client/common/LogindShutdown.h"

#include "client/settings/ShutdownPlan.h"
#include "client/storage/CConfigXml.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/ProgramFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace cp936::literals;

namespace {

// A private bus started by the test with the stand-in login1 service on
// it; the client's system bus is pointed there before its first use.
class PrivateLogind
{
public:
    bool Start(const QString& callLog, QString& why)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            why = QStringLiteral("dbus-daemon is not installed");
            return false;
        }
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
            why = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        QByteArray address = m_bus.readLine().trimmed();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);
        m_service.start(QStringLiteral(LOGIN1_STANDIN), {callLog});
        if (!m_service.waitForStarted(5000)) {
            why = QStringLiteral("the stand-in did not start");
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            auto* names = QDBusConnection::systemBus().interface();
            if (names != nullptr &&
                names->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value())
                return true;
            QThread::msleep(20);
        }
        why = QStringLiteral("the stand-in did not take its name: ") +
              QString::fromLocal8Bit(m_service.readAllStandardError());
        return false;
    }

    ~PrivateLogind()
    {
        for (QProcess* process : {&m_service, &m_bus}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(3000);
        }
    }

private:
    QProcess m_bus;
    QProcess m_service;
};

class LogindShutdownTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::filesystem::temp_directory_path() /
                ("korvanel-logind-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        s_logind = std::make_unique<PrivateLogind>();
        QString why;
        if (!s_logind->Start(CallLogPath(), why))
            s_failure = why.toStdString();
    }
    static void TearDownTestSuite()
    {
        s_logind.reset();
        std::filesystem::remove_all(s_dir);
    }
    void SetUp() override
    {
        if (!s_failure.empty())
            GTEST_SKIP() << s_failure;
        QFile::remove(CallLogPath());
    }

    static QString CallLogPath() { return QString::fromStdString((s_dir / "calls").string()); }

    // The calls the stand-in has seen, waiting briefly for the last one.
    static std::string Calls(int expected)
    {
        QElapsedTimer waited;
        waited.start();
        QStringList calls;
        do {
            QFile file(CallLogPath());
            calls.clear();
            if (file.open(QIODevice::ReadOnly))
                calls = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
            if (calls.size() >= expected)
                break;
            QThread::msleep(20);
        } while (waited.elapsed() < 3000);
        return calls.join(" | ").toStdString();
    }

    static inline std::filesystem::path s_dir;
    static inline std::unique_ptr<PrivateLogind> s_logind;
    static inline std::string s_failure;
};

TEST_F(LogindShutdownTest, EachActionIsItsLogindCall)
{
    LogindShutdown logind;
    EXPECT_TRUE(logind.Request(sys::ShutdownKind::PowerOff));
    EXPECT_TRUE(logind.Request(sys::ShutdownKind::Reboot));
    EXPECT_TRUE(logind.Request(sys::ShutdownKind::LogOff));
    EXPECT_EQ(Calls(4), "PowerOff false | Reboot false | GetSessionByPID " +
                            std::to_string(::getpid()) +
                            " | Terminate /org/freedesktop/login1/session/_31");
}

TEST_F(LogindShutdownTest, APlanOneSecondAheadFiresOnceOnTheBus)
{
    sys::SetProgramFolderForTesting(s_dir.string());
    std::filesystem::remove(s_dir / "config.xml");
    {
        CConfigXml config;
        std::time_t start = std::time(nullptr);
        std::time_t planned = start + 1;
        std::tm t{};
        localtime_r(&planned, &t);
        settings::PlanTime plan{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                t.tm_hour,        t.tm_min,     t.tm_sec};
        config.SetShutdownPlan(settings::PlanTimeText(plan), "重启"_gbk, true);
        LogindShutdown logind;
        settings::ShutdownScheduler scheduler(config, logind, start);
        for (int tick = 1; tick <= 3; ++tick)
            scheduler.Tick(start + tick);
        EXPECT_EQ(Calls(1), "Reboot false");
        std::string time;
        std::string type;
        config.GetShutdownPlan(time, type);
        EXPECT_EQ(time, "");
    }
    QFile file(QString::fromStdString((s_dir / "config.xml").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("SystemSet"));
    sys::SetProgramFolderForTesting("");
}

} // namespace
