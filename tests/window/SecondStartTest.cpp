#include "WindowFixture.h"
#include "client/shell/window/CDialApp.h"
#include "platform/system/SingleInstance.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// A copy of the program in a folder of its own, so that its config.xml
// and error.txt land there.
class SecondStartTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(m_install.isValid());
        fs::permissions(m_runtime.path().toStdString(), fs::perms::owner_all,
                        fs::perm_options::replace);
        const std::string dist = KORVANEL_DIST_DIR;
        for (const char* file : {"Korvanel", "libHalvex.so"})
            fs::copy_file(dist + "/" + file, m_install.path().toStdString() + "/" + file);
        m_oldRuntime =
            std::getenv("KORVANEL_RUNTIME_DIR") ? std::getenv("KORVANEL_RUNTIME_DIR") : "";
        ::setenv("KORVANEL_RUNTIME_DIR", m_runtime.path().toUtf8().constData(), 1);
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        if (m_oldRuntime.empty())
            ::unsetenv("KORVANEL_RUNTIME_DIR");
        else
            ::setenv("KORVANEL_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_install;
    std::string m_oldRuntime;
};

TEST_F(SecondStartTest, BringsTheFirstWindowForwardAndEnds)
{
    CMainDlg& w = Open();
    QPointer<CMainDlg> window(&w);
    sys::SingleInstance first(CDialApp::kInstanceName);
    ASSERT_TRUE(first.Acquire(CDialApp::ForwardRequests(&w, &window)));
    // Hidden in the tray.
    w.close();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVANEL_RUNTIME_DIR"), m_runtime.path());
    second.setProcessEnvironment(env);
    second.start(m_install.path() + QStringLiteral("/Korvanel"), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    const bool ended = WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
        second.kill();
        second.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return w.isVisible(); }, 3000)) << "the first window stayed hidden";
}

} // namespace
