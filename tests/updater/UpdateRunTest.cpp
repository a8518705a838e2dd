#include "updater/UpdateRun.h"

#include "UpdaterTestSupport.h"
#include "platform/codepage/Codepage.h"
#include "updater/FileMd5.h"
#include "updater/ListSafety.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace cp936::literals;
namespace fs = std::filesystem;

namespace {

TEST(ListSafety, FileNames)
{
    struct
    {
        std::string url;
        bool safe;
    } cases[] = {
        {"http://h/dl/Korvanel", true},
        {"http://h/dl/skin.bmp?v=2", true},
        {"http://h/dl/%E6%96%87.txt", true},
        // Nothing decodes a name: "%2F" is three characters of it.
        {"http://h/dl/a%2Fb.txt", true},
        {"http://h/dl/%2e%2e", true},
        {"http://h/dl/..%2Fetc%2Fpasswd", true},
        {"http://h/dl/a%5Cb", true},
        {"http://h/dl/a%00b", true},
        {"http://h/dl/.", false},
        {"http://h/dl/..", false},
        {"http://h/dl/..\\..\\x", false},
        {std::string("http://h/dl/a\0b", 14), false},
        // No name at all is no way out of the folder: such a file fails its tries.
        {"http://h/dl/", true},
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsSafeFileName(BareFileName(c.url)), c.safe);
    }
    EXPECT_EQ(BareFileName("http://h/a/b.exe"), "b.exe");
}

TEST(ListSafety, DirValuesBecomeLocalFoldersInsideTheProgramFolder)
{
    struct
    {
        const char* dir;
        bool ok;
        const char* local;
    } cases[] = {
        {"", true, ""},
        {"skins\\", true, "skins/"},
        {"a\\b\\", true, "a/b/"},
        {"a/b/", true, "a/b/"},
        {".\\skins\\", true, "./skins/"},
        {"skins", true, "skins"},
        {"..\\", false, ""},
        {"a\\..\\..\\", false, ""},
        {"a/../", false, ""},
        {"\\etc\\", false, ""},
        {"/etc/", false, ""},
        {"C:\\Windows\\", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        std::string local = "junk";
        EXPECT_EQ(ToLocalDir(c.dir, local), c.ok);
        EXPECT_EQ(local, c.local);
    }
}

TEST(FileMd5, MatchesTheRfcVectorsAndOpenSsl)
{
    TempDir dir;
    struct
    {
        std::string content;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(dir.Path() + "f", c.content));
        EXPECT_EQ(Md5OfFile(dir.Path() + "f"), c.digest);
    }
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 1024);
    ASSERT_TRUE(WriteFile(dir.Path() + "big", big));
    EXPECT_EQ(Md5OfFile(dir.Path() + "big"), Md5Hex(big));
    // A digest that cannot be computed is no text at all, not an empty one.
    EXPECT_EQ(Md5OfFile(dir.Path() + "missing"), std::nullopt);
    EXPECT_EQ(Md5OfFile(dir.Path()), std::nullopt); // opens, but cannot be read
    FailNextMd5ReadsForTesting(1);
    EXPECT_EQ(Md5OfFile(dir.Path() + "f"), std::nullopt);
    EXPECT_NE(Md5OfFile(dir.Path() + "f"), std::nullopt);
}

TEST(InstallHelpers, CreateFolderPathMakesEveryLevel)
{
    TempDir dir;
    EXPECT_TRUE(CreateFolderPath(dir.Path() + "a/b/c/"));
    EXPECT_TRUE(fs::is_directory(dir.Path() + "a/b/c"));
    EXPECT_TRUE(CreateFolderPath(dir.Path() + "a/b"));
    EXPECT_FALSE(CreateFolderPath(""));
    ASSERT_TRUE(WriteFile(dir.Path() + "file", "x"));
    EXPECT_FALSE(CreateFolderPath(dir.Path() + "file/sub/"));
}

