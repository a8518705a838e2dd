#pragma once

#include "DesktopSession.h"

#include <gtest/gtest.h>
#include <iostream>

namespace desktop {

// A test on a desktop of its own: the display, window manager, panel with
// its notification area and line service are up before the test body runs;
// the test starts the client (or first writes files of its program folder).
class DesktopTest : public testing::Test
{
protected:
    // Override to change the desktop (no panel, no tray, screen size).
    virtual DesktopOptions Options() const { return {}; }

    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.Start(Options())) << m_desktop.Error().toStdString();
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        // What the screen showed, beside the test's executable.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        const QString shot =
            QStringLiteral("desktop-failure-%1.%2.png")
                .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
        if (m_desktop.SaveScreenshot(shot))
            std::cerr << "screen at the failure: " << shot.toStdString() << '\n';
        std::cerr << "client's log:\n" << m_desktop.ClientLog().toStdString() << '\n';
    }

    // Starts the client and waits for its main window; 0 on failure (the
    // test has then failed).
    unsigned long StartClient()
    {
        if (!m_desktop.StartClient()) {
            ADD_FAILURE() << "the client did not start";
            return 0;
        }
        const unsigned long window = m_desktop.MainWindow();
        if (window == 0)
            ADD_FAILURE() << "the main window did not show";
        return window;
    }

    DesktopSession m_desktop;
};

} // namespace desktop
