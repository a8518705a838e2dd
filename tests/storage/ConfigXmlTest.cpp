#include "client/storage/CDesCipher.h"
#include "platform/codepage/Codepage.h"
#include "tests/storage/ConfigXmlFixture.h"

#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <vector>

using namespace cp936::literals;

namespace {

const std::string kEntry = "pppoe_quimbel_default_entry";

// A file with one element's text replaced.
std::string WithValue(std::string file, const std::string& element, const std::string& text)
{
    std::string open = "<" + element + ">";
    std::size_t start = file.find(open);
    std::size_t end = file.find("</" + element + ">");
    if (start == std::string::npos || end == std::string::npos)
        return file;
    return file.replace(start + open.size(), end - start - open.size(), text);
}

std::string NewFileWith(const std::string& element, const std::string& text)
{
    return WithValue(NewConfigFile(), element, text);
}

// The new file without one element's line.
std::string NewFileWithout(const std::string& element)
{
    std::string file = NewConfigFile();
    std::size_t start = file.find("<" + element + ">");
    std::size_t end = file.find("\r\n", start);
    return file.erase(start, end + 2 - start);
}

// The new file with lines inserted before </CONFIG>.
std::string NewFileAppended(const std::string& lines)
{
    std::string file = NewConfigFile();
    return file.insert(file.find("</CONFIG>"), lines);
}

std::string UserLine(const std::string& name, const std::string& password)
{
    return "<User NAME=\"" + name + "\" PASSWORD=\"" + password + "\"/>";
}

} // namespace

using ConfigXmlTest = ConfigXmlFixture;

TEST_F(ConfigXmlTest, FirstStartWritesTheTwelveLines)
{
    CConfigXml config;
    EXPECT_EQ(config.GetPath(), m_path);
    EXPECT_EQ(FileBytes(), NewConfigFile());
}

TEST_F(ConfigXmlTest, NewFileIsReadableByItsOwnerOnly)
{
    auto mode = [this] {
        struct stat st
        {
        };
        EXPECT_EQ(::stat(m_path.c_str(), &st), 0);
        return st.st_mode & 0777;
    };
    {
        CConfigXml config;
        EXPECT_EQ(mode(), 0600u);
        config.SaveUser(kEntry, "0123456789abcdef", "alice");
        EXPECT_EQ(mode(), 0600u);
    }
    // A file that is already there keeps the mode it has.
    ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);
    CConfigXml restarted;
    restarted.SetAutoConnect(true);
    EXPECT_EQ(mode(), 0640u);
}

TEST_F(ConfigXmlTest, SecondStartLoadsTheFileUnchanged)
{
    {
        CConfigXml first;
    }
    std::string before = FileBytes();
    CConfigXml second;
    EXPECT_EQ(FileBytes(), before);
    EXPECT_TRUE(second.GetRememberPassword());
    EXPECT_TRUE(second.GetAutoUpdate());
    EXPECT_FALSE(second.GetStartUp());
    EXPECT_FALSE(second.GetAutoConnect());
    EXPECT_FALSE(second.GetAlwaysConnect());
    EXPECT_FALSE(second.GetReconnect());
    EXPECT_TRUE(second.GetMsgPop());
    EXPECT_EQ(second.GetRedialIntervalText(), "5秒"_gbk);
    EXPECT_EQ(second.GetRedialTimes(), "1000");
    EXPECT_EQ(FileBytes(), before) << "readers of present elements write nothing";
}

struct FlagCase
{
    const char* element;
    bool (CConfigXml::*get)();
    void (CConfigXml::*set)(bool);
};

const FlagCase kFlags[] = {
    {"passwordstatus", &CConfigXml::GetRememberPassword, &CConfigXml::SetRememberPassword},
    {"UPDATESET", &CConfigXml::GetAutoUpdate, &CConfigXml::SetAutoUpdate},
    {"StartUp", &CConfigXml::GetStartUp, &CConfigXml::SetStartUp},
    {"Autoconnect", &CConfigXml::GetAutoConnect, &CConfigXml::SetAutoConnect},
    {"Alwaysconnect", &CConfigXml::GetAlwaysConnect, &CConfigXml::SetAlwaysConnect},
    {"Reconnect", &CConfigXml::GetReconnect, &CConfigXml::SetReconnect},
};