TEST(InstallHelpers, CopyReplacesReadOnlyTargetsAndKeepsTheirMode)
{
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.Path() + "new.upf", "new"));
    ASSERT_TRUE(WriteFile(dir.Path() + "target", "old"));
    ASSERT_EQ(::chmod((dir.Path() + "target").c_str(), 0555), 0);
    EXPECT_TRUE(CopyFileOver(dir.Path() + "new.upf", dir.Path() + "target"));
    EXPECT_EQ(ReadFile(dir.Path() + "target"), "new");
    struct stat st
    {
    };
    ASSERT_EQ(::stat((dir.Path() + "target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u); // kept, plus the owner's write

    ASSERT_TRUE(WriteFile(dir.Path() + "prog.upf", "#!/bin/sh\necho hi\n"));
    EXPECT_TRUE(CopyFileOver(dir.Path() + "prog.upf", dir.Path() + "prog"));
    ASSERT_EQ(::stat((dir.Path() + "prog").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(CopyFileOver(dir.Path() + "new.upf", dir.Path() + "data.txt"));
    ASSERT_EQ(::stat((dir.Path() + "data.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    EXPECT_FALSE(CopyFileOver(dir.Path() + "missing.upf", dir.Path() + "x"));
    EXPECT_FALSE(fs::exists(dir.Path() + "x"));
}

class UpdateRunTest : public ::testing::Test
{
protected:
    // Runs the whole road as the window's worker does.
    void RunRoad()
    {
        CUpdateRun run(m_view, m_box, m_processes, m_scene.Program(), m_scene.Temp());
        ASSERT_TRUE(run.ReadConfig());
        run.Check();
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& shown : m_box.All())
            texts.push_back(shown.text);
        return texts;
    }
    int FileRequests() const
    {
        std::string log = m_scene.Server().Requests();
        int count = 0;
        for (std::size_t at = log.find("/files/"); at != std::string::npos;
             at = log.find("/files/", at + 1))
            ++count;
        return count;
    }

    UpdateScene m_scene;
    RecordingView m_view{5};
    RecordingMessageBox m_box;
    FakeProcesses m_processes;
};

TEST_F(UpdateRunTest, ThreeFilesMoveTheBarAsListedAndLandInPlace)
{
    m_scene.Offer(
        {{"Korvanel", "client v2", ""}, {"skin.bmp", "skin", "skins\\"}, {"help.chm", "help", ""}},
        "Korvanel", 0);
    RunRoad();
    EXPECT_EQ(m_view.Positions(),
              (std::vector<int>{10, 16, 18, 36, 23, 27, 62, 29, 36, 88, 95, 100}));
    EXPECT_EQ(m_view.LastStatus(), "文件更新完毕，更新成功"_gbk);
    const auto statuses = m_view.Statuses();
    EXPECT_EQ(statuses.front(), "发现新的版本：1.4 正在下载..."_gbk);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "正在下载文件：/files/skin.bmp..."_gbk),
              statuses.end());
    EXPECT_EQ(ReadFile(m_scene.Program() + "Korvanel"), "client v2");
    EXPECT_EQ(ReadFile(m_scene.Program() + "skins/skin.bmp"), "skin");
    EXPECT_EQ(ReadFile(m_scene.Program() + "help.chm"), "help");
    EXPECT_EQ(m_scene.ProgramFiles(),
              (std::vector<std::string>{"Korvanel", "UpdateConfig.ini", "help.chm", "skins",
                                        "skins/skin.bmp"}));
    EXPECT_TRUE(m_box.All().empty());
    EXPECT_TRUE(m_processes.found.empty()); // Reboot=0: the client is left alone
    EXPECT_TRUE(m_processes.started.empty());
}

TEST_F(UpdateRunTest, NoFilesSweepsTheBarAndRestartsTheClient)
{
    m_scene.Offer({}, "Korvanel", 1);
    m_processes.lives = 1;
    RunRoad();
    std::vector<int> expected{10};
    for (int p = 10; p <= 89; ++p)
        expected.push_back(p);
    expected.push_back(95);
    expected.push_back(100);
    EXPECT_EQ(m_view.Positions(), expected);
    EXPECT_EQ(m_view.LastStatus(), "文件更新完毕，更新成功"_gbk);
    EXPECT_EQ(m_processes.killed, std::vector<int>{4242});
    EXPECT_EQ(m_processes.started, std::vector<std::string>{m_scene.Program() + "Korvanel"});
    EXPECT_EQ(FileRequests(), 0);
}

TEST_F(UpdateRunTest, AWrongDigestFailsThreeTimesAndInstallsNothing)
{
    for (const std::string digest : {"UPPER", "-"}) {
        SCOPED_TRACE(digest);
        UpdateScene scene;
        RecordingView view{5};
        const std::string content = "client v2";
        std::string md5 = digest == "UPPER" ? Md5Hex(content) : "-";
        for (char& c : md5)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        scene.Offer({{"Korvanel", content, ""}}, "Korvanel", 1, md5);
        CUpdateRun run(view, m_box, m_processes, scene.Program(), scene.Temp());
        ASSERT_TRUE(run.ReadConfig());
        run.Check();
        const auto statuses = view.Statuses();
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "文件校验错误,重新下载..."_gbk), 2);
        EXPECT_EQ(view.LastStatus(), "文件校验错误,更新失败..."_gbk);
        EXPECT_EQ(view.Positions(), (std::vector<int>{10, 30, 36}));
        std::string log = scene.Server().Requests();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4); // the list and three tries
        EXPECT_FALSE(FileExists(scene.Program() + "Korvanel"));
        EXPECT_TRUE(FileExists(scene.Program() + "Korvanel.upf")); // the download stays
        EXPECT_TRUE(m_processes.found.empty());
    }
}

TEST_F(UpdateRunTest, ListFailuresShowTheirStatus)
{
    struct
    {
        const char* url;
        std::string status;
    } cases[] = {
        {"/status/404", "获取升级列表文件失败，文件不存在！"_gbk},
        {"/missing.ini", "获取升级列表文件失败，文件不存在！"_gbk},
        {"/status/500", "获取升级列表文件失败！错误码：500"_gbk},
        {"/redirect", "获取升级列表文件失败！错误码：302"_gbk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingView view{5};
        WriteFile(m_scene.Program() + "UpdateConfig.ini",
                  "[URL]\r\nURL=" + m_scene.Server().Url(c.url) + "\r\n");
        CUpdateRun run(view, m_box, m_processes, m_scene.Program(), m_scene.Temp());
        ASSERT_TRUE(run.ReadConfig());
        run.Check();
        EXPECT_EQ(view.Statuses(), std::vector<std::string>{c.status});
        EXPECT_TRUE(view.Positions().empty());
    }
    EXPECT_TRUE(m_box.All().empty());
}

TEST_F(UpdateRunTest, UpToDateAndUnreachable)
{
    m_scene.Offer({}, "Korvanel", 1, "", "1.3");
    RunRoad();
    EXPECT_EQ(m_view.Statuses(), std::vector<std::string>{"您现在用的版本已是最新的！"_gbk});
    EXPECT_TRUE(m_view.Positions().empty());

    RecordingView view{5};
    WriteFile(m_scene.Program() + "UpdateConfig.ini", "[URL]\r\nURL=http://127.0.0.1:1/l.ini\r\n");
    CUpdateRun run(view, m_box, m_processes, m_scene.Program(), m_scene.Temp());
    ASSERT_TRUE(run.ReadConfig());
    run.Check();
    EXPECT_EQ(view.Statuses(), std::vector<std::string>{"无法与服务器建立连接"_gbk});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"无法与服务器建立连接"});
}

