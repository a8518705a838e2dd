#include "UpdaterTestSupport.h"
#include "client/common/Gbk.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/ProgramFolder.h"
#include "updater/CAboutDlg.h"
#include "updater/CUpdaterApp.h"
#include "updater/CUpdaterDlg.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

using namespace cp936::literals;
namespace fs = std::filesystem;

namespace {

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "updater_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment* const g_qt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

QString Q(const std::string& gbk)
{
    return FromGbk(gbk);
}

TEST(UpdaterWindow, ShowsItsFixedParts)
{
    auto box = std::make_shared<RecordingMessageBox>();
    CUpdaterDlg dlg(box);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), Q("在线更新"_gbk));
    auto* progress = dlg.findChild<QProgressBar*>("progress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->minimum(), 1);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_EQ(dlg.ProgressValue(), 5);
    EXPECT_EQ(dlg.View().Progress(), 5);
    EXPECT_EQ(dlg.StatusText(), Q("正在检查新版本，请等待..."_gbk));
    auto* ok = dlg.findChild<QPushButton*>("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), Q("确定"_gbk));
    auto* about = dlg.findChild<QAction*>("about");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), Q("关于 Brindle(&A)..."_gbk));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &escape);
    EXPECT_TRUE(dlg.isVisible());
    ok->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.CancelFlag());
}

TEST(UpdaterWindow, AboutBox)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), Q("关于 Brindle"_gbk));
    auto* text = about.findChild<QLabel*>("aboutText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), Q("在线升级1.0 版"_gbk));
}

TEST(UpdaterWindow, WorkerChangesReachTheWindowInOrder)
{
    auto box = std::make_shared<RecordingMessageBox>(sys::MbAnswer::Ok);
    CUpdaterDlg dlg(box);
    std::vector<int> positions;
    QObject::connect(&dlg, &CUpdaterDlg::progressSet, [&](int p) { positions.push_back(p); });
    bool finished = false;
    QObject::connect(&dlg, &CUpdaterDlg::workFinished, [&] { finished = true; });
    dlg.SetWork([&dlg] {
        dlg.View().SetProgress(dlg.View().Progress() + 5);
        dlg.View().SetStatus("文件更新未成功"_gbk);
        dlg.WorkerBox().Show("x", "", sys::MbIcon::Error, sys::MbButtons::Ok);
        dlg.View().SetProgress(95);
    });
    dlg.show();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!finished && std::chrono::steady_clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    ASSERT_TRUE(finished);
    EXPECT_EQ(positions, (std::vector<int>{5, 10, 95}));
    EXPECT_EQ(dlg.StatusText(), Q("文件更新未成功"_gbk));
    ASSERT_EQ(box->All().size(), 1u);
    EXPECT_EQ(box->All()[0].text, "x");
}

// Brindle's whole run in this process, on the offscreen platform.
class BrindleRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sys::SetProgramFolderForTesting(m_scene.Program());
        ::setenv("TMPDIR", m_scene.Temp().c_str(), 1);
        ::setenv("KORVANEL_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
    }
    void TearDown() override
    {
        sys::SetProgramFolderForTesting("");
        ::unsetenv("TMPDIR");
        ::unsetenv("KORVANEL_RUNTIME_DIR");
    }

    // Runs Brindle; `onWindow` sees the window before it shows.
    int Run(std::function<void(CUpdaterDlg&)> onWindow)
    {
        return CUpdaterApp(m_box,
                           [&, onWindow](CUpdaterDlg& dlg) {
                               m_windowSeen = true;
                               QObject::connect(&dlg, &CUpdaterDlg::progressSet,
                                                [this](int p) { m_positions.push_back(p); });
                               QObject::connect(
                                   &dlg, &CUpdaterDlg::statusChanged,
                                   [this](const QString& s) { m_statuses.push_back(s); });
                               onWindow(dlg);
                           })
            .Run();
    }

    UpdateScene m_scene;
    TempDir m_runtime;
    std::shared_ptr<RecordingMessageBox> m_box = std::make_shared<RecordingMessageBox>();
    bool m_windowSeen = false;
    std::vector<int> m_positions;
    std::vector<QString> m_statuses;
};

TEST_F(BrindleRun, AConfigurationWithoutHttpEndsWithoutAWindow)
{
    fs::remove(m_scene.Program() + "UpdateConfig.ini");
    EXPECT_EQ(Run([](CUpdaterDlg&) {}), 0);
    EXPECT_FALSE(m_windowSeen);
    ASSERT_EQ(m_box->All().size(), 1u);
    EXPECT_EQ(m_box->All()[0].text, "软件更新配置文件错误,更新失败!");
    EXPECT_EQ(m_box->All()[0].icon, sys::MbIcon::Error);
    EXPECT_EQ(m_scene.Server().Requests(), "");
}

