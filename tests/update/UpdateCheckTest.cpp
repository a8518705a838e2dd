#include "client/update/UpdateCheck.h"

#include "client/update/UpdateFiles.h"
#include "client/update/UpdateVersion.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/ProgramFolder.h"
#include "tests/http/TestHttpServer.h"
#include "tests/support/FakeUiThread.h"
#include "tests/support/RecordingMessageBox.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cp936::literals;
using update::CheckOutcome;

namespace {

TEST(UpdateVersion, ComparesAsDecimalNumbers)
{
    struct
    {
        const char* offered;
        const char* installed;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", false}, {"1.3", "1.3", false},  {"1.31", "1.3", true},
        {"2", "1.99", true},    {"0.0", "1.0", false},  {"", "0", false},
        {"abc", "0", false},    {" 1.5x", "1.4", true}, {"1.30", "1.3", false},
        {"-1", "0", false},     {"1e1", "9", true},     {"1.0", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " vs " + c.installed);
        EXPECT_EQ(update::IsNewerVersion(c.offered, c.installed), c.newer);
    }
}

TEST(UpdateVersion, IgnoresTheLocalesDecimalComma)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_DOUBLE_EQ(update::VersionNumber("1.31"), 1.31);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Running());
        sys::SetProgramFolderForTesting(m_program.Path());
        ::setenv("TMPDIR", m_temp.Path().c_str(), 1);
    }
    void TearDown() override
    {
        sys::SetProgramFolderForTesting("");
        ::unsetenv("TMPDIR");
    }

    void WriteConfig(const std::string& version, const std::string& url)
    {
        ASSERT_TRUE(
            WriteFile(m_program.Path() + "UpdateConfig.ini",
                      "[Version]\r\nVersion=" + version + "\r\n[URL]\r\nURL=" + url + "\r\n"));
    }
    void Offer(const std::string& listText)
    {
        ASSERT_TRUE(WriteFile(m_root.Path() + "UpdateList.ini", listText));
    }
    CheckOutcome RunCheck(sys::MbAnswer answer = sys::MbAnswer::Yes, bool settingOn = true)
    {
        RecordingMessageBox box(answer);
        update::CUpdateCheck check(
            box, m_ui, [settingOn] { return settingOn; },
            [this](const std::string& program) {
                m_started.push_back(program);
                return true;
            });
        CheckOutcome outcome = check.Run();
        m_boxes = box.All();
        return outcome;
    }

    TempDir m_program;
    TempDir m_temp;
    TempDir m_root;
    TestHttpServer m_server{m_root.Path()};
    FakeUiThread m_ui;
    std::vector<std::string> m_started;
    std::vector<RecordingMessageBox::Shown> m_boxes;
};