TEST_F(UpdateRunTest, AListThatBreaksOffIsAnInternetError)
{
    WriteFile(m_scene.Program() + "UpdateConfig.ini",
              "[URL]\r\nURL=" + m_scene.Server().Url("/broken") + "\r\n");
    m_processes.lives = 1;
    RunRoad();
    EXPECT_EQ(m_view.Statuses(), std::vector<std::string>{"与服务器的连接意外终止"_gbk});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"与服务器的连接意外终止"});
    EXPECT_TRUE(m_view.Positions().empty());
    EXPECT_TRUE(m_processes.found.empty());
    EXPECT_TRUE(m_processes.started.empty());
}

TEST_F(UpdateRunTest, ConfigurationMustNameAnHttpList)
{
    for (const char* text :
         {"", "[URL]\r\nURL=https://h/l.ini\r\n", "[URL]\r\nURL=ftp://h/l\r\n"}) {
        WriteFile(m_scene.Program() + "UpdateConfig.ini", text);
        CUpdateRun run(m_view, m_box, m_processes, m_scene.Program(), m_scene.Temp());
        EXPECT_FALSE(run.ReadConfig()) << text;
    }
    fs::remove(m_scene.Program() + "UpdateConfig.ini");
    CUpdateRun run(m_view, m_box, m_processes, m_scene.Program(), m_scene.Temp());
    EXPECT_FALSE(run.ReadConfig());
    EXPECT_EQ(run.InstalledVersion(), "1.0");
}

