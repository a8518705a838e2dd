#include "tests/shell/LoginControlFixture.h"

#include <filesystem>

namespace logintest {
namespace {

const std::string kRecordHead = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<record>\r\n";

// ---- page initialisation, the boxes ----------------------------------------------

TEST_F(LoginControlTest, InitialisationCreatesTheEntryAndSelectsItInTheDeviceBox)
{
    LoginControl& control = Start(false);
    EXPECT_EQ(m_engine->ValidateEntryName(LoginControl::kEntryName), ras::kErrorAlreadyExists);
    EXPECT_EQ(control.DeviceNames(), std::vector<std::string>{LoginControl::kEntryName});
    EXPECT_EQ(control.SelectedDevice(), 0);
    EXPECT_TRUE(std::filesystem::exists(m_folder.Path() + "error.txt"));
}

TEST_F(LoginControlTest, TheEntryNameCallbackSelectsOnlyPppoeNames)
{
    LoginControl& control = Start(false);
    char modem[] = "Modem line";
    char other[] = "my PPPoE link";
    EXPECT_EQ(LoginControl::EntryNameCallback(modem, &control), 0);
    EXPECT_EQ(control.SelectedDevice(), 0);
    EXPECT_EQ(LoginControl::EntryNameCallback(other, &control), 0);
    EXPECT_EQ(control.DeviceNames().size(), 3u);
    EXPECT_EQ(control.SelectedDevice(), 2);
}

TEST_F(LoginControlTest, ThePageShowsTheLastUserAndItsPasswordOnlyWithRememberOn)
{
    m_config->SaveUser(LoginControl::kEntryName, "", "bob");
    m_config->SaveUser(LoginControl::kEntryName, "0123456789abcdef", "alice");
    m_config->SaveLastUser("0123456789abcdef", "alice");
    m_config->SaveUser(LoginControl::kEntryName, "", "carol");
    {
        LoginControl& control = Start(false);
        EXPECT_EQ(control.UserText(), "alice");
        EXPECT_EQ(control.PasswordText(), "0123456789abcdef");
        EXPECT_EQ(control.UserNames(), (std::vector<std::string>{"bob", "alice", "carol"}));
    }
    m_config->SetRememberPassword(false);
    LoginControl& control = Start(false);
    EXPECT_FALSE(control.RememberChecked());
    EXPECT_EQ(control.UserText(), "alice");
    EXPECT_EQ(control.PasswordText(), "");
}

TEST_F(LoginControlTest, WithoutALastUserThePageShowsTheLastListedUserWithoutPassword)
{
    m_config->SaveUser(LoginControl::kEntryName, "0123456789abcdef", "alice");
    m_config->SaveUser(LoginControl::kEntryName, "fedcba9876543210", "bob");
    LoginControl& control = Start(false);
    EXPECT_EQ(control.UserText(), "bob");
    EXPECT_EQ(control.PasswordText(), "");
}

TEST_F(LoginControlTest, ChoosingAUserFillsItsStoredPasswordOnlyWithRememberOn)
{
    m_config->SaveUser(LoginControl::kEntryName, "0123456789abcdef", "alice");
    m_config->SaveUser(LoginControl::kEntryName, "", "bob");
    LoginControl& control = Start(false);
    ASSERT_TRUE(control.RememberChecked());
    EXPECT_EQ(control.UserSelected("alice"), "0123456789abcdef");
    EXPECT_EQ(control.UserSelected("bob"), "");

    EXPECT_FALSE(control.RememberClicked());
    EXPECT_FALSE(m_config->GetRememberPassword());
    EXPECT_EQ(control.UserSelected("alice"), "");
    EXPECT_TRUE(control.RememberClicked());
    EXPECT_TRUE(m_config->GetRememberPassword());
}

// ---- the login handler ---------------------------------------------------------

TEST_F(LoginControlTest, RefusedLoginsShowTheirMessageAndStoreNothing)
{
    struct Case
    {
        const char* name;
        std::string user;
        std::string password;
        LoginOutcome outcome;
    };
    const Case cases[] = {
        {"empty user", "", "secret", LoginOutcome::EmptyUser},
        {"20 bytes", "宽带用户abcdefghijkl"_gbk, "secret", LoginOutcome::UserTooLong},
        {"empty password", "alice", "", LoginOutcome::EmptyPassword},
        {"17 bytes typed", "alice", "12345678901234567", LoginOutcome::PasswordTooLong},
    };
    LoginControl& control = Start();
    for (const Case& c : cases) {
        const std::size_t shown = m_box.Texts().size();
        EXPECT_EQ(control.Login(c.user, c.password), c.outcome) << c.name;
        ASSERT_EQ(m_box.Texts().size(), shown + 1) << c.name;
        const RecordingMessageBox::Shown last = m_box.All().back();
        EXPECT_EQ(last.text, cp936::ToUtf8(RefusalMessage(c.outcome))) << c.name;
        EXPECT_EQ(last.caption, "提示") << c.name;
        EXPECT_EQ(last.icon, sys::MbIcon::Error) << c.name;
    }
    control.WaitForWorkers();
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    m_config->ListUsers(LoginControl::kEntryName, names, passwords);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(m_config->LoadLastUser(names, passwords));
    EXPECT_EQ(DialsStarted(), 0);
}

TEST_F(LoginControlTest, AcceptedLoginsStoreTheUserWithTheRightPasswordText)
{
    struct Case
    {
        const char* name;
        std::string user;
        std::string password;
        bool remember;
        std::string stored;
    };
    const Case cases[] = {
        {"19 bytes with Chinese", "宽带用户abcdefghijk"_gbk, "pw", true, Encipher("pw")},
        {"16 bytes typed", "dave", "1234567890123456", true, Encipher("1234567890123456")},
        {"remember off", "erin", "pw", false, ""},
    };
    LoginControl& control = Start();
    for (const Case& c : cases) {
        if (control.RememberChecked() != c.remember)
            control.RememberClicked();
        EXPECT_EQ(control.Login(c.user, c.password), LoginOutcome::Started) << c.name;
        control.WaitForWorkers();
        std::vector<std::string> names;
        std::vector<std::string> passwords;
        m_config->ListUsers(LoginControl::kEntryName, names, passwords);
        ASSERT_FALSE(names.empty()) << c.name;
        EXPECT_EQ(names.back(), c.user) << c.name;
        EXPECT_EQ(passwords.back(), c.stored) << c.name;
        names.clear();
        passwords.clear();
        ASSERT_TRUE(m_config->LoadLastUser(names, passwords)) << c.name;
        EXPECT_EQ(names, std::vector<std::string>{c.user}) << c.name;
        EXPECT_EQ(passwords, std::vector<std::string>{c.stored}) << c.name;
    }
    EXPECT_EQ(DialsStarted(), 3);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder.Path() + "data/record"));
}

