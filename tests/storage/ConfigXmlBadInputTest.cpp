#include "platform/codepage/Codepage.h"
#include "tests/storage/ConfigXmlFixture.h"

#include <fstream>
#include <random>
#include <sys/stat.h>
#include <vector>

using namespace cp936::literals;

namespace {

const std::string kEntry = "pppoe_quimbel_default_entry";

std::vector<std::string> Users(CConfigXml& config)
{
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    config.ListUsers(kEntry, names, passwords);
    return names;
}

std::string Garbage(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    return bytes;
}

// Setting a value and reading it back in the same run.
void ExpectWorkingStore(CConfigXml& config)
{
    config.SetAutoConnect(true);
    EXPECT_TRUE(config.GetAutoConnect());
    config.SetRedial("120", 4);
    EXPECT_EQ(config.GetRedialIntervalText(), "2分钟"_gbk);
    EXPECT_EQ(config.GetRedialTimes(), "4");
    config.SaveUser(kEntry, "0123456789abcdef", "alice");
    EXPECT_EQ(Users(config), std::vector<std::string>{"alice"});
    config.SetShutdownPlan("2024-3-5 22:30:00", "关机"_gbk, true);
    std::string time;
    std::string type;
    config.GetShutdownPlan(time, type);
    EXPECT_EQ(time, "2024-3-5 22:30:00");
}

} // namespace

using ConfigXmlBadInputTest = ConfigXmlFixture;

TEST_F(ConfigXmlBadInputTest, TruncatedFileIsEditedNotReplaced)
{
    std::string original = UseFixture("truncated.xml");
    CConfigXml config;
    EXPECT_FALSE(config.GetAutoConnect());
    ExpectWorkingStore(config);
    std::string saved = FileBytes();
    EXPECT_TRUE(IsSubsequence(original, saved)) << saved;
    EXPECT_NE(saved.find("alice"), std::string::npos);
}

TEST_F(ConfigXmlBadInputTest, FileWithoutConfigKeepsWorkingAtTheTopLevel)
{
    std::string original = UseFixture("no-config.xml");
    {
        CConfigXml config;
        EXPECT_EQ(FileBytes(), original + "<MsgPop>1</MsgPop>\r\n<Reconnect>0</Reconnect>\r\n");
        ExpectWorkingStore(config);
        config.SaveLastUser("", "alice");
    }
    std::string saved = FileBytes();
    EXPECT_EQ(saved.substr(0, original.size()), original);

    CConfigXml restarted;
    EXPECT_TRUE(restarted.GetAutoConnect());
    EXPECT_EQ(restarted.GetRedialTimes(), "4");
    EXPECT_EQ(Users(restarted), std::vector<std::string>{"alice"});
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    EXPECT_TRUE(restarted.LoadLastUser(names, passwords));
    EXPECT_EQ(FileBytes(), saved) << "everything was found again, nothing added twice";
}

TEST_F(ConfigXmlBadInputTest, EmptyFileGainsWhatIsWritten)
{
    WriteConfig("");
    {
        CConfigXml config;
        EXPECT_TRUE(config.GetRememberPassword());
        ExpectWorkingStore(config);
    }
    CConfigXml restarted;
    EXPECT_TRUE(restarted.GetAutoConnect());
    EXPECT_EQ(Users(restarted), std::vector<std::string>{"alice"});
}

TEST_F(ConfigXmlBadInputTest, BinaryGarbage)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        WriteConfig(Garbage(16 * 1024, seed));
        CConfigXml config;
        EXPECT_TRUE(config.GetRememberPassword());
        EXPECT_FALSE(config.GetStartUp());
        EXPECT_EQ(config.GetKeyPhrase(), "travel orbit keys 6639");
        ExpectWorkingStore(config);
    }
}

TEST_F(ConfigXmlBadInputTest, BinaryGarbageDeclaredAsGb2312IsKeptByteForByte)
{
    for (unsigned seed = 11; seed <= 14; ++seed) {
        SCOPED_TRACE(seed);
        std::string original =
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n" + Garbage(16 * 1024, seed);
        WriteConfig(original);
        CConfigXml config;
        ExpectWorkingStore(config);
        EXPECT_TRUE(IsSubsequence(original, FileBytes()));
    }
}