TEST_F(UpdateRunTest, ReadOnlyTargetsAreReplacedAndNestedFoldersCreated)
{
    ASSERT_TRUE(WriteFile(m_scene.Program() + "Korvanel", "old"));
    ASSERT_EQ(::chmod((m_scene.Program() + "Korvanel").c_str(), 0444), 0);
    m_scene.Offer({{"Korvanel", "new", ""}, {"deep.dat", "deep", "one\\two\\"}}, "Korvanel", 0);
    RunRoad();
    EXPECT_EQ(m_view.LastStatus(), "文件更新完毕，更新成功"_gbk);
    EXPECT_EQ(ReadFile(m_scene.Program() + "Korvanel"), "new");
    EXPECT_EQ(ReadFile(m_scene.Program() + "one/two/deep.dat"), "deep");
    EXPECT_FALSE(FileExists(m_scene.Program() + "Korvanel.upf"));
    EXPECT_FALSE(FileExists(m_scene.Program() + "deep.dat.upf"));
}

TEST_F(UpdateRunTest, AListLeadingOutsideTheProgramFolderIsRefusedWithNothingWritten)
{
    struct
    {
        const char* name;
        std::string dir;
        std::string client;
    } cases[] = {
        {"..", "", "Korvanel"},
        {"ok.dat", "..\\", "Korvanel"},
        {"ok.dat", "skins\\..\\..\\", "Korvanel"},
        {"ok.dat", "\\tmp\\", "Korvanel"},
        {"ok.dat", "/tmp/", "Korvanel"},
        {"ok.dat", "C:\\", "Korvanel"},
        {"ok.dat", "", "../../bin/sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.dir + " client " + c.client);
        UpdateScene scene;
        RecordingView view{5};
        RecordingMessageBox box;
        FakeProcesses processes;
        const auto before = scene.ProgramFiles();
        // A good file first: it must not be fetched either.
        scene.Offer({{"first.dat", "1", ""}, {c.name, "x", c.dir}}, c.client, 1);
        CUpdateRun run(view, box, processes, scene.Program(), scene.Temp());
        ASSERT_TRUE(run.ReadConfig());
        run.Check();
        EXPECT_EQ(scene.ProgramFiles(), before);
        ASSERT_EQ(box.All().size(), 1u);
        EXPECT_EQ(box.All()[0].text, "软件更新列表错误,更新失败!");
        EXPECT_EQ(box.All()[0].icon, sys::MbIcon::Error);
        EXPECT_EQ(view.LastStatus(), "软件更新列表错误,更新失败!"_gbk);
        EXPECT_EQ(scene.Server().Requests().find("/files/"), std::string::npos);
        EXPECT_TRUE(processes.found.empty());
        EXPECT_TRUE(processes.started.empty());
    }
}

TEST_F(UpdateRunTest, TwoFilesOfOneNameAreAWrongList)
{
    ASSERT_TRUE(WriteFile(m_scene.Program() + "skin.bmp", "old"));
    m_scene.Offer({{"skin.bmp", "main", ""}, {"skin.bmp", "main", "skins\\"}}, "Korvanel", 0);
    RunRoad();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"软件更新列表错误,更新失败!"});
    EXPECT_EQ(m_view.LastStatus(), "软件更新列表错误,更新失败!"_gbk);
    EXPECT_EQ(FileRequests(), 0);
    EXPECT_EQ(m_scene.ProgramFiles(), (std::vector<std::string>{"UpdateConfig.ini", "skin.bmp"}));
    EXPECT_EQ(ReadFile(m_scene.Program() + "skin.bmp"), "old");
}

TEST_F(UpdateRunTest, AnUnreadableDownloadWithoutADigestIsNotInstalled)
{
    ASSERT_TRUE(WriteFile(m_scene.Program() + "Korvanel", "old"));
    m_scene.Offer({{"Korvanel", "new", ""}}, "Korvanel", 1, "-");
    FailNextMd5ReadsForTesting(3);
    m_processes.lives = 1;
    RunRoad();
    FailNextMd5ReadsForTesting(0);
    EXPECT_EQ(m_view.LastStatus(), "文件校验错误,更新失败..."_gbk);
    EXPECT_EQ(FileRequests(), 3);
    EXPECT_EQ(ReadFile(m_scene.Program() + "Korvanel"), "old");
    EXPECT_TRUE(m_processes.found.empty());
}