TEST_F(ConfigXmlTest, SettersWriteThroughAndReadBack)
{
    std::string expected = NewConfigFile();
    for (const FlagCase& flag : kFlags) {
        SCOPED_TRACE(flag.element);
        for (bool on : {true, false}) {
            {
                CConfigXml config;
                (config.*flag.set)(on);
                EXPECT_EQ((config.*flag.get)(), on);
            }
            expected = WithValue(expected, flag.element, on ? "1" : "0");
            EXPECT_EQ(FileBytes(), expected);
            CConfigXml restarted;
            EXPECT_EQ((restarted.*flag.get)(), on);
        }
    }
}

TEST_F(ConfigXmlTest, SettersAddAMissingElementAtTheEndOfConfig)
{
    for (const FlagCase& flag : kFlags) {
        SCOPED_TRACE(flag.element);
        std::string without = NewFileWithout(flag.element);
        WriteConfig(without);
        CConfigXml config;
        (config.*flag.set)(true);
        std::string expected = without;
        expected.insert(expected.find("</CONFIG>"),
                        std::string("<") + flag.element + ">1</" + flag.element + ">\r\n");
        EXPECT_EQ(FileBytes(), expected);
    }
}

struct MissingCase
{
    const char* element;
    std::function<std::string(CConfigXml&)> read;
    std::string result;
    bool adds;         // the reader adds the element with its default
    const char* added; // the default it adds
};

TEST_F(ConfigXmlTest, ReadersOfMissingElements)
{
    auto flag = [](bool (CConfigXml::*get)()) {
        return [get](CConfigXml& c) {
            return std::string((c.*get)() ? "on" : "off");
        };
    };
    const MissingCase cases[] = {
        {"passwordstatus", flag(&CConfigXml::GetRememberPassword), "on", true, "1"},
        {"UPDATESET", flag(&CConfigXml::GetAutoUpdate), "on", true, "1"},
        {"StartUp", flag(&CConfigXml::GetStartUp), "off", true, "0"},
        {"Autoconnect", flag(&CConfigXml::GetAutoConnect), "off", false, ""},
        {"Alwaysconnect", flag(&CConfigXml::GetAlwaysConnect), "off", true, "0"},
        {"Reconnect", flag(&CConfigXml::GetReconnect), "off", true, "0"},
        {"MsgPop", flag(&CConfigXml::GetMsgPop), "on", true, "1"},
        {"RedialTimegrap", [](CConfigXml& c) { return c.GetRedialIntervalText(); }, "秒"_gbk, false,
         ""},
        {"RedialTrytimes", [](CConfigXml& c) { return c.GetRedialTimes(); }, "", false, ""},
    };
    for (const MissingCase& test : cases) {
        SCOPED_TRACE(test.element);
        std::string without = NewFileWithout(test.element);
        WriteConfig(without);
        CConfigXml config;
        std::string expected = without;
        if (test.adds)
            expected.insert(expected.find("</CONFIG>"), std::string("<") + test.element + ">" +
                                                            test.added + "</" + test.element +
                                                            ">\r\n");
        EXPECT_EQ(test.read(config), test.result);
        EXPECT_EQ(FileBytes(), expected);
        EXPECT_EQ(test.read(config), test.result) << "a second reading finds what was added";
    }
}

struct ReadingCase
{
    const char* element;
    const char* text;
    bool (CConfigXml::*get)();
    bool on;
};

TEST_F(ConfigXmlTest, FlagsAreReadAsIntegers)
{
    const ReadingCase cases[] = {
        {"StartUp", "2", &CConfigXml::GetStartUp, false},
        {"StartUp", "1", &CConfigXml::GetStartUp, true},
        {"StartUp", " 1", &CConfigXml::GetStartUp, true},
        {"StartUp", "-1", &CConfigXml::GetStartUp, false},
        {"Reconnect", "2", &CConfigXml::GetReconnect, true},
        {"Reconnect", "-1", &CConfigXml::GetReconnect, true},
        {"Reconnect", "0", &CConfigXml::GetReconnect, false},
        {"Autoconnect", "yes", &CConfigXml::GetAutoConnect, false},
        {"Autoconnect", "7 days", &CConfigXml::GetAutoConnect, true},
        {"Alwaysconnect", "", &CConfigXml::GetAlwaysConnect, false},
        {"UPDATESET", "99999999999999999999", &CConfigXml::GetAutoUpdate, true},
        {"passwordstatus", "00", &CConfigXml::GetRememberPassword, false},
    };
    for (const ReadingCase& test : cases) {
        SCOPED_TRACE(std::string(test.element) + "=" + test.text);
        WriteConfig(NewFileWith(test.element, test.text));
        CConfigXml config;
        EXPECT_EQ((config.*test.get)(), test.on);
    }
}

