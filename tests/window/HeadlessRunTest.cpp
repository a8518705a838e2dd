#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using cp936::operator""_gbk;
namespace fs = std::filesystem;

// The real program in a folder of its own with the real line service: the
// run without a display logs in with the demo account through the login
// page, reports the window and ends by its exit command.
class HeadlessRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_install.isValid());
        ASSERT_TRUE(m_line.isValid());
        ASSERT_TRUE(m_runtime.isValid());
        for (const QString& dir : {m_line.path(), m_runtime.path()})
            fs::permissions(dir.toStdString(), fs::perms::owner_all, fs::perm_options::replace);
        const std::string dist = KORVANEL_DIST_DIR;
        for (const char* file :
             {"Korvanel", "libHalvex.so", "korvanel-lined", "korvanel-line", "DefaultAD.html"})
            fs::copy_file(dist + "/" + file, m_install.path().toStdString() + "/" + file);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("KORVANEL_LINE_DIR"), m_line.path());
        m_env.insert(QStringLiteral("KORVANEL_RUNTIME_DIR"), m_runtime.path());
        m_env.remove(QStringLiteral("DISPLAY"));
    }

    void TearDown() override
    {
        QProcess stop;
        stop.setProcessEnvironment(m_env);
        stop.start(m_install.path() + QStringLiteral("/korvanel-line"), {QStringLiteral("stop")});
        stop.waitForFinished(10000);
    }

    // Runs the client with the demo login; its standard output.
    QString RunClient(const QString& password, int& exitCode)
    {
        QProcess client;
        QProcessEnvironment env = m_env;
        env.insert(QStringLiteral("KORVANEL_DEMO_LOGIN"), QStringLiteral("demo"));
        client.setProcessEnvironment(env);
        client.start(m_install.path() + QStringLiteral("/Korvanel"), {});
        EXPECT_TRUE(client.waitForStarted(5000));
        client.write((password + QLatin1Char('\n')).toUtf8());
        client.closeWriteChannel();
        if (!client.waitForFinished(60000)) {
            client.kill();
            client.waitForFinished(5000);
            ADD_FAILURE() << "the client did not end by itself";
        }
        exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        return QString::fromUtf8(client.readAllStandardOutput());
    }

    // Runs the line tool against this test's service; its output.
    QString RunLineTool(const QStringList& args, int& exitCode)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(m_install.path() + QStringLiteral("/korvanel-line"), args);
        tool.waitForFinished(20000);
        exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    QTemporaryDir m_install;
    QTemporaryDir m_line;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_env;
};

TEST_F(HeadlessRunTest, LogsInReportsTheWindowAndExitsCleanly)
{
    int code = -1;
    const QString out = RunClient(QStringLiteral("demo123"), code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("状态栏：欢迎使用ADSL拨号客户端")));
    EXPECT_TRUE(out.contains(QStringLiteral("状态栏：正在连接拨号网络,请稍候...")));
    EXPECT_TRUE(out.contains(QStringLiteral("状态栏：已经成功地建立了连接")));
    EXPECT_TRUE(out.contains(QStringLiteral("连接名：pppoe_quimbel_default_entry")));
    EXPECT_TRUE(out.contains(QStringLiteral("气泡通知：ADSL拨号客户端已连接")));
    EXPECT_TRUE(out.contains(QStringLiteral("托盘图标：128")));
    EXPECT_FALSE(out.contains(QStringLiteral("demo123"))) << "the password was printed";

    // The exit hung up and closed the record of the run.
    const QDir records(m_install.path() + QStringLiteral("/data/record"));
    const QStringList months = records.entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_EQ(months.size(), 1);
    std::string month;
    ASSERT_TRUE(sys::ReadWholeFile(records.filePath(months[0]).toStdString(), month));
    EXPECT_NE(month.find("正常断开"_gbk), std::string::npos);
}

TEST_F(HeadlessRunTest, TheExitDuringASlowDialEndsTheProgramAtOnce)
{
    int code = -1;
    RunLineTool({QStringLiteral("set-dial-delay"), QStringLiteral("5000")}, code);
    ASSERT_EQ(code, 0);

    QProcess client;
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("KORVANEL_DEMO_LOGIN"), QStringLiteral("demo"));
    env.insert(QStringLiteral("KORVANEL_DEMO_EXIT_MS"), QStringLiteral("500"));
    client.setProcessEnvironment(env);
    client.start(m_install.path() + QStringLiteral("/Korvanel"), {});
    ASSERT_TRUE(client.waitForStarted(5000));
    client.write("demo123\n");
    client.closeWriteChannel();
    QString out;
    while (!out.contains(QStringLiteral("执行“退出”"))) {
        if (!client.waitForReadyRead(20000)) {
            client.kill();
            client.waitForFinished(5000);
            FAIL() << "no exit seen: " << out.toStdString();
        }
        out += QString::fromUtf8(client.readAllStandardOutput());
    }
    QElapsedTimer sinceExit;
    sinceExit.start();
    ASSERT_TRUE(client.waitForFinished(10000)) << out.toStdString();
    EXPECT_LT(sinceExit.elapsed(), 1000) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("已经成功地建立了连接"))) << out.toStdString();

    // Nothing of the dial is left: no open record, no line of the entry.
    const QDir records(m_install.path() + QStringLiteral("/data/record"));
    for (const QString& name : records.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        std::string month;
        ASSERT_TRUE(sys::ReadWholeFile(records.filePath(name).toStdString(), month));
        EXPECT_EQ(month.find("end_time=\"\""), std::string::npos) << month;
    }
    const QString lines = RunLineTool({QStringLiteral("connections")}, code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(lines.contains(QStringLiteral("pppoe_quimbel_default_entry")))
        << lines.toStdString();
}

TEST_F(HeadlessRunTest, AWrongPasswordEndsWithAFailure)
{
    int code = -1;
    const QString out = RunClient(QStringLiteral("not-the-password"), code);
    EXPECT_EQ(code, 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("状态栏：连接错误!")));
    EXPECT_TRUE(out.contains(QStringLiteral("拨号失败")));
}

} // namespace