TEST_F(UpdateRunTest, QuotedValuesAreReadWithoutTheirQuotes)
{
    const std::string content = "client v2";
    WriteFile(m_scene.Program() + "UpdateConfig.ini",
              "[Version]\r\nVersion=\"1.3\"\r\n[URL]\r\nURL=\"" +
                  m_scene.Server().Url("/UpdateList.ini") + "\"\r\n");
    WriteFile(m_scene.Root() + "files/Korvanel", content);
    WriteFile(m_scene.Root() + "UpdateList.ini",
              "[Version]\r\nVersion='1.4'\r\n[SoftWare]\r\nReboot=0\r\n[FilesNum]\r\nNum=1\r\n"
              "[UpdateFiles]\r\nFile1=\"" +
                  m_scene.Server().Url("/files/Korvanel") + "\"\r\n[MD5]\r\nMD51=\"" +
                  Md5Hex(content) + "\"\r\n");
    CUpdateRun run(m_view, m_box, m_processes, m_scene.Program(), m_scene.Temp());
    ASSERT_TRUE(run.ReadConfig());
    EXPECT_EQ(run.InstalledVersion(), "1.3");
    run.Check();
    EXPECT_EQ(m_view.Statuses().front(), "发现新的版本：1.4 正在下载..."_gbk);
    EXPECT_EQ(m_view.LastStatus(), "文件更新完毕，更新成功"_gbk);
    EXPECT_EQ(ReadFile(m_scene.Program() + "Korvanel"), content);
}

TEST_F(UpdateRunTest, AMissingFileEntryFailsItsTriesOnTheNormalRoad)
{
    m_scene.Offer({{"first.dat", "1", ""}}, "Korvanel", 1);
    std::string list = ReadFile(m_scene.Root() + "UpdateList.ini");
    const std::string num = "Num=1";
    list.replace(list.find(num), num.size(), "Num=2");
    WriteFile(m_scene.Root() + "UpdateList.ini", list);
    RunRoad();
    EXPECT_EQ(FileRequests(), 1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, "软件更新列表错误,更新失败!"));
    for (const auto& shown : m_box.All())
        EXPECT_EQ(shown.icon, sys::MbIcon::Error);
    EXPECT_EQ(m_view.Positions(), (std::vector<int>{10, 20, 23, 50, 30, 36}));
    const auto statuses = m_view.Statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "文件校验错误,重新下载..."_gbk), 2);
    EXPECT_EQ(m_view.LastStatus(), "文件校验错误,更新失败..."_gbk);
    EXPECT_FALSE(FileExists(m_scene.Program() + "first.dat"));
    EXPECT_TRUE(FileExists(m_scene.Program() + "first.dat.upf"));
    EXPECT_TRUE(m_processes.found.empty());

    // An empty entry goes the same way.
    UpdateScene empty;
    RecordingView view{5};
    RecordingMessageBox box;
    WriteFile(empty.Root() + "UpdateList.ini",
              "[Version]\r\nVersion=2\r\n[FilesNum]\r\nNum=1\r\n[UpdateFiles]\r\nFile1=\r\n");
    CUpdateRun run(view, box, m_processes, empty.Program(), empty.Temp());
    ASSERT_TRUE(run.ReadConfig());
    run.Check();
    EXPECT_EQ(box.All().size(), 3u);
    EXPECT_EQ(view.LastStatus(), "文件校验错误,更新失败..."_gbk);
}

TEST_F(UpdateRunTest, AnEncodedSlashIsPartOfTheName)
{
    m_scene.Offer({{"a%2Fb.txt", "ab", ""}}, "Korvanel", 0);
    // The server decodes the request path; the client never does.
    fs::create_directories(m_scene.Root() + "files/a");
    WriteFile(m_scene.Root() + "files/a/b.txt", "ab");
    RunRoad();
    EXPECT_EQ(m_view.LastStatus(), "文件更新完毕，更新成功"_gbk);
    EXPECT_EQ(ReadFile(m_scene.Program() + "a%2Fb.txt"), "ab");
    EXPECT_EQ(m_scene.ProgramFiles(), (std::vector<std::string>{"UpdateConfig.ini", "a%2Fb.txt"}));
}