TEST_F(ConfigXmlTest, OlderFileWithoutStartUpGetsItAdded)
{
    std::string old = UseFixture("older-version.xml");
    CConfigXml config;
    EXPECT_EQ(FileBytes(), old) << "construction only reads MsgPop and Reconnect";
    EXPECT_TRUE(config.IsReconnectOn());
    EXPECT_FALSE(config.GetStartUp());
    std::string expected = old;
    expected.insert(expected.find("</CONFIG>"), "<StartUp>0</StartUp>\r\n");
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(ConfigXmlTest, ConstructionAddsMsgPopAndReconnect)
{
    std::string file = NewFileWithout("MsgPop");
    file.erase(file.find("<Reconnect>"), std::string("<Reconnect>0</Reconnect>\r\n").size());
    WriteConfig(file);
    CConfigXml config;
    file.insert(file.find("</CONFIG>"), "<MsgPop>1</MsgPop>\r\n<Reconnect>0</Reconnect>\r\n");
    EXPECT_EQ(FileBytes(), file);
}

TEST_F(ConfigXmlTest, InMemoryCopies)
{
    WriteConfig(WithValue(NewFileWith("MsgPop", "0"), "Reconnect", "1"));
    CConfigXml config;
    EXPECT_TRUE(config.IsReconnectOn());
    EXPECT_FALSE(config.IsMsgPopOn());
    config.SetReconnect(false);
    EXPECT_FALSE(config.IsReconnectOn());

    EXPECT_TRUE(config.IsAutoUpdateOn());
    config.EditDocument([](CXmlDoc& doc) {
        doc.FindNext("CONFIG");
        doc.Descend();
        doc.FindNext("UPDATESET");
        return doc.WriteText("0");
    });
    EXPECT_TRUE(config.IsAutoUpdateOn()) << "kept from before the first reading";
    EXPECT_FALSE(config.GetAutoUpdate());
    EXPECT_FALSE(config.IsAutoUpdateOn());
    config.SetAutoUpdate(true);
    EXPECT_TRUE(config.IsAutoUpdateOn());
}

TEST_F(ConfigXmlTest, RedialIntervalText)
{
    const std::pair<const char*, std::string> cases[] = {
        {"5", "5秒"_gbk},       {"59", "59秒"_gbk},
        {"60", "1分钟"_gbk},    {"119", "1分钟"_gbk},
        {"600", "10分钟"_gbk},  {"0", "0秒"_gbk},
        {"3600", "60分钟"_gbk}, {"99999999999", "35791394分钟"_gbk},
    };
    CConfigXml config;
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        config.SetRedial(seconds, 7);
        EXPECT_EQ(config.GetRedialIntervalText(), text);
        EXPECT_EQ(config.GetRedialTimes(), "7");
    }
    config.SetRedial("30", 1000);
    EXPECT_EQ(FileBytes(), NewFileWith("RedialTimegrap", "30"));
}

