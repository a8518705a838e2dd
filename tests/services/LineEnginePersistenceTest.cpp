#include "platform/system/AtomicFile.h"
#include "services/LineEngine.h"
#include "services/LineStateFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// What the engine keeps across restarts, as one text to compare.
std::string Kept(LineEngine& engine)
{
    const LineSnapshot s = engine.Snapshot();
    std::string text;
    for (const auto& d : s.devices)
        text += "device " + d.deviceType + '|' + d.deviceName + '\n';
    for (const auto& e : s.entries)
        text += "entry " + e.name + '|' + std::to_string(e.properties.options) + '|' +
                e.properties.deviceName + '\n';
    for (const auto& a : s.accounts)
        text += "account " + a + '\n';
    return text + std::to_string(s.dialDelayMs) + ' ' + std::to_string(s.hangUpDelayMs) + ' ' +
           std::to_string(s.trafficRate) + ' ' + std::to_string(s.echoIntervalMs) + ' ' +
           std::to_string(s.echoFailures) + '\n';
}

// Each kind of change, made on `engine`.
const std::vector<std::pair<const char*, std::function<std::uint32_t(LineEngine&)>>>& Changes()
{
    static const std::vector<std::pair<const char*, std::function<std::uint32_t(LineEngine&)>>>
        changes = {
            {"entry",
             [](LineEngine& e) {
                 return e.SetEntryProperties("line x", Entry());
             }},
            {"account",
             [](LineEngine& e) {
                 return e.AddAccount("bob", "pw-1");
             }},
            {"account removed",
             [](LineEngine& e) {
                 return e.RemoveAccount("bob");
             }},
            {"devices",
             [](LineEngine& e) {
                 return e.SetDevices({{"pppoe", Entry().deviceName}, {"pppoe", "eth 1"}});
             }},
            {"dial delay",
             [](LineEngine& e) {
                 return e.SetDialDelay(std::chrono::milliseconds(1234));
             }},
            {"hang-up delay",
             [](LineEngine& e) {
                 return e.SetHangUpDelay(std::chrono::milliseconds(55));
             }},
            {"traffic rate",
             [](LineEngine& e) {
                 return e.SetTrafficRate(1ull << 40);
             }},
            {"echo",
             [](LineEngine& e) {
                 return e.SetEcho(std::chrono::milliseconds(300), 7);
             }},
        };
    return changes;
}

TEST_F(LineEnginePersistenceTest, EveryChangeCostsItsOwnSizeAndSurvivesARestart)
{
    const std::string journal = m_file + ".journal";
    std::string kept;
    {
        LineEngine engine(m_file);
        ASSERT_EQ(engine.SetEntryProperties("first", Entry()), kSuccess); // the book itself
        const std::string book = FileText();
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(engine.SetEntryProperties("line " + std::to_string(i), Entry()), kSuccess);
        for (const auto& [what, change] : Changes())
            ASSERT_EQ(change(engine), kSuccess) << what;
        ASSERT_EQ(engine.AddAccount("bob", "pw-1"), kSuccess);
        // The book was not rewritten; each change is one line of the journal.
        EXPECT_EQ(FileText(), book);
        std::string lines;
        ASSERT_TRUE(sys::ReadWholeFile(journal, lines));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'),
                  static_cast<long>(200 + Changes().size() + 1));
        EXPECT_EQ(lines.find("pw-1"), std::string::npos);
        const auto perms = fs::status(journal).permissions();
        EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
        kept = Kept(engine);
    }
    LineEngine again(m_file);
    EXPECT_FALSE(again.StateWasMissing());
    EXPECT_EQ(Kept(again), kept);
    const LineSnapshot s = again.Snapshot();
    EXPECT_EQ(s.entries.size(), 202u);
    EXPECT_EQ(s.accounts, std::vector<std::string>{"bob"});
    EXPECT_EQ(s.dialDelayMs, 1234u);
    EXPECT_EQ(s.devices.size(), 2u);
    EXPECT_EQ(s.echoFailures, 7u);
    HRASCONN h = 0;
    EXPECT_EQ(again.Dial({"line 7", "bob", "pw-1"}, h), kSuccess);
}