TEST_F(BrindleRun, ThreeFilesThroughTheWindow)
{
    m_scene.Offer({{"Korvanel", "client v2", ""},
                   {"skin.bmp", "skin", "skins\\"},
                   {"UpdateConfig.ini", "[Version]\r\nVersion=1.4\r\n", ""}},
                  "Korvanel", 0);
    EXPECT_EQ(Run([](CUpdaterDlg& dlg) {
                  QObject::connect(&dlg, &CUpdaterDlg::workFinished, &dlg, &QDialog::accept,
                                   Qt::QueuedConnection);
              }),
              0);
    EXPECT_EQ(m_positions, (std::vector<int>{5, 10, 16, 18, 36, 23, 27, 62, 29, 36, 88, 95, 100}));
    ASSERT_FALSE(m_statuses.empty());
    EXPECT_EQ(m_statuses.front(), Q("正在检查新版本，请等待..."_gbk));
    EXPECT_EQ(m_statuses.back(), Q("文件更新完毕，更新成功"_gbk));
    EXPECT_EQ(ReadFile(m_scene.Program() + "Korvanel"), "client v2");
    EXPECT_EQ(ReadFile(m_scene.Program() + "skins/skin.bmp"), "skin");
    EXPECT_EQ(ReadFile(m_scene.Program() + "UpdateConfig.ini"), "[Version]\r\nVersion=1.4\r\n");
    for (const auto& name : m_scene.ProgramFiles())
        EXPECT_EQ(name.find(".upf"), std::string::npos) << name;
}

TEST_F(BrindleRun, ClosingDuringADownloadEndsAndLeavesThePartialFile)
{
    WriteFile(m_scene.Root() + "UpdateList.ini",
              "[Version]\r\nVersion=2\r\n[FilesNum]\r\nNum=1\r\n[UpdateFiles]\r\nFile1=" +
                  m_scene.Server().Url("/slow/big.bin") + "\r\n[MD5]\r\nMD51=00\r\n");
    const std::string upf = m_scene.Program() + "big.bin.upf";
    std::chrono::steady_clock::time_point closedAt;
    std::chrono::steady_clock::time_point seenAt;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run([&](CUpdaterDlg& dlg) {
                  auto* poll = new QTimer(&dlg);
                  QObject::connect(poll, &QTimer::timeout, &dlg, [&, upf] {
                      // Give the stalled body a moment to arrive, then close.
                      auto now = std::chrono::steady_clock::now();
                      if (seenAt == std::chrono::steady_clock::time_point{} && FileExists(upf))
                          seenAt = now;
                      if (seenAt != std::chrono::steady_clock::time_point{} &&
                          now - seenAt > std::chrono::milliseconds(300)) {
                          closedAt = std::chrono::steady_clock::now();
                          dlg.findChild<QPushButton*>("ok")->click();
                      } else if (std::chrono::steady_clock::now() - start >
                                 std::chrono::seconds(20)) {
                          dlg.reject();
                      }
                  });
                  poll->start(20);
              }),
              0);
    ASSERT_NE(closedAt, std::chrono::steady_clock::time_point{});
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, std::chrono::seconds(2));
    EXPECT_EQ(fs::file_size(upf), 8192u);
    EXPECT_FALSE(FileExists(m_scene.Program() + "big.bin"));
    EXPECT_TRUE(m_box->All().empty());
}

TEST_F(BrindleRun, ASecondStartBringsTheFirstForwardAndEnds)
{
    WriteFile(m_scene.Root() + "UpdateList.ini", "[Version]\r\nVersion=1.0\r\n");
    int secondResult = -1;
    bool cameForward = false;
    EXPECT_EQ(Run([&](CUpdaterDlg& dlg) {
                  QTimer::singleShot(50, &dlg, [&] {
                      dlg.showMinimized();
                      secondResult = CUpdaterApp(m_box).Run();
                  });
                  auto* poll = new QTimer(&dlg);
                  auto start = std::chrono::steady_clock::now();
                  QObject::connect(poll, &QTimer::timeout, &dlg, [&, start] {
                      if (secondResult == 0 && !(dlg.windowState() & Qt::WindowMinimized)) {
                          cameForward = true;
                          dlg.accept();
                      } else if (std::chrono::steady_clock::now() - start >
                                 std::chrono::seconds(10)) {
                          dlg.reject();
                      }
                  });
                  poll->start(20);
              }),
              0);
    EXPECT_EQ(secondResult, 0);
    EXPECT_TRUE(cameForward);
}

} // namespace