TEST_F(ConfigXmlTest, SomeReadersTakeTheLastElementOfANameAndSomeTheFirst)
{
    // Every element a second time with the opposite value: Autoconnect and
    // the two redial values are read from the last one, everything else
    // from the first.
    const std::string file =
        NewFileAppended("<UPDATESET>0</UPDATESET>\r\n"
                        "<passwordstatus>0</passwordstatus>\r\n"
                        "<StartUp>1</StartUp>\r\n"
                        "<Autoconnect>1</Autoconnect>\r\n"
                        "<Alwaysconnect>1</Alwaysconnect>\r\n"
                        "<Reconnect>1</Reconnect>\r\n"
                        "<RedialTimegrap>120</RedialTimegrap>\r\n"
                        "<RedialTrytimes>3</RedialTrytimes>\r\n"
                        "<MsgPop>0</MsgPop>\r\n"
                        "<SystemSet SetTime=\"first\" SetType=\"first\"/>\r\n"
                        "<SystemSet SetTime=\"last\" SetType=\"last\"/>\r\n"
                        "<pppoe_quimbel_default_entry>\r\n" +
                        UserLine("first", "1") +
                        "\r\n</pppoe_quimbel_default_entry>\r\n"
                        "<pppoe_quimbel_default_entry>\r\n" +
                        UserLine("last", "2") +
                        "\r\n</pppoe_quimbel_default_entry>\r\n"
                        "<LastUser>\r\n" +
                        UserLine("first", "1") + "\r\n</LastUser>\r\n<LastUser>\r\n" +
                        UserLine("last", "2") + "\r\n</LastUser>\r\n");
    WriteConfig(file);
    CConfigXml config;
    EXPECT_FALSE(config.IsReconnectOn());
    EXPECT_TRUE(config.IsMsgPopOn());

    const std::pair<const char*, std::function<std::string()>> readers[] = {
        {"GetRememberPassword",
         [&] {
             return std::to_string(config.GetRememberPassword());
         }},
        {"GetAutoUpdate",
         [&] {
             return std::to_string(config.GetAutoUpdate());
         }},
        {"GetStartUp",
         [&] {
             return std::to_string(config.GetStartUp());
         }},
        {"GetAutoConnect",
         [&] {
             return std::to_string(config.GetAutoConnect());
         }},
        {"GetAlwaysConnect",
         [&] {
             return std::to_string(config.GetAlwaysConnect());
         }},
        {"GetReconnect",
         [&] {
             return std::to_string(config.GetReconnect());
         }},
        {"GetMsgPop",
         [&] {
             return std::to_string(config.GetMsgPop());
         }},
        {"GetRedialIntervalText",
         [&] {
             return config.GetRedialIntervalText();
         }},
        {"GetRedialTimes",
         [&] {
             return config.GetRedialTimes();
         }},
        {"GetShutdownPlan",
         [&] {
             std::string time, type;
             config.GetShutdownPlan(time, type);
             return time + "/" + type;
         }},
        {"ListUsers",
         [&] {
             std::vector<std::string> names, passwords;
             config.ListUsers(kEntry, names, passwords);
             return names.size() == 1 ? names[0] + "/" + passwords[0] : "?";
         }},
        {"LoadLastUser",
         [&] {
             std::vector<std::string> names, passwords;
             config.LoadLastUser(names, passwords);
             return names.size() == 1 ? names[0] + "/" + passwords[0] : "?";
         }},
    };
    const std::string expected[] = {"1", "1",         "0", "1",           "0",       "0",
                                    "1", "2分钟"_gbk, "3", "first/first", "first/1", "first/1"};
    for (std::size_t i = 0; i < std::size(readers); ++i)
        EXPECT_EQ(readers[i].second(), expected[i]) << readers[i].first;
    EXPECT_EQ(FileBytes(), file) << "readers of present elements write nothing";

    // What is set is what those readers read back.
    config.SetAutoConnect(false);
    EXPECT_FALSE(config.GetAutoConnect());
    config.SetRedial("5", 9);
    EXPECT_EQ(config.GetRedialIntervalText(), "5秒"_gbk);
    EXPECT_EQ(config.GetRedialTimes(), "9");
    config.SetStartUp(true);
    EXPECT_TRUE(config.GetStartUp());
    config.SetReconnect(true);
    EXPECT_TRUE(config.GetReconnect());
}

TEST_F(ConfigXmlTest, SaveUserAppendsNewUsersAndUpdatesKnownOnes)
{
    CConfigXml config;
    config.SaveUser(kEntry, "0123456789abcdef", "alice");
    EXPECT_EQ(FileBytes(), NewFileAppended("<pppoe_quimbel_default_entry>\r\n" +
                                           UserLine("alice", "0123456789abcdef") + "\r\n" +
                                           "</pppoe_quimbel_default_entry>\r\n"));

    config.SaveUser(kEntry, "", "bob");
    std::string twoUsers = NewFileAppended(
        "<pppoe_quimbel_default_entry>\r\n" + UserLine("alice", "0123456789abcdef") + "\r\n" +
        UserLine("bob", "") + "\r\n" + "</pppoe_quimbel_default_entry>\r\n");
    EXPECT_EQ(FileBytes(), twoUsers);

    config.SaveUser(kEntry, "fedcba9876543210fedcba9876543210", "alice");
    std::string updated = twoUsers;
    updated.replace(updated.find("0123456789abcdef"), 16, "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(FileBytes(), updated);

    std::vector<std::string> names{"stale"};
    std::vector<std::string> passwords{"stale", "more"};
    config.ListUsers(kEntry, names, passwords);
    EXPECT_EQ(names, (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"fedcba9876543210fedcba9876543210", ""}));
}