TEST_F(UpdateCheckTest, NoConfigurationMeansNoRequest)
{
    EXPECT_EQ(RunCheck(), CheckOutcome::NoHttpUrl);
    EXPECT_EQ(m_server.Requests(), "");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(UpdateCheckTest, OnlyHttpIsRequested)
{
    for (const std::string scheme : {"https", "ftp", "gopher"}) {
        SCOPED_TRACE(scheme);
        WriteConfig("1.3",
                    scheme + "://127.0.0.1:" + std::to_string(m_server.Port()) + "/UpdateList.ini");
        EXPECT_EQ(RunCheck(), CheckOutcome::NoHttpUrl);
    }
    WriteConfig("1.3", "");
    EXPECT_EQ(RunCheck(), CheckOutcome::NoHttpUrl);
    EXPECT_EQ(m_server.Requests(), "");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(UpdateCheckTest, ErrorStatusesGiveNoPrompt)
{
    for (const char* path : {"/status/404", "/status/500", "/missing.ini", "/redirect"}) {
        SCOPED_TRACE(path);
        WriteConfig("1.3", m_server.Url(path));
        EXPECT_EQ(RunCheck(), CheckOutcome::BadStatus);
        EXPECT_TRUE(m_boxes.empty());
    }
    EXPECT_TRUE(m_started.empty());
}

TEST_F(UpdateCheckTest, VersionsDecideThePrompt)
{
    struct
    {
        const char* installed;
        const char* list;
        CheckOutcome outcome;
    } cases[] = {
        {"1.3", "[SoftWare]\r\nSoftwareName=Korvanel\r\n", CheckOutcome::NotNewer},
        {"1.9", "[Version]\r\nVersion=1.10\r\n", CheckOutcome::NotNewer},
        {"1.3", "[Version]\r\nVersion=1.3\r\n", CheckOutcome::NotNewer},
        {"1.3", "[Version]\r\nVersion=1.31\r\n", CheckOutcome::UpdaterStarted},
        {"1.3", "[version]\r\n version = 2.0 \r\n", CheckOutcome::UpdaterStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        m_started.clear();
        WriteConfig(c.installed, m_server.Url("/UpdateList.ini"));
        Offer(c.list);
        EXPECT_EQ(RunCheck(), c.outcome);
        bool prompted = c.outcome == CheckOutcome::UpdaterStarted;
        ASSERT_EQ(m_boxes.size(), prompted ? 1u : 0u);
        EXPECT_EQ(m_started.size(), prompted ? 1u : 0u);
        EXPECT_EQ(ReadFile(m_temp.Path() + "UpdateList.ini"), c.list);
    }
}

TEST_F(UpdateCheckTest, ThePromptRunsOnTheUiThreadAndYesStartsBrindle)
{
    WriteConfig("1.3", m_server.Url("/UpdateList.ini"));
    Offer("[Version]\r\nVersion=1.31\r\n");
    EXPECT_EQ(RunCheck(sys::MbAnswer::Yes), CheckOutcome::UpdaterStarted);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "发现新的版本，是否更新？");
    EXPECT_EQ(m_boxes[0].caption, "提示更新");
    EXPECT_EQ(m_boxes[0].buttons, sys::MbButtons::YesNo);
    EXPECT_EQ(m_boxes[0].thread, m_ui.Id());
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0], m_program.Path() + "Brindle");
    EXPECT_NE(m_server.Requests().find("GET /UpdateList.ini HTTP/1.1"), std::string::npos);
}

TEST_F(UpdateCheckTest, NoStartsNothing)
{
    WriteConfig("1.3", m_server.Url("/UpdateList.ini"));
    Offer("[Version]\r\nVersion=1.31\r\n");
    EXPECT_EQ(RunCheck(sys::MbAnswer::No), CheckOutcome::Declined);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_started.empty());
}

TEST_F(UpdateCheckTest, SettingOffMeansNoRequest)
{
    WriteConfig("1.3", m_server.Url("/UpdateList.ini"));
    Offer("[Version]\r\nVersion=1.31\r\n");
    EXPECT_EQ(RunCheck(sys::MbAnswer::Yes, false), CheckOutcome::SettingOff);
    EXPECT_EQ(m_server.Requests(), "");
}

TEST_F(UpdateCheckTest, AtMostOneCheckPerStart)
{
    WriteConfig("1.3", m_server.Url("/UpdateList.ini"));
    Offer("[Version]\r\nVersion=1.31\r\n");
    RecordingMessageBox box(sys::MbAnswer::No);
    int settingReads = 0;
    update::CUpdateCheck check(
        box, m_ui, [&] { return ++settingReads > 0; }, [](const std::string&) { return true; });
    check.RunInBackground();
    EXPECT_EQ(check.Wait(), CheckOutcome::Declined);
    check.RunInBackground();
    EXPECT_EQ(check.Run(), CheckOutcome::AlreadyRan);
    EXPECT_EQ(settingReads, 1);
    EXPECT_EQ(box.All().size(), 1u);
    ASSERT_EQ(box.All()[0].thread, m_ui.Id());
}