TEST_F(LoginControlTest, ARememberedPasswordDialsDecipheredAndIsStoredAgainUnchanged)
{
    const std::string stored = Encipher("secret");
    ASSERT_EQ(stored.size(), 16u);
    m_config->SaveUser(LoginControl::kEntryName, stored, "alice");
    m_config->SaveLastUser(stored, "alice");
    LoginControl& control = Start();
    ASSERT_EQ(control.PasswordText(), stored);
    LogInAndWaitForTheLine(control.PasswordText());
    EXPECT_EQ(LiveConnection(), control.KnownConnection());

    std::vector<std::string> names;
    std::vector<std::string> passwords;
    m_config->ListUsers(LoginControl::kEntryName, names, passwords);
    EXPECT_EQ(names, std::vector<std::string>{"alice"});
    EXPECT_EQ(passwords, std::vector<std::string>{stored});
}

TEST_F(LoginControlTest, ARememberedPasswordIsNotHeldToTheTypedLength)
{
    // Sixteen typed bytes encipher to 32 hexadecimal digits.
    const std::string plain = "0123456789abcdef";
    ASSERT_EQ(m_engine->AddAccount("carol", plain), ras::kSuccess);
    const std::string stored = Encipher(plain);
    ASSERT_EQ(stored.size(), 32u);
    m_config->SaveUser(LoginControl::kEntryName, stored, "carol");
    LoginControl& control = Start();
    ASSERT_EQ(control.UserSelected("carol"), stored);
    EXPECT_EQ(control.Login("carol", stored), LoginOutcome::Started);
    control.WaitForWorkers();
    EXPECT_TRUE(m_box.Texts().empty());
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() != 0; }));

    // Typed, the same text is too long.
    EXPECT_EQ(control.Login("dave", stored), LoginOutcome::PasswordTooLong);
}