// A crash may cut the last line anywhere: the state loaded then is the one
// before that change. A crash after a fold, before the journal is emptied,
// replays the journal onto a book that holds it already: nothing changes.
TEST_F(LineEnginePersistenceTest, EachChangeCutAnywhereLoadsTheStateBeforeIt)
{
    const std::string journal = m_file + ".journal";
    {
        LineEngine engine(m_file);
        ASSERT_EQ(engine.SetEntryProperties("first", Entry()), kSuccess);
    }
    for (const auto& [what, change] : Changes()) {
        std::string before;
        std::string after;
        std::string lines;
        {
            LineEngine engine(m_file);
            before = Kept(engine);
            if (!sys::ReadWholeFile(journal, lines))
                lines.clear(); // no change journaled yet
            ASSERT_EQ(change(engine), kSuccess) << what;
            after = Kept(engine);
        }
        ASSERT_NE(before, after) << what;
        std::string grown;
        ASSERT_TRUE(sys::ReadWholeFile(journal, grown));
        ASSERT_EQ(grown.compare(0, lines.size(), lines), 0) << what;
        ASSERT_GT(grown.size(), lines.size()) << what;
        for (std::size_t cut = lines.size(); cut < grown.size(); ++cut) {
            ASSERT_TRUE(sys::WriteFileAtomically(journal, grown.substr(0, cut)));
            LineEngine engine(m_file);
            ASSERT_EQ(Kept(engine), before) << what << " cut at " << cut;
        }
        ASSERT_TRUE(sys::WriteFileAtomically(journal, grown));
        LineEngine engine(m_file);
        ASSERT_EQ(Kept(engine), after) << what;
    }
    EXPECT_FALSE(fs::exists(journal + ".damaged"));

    // The book with every change folded in, and the same journal still there.
    std::string book;
    std::string lines;
    ASSERT_TRUE(sys::ReadWholeFile(journal, lines));
    LineStateData state;
    ASSERT_TRUE(ParseLineState(FileText(), state));
    std::size_t complete = 0;
    ASSERT_TRUE(ApplyLineJournal(lines, state, complete));
    ASSERT_EQ(complete, lines.size());
    std::string kept;
    {
        LineEngine engine(m_file);
        kept = Kept(engine);
    }
    ASSERT_TRUE(sys::WriteFileAtomically(m_file, SerializeLineState(state)));
    LineEngine engine(m_file);
    EXPECT_EQ(Kept(engine), kept);
}

TEST_F(LineEnginePersistenceTest, TheJournalIsFoldedIntoTheBookBeforeItOutgrowsIt)
{
    LineEngine engine(m_file);
    ASSERT_EQ(engine.SetEntryProperties("first", Entry()), kSuccess);
    // Rewriting one entry again and again: the journal never grows past the
    // larger of the book and its floor, and nothing is lost.
    std::uintmax_t largest = 0;
    for (int i = 0; i < 800; ++i) {
        RasEntry e = Entry();
        e.options = static_cast<std::uint32_t>(i);
        ASSERT_EQ(engine.SetEntryProperties("first", e), kSuccess);
        largest = std::max(largest, fs::file_size(m_file + ".journal"));
    }
    EXPECT_LE(largest, 64u * 1024u);
    LineEngine again(m_file);
    RasEntry e;
    ASSERT_EQ(again.GetEntryProperties("first", e), kSuccess);
    EXPECT_EQ(e.options, 799u);
}

TEST_F(LineEnginePersistenceTest, ALineCutShortByACrashIsDroppedAndADamagedJournalSetAside)
{
    {
        LineEngine engine(m_file);
        ASSERT_EQ(engine.SetEntryProperties("first", Entry()), kSuccess);
        ASSERT_EQ(engine.SetEntryProperties("second", Entry()), kSuccess);
    }
    const std::string journal = m_file + ".journal";
    std::string lines;
    ASSERT_TRUE(sys::ReadWholeFile(journal, lines));
    // A crash in the middle of the next line.
    ASSERT_TRUE(sys::WriteFileAtomically(journal, lines + "entry x7468"));
    {
        LineEngine engine(m_file);
        EXPECT_EQ(engine.ValidateEntryName("second"), kErrorAlreadyExists);
        EXPECT_EQ(engine.ValidateEntryName("th"), kSuccess);
        ASSERT_EQ(engine.SetEntryProperties("third", Entry()), kSuccess);
    }
    {
        LineEngine engine(m_file);
        EXPECT_EQ(engine.ValidateEntryName("third"), kErrorAlreadyExists);
    }
    // Damage inside the journal: the book stands, the journal goes aside.
    ASSERT_TRUE(sys::WriteFileAtomically(journal, "entry zz\n"));
    LineEngine engine(m_file);
    EXPECT_FALSE(engine.StateWasMissing());
    EXPECT_EQ(engine.ValidateEntryName("first"), kErrorAlreadyExists);
    EXPECT_EQ(engine.ValidateEntryName("second"), kSuccess);
    EXPECT_TRUE(fs::exists(journal + ".damaged"));
}

TEST_F(LineEnginePersistenceTest, AFailedJournalWriteLeavesNoHalfLine)
{
    LineEngine engine(m_file);
    ASSERT_EQ(engine.SetEntryProperties("first", Entry()), kSuccess);
    ASSERT_EQ(engine.SetEntryProperties("second", Entry()), kSuccess);
    sys::FailNextWriteAfterForTesting(5);
    EXPECT_EQ(engine.SetEntryProperties("lost", Entry()), kErrorCannotWritePhonebook);
    ASSERT_EQ(engine.SetEntryProperties("third", Entry()), kSuccess);
    LineEngine again(m_file);
    EXPECT_EQ(again.ValidateEntryName("lost"), kSuccess);
    EXPECT_EQ(again.ValidateEntryName("third"), kErrorAlreadyExists);
}