TEST_F(UpdateRunTest, AClientThatDoesNotEndStopsTheInstall)
{
    m_scene.Offer({{"Korvanel", "new", ""}}, "Korvanel", 1);
    m_processes.lives = -1;
    RunRoad();
    EXPECT_EQ(m_processes.killed.size(), 5u);
    EXPECT_EQ(m_processes.pauses, 5);
    ASSERT_EQ(m_box.All().size(), 1u);
    EXPECT_EQ(m_box.All()[0].text, "应用程序进程未完全退出，请手动退出！");
    EXPECT_EQ(m_box.All()[0].caption, "提示");
    EXPECT_EQ(m_box.All()[0].icon, sys::MbIcon::Warning);
    EXPECT_EQ(m_view.LastStatus(), "文件更新未成功"_gbk);
    EXPECT_EQ(m_view.Positions().back(), 95);
    EXPECT_FALSE(FileExists(m_scene.Program() + "Korvanel"));
    EXPECT_TRUE(FileExists(m_scene.Program() + "Korvanel.upf"));
    EXPECT_TRUE(m_processes.started.empty());
}

TEST_F(UpdateRunTest, AFolderThatCannotBeCreatedStopsTheInstall)
{
    ASSERT_TRUE(WriteFile(m_scene.Program() + "blocked", "a file where a folder should be"));
    m_scene.Offer({{"a.dat", "a", ""}, {"b.dat", "b", "blocked\\sub\\"}, {"c.dat", "c", ""}},
                  "Korvanel", 0);
    RunRoad();
    ASSERT_EQ(m_box.All().size(), 1u);
    EXPECT_EQ(m_box.All()[0].text, m_scene.Program() + "blocked/sub/");
    EXPECT_EQ(m_box.All()[0].caption, "更新失败");
    EXPECT_EQ(m_view.LastStatus(), "文件更新未成功"_gbk);
    EXPECT_EQ(ReadFile(m_scene.Program() + "a.dat"), "a"); // installed before stays
    EXPECT_TRUE(FileExists(m_scene.Program() + "b.dat.upf"));
    EXPECT_TRUE(FileExists(m_scene.Program() + "c.dat.upf"));
}

TEST_F(UpdateRunTest, EachTryOfAFailingFileReports)
{
    // The download path is taken by a folder, so the .upf cannot be written.
    fs::create_directories(m_scene.Program() + "x.dat.upf");
    m_scene.Offer({{"x.dat", "x", ""}}, "Korvanel", 0);
    RunRoad();
    const std::string expected =
        "写文件" + m_scene.Program() + "x.dat" + "错误！\n文件正在使用中，请先关闭程序！";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, expected));
    EXPECT_EQ(m_view.LastStatus(), "文件校验错误,更新失败..."_gbk);

    // A file on a server that is not http is a wrong list, per try.
    UpdateScene scene;
    RecordingMessageBox box;
    RecordingView view{5};
    WriteFile(scene.Root() + "UpdateList.ini",
              "[Version]\r\nVersion=2\r\n[FilesNum]\r\nNum=1\r\n[UpdateFiles]\r\nFile1=https://h/"
              "y.dat\r\n[MD5]\r\nMD51=00\r\n");
    CUpdateRun run(view, box, m_processes, scene.Program(), scene.Temp());
    ASSERT_TRUE(run.ReadConfig());
    run.Check();
    ASSERT_EQ(box.All().size(), 3u);
    EXPECT_EQ(box.All()[2].text, "软件更新列表错误,更新失败!");
    EXPECT_EQ(view.LastStatus(), "文件校验错误,更新失败..."_gbk);

    // A file the server does not have.
    UpdateScene missing;
    RecordingView missingView{5};
    WriteFile(missing.Root() + "UpdateList.ini",
              "[Version]\r\nVersion=2\r\n[FilesNum]\r\nNum=1\r\n[UpdateFiles]\r\nFile1=" +
                  missing.Server().Url("/files/none.dat") + "\r\n");
    CUpdateRun missingRun(missingView, box, m_processes, missing.Program(), missing.Temp());
    ASSERT_TRUE(missingRun.ReadConfig());
    missingRun.Check();
    const auto statuses = missingView.Statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "下载升级列表文件失败！错误码：404"_gbk),
              3);
}

} // namespace