TEST_F(LoginControlTest, ASuccessfulLoginDialsOpensTheRecordAndIsFollowed)
{
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    EXPECT_EQ(control.KnownConnection(), LiveConnection());
    EXPECT_EQ(m_notices.Connected(), 1);
    EXPECT_FALSE(control.OwnDialFlag());
    EXPECT_EQ(m_sink.Text(IStatusSink::kStatusLine), "已经成功地建立了连接"_gbk);
    ExpectOnlineWindow();
    EXPECT_EQ(ReadRecords(), kRecordHead +
                                 "<ITEM user=\"alice\" start_time=\"2024-03-05 08:07:09\" "
                                 "end_time=\"\" ip=\"10.64.0.2\" error_code=\"\" send=\"\" "
                                 "recv=\"\"/>\r\n</record>\r\n");
    EXPECT_EQ(ReadErrorLog(), "");
}

TEST_F(LoginControlTest, AFailedLoginLogsTheStatusLineAndOpensNoRecord)
{
    LoginControl& control = Start();
    ASSERT_EQ(control.Login("alice", "wrong"), LoginOutcome::Started);
    control.WaitForWorkers();
    const std::string status = m_sink.Text(IStatusSink::kStatusLine);
    EXPECT_EQ(status.find("连接错误!"_gbk), 0u);
    EXPECT_GT(status.size(), "连接错误!"_gbk.size());
    EXPECT_EQ(ReadErrorLog(), "2024-03-05 08:07:09  " + status + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(RecordFile()));
    EXPECT_EQ(control.KnownConnection(), 0u);
}

TEST_F(LoginControlTest, ALineMadeOutsideAfterAFailedDialStillUpdatesTheWindow)
{
    LoginControl& control = Start();
    ASSERT_EQ(control.Login("alice", "wrong"), LoginOutcome::Started);
    control.WaitForWorkers();
    EXPECT_FALSE(control.OwnDialFlag());

    const ras::HRASCONN outside = DialOutside();
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == outside; }));
    EXPECT_EQ(m_sink.Text(IStatusSink::kStatusLine), "已经成功地建立了连接"_gbk);
    ExpectOnlineWindow();
}

TEST_F(LoginControlTest, LoggingInWhileConnectedFailsAndLeavesTheLineAndRecordsAlone)
{
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    const ras::HRASCONN live = control.KnownConnection();
    const std::string records = ReadRecords();

    ASSERT_EQ(control.Login("alice", "secret"), LoginOutcome::Started);
    control.WaitForWorkers();
    EXPECT_EQ(DialsStarted(), 2);
    EXPECT_EQ(LogEntries(), 1);
    EXPECT_EQ(ReadRecords(), records);
    EXPECT_EQ(LiveConnection(), live);
    EXPECT_EQ(control.KnownConnection(), live);
    EXPECT_EQ(m_notices.Disconnected(), 0);
}

// ---- lines the program did not dial -----------------------------------------------

TEST_F(LoginControlTest, ALineMadeOutsideIsShownLikeAnOwnOneWithoutARecord)
{
    LoginControl& control = Start();
    const ras::HRASCONN outside = DialOutside();
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == outside; }));
    EXPECT_EQ(m_notices.Connected(), 1);
    EXPECT_EQ(m_sink.Text(IStatusSink::kStatusLine), "已经成功地建立了连接"_gbk);
    EXPECT_EQ(m_sink.Text(IStatusSink::kConnectionName), LoginControl::kEntryName);
    ExpectOnlineWindow();
    EXPECT_FALSE(std::filesystem::exists(RecordFile()));
}

TEST_F(LoginControlTest, ALineUpBeforeTheStartIsAdoptedSilently)
{
    const ras::HRASCONN before = DialOutside();
    LoginControl& control = Start();
    EXPECT_EQ(control.KnownConnection(), before);
    ExpectOnlineWindow();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_notices.Connected(), 0);
    EXPECT_EQ(m_sink.StatusLineCount("已经成功地建立了连接"_gbk), 0);
    EXPECT_FALSE(std::filesystem::exists(RecordFile()));
}

