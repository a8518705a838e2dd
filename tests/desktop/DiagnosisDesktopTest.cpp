#include "DesktopTest.h"

#include <QFile>
#include <QImage>

namespace {

// The card's, the driver's and the gateway's picture: the badge of a
// working (green) or faulty (red) link sits at the lower right of each.
const QPoint kCardBadge(154 + 37, 40 + 30);
const QPoint kDriverBadge(266 + 37, 40 + 30);
const QPoint kGatewayBadge(552 + 37, 40 + 30);
const QPoint kStart(434 + 37, 322 + 14);

bool Green(const QImage& shot, QPoint at)
{
    const QColor c = shot.pixelColor(at);
    return c.green() > 120 && c.red() < 90 && c.blue() < 90;
}

class DiagnosisDesktopTest : public desktop::DesktopTest
{
protected:
    // The access-concentrator probe of the program folder is replaced by a
    // recording of one answer, so that the test sends nothing onto the
    // machine's own network.
    void RecordConcentrator()
    {
        const QString probe = m_desktop.ProgramFolder() + QStringLiteral("korvanel-pppoe-probe");
        ASSERT_TRUE(m_desktop.WriteProgramFile(
            QStringLiteral("korvanel-pppoe-probe"),
            "#!/bin/sh\nprintf 'pado\\teth0\\t02-00-5E-10-00-01\\t2100\\tDesktop-AC\\tinternet\\n"
            "done\\t1\\n'\n"));
        QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

TEST_F(DiagnosisDesktopTest, TheMenuOpensTheWindowAndStartDiagnosesTheLine)
{
    RecordConcentrator();
    const unsigned long main = StartClient();
    ASSERT_NE(main, 0u);
    // 工具(&T) -> 宽带故障检测(&C), by its keys, as a person may.
    m_desktop.ClickIn(main, QPoint(120, 12));
    m_desktop.Key(QStringLiteral("alt+t"));
    desktop::DesktopSession::Pause(300);
    m_desktop.Key(QStringLiteral("c"));
    // The window manager shows the program's name after the window's caption.
    const unsigned long window =
        m_desktop.FindWindow(QStringLiteral("宽带故障检测 — ADSL拨号客户端"), 10000);
    ASSERT_NE(window, 0u) << "the diagnosis window did not open";
    ASSERT_TRUE(m_desktop.WaitMapped(window, true));
    const QImage before = m_desktop.Screenshot(window);
    ASSERT_FALSE(before.isNull());
    EXPECT_FALSE(Green(before, kCardBadge));

    m_desktop.ClickIn(window, kStart);
    // The run waits for the probes; then both tested links and the gateway
    // show their working pictures.
    QImage after;
    EXPECT_TRUE(desktop::DesktopSession::WaitUntil(
        [&] {
            after = m_desktop.Screenshot(window);
            return !after.isNull() && Green(after, kCardBadge) && Green(after, kGatewayBadge);
        },
        15000));
    EXPECT_TRUE(Green(after, kDriverBadge));
    if (const char* dir = std::getenv("KORVANEL_DESKTOP_SHOTS"))
        after.save(QString::fromLocal8Bit(dir) + QStringLiteral("/diagnosis-desktop.png"));
    m_desktop.Key(QStringLiteral("Escape"));
    EXPECT_TRUE(m_desktop.WaitMapped(window, false));
}

} // namespace