TEST_F(ConfigXmlTest, UserNamesAreComparedExactly)
{
    CConfigXml config;
    std::string chinese = "张三"_gbk;
    config.SaveUser(kEntry, "1111111111111111", chinese);
    config.SaveUser(kEntry, "2222222222222222", "Alice");
    config.SaveUser(kEntry, "3333333333333333", "alice");
    config.SaveUser(kEntry, "4444444444444444", chinese);
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    config.ListUsers(kEntry, names, passwords);
    EXPECT_EQ(names, (std::vector<std::string>{chinese, "Alice", "alice"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"4444444444444444", "2222222222222222",
                                                   "3333333333333333"}));
}

TEST_F(ConfigXmlTest, NamesWithMarkupCharactersAreEscaped)
{
    {
        CConfigXml config;
        config.SaveUser(kEntry, "", "a\"b<c>&d'e");
    }
    EXPECT_NE(FileBytes().find("NAME=\"a&quot;b&lt;c&gt;&amp;d&apos;e\""), std::string::npos);
    CConfigXml restarted;
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    restarted.ListUsers(kEntry, names, passwords);
    EXPECT_EQ(names, (std::vector<std::string>{"a\"b<c>&d'e"}));
}

TEST_F(ConfigXmlTest, ListUsersOfAMissingEntryIsEmpty)
{
    CConfigXml config;
    config.SaveUser(kEntry, "", "alice");
    std::vector<std::string> names{"x"};
    std::vector<std::string> passwords{"y"};
    config.ListUsers("other_entry", names, passwords);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(passwords.empty());
}

TEST_F(ConfigXmlTest, LastUser)
{
    CConfigXml config;
    std::vector<std::string> names{"kept"};
    std::vector<std::string> passwords{"kept"};
    EXPECT_FALSE(config.LoadLastUser(names, passwords));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_EQ(FileBytes(), NewConfigFile()) << "LoadLastUser never adds anything";

    config.SaveUser(kEntry, "0123456789abcdef", "alice");
    config.SaveLastUser("0123456789abcdef", "alice");
    config.SaveUser(kEntry, "", "bob");
    config.SaveLastUser("", "bob");
    EXPECT_EQ(FileBytes(), NewFileAppended("<pppoe_quimbel_default_entry>\r\n" +
                                           UserLine("alice", "0123456789abcdef") + "\r\n" +
                                           UserLine("bob", "") + "\r\n" +
                                           "</pppoe_quimbel_default_entry>\r\n"
                                           "<LastUser>\r\n" +
                                           UserLine("bob", "") + "\r\n</LastUser>\r\n"));

    EXPECT_TRUE(config.LoadLastUser(names, passwords));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "bob"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"kept", ""}));
}

TEST_F(ConfigXmlTest, SaveLastUserOverwritesEveryUserOfLastUser)
{
    WriteConfig(NewFileAppended("<LastUser>\r\n" + UserLine("a", "1") + "\r\n" +
                                UserLine("b", "2") + "\r\n</LastUser>\r\n"));
    CConfigXml config;
    config.SaveLastUser("pw", "carol");
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    EXPECT_TRUE(config.LoadLastUser(names, passwords));
    EXPECT_EQ(names, (std::vector<std::string>{"carol", "carol"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"pw", "pw"}));
}

TEST_F(ConfigXmlTest, EmptyLastUserGetsAUser)
{
    WriteConfig(NewFileAppended("<LastUser/>\r\n"));
    CConfigXml config;
    config.SaveLastUser("", "dave");
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    EXPECT_TRUE(config.LoadLastUser(names, passwords));
    EXPECT_EQ(names, std::vector<std::string>{"dave"});
}