TEST_F(LoginControlTest, AnAdoptedLineDroppedBeforeAnyLoginIsNotRedialled)
{
    m_config->SetAlwaysConnect(true);
    const ras::HRASCONN before = DialOutside();
    LoginControl& control = Start();
    ASSERT_EQ(m_engine->DropConnection(before), ras::kSuccess);
    ASSERT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == 0; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(DialsStarted(), 0);
    ExpectOfflineWindow();
}

TEST_F(LoginControlTest, AnAdoptedLineThatDropsIsRedialledWithTheLatestLogin)
{
    m_config->SetAlwaysConnect(true);
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    control.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == 0; }));
    control.WaitForWorkers();

    const ras::HRASCONN outside = DialOutside();
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == outside; }));
    ASSERT_EQ(m_engine->DropConnection(outside), ras::kSuccess);
    ASSERT_TRUE(WaitUntil([&] { return m_notices.Connected() == 3; }));
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() != 0; }));
    EXPECT_NE(control.KnownConnection(), outside);
    EXPECT_EQ(DialsStarted(), 2);
    // The closed entry of the login stays as it was; the redial opened one.
    const std::string records = ReadRecords();
    EXPECT_EQ(Count(records, "<ITEM user=\"alice\""), 2);
    EXPECT_EQ(Count(records, "正常断开"_gbk), 1);
    EXPECT_EQ(Count(records, "非法断开"_gbk), 0);
}

// ---- the end of a line ---------------------------------------------------------------

TEST_F(LoginControlTest, AHangUpByTheUserClosesTheRecordNormallyAndIsNotRedialled)
{
    m_config->SetAlwaysConnect(true);
    m_engine->SetTrafficRate(100000);
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    std::this_thread::sleep_for(20ms);

    control.Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == 0; }));
    control.WaitForWorkers();
    std::this_thread::sleep_for(50ms);

    EXPECT_TRUE(control.UserDisconnectFlag());
    EXPECT_EQ(LiveConnection(), 0u);
    EXPECT_EQ(DialsStarted(), 1);
    const std::string records = ReadRecords();
    EXPECT_EQ(Count(records, "正常断开"_gbk), 1);
    EXPECT_EQ(Count(records, "非法断开"_gbk), 0);
    EXPECT_EQ(Count(records, "send=\"\""), 0) << records;
    EXPECT_EQ(Count(records, "recv=\"\""), 0) << records;
    EXPECT_EQ(Count(records, "recv=\"0\""), 0) << records;
}

TEST_F(LoginControlTest, ALineDroppedByTheOperatorIsMarkedAndTheWindowReset)
{
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    ASSERT_EQ(m_engine->DropConnection(control.KnownConnection()), ras::kSuccess);
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() == 0; }));
    control.WaitForWorkers();
    std::this_thread::sleep_for(30ms);

    EXPECT_EQ(m_notices.Disconnected(), 1);
    EXPECT_EQ(Count(ReadRecords(), "非法断开"_gbk), 1);
    EXPECT_EQ(Count(ReadRecords(), "send=\"\" recv=\"\""), 1);
    EXPECT_EQ(m_sink.Text(IStatusSink::kStatusLine), "欢迎使用ADSL拨号客户端"_gbk);
    ExpectOfflineWindow();
    EXPECT_EQ(DialsStarted(), 1);
}

TEST_F(LoginControlTest, ADroppedLineIsRedialledOnceWithAlwaysconnect)
{
    m_config->SetAlwaysConnect(true);
    LoginControl& control = Start();
    LogInAndWaitForTheLine();
    const ras::HRASCONN first = control.KnownConnection();
    ASSERT_EQ(m_engine->DropConnection(first), ras::kSuccess);

    ASSERT_TRUE(WaitUntil([&] { return m_notices.Connected() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() != 0; }));
    EXPECT_NE(control.KnownConnection(), first);
    EXPECT_EQ(control.KnownConnection(), LiveConnection());
    EXPECT_EQ(DialsStarted(), 2);
    const std::string records = ReadRecords();
    EXPECT_EQ(Count(records, "<ITEM"), 2);
    EXPECT_LT(records.find("end_time=\"\""), records.find("非法断开"_gbk));
    ExpectOnlineWindow();
}