TEST_F(LineEnginePersistenceTest, TheEchoSettingSurvivesARestartAndOlderFilesGetTheDefault)
{
    {
        LineEngine engine(m_file);
        ASSERT_EQ(engine.SetEcho(std::chrono::milliseconds(250), 4), kSuccess);
        // A failed write keeps the setting that is on disk.
        sys::FailNextWriteAfterForTesting(3);
        EXPECT_EQ(engine.SetEcho(std::chrono::milliseconds(900), 9), kErrorCannotWritePhonebook);
        sys::FailNextWriteAfterForTesting(-1);
        EXPECT_EQ(engine.Snapshot().echoIntervalMs, 250u);
    }
    {
        LineEngine engine(m_file);
        const LineSnapshot s = engine.Snapshot();
        EXPECT_EQ(s.echoIntervalMs, 250u);
        EXPECT_EQ(s.echoFailures, 4u);
    }

    // A file from before the echo setting, and one with values out of range.
    const struct
    {
        const char* lines;
        std::uint32_t intervalMs;
        std::uint32_t failures;
    } files[] = {
        {"", 10'000, 3},
        {"echo-interval-ms 0\necho-failures 0\n", 1, 1},
        {"echo-interval-ms 4000000000\necho-failures 99999\n", 600'000,
         LineEngine::kMaxEchoFailures},
    };
    for (const auto& f : files) {
        ASSERT_TRUE(sys::WriteFileAtomically(m_file, std::string("korvanel-line-state 1\n"
                                                                 "dial-delay-ms 0\n") +
                                                         f.lines));
        LineEngine engine(m_file);
        EXPECT_FALSE(engine.StateWasMissing()) << f.lines;
        const LineSnapshot s = engine.Snapshot();
        EXPECT_EQ(s.echoIntervalMs, f.intervalMs) << f.lines;
        EXPECT_EQ(s.echoFailures, f.failures) << f.lines;
    }
}

TEST(LineStateFile, RejectsDamage)
{
    LineStateData state;
    state.entries["a b"] = Entry();
    state.devices.push_back({"pppoe", "x"});
    state.dialDelayMs = 7;
    state.echoIntervalMs = 1500;
    state.echoFailures = 5;
    const std::string good = SerializeLineState(state);
    LineStateData parsed;
    ASSERT_TRUE(ParseLineState(good, parsed));
    EXPECT_EQ(parsed.entries.count("a b"), 1u);
    EXPECT_EQ(parsed.dialDelayMs, 7u);
    EXPECT_EQ(parsed.echoIntervalMs, 1500u);
    EXPECT_EQ(parsed.echoFailures, 5u);

    const std::string damaged[] = {
        "",
        "other header\n",
        good.substr(0, good.size() - 1),             // last line cut
        good + "entry x61 1 2 3 4 x70\n",            // too few fields
        good + "device x6 x70\n",                    // odd hex
        good + "device xZZ x70\n",                   // not hex
        good + "dial-delay-ms -5\n",                 // not a number
        good + "echo-failures three\n",              // not a number
        good + "mystery 1\n",                        // unknown line
        good + SerializeLineState(state).substr(22), // the same entry twice
    };
    for (const auto& text : damaged)
        EXPECT_FALSE(ParseLineState(text, parsed)) << text;
}

TEST(LineStateFile, JournalLinesSetWhatTheyNameAndDamageIsRefused)
{
    LineStateData state;
    state.devices = {{"old", "device"}};
    const std::string lines = JournalDevices({{"pppoe", "a b"}, {"", ""}}) + JournalDialDelay(12) +
                              JournalHangUpDelay(34) + JournalTrafficRate(1ull << 50) +
                              JournalEcho(700, 6);
    std::size_t complete = 0;
    ASSERT_TRUE(ApplyLineJournal(lines, state, complete));
    EXPECT_EQ(complete, lines.size());
    ASSERT_EQ(state.devices.size(), 2u);
    EXPECT_EQ(state.devices[0].deviceName, "a b");
    EXPECT_EQ(state.devices[1].deviceType, "");
    EXPECT_EQ(state.dialDelayMs, 12u);
    EXPECT_EQ(state.hangUpDelayMs, 34u);
    EXPECT_EQ(state.trafficRate, 1ull << 50);
    EXPECT_EQ(state.echoIntervalMs, 700u);
    EXPECT_EQ(state.echoFailures, 6u);
    ASSERT_TRUE(ApplyLineJournal(JournalDevices({}), state, complete));
    EXPECT_TRUE(state.devices.empty());

    const char* damaged[] = {
        "devices 2 x70 x71\n",                   // fewer devices than counted
        "devices 1 x70 x71 x72 x73\n",           // more
        "devices 9223372036854775809 x70 x71\n", // a count that would wrap
        "devices x70 x71\n",                     // no count
        "devices 1 x7 x71\n",                    // odd hex
        "echo 700\n",                            // one of the two values
        "echo 700 6 1\n",                        // three
        "dial-delay-ms\n",                       // no value
        "traffic-rate -1\n",                     // not a number
    };
    for (const char* line : damaged) {
        LineStateData s;
        EXPECT_FALSE(ApplyLineJournal(line, s, complete)) << line;
    }
}

} // namespace