TEST_F(ConfigXmlBadInputTest, HandEditedFileKeepsWhatTheStoreDoesNotKnow)
{
    std::string original = UseFixture("hand-edited.xml");
    {
        CConfigXml config;
        EXPECT_FALSE(config.GetAutoUpdate());
        EXPECT_FALSE(config.IsMsgPopOn());
        config.SetAutoUpdate(true);
        config.SetRememberPassword(false);
        config.SetStartUp(true);
        config.SetAutoConnect(true);
        config.SetAlwaysConnect(true);
        config.SetReconnect(true);
        config.SetRedial("600", 3);
        config.SaveUser(kEntry, "0123456789abcdef", "张三"_gbk);
        config.SaveUser(kEntry, "", "李四"_gbk);
        config.SaveLastUser("", "李四"_gbk);
        config.SetShutdownPlan("2025-1-1 0:00:00", "重启"_gbk, true);
        config.Save();
    }
    std::string saved = FileBytes();
    const char* unknown[] = {
        "<!-- edited by the administrator -->\r\n<CONFIG version=\"2\">\r\n",
        "\r\n\t<Theme colour=\"blue\">dark</Theme>\r\n",
        "\r\n<Plugins>\r\n  <Plugin name=\"speed\" enabled=\"yes\"/>\r\n  <!-- keep me -->\r\n"
        "</Plugins>\r\n",
        "\r\n<Group>staff</Group>\r\n",
        "\r\n<Extra><![CDATA[raw <stuff>]]></Extra>\r\n",
    };
    for (const char* part : unknown)
        EXPECT_NE(saved.find(part), std::string::npos) << part << "\nmissing from\n" << saved;
    std::string firstUser =
        "<User NAME=\"" + "张三"_gbk + "\" PASSWORD=\"0123456789abcdef\" Note=\"office\"/>\r\n";
    std::string secondUser = "<User NAME=\"" + "李四"_gbk + "\" PASSWORD=\"\"/>\r\n";
    EXPECT_NE(saved.find(firstUser + secondUser + "<Group>staff</Group>"), std::string::npos)
        << saved;
    EXPECT_EQ(saved.substr(0, original.find("<CONFIG")),
              original.substr(0, original.find("<CONFIG")));

    CConfigXml restarted;
    EXPECT_TRUE(restarted.GetAutoUpdate());
    EXPECT_FALSE(restarted.GetRememberPassword());
    EXPECT_TRUE(restarted.GetStartUp());
    EXPECT_TRUE(restarted.GetAutoConnect());
    EXPECT_TRUE(restarted.GetAlwaysConnect());
    EXPECT_TRUE(restarted.GetReconnect());
    EXPECT_EQ(restarted.GetRedialIntervalText(), "10分钟"_gbk);
    EXPECT_EQ(Users(restarted), (std::vector<std::string>{"张三"_gbk, "李四"_gbk}));
    std::string time;
    std::string type;
    restarted.GetShutdownPlan(time, type);
    EXPECT_EQ(time, "2025-1-1 0:00:00");
    EXPECT_EQ(type, "重启"_gbk);
}

TEST_F(ConfigXmlBadInputTest, HugeFileIsLeftAloneAndDefaultsAnswer)
{
    std::string head = NewConfigFile();
    head.replace(head.find("<Autoconnect>0"), 14, "<Autoconnect>1");
    {
        std::ofstream out(m_path, std::ios::binary);
        out << head;
    }
    const std::uintmax_t size = 100u * 1024u * 1024u;
    std::filesystem::resize_file(m_path, size); // sparse: cheap to make
    {
        CConfigXml config;
        EXPECT_FALSE(config.GetAutoConnect()) << "not read: the default answers";
        EXPECT_TRUE(config.GetRememberPassword());
        ExpectWorkingStore(config);
        config.Save();
    }
    EXPECT_EQ(std::filesystem::file_size(m_path), size);
    std::string start(head.size(), '\0');
    std::ifstream in(m_path, std::ios::binary);
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, head);
}

TEST_F(ConfigXmlBadInputTest, LargeButPlausibleFileIsStillLoaded)
{
    std::string file = NewConfigFile();
    std::string filler = "<!--" + std::string(2 * 1024 * 1024, 'x') + "-->\r\n";
    file.insert(file.find("<UPDATESET>"), filler);
    WriteConfig(file);
    {
        CConfigXml config;
        config.SetAutoConnect(true);
    }
    std::string expected = file;
    expected.replace(expected.find("<Autoconnect>0"), 14, "<Autoconnect>1");
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(ConfigXmlBadInputTest, ConfigXmlThatIsNotAFileIsLeftAlone)
{
    std::filesystem::create_directory(m_path);
    {
        CConfigXml config;
        ExpectWorkingStore(config);
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_path));
    std::filesystem::remove(m_path);

    // A named pipe would block a reader for ever.
    ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    {
        CConfigXml config;
        ExpectWorkingStore(config);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(m_path));
    std::filesystem::remove(m_path);

    // A link to itself cannot be opened.
    std::filesystem::create_symlink("config.xml", m_path);
    {
        CConfigXml config;
        ExpectWorkingStore(config);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    EXPECT_EQ(std::filesystem::read_symlink(m_path), "config.xml");
}

TEST_F(ConfigXmlBadInputTest, UnreadableFileIsNeverOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteConfig(NewConfigFile());
    ::chmod(m_path.c_str(), 0200);
    {
        CConfigXml config;
        ExpectWorkingStore(config);
    }
    ::chmod(m_path.c_str(), 0600);
    EXPECT_EQ(FileBytes(), NewConfigFile());
}