// ---- the redial sequence ------------------------------------------------------------

class RedialTest : public LoginControlTest
{
protected:
    // Logs in, makes every later dial fail and drops the line.
    void DropWithFailingRedials()
    {
        LogInAndWaitForTheLine();
        m_engine->FailNextDials(1000, 678, false);
        ASSERT_EQ(m_engine->DropConnection(m_control->KnownConnection()), ras::kSuccess);
        ASSERT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 1; }));
    }

    static LoginTimings Timings(std::chrono::milliseconds second)
    {
        LoginTimings timings = FastTimings();
        timings.redialSecond = second;
        return timings;
    }
};

TEST_F(RedialTest, AlwaysconnectWithReconnectMakesOneAttemptWithoutPause)
{
    m_config->SetReconnect(true);
    m_config->SetRedial("5", 3);
    // A pause would last 5 minutes and the attempt count would grow.
    Start(true, Timings(60s));
    // The login reads the redial values; Alwaysconnect comes on afterwards.
    LogInAndWaitForTheLine();
    m_config->SetAlwaysConnect(true);
    m_engine->FailNextDials(1000, 678, false);
    ASSERT_EQ(m_engine->DropConnection(m_control->KnownConnection()), ras::kSuccess);
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(DialsStarted(), 2);
    EXPECT_EQ(LogEntries(), 1);
    // No pause holds the drop watcher: the end of the next line is seen.
    m_engine->FailNextDials(0, 0, false);
    const ras::HRASCONN outside = DialOutside();
    ASSERT_TRUE(WaitUntil([&] { return m_control->KnownConnection() == outside; }));
    ASSERT_EQ(m_engine->DropConnection(outside), ras::kSuccess);
    EXPECT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 2; }, 2s));
}

TEST_F(RedialTest, ReconnectMakesAtMostCountAttemptsWithThePauseAfterEachFailure)
{
    m_config->SetReconnect(true);
    m_config->SetRedial("5", 3);
    Start(true, Timings(10ms));
    DropWithFailingRedials();
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() == 3; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(LogEntries(), 3);
    ASSERT_EQ(DialsStarted(), 4);
    // Each failed attempt is followed by 5 x 10 ms before the next one.
    const auto dials = m_sink.StatusLineTimes("正在连接拨号网络,请稍候..."_gbk);
    EXPECT_GE(dials[2] - dials[1], 50ms);
    EXPECT_GE(dials[3] - dials[2], 50ms);
    EXPECT_EQ(m_control->KnownConnection(), 0u);
}

TEST_F(RedialTest, AnIntervalOfMinutesPausesForAllItsSeconds)
{
    // 90 s shows as "1分钟"; the pause is still 90 s, here 90 x 1 ms.
    m_config->SetReconnect(true);
    m_config->SetRedial("90", 2);
    Start(true, Timings(1ms));
    DropWithFailingRedials();
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() == 2; }));
    const auto dials = m_sink.StatusLineTimes("正在连接拨号网络,请稍候..."_gbk);
    ASSERT_EQ(dials.size(), 3u);
    EXPECT_GE(dials[2] - dials[1], 90ms);
}

TEST_F(RedialTest, TheRedialValuesAreReadFromTheStoreBeforeTheirFirstUse)
{
    // Reconnect is switched on after the login, so the login read nothing.
    Start(true, Timings(1ms));
    m_config->SetRedial("5", 2);
    LogInAndWaitForTheLine();
    m_config->SetReconnect(true);
    m_engine->FailNextDials(1000, 678, false);
    ASSERT_EQ(m_engine->DropConnection(m_control->KnownConnection()), ras::kSuccess);
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() == 2; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(DialsStarted(), 3);
}

// What ends a sequence mid-way, after its second failed attempt.
struct MidSequenceStop
{
    const char* name;
    void (*stop)(LoginControl& control, CConfigXml& config);
};

class RedialStopTest : public RedialTest, public testing::WithParamInterface<MidSequenceStop>
{
};