TEST_F(ConfigXmlTest, ShutdownPlanSetTwiceKeepsOneInTheOldPlace)
{
    CConfigXml config;
    std::string shutDown = "关机"_gbk;
    std::string restart = "重启"_gbk;
    config.SetShutdownPlan("2024-3-5 22:30:00", shutDown, true);
    EXPECT_EQ(FileBytes(), NewFileAppended("<SystemSet SetTime=\"2024-3-5 22:30:00\" SetType=\"" +
                                           shutDown + "\"/>\r\n"));
    config.SaveUser(kEntry, "", "alice");

    config.SetShutdownPlan("2024-3-6 7:05:00", restart, true);
    std::string expected =
        NewFileAppended("<SystemSet SetTime=\"2024-3-6 7:05:00\" SetType=\"" + restart +
                        "\"/>\r\n" + "<pppoe_quimbel_default_entry>\r\n" + UserLine("alice", "") +
                        "\r\n" + "</pppoe_quimbel_default_entry>\r\n");
    EXPECT_EQ(FileBytes(), expected);

    std::string time;
    std::string type;
    config.GetShutdownPlan(time, type);
    EXPECT_EQ(time, "2024-3-6 7:05:00");
    EXPECT_EQ(type, restart);
}

TEST_F(ConfigXmlTest, ShutdownPlanThatIsTheFirstChildStaysFirst)
{
    std::string file = NewConfigFile();
    file.insert(file.find("<UPDATESET>"), "<SystemSet SetTime=\"old\" SetType=\"old\"/>\r\n");
    WriteConfig(file);
    CConfigXml config;
    config.SetShutdownPlan("new", "new", true);
    std::string expected = NewConfigFile();
    expected.insert(expected.find("<UPDATESET>"),
                    "<SystemSet SetTime=\"new\" SetType=\"new\"/>\r\n");
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(ConfigXmlTest, ClearingTheShutdownPlan)
{
    CConfigXml config;
    std::string time = "untouched";
    std::string type = "untouched";
    config.GetShutdownPlan(time, type);
    EXPECT_EQ(time, "untouched");
    EXPECT_EQ(type, "untouched");

    config.ClearShutdownPlan();
    EXPECT_EQ(FileBytes(), NewConfigFile());

    config.SetShutdownPlan("2024-3-5 22:30:00", "注销"_gbk, true);
    config.SetShutdownPlan("ignored", "ignored", false);
    EXPECT_EQ(FileBytes(), NewConfigFile());

    config.SetShutdownPlan("2024-3-5 22:30:00", "注销"_gbk, true);
    config.ClearShutdownPlan();
    EXPECT_EQ(FileBytes(), NewConfigFile());
    config.GetShutdownPlan(time, type);
    EXPECT_EQ(time, "untouched");
}

TEST_F(ConfigXmlTest, ExtraShutdownPlansDoNotOutliveAClear)
{
    WriteConfig(NewFileAppended("<SystemSet SetTime=\"a\" SetType=\"a\"/>\r\n<X/>\r\n"
                                "<SystemSet SetTime=\"b\" SetType=\"b\"/>\r\n"));
    CConfigXml config;
    config.SetShutdownPlan("c", "c", true);
    EXPECT_EQ(FileBytes(), NewFileAppended("<SystemSet SetTime=\"c\" SetType=\"c\"/>\r\n<X/>\r\n"));
    config.ClearShutdownPlan();
    EXPECT_EQ(FileBytes(), NewFileAppended("<X/>\r\n"));
}

TEST_F(ConfigXmlTest, EveryOperationLeavesTheCursorAtTheTopLevel)
{
    CConfigXml config;
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    std::string time;
    std::string type;
    config.SetStartUp(true);
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"GetRememberPassword",
         [&] {
             config.GetRememberPassword();
         }},
        {"SetAlwaysConnect",
         [&] {
             config.SetAlwaysConnect(true);
         }},
        {"GetAutoConnect",
         [&] {
             config.GetAutoConnect();
         }},
        {"SetRedial",
         [&] {
             config.SetRedial("60", 2);
         }},
        {"GetRedialIntervalText",
         [&] {
             config.GetRedialIntervalText();
         }},
        {"SaveUser",
         [&] {
             config.SaveUser(kEntry, "", "alice");
         }},
        {"SaveUser again",
         [&] {
             config.SaveUser(kEntry, "x", "alice");
         }},
        {"SaveLastUser",
         [&] {
             config.SaveLastUser("", "alice");
         }},
        {"ListUsers",
         [&] {
             config.ListUsers(kEntry, names, passwords);
         }},
        {"LoadLastUser",
         [&] {
             config.LoadLastUser(names, passwords);
         }},
        {"SetShutdownPlan",
         [&] {
             config.SetShutdownPlan("t", "y", true);
         }},
        {"GetShutdownPlan",
         [&] {
             config.GetShutdownPlan(time, type);
         }},
        {"ClearShutdownPlan",
         [&] {
             config.ClearShutdownPlan();
         }},
        {"GetKeyPhrase",
         [&] {
             config.GetKeyPhrase();
         }},
        {"EditDocument",
         [&] {
             config.EditDocument([](CXmlDoc& doc) {
                 doc.FindNext("CONFIG");
                 doc.Descend();
                 doc.FindNext("Reconnect");
                 return false; // left inside CONFIG on purpose
             });
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        operation();
        config.EditDocument([](CXmlDoc& doc) {
            EXPECT_EQ(doc.GetParentPos(), 0u);
            EXPECT_EQ(doc.GetMainPos(), 0u);
            EXPECT_TRUE(doc.FindNext("CONFIG"));
            return false;
        });
        EXPECT_TRUE(config.GetStartUp()) << "StartUp still found";
    }
}

TEST_F(ConfigXmlTest, EditDocumentSavesOnlyWhenAsked)
{
    CConfigXml config;
    config.SaveUser(kEntry, "", "alice");
    config.SaveUser(kEntry, "", "bob");
    std::string before = FileBytes();
    auto removeBob = [](CXmlDoc& doc) {
        doc.RewindLevel();
        doc.FindNext("CONFIG");
        doc.Descend();
        doc.FindNext("pppoe_quimbel_default_entry");
        doc.Descend();
        while (doc.FindNext("User"))
            if (doc.ReadAttribute("NAME") == "bob")
                doc.DeleteCurrent();
        return true;
    };
    config.EditDocument([&](CXmlDoc& doc) {
        removeBob(doc);
        return false;
    });
    EXPECT_EQ(FileBytes(), before);
    config.EditDocument(removeBob);
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    config.ListUsers(kEntry, names, passwords);
    EXPECT_EQ(names, std::vector<std::string>{"alice"});
    EXPECT_EQ(FileBytes().find("bob"), std::string::npos);
}

TEST_F(ConfigXmlTest, KeyPhraseSetting)
{
    {
        CConfigXml config;
        EXPECT_EQ(config.GetKeyPhrase(), std::string(CConfigXml::kDefaultKeyPhrase));
        EXPECT_EQ(config.GetKeyPhrase(), "travel orbit keys 6639");
    }
    EXPECT_EQ(FileBytes(), NewConfigFile()) << "the setting is never added to the file";

    WriteConfig(NewFileAppended("<KeyPhrase>another phrase &amp; more</KeyPhrase>\r\n"));
    EXPECT_EQ(CConfigXml().GetKeyPhrase(), "another phrase & more");

    WriteConfig(NewFileAppended("<KeyPhrase></KeyPhrase>\r\n"));
    EXPECT_EQ(CConfigXml().GetKeyPhrase(), "travel orbit keys 6639");
}

TEST_F(ConfigXmlTest, StoredPasswordsDecryptWithTheKeyPhrase)
{
    std::string password = "s3cret密码"_gbk;
    {
        CConfigXml config;
        CDesCipher des;
        des.SetKey(config.GetKeyPhrase());
        ASSERT_TRUE(des.Encrypt(password));
        config.SaveUser(kEntry, des.GetCipherText(), "alice");
    }
    CConfigXml restarted;
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    restarted.ListUsers(kEntry, names, passwords);
    ASSERT_EQ(passwords.size(), 1u);
    EXPECT_EQ(passwords[0].size(), 32u);
    CDesCipher des;
    des.SetKey(restarted.GetKeyPhrase());
    ASSERT_TRUE(des.Decrypt(passwords[0]));
    EXPECT_EQ(std::string(des.GetPlainText()), password);
}

TEST_F(ConfigXmlTest, FailedSaveKeepsTheValueInMemoryAndTheOldFile)
{
    CConfigXml config;
    sys::FailNextWriteAfterForTesting(3);
    config.SetAutoConnect(true);
    EXPECT_EQ(FileBytes(), NewConfigFile()) << "a failed write leaves the old file";
    EXPECT_TRUE(config.GetAutoConnect());
    config.SetStartUp(true);
    EXPECT_EQ(FileBytes(), WithValue(NewFileWith("Autoconnect", "1"), "StartUp", "1"))
        << "the next write carries the earlier change";
}
