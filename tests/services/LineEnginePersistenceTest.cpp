#include "platform/system/AtomicFile.h"
#include "services/LineEngine.h"
#include "services/LineStateFile.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace ras;
using namespace lined;
namespace fs = std::filesystem;

class LineEnginePersistenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/line-state-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_file = m_dir + "/line-state";
    }
    void TearDown() override
    {
        sys::FailNextWriteAfterForTesting(-1);
        fs::remove_all(m_dir);
    }

    std::string FileText()
    {
        std::string text;
        EXPECT_TRUE(sys::ReadWholeFile(m_file, text));
        return text;
    }

    std::string m_dir;
    std::string m_file;
};

RasEntry Entry()
{
    RasEntry e;
    e.options = 0x210;
    e.netProtocols = kRasnpIp;
    e.framingProtocol = kRasfpPpp;
    e.deviceType = "pppoe";
    e.deviceName = "Dev \xC4\xAC\xC8\xCF";
    e.entryType = kRasetBroadband;
    return e;
}

TEST_F(LineEnginePersistenceTest, EverythingButConnectionsSurvivesARestart)
{
    HRASCONN h = 0;
    {
        LineEngine engine(m_file);
        EXPECT_TRUE(engine.StateWasMissing());
        ASSERT_EQ(engine.SetDevices({{"pppoe", "Dev \xC4\xAC\xC8\xCF"}}), kSuccess);
        ASSERT_EQ(engine.SetEntryProperties("line one", Entry()), kSuccess);
        ASSERT_EQ(engine.AddAccount("demo", "demo123"), kSuccess);
        ASSERT_EQ(engine.SetDialDelay(std::chrono::milliseconds(5)), kSuccess);
        ASSERT_EQ(engine.SetHangUpDelay(std::chrono::milliseconds(0)), kSuccess);
        ASSERT_EQ(engine.SetTrafficRate(4096), kSuccess);
        ASSERT_EQ(engine.Dial({"line one", "demo", "demo123"}, h), kSuccess);
    }
    LineEngine engine(m_file);
    EXPECT_FALSE(engine.StateWasMissing());
    RasEntry got;
    ASSERT_EQ(engine.GetEntryProperties("line one", got), kSuccess);
    EXPECT_EQ(got.deviceName, Entry().deviceName);
    EXPECT_EQ(got.options, 0x210u);
    EXPECT_EQ(got.entryType, kRasetBroadband);
    const LineSnapshot s = engine.Snapshot();
    EXPECT_EQ(s.dialDelayMs, 5u);
    EXPECT_EQ(s.trafficRate, 4096u);
    ASSERT_EQ(s.devices.size(), 1u);
    EXPECT_TRUE(s.connections.empty());
    RasConnStatus status;
    EXPECT_EQ(engine.GetConnectStatus(h, status), kErrorInvalidHandle); // no handle reuse
    HRASCONN again = 0;
    EXPECT_EQ(engine.Dial({"line one", "demo", "demo123"}, again), kSuccess);
    EXPECT_NE(again, h);
}

TEST_F(LineEnginePersistenceTest, PasswordsAreNotStoredInTheClear)
{
    {
        LineEngine engine(m_file);
        ASSERT_EQ(engine.AddAccount("demo", "s3cret-Pa55"), kSuccess);
    }
    const std::string text = FileText();
    EXPECT_EQ(text.find("s3cret-Pa55"), std::string::npos);
    const auto perms = fs::status(m_file).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    LineStateData state;
    ASSERT_TRUE(ParseLineState(text, state));
    ASSERT_EQ(state.accounts.count("demo"), 1u);
    EXPECT_TRUE(PasswordMatches(state.accounts["demo"], "s3cret-Pa55"));
    EXPECT_FALSE(PasswordMatches(state.accounts["demo"], "s3cret-Pa56"));
}

TEST_F(LineEnginePersistenceTest, DamagedFileIsMovedAsideAndTheEngineStartsAfresh)
{
    ASSERT_TRUE(sys::WriteFileAtomically(m_file, "korvanel-line-state 1\nentry zz\n"));
    LineEngine engine(m_file);
    EXPECT_TRUE(engine.StateWasMissing());
    EXPECT_TRUE(fs::exists(m_file + ".damaged"));
    std::vector<RasDevInfo> devices;
    ASSERT_EQ(engine.EnumDevices(devices), kSuccess);
    ASSERT_EQ(devices.size(), 1u); // the default device
    EXPECT_EQ(devices[0].deviceType, "pppoe");
}

TEST_F(LineEnginePersistenceTest, FailedWriteChangesNothing)
{
    LineEngine engine(m_file);
    ASSERT_EQ(engine.SetEntryProperties("kept", Entry()), kSuccess);
    ASSERT_EQ(engine.AddAccount("demo", "demo123"), kSuccess);
    const std::string before = FileText();

    sys::FailNextWriteAfterForTesting(3);
    EXPECT_EQ(engine.SetEntryProperties("lost", Entry()), kErrorCannotWritePhonebook);
    EXPECT_EQ(engine.ValidateEntryName("lost"), kSuccess);
    sys::FailNextWriteAfterForTesting(3);
    EXPECT_EQ(engine.RemoveAccount("demo"), kErrorCannotWritePhonebook);
    sys::FailNextWriteAfterForTesting(3);
    EXPECT_EQ(engine.SetDevices({}), kErrorCannotWritePhonebook);
    EXPECT_EQ(FileText(), before);

    std::vector<RasDevInfo> devices;
    ASSERT_EQ(engine.EnumDevices(devices), kSuccess);
    EXPECT_EQ(devices.size(), 1u);
    HRASCONN h = 0;
    ASSERT_EQ(engine.SetEntryProperties("kept", Entry()), kSuccess);
    ASSERT_EQ(engine.SetDevices({{"pppoe", Entry().deviceName}}), kSuccess);
    EXPECT_EQ(engine.Dial({"kept", "demo", "demo123"}, h), kSuccess); // account still there
}

TEST(LineStateFile, RejectsDamage)
{
    LineStateData state;
    state.entries["a b"] = Entry();
    state.devices.push_back({"pppoe", "x"});
    state.dialDelayMs = 7;
    const std::string good = SerializeLineState(state);
    LineStateData parsed;
    ASSERT_TRUE(ParseLineState(good, parsed));
    EXPECT_EQ(parsed.entries.count("a b"), 1u);
    EXPECT_EQ(parsed.dialDelayMs, 7u);

    const std::string damaged[] = {
        "",
        "other header\n",
        good.substr(0, good.size() - 1),             // last line cut
        good + "entry x61 1 2 3 4 x70\n",            // too few fields
        good + "device x6 x70\n",                    // odd hex
        good + "device xZZ x70\n",                   // not hex
        good + "dial-delay-ms -5\n",                 // not a number
        good + "mystery 1\n",                        // unknown line
        good + SerializeLineState(state).substr(22), // the same entry twice
    };
    for (const auto& text : damaged)
        EXPECT_FALSE(ParseLineState(text, parsed)) << text;
}

} // namespace