// At most the attempt under way when it stops follows; then none.
TEST_P(RedialStopTest, EndsTheSequence)
{
    m_config->SetReconnect(true);
    m_config->SetRedial("5", 1000);
    Start(true, Timings(4ms));
    DropWithFailingRedials();
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() >= 2; }));
    GetParam().stop(*m_control, *m_config);
    const int atStop = LogEntries();
    std::this_thread::sleep_for(200ms);
    const int after = LogEntries();
    EXPECT_LE(after, atStop + 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(LogEntries(), after);
}

INSTANTIATE_TEST_SUITE_P(MidSequence, RedialStopTest,
                         testing::Values(MidSequenceStop{"SwitchingReconnectOff",
                                                         [](LoginControl&, CConfigXml& config) {
                                                             config.SetReconnect(false);
                                                         }},
                                         MidSequenceStop{"TheUsersHangUp",
                                                         [](LoginControl& control, CConfigXml&) {
                                                             control.Disconnect();
                                                             control.WaitForWorkers();
                                                         }}),
                         [](const testing::TestParamInfo<MidSequenceStop>& c) {
                             return std::string(c.param.name);
                         });

TEST_F(RedialTest, ALineBackUpMidSequenceEndsItAndIsFollowed)
{
    m_config->SetReconnect(true);
    m_config->SetRedial("5", 1000);
    // Pauses of 250 ms: the line comes back during the first one.
    Start(true, Timings(50ms));
    DropWithFailingRedials();
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() == 1; }));
    m_engine->FailNextDials(0, 0, false);
    const ras::HRASCONN outside = DialOutside();
    m_engine->FailNextDials(1000, 678, false);
    ASSERT_TRUE(WaitUntil([&] { return m_control->KnownConnection() == outside; }));

    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(DialsStarted(), 2);
    EXPECT_EQ(LogEntries(), 1);
    // The drop watcher is back on watch: the new line's end is seen.
    ASSERT_EQ(m_engine->DropConnection(outside), ras::kSuccess);
    EXPECT_TRUE(WaitUntil([&] { return m_notices.Disconnected() == 2; }, 2s));
}

TEST_F(RedialTest, LoginsDuringASequenceTakeTurnsWithItsDials)
{
    m_config->SetReconnect(true);
    m_config->SetRedial("1", 1000);
    Start(true, Timings(1ms));
    m_engine->SetDialDelay(3ms);
    DropWithFailingRedials();
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() >= 1; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_control->Login("alice", "secret"), LoginOutcome::Started);
        std::this_thread::sleep_for(5ms);
    }
    m_control->WaitForWorkers();
    m_config->SetReconnect(false);
    std::this_thread::sleep_for(50ms);
    // Every failed dial, the sequence's and the logins', left its one line.
    ASSERT_TRUE(WaitUntil([&] { return LogEntries() == DialsStarted() - 1; }));
    EXPECT_EQ(m_control->KnownConnection(), 0u);
}

// ---- automatic login, shutdown ------------------------------------------------------

TEST_F(LoginControlTest, TheStartUpLoginNeedsAutoconnectAndBothFields)
{
    LoginControl& control = Start();
    EXPECT_FALSE(control.AutoLogin("alice", "secret"));
    m_config->SetAutoConnect(true);
    EXPECT_FALSE(control.AutoLogin("alice", ""));
    EXPECT_FALSE(control.AutoLogin("", "secret"));
    EXPECT_TRUE(m_box.Texts().empty());
    EXPECT_EQ(DialsStarted(), 0);
    EXPECT_TRUE(control.AutoLogin("alice", "secret"));
    ASSERT_TRUE(WaitUntil([&] { return control.KnownConnection() != 0; }));
    EXPECT_EQ(DialsStarted(), 1);
}

TEST_F(LoginControlTest, ShutdownEndsBothWatchersBlockedInTheirWaits)
{
    struct Case
    {
        const char* name;
        bool lineUp; // the drop watcher waits for the end of a line
    };
    for (const Case c : {Case{"no line", false}, Case{"line up", true}}) {
        if (c.lineUp)
            DialOutside();
        LoginTimings timings;
        timings.lookAgain = std::chrono::minutes(10);
        LoginControl& control = Start(true, timings);
        std::this_thread::sleep_for(30ms);
        const auto start = std::chrono::steady_clock::now();
        control.Shutdown();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.name;
        m_control.reset();
    }
}

} // namespace
} // namespace logintest
