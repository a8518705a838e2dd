#include "platform/codepage/Codepage.h"
#include "tests/storage/ConfigXmlFixture.h"

#include <climits>
#include <string>

using namespace cp936::literals;

namespace {

std::string NewFileAppended(const std::string& lines)
{
    std::string file = NewConfigFile();
    return file.insert(file.find("</CONFIG>"), lines);
}

} // namespace

using ConfigKeysTest = ConfigXmlFixture;

TEST_F(ConfigKeysTest, NumberReadsTheCountingElementAsAtoiWould)
{
    struct Case
    {
        const char* extra;
        ConfigKey key;
        int number;
    };
    const Case cases[] = {
        {"", ConfigKey::RedialTimegrap, 5},
        {"", ConfigKey::RedialTrytimes, 1000},
        {"<RedialTimegrap>90</RedialTimegrap>\r\n", ConfigKey::RedialTimegrap, 90},
        {"<RedialTimegrap> 7 s</RedialTimegrap>\r\n", ConfigKey::RedialTimegrap, 7},
        {"<RedialTrytimes>99999999999</RedialTrytimes>\r\n", ConfigKey::RedialTrytimes, INT_MAX},
        {"<RedialTrytimes>-3</RedialTrytimes>\r\n", ConfigKey::RedialTrytimes, -3},
        // The first of the name counts for the others.
        {"<Alwaysconnect>7</Alwaysconnect>\r\n", ConfigKey::Alwaysconnect, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        std::string file = NewFileAppended(c.extra);
        WriteConfig(file);
        CConfigXml config;
        EXPECT_EQ(config.GetNumber(c.key), c.number);
        EXPECT_EQ(FileBytes(), file);
    }
}

TEST_F(ConfigKeysTest, MissingKeysAreAddedOnlyWhereTheTableSaysSo)
{
    std::string file = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CONFIG>\r\n</CONFIG>\r\n";
    WriteConfig(file);
    CConfigXml config; // adds MsgPop and Reconnect, in that order
    std::string expected = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<CONFIG>\r\n"
                           "<MsgPop>1</MsgPop>\r\n<Reconnect>0</Reconnect>\r\n</CONFIG>\r\n";
    EXPECT_EQ(FileBytes(), expected);
    EXPECT_EQ(config.GetNumber(ConfigKey::RedialTimegrap), 0);
    EXPECT_EQ(config.GetText(ConfigKey::RedialTrytimes), "");
    EXPECT_FALSE(config.GetFlag(ConfigKey::Autoconnect));
    EXPECT_EQ(config.GetText(ConfigKey::KeyPhrase), "");
    EXPECT_EQ(FileBytes(), expected) << "keys not added when missing write nothing";
    EXPECT_TRUE(config.GetFlag(ConfigKey::UpdateSet));
    EXPECT_NE(FileBytes().find("<UPDATESET>1</UPDATESET>\r\n</CONFIG>"), std::string::npos);
}

TEST_F(ConfigKeysTest, TextWritesGoToTheElementThatIsRead)
{
    WriteConfig(NewFileAppended("<RedialTimegrap>30</RedialTimegrap>\r\n"));
    CConfigXml config;
    config.SetText(ConfigKey::RedialTimegrap, "600");
    EXPECT_EQ(config.GetNumber(ConfigKey::RedialTimegrap), 600);
    EXPECT_EQ(config.GetRedialIntervalText(), "10分钟"_gbk);
    std::string bytes = FileBytes();
    EXPECT_NE(bytes.find("<RedialTimegrap>5</RedialTimegrap>"), std::string::npos)
        << "the first one is left alone";
    EXPECT_NE(bytes.find("<RedialTimegrap>600</RedialTimegrap>"), std::string::npos);
}

TEST_F(ConfigKeysTest, KeptFlagsFollowTheirReadersAndWriters)
{
    WriteConfig(NewFileAppended(""));
    CConfigXml config;
    EXPECT_TRUE(config.IsOn(ConfigKey::UpdateSet)) << "its default before the first reading";
    config.SetFlag(ConfigKey::UpdateSet, false);
    EXPECT_FALSE(config.IsOn(ConfigKey::UpdateSet));
    config.SetFlag(ConfigKey::Reconnect, true);
    EXPECT_TRUE(config.IsReconnectOn());
    EXPECT_NE(FileBytes().find("<Reconnect>1</Reconnect>"), std::string::npos);
}
