#include "client/common/CPageTabCtrl.h"
#include "client/diagnosis/PppoeProbeProgram.h"
#include "client/diagnosis/RecordedInputs.h"
#include "client/diagnosis/window/CDetailPage.h"
#include "client/diagnosis/window/CDiagnoseDlg.h"
#include "tests/diagnosis/LineNamespaces.h"
#include "tests/support/RecordingMessageBox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>

namespace {

const std::string kProbe = std::string(KORVANEL_DIST_DIR) + "/korvanel-pppoe-probe";

// Puts this thread into a network namespace for its lifetime and back.
class InNamespace
{
public:
    explicit InNamespace(const std::string& name)
    {
        m_home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int ns = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        m_entered = m_home >= 0 && ns >= 0 && setns(ns, CLONE_NEWNET) == 0;
        if (ns >= 0)
            close(ns);
    }
    ~InNamespace()
    {
        if (m_entered)
            setns(m_home, CLONE_NEWNET);
        if (m_home >= 0)
            close(m_home);
    }
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool Entered() const { return m_entered; }

private:
    int m_home = -1;
    bool m_entered = false;
};

// The window's run asks the line of its namespace, where pppoe-server
// answers: the gateway link turns working and the fifth page lists it.
// With KORVANEL_SCREENSHOT_DIR set, that page is saved as a picture.
TEST(DiagnoseWindowOnTheLine, TheConcentratorPageShowsTheConcentratorThatAnswered)
{
    LineNamespaces line;
    std::string why = line.Create();
    if (why.empty())
        why = line.StartConcentrator("Korvanel-Test-AC", "internet");
    if (!why.empty())
        GTEST_SKIP() << why;
    diagnosis::RecordedInputs machine = diagnosis::WorkingMachine();
    RecordingMessageBox box;
    diagnosis::PppoeProbeProgram probe(std::chrono::milliseconds(1000), kProbe);
    CDiagnoseDlg window(box, machine, &probe);
    window.show();
    {
        InNamespace subscriber(line.subscriberNs);
        ASSERT_TRUE(subscriber.Entered());
        window.OnStart();
    }
    EXPECT_EQ(window.LinkPicture(CDiagnoseDlg::Gateway), QStringLiteral("working"));
    QTableWidget* list = window.Page(4)->List();
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 1)->text().toStdString(), line.subscriberIf);
    EXPECT_EQ(list->item(0, 2)->text(), QStringLiteral("Korvanel-Test-AC"));
    EXPECT_EQ(list->item(0, 4)->text(), QStringLiteral("internet"));
    EXPECT_TRUE(list->item(0, 5)->text().endsWith(QStringLiteral(" ms")));

    if (const char* dir = std::getenv("KORVANEL_SCREENSHOT_DIR")) {
        window.findChild<QCheckBox*>(QStringLiteral("detail"))->click();
        QTabBar* tabs = window.findChild<CPageTabCtrl*>()->TabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(window.grab().save(QString::fromLocal8Bit(dir) +
                                       QStringLiteral("/diagnosis-concentrators.png")));
    }
}

} // namespace