// A user-interface thread that is busy (for example destroying the main
// window): queued handlers wait until the test runs them.
class BusyUiThread : public sys::IUiThread
{
public:
    void Send(std::function<void()> handler) override { handler(); }
    void Post(std::function<void()> handler) override
    {
        std::lock_guard lock(m_mutex);
        m_queued.push_back(std::move(handler));
    }
    std::size_t Queued()
    {
        std::lock_guard lock(m_mutex);
        return m_queued.size();
    }
    void RunQueued()
    {
        std::vector<std::function<void()>> queued;
        {
            std::lock_guard lock(m_mutex);
            queued.swap(m_queued);
        }
        for (auto& handler : queued)
            handler();
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_queued;
};

TEST_F(UpdateCheckTest, DestroyingTheCheckWhileThePromptWaitsNeitherHangsNorPrompts)
{
    WriteConfig("1.3", m_server.Url("/UpdateList.ini"));
    Offer("[Version]\r\nVersion=1.31\r\n");
    RecordingMessageBox box(sys::MbAnswer::Yes);
    BusyUiThread ui;
    int starts = 0;
    {
        update::CUpdateCheck check(
            box, ui, [] { return true; },
            [&](const std::string&) {
                ++starts;
                return true;
            });
        check.RunInBackground();
        for (int i = 0; i < 500 && ui.Queued() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ui.Queued(), 1u);
    } // joins the worker although the prompt never ran
    ui.RunQueued();
    EXPECT_TRUE(box.All().empty());
    EXPECT_EQ(starts, 0);
}

TEST_F(UpdateCheckTest, ALinkPlantedInTheTemporaryFolderIsNotFollowed)
{
    const std::string victim = m_program.Path() + "victim.txt";
    ASSERT_TRUE(WriteFile(victim, "keep me"));
    std::filesystem::create_symlink(victim, m_temp.Path() + "UpdateList.ini");
    WriteConfig("1.3", m_server.Url("/UpdateList.ini"));
    Offer("[Version]\r\nVersion=1.31\r\n");
    EXPECT_EQ(RunCheck(), CheckOutcome::ListNotSaved);
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(m_boxes.empty());
}

TEST(UpdateFiles, OpenForWritingRefusesWhatWasPlanted)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.Path() + "fifo").c_str(), 0600), 0);
    EXPECT_EQ(update::OpenForWriting(dir.Path() + "fifo"), -1);
    std::filesystem::create_directories(dir.Path() + "folder");
    EXPECT_EQ(update::OpenForWriting(dir.Path() + "folder"), -1);
    ASSERT_TRUE(WriteFile(dir.Path() + "theirs", "not ours"));
    if (::chown((dir.Path() + "theirs").c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(update::OpenForWriting(dir.Path() + "theirs"), -1);
        EXPECT_EQ(ReadFile(dir.Path() + "theirs"), "not ours");
    }
    int fd = update::OpenForWriting(dir.Path() + "fresh");
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(FileExists(dir.Path() + "fresh"));
}

TEST_F(UpdateCheckTest, AnUnreachableServerIsSilent)
{
    WriteConfig("1.3", "http://127.0.0.1:1/UpdateList.ini");
    EXPECT_EQ(RunCheck(), CheckOutcome::NotSent);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(UpdateCheckTest, TheUpgradeCommandStartsBrindleFromTheProgramFolder)
{
    std::vector<std::string> started;
    EXPECT_TRUE(update::StartUpdater([&](const std::string& p) {
        started.push_back(p);
        return true;
    }));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], m_program.Path() + "Brindle");
    // With the real starter and no Brindle in the folder, the start fails.
    EXPECT_FALSE(update::StartUpdater());
}

TEST(UpdateFiles, TempFolderFollowsTmpdir)
{
    ::setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(update::TempFolder(), "/some/where/");
    ::unsetenv("TMPDIR");
    std::string own = update::TempFolder();
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
}

} // namespace
