#include "client/settings/RunSettings.h"

#include "client/settings/UpgradeSettings.h"
#include "platform/codepage/Codepage.h"
#include "tests/settings/SettingsFixture.h"

#include <functional>

using namespace cp936::literals;
using settings::IntervalEntries;
using settings::RunChecks;
using settings::RunSettings;
using settings::RunView;

namespace {

int Index(const char* utf8)
{
    const auto& entries = IntervalEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == cp936::FromUtf8(utf8))
            return static_cast<int>(i);
    return -1;
}

class RunSettingsTest : public SettingsFixture
{
public:
    RunSettings Page() const
    {
        return RunSettings(*m_config, sys::AutostartFolder(AutostartFolder()), ProgramPath());
    }

    std::string Element(const std::string& name) const
    {
        std::string bytes = ConfigBytes();
        std::size_t open = bytes.rfind("<" + name + ">");
        if (open == std::string::npos)
            return "(missing)";
        open += name.size() + 2;
        return bytes.substr(open, bytes.find('<', open) - open);
    }
};

TEST_F(RunSettingsTest, RulesOfTheFormat)
{
    EXPECT_EQ(IntervalEntries().size(), 7u);
    EXPECT_EQ(cp936::ToUtf8(IntervalEntries()[3]), "1分钟");
    struct Case
    {
        const char* display;
        int index;
        const char* seconds;
    };
    const Case cases[] = {
        {"5秒", 0, "5"},     {"10秒", 1, "10"},   {"30秒", 2, "30"},    {"1分钟", 3, "60"},
        {"2分钟", 4, "120"}, {"5分钟", 5, "300"}, {"10分钟", 6, "600"}, {"45秒", -1, "45"},
        {"秒", -1, ""},      {"", 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        std::string display = cp936::FromUtf8(c.display);
        EXPECT_EQ(settings::FindInterval(display), c.index);
        EXPECT_EQ(settings::IntervalSecondsText(display), c.seconds);
    }
}

// The edge cases of the page, each from a fresh config.xml: what the user
// does, then what the store and the autostart folder hold.
TEST_F(RunSettingsTest, EditsAndWhatTheyStore)
{
    struct Case
    {
        const char* name;
        std::function<void(CConfigXml&)> before; // the store as left by an earlier run
        std::function<void(RunSettings&, RunView&)> act;
        std::function<void(RunSettingsTest&, RunSettings&)> check;
    };
    const std::vector<Case> cases = {
        {"reconnect off shows 5秒 and 100, disabled, whatever is stored",
         [](CConfigXml& c) { c.SetRedial("600", 7); },
         [](RunSettings&, RunView& v) {
             EXPECT_EQ(v.interval, 0);
             EXPECT_EQ(v.countText, "100");
             EXPECT_FALSE(v.redialEnabled);
         },
         [](RunSettingsTest&, RunSettings&) {
         }},
        {"1分钟 with reconnect on stores 60, and shows again", [](CConfigXml&) {},
         [](RunSettings& p, RunView& v) {
             v.checks.reconnect = true;
             p.Apply(v.checks, IntervalEntries()[3], "12");
         },
         [](RunSettingsTest& t, RunSettings&) {
             EXPECT_EQ(t.Element("Reconnect"), "1");
             EXPECT_EQ(t.Element("RedialTimegrap"), "60");
             EXPECT_EQ(t.Element("RedialTrytimes"), "12");
             RunView again = t.Page().Open();
             EXPECT_EQ(again.interval, Index("1分钟"));
             EXPECT_EQ(again.countText, "12");
             EXPECT_TRUE(again.redialEnabled);
         }},
        {"30秒 stores 30, and shows again", [](CConfigXml& c) { c.SetReconnect(true); },
         [](RunSettings& p, RunView& v) { p.Apply(v.checks, IntervalEntries()[2], "3"); },
         [](RunSettingsTest& t, RunSettings&) {
             EXPECT_EQ(t.Element("RedialTimegrap"), "30");
             EXPECT_EQ(t.Page().Open().interval, Index("30秒"));
         }},
        {"a stored 45 s selects nothing and applies 0",
         [](CConfigXml& c) {
             c.SetReconnect(true);
             c.SetRedial("45", 9);
         },
         [](RunSettings& p, RunView& v) {
             EXPECT_EQ(v.interval, -1);
             EXPECT_EQ(v.countText, "9");
             p.Apply(v.checks, "", v.countText);
         },
         [](RunSettingsTest& t, RunSettings&) {
             EXPECT_EQ(t.Element("RedialTimegrap"), "0");
             EXPECT_EQ(t.Element("RedialTrytimes"), "9");
         }},
        {"an empty count stores 0", [](CConfigXml& c) { c.SetReconnect(true); },
         [](RunSettings& p, RunView& v) { p.Apply(v.checks, IntervalEntries()[0], ""); },
         [](RunSettingsTest& t, RunSettings&) {
             EXPECT_EQ(t.Element("RedialTrytimes"), "0");
         }},
        {"reconnect on before and now, both boxes empty: nothing",
         [](CConfigXml& c) {
             c.SetReconnect(true);
             c.SetRedial("10", 4);
         },
         [](RunSettings& p, RunView& v) { p.Apply(v.checks, "", ""); },
         [](RunSettingsTest& t, RunSettings&) {
             EXPECT_EQ(t.Element("RedialTimegrap"), "10");
             EXPECT_EQ(t.Element("RedialTrytimes"), "4");
         }},
        {"turning reconnect off writes only the flag",
         [](CConfigXml& c) {
             c.SetReconnect(true);
             c.SetRedial("10", 4);
         },
         [](RunSettings& p, RunView& v) {
             v.checks.reconnect = false;
             p.Apply(v.checks, IntervalEntries()[6], "77");
         },
         [](RunSettingsTest& t, RunSettings& p) {
             EXPECT_EQ(t.Element("Reconnect"), "0");
             EXPECT_EQ(t.Element("RedialTimegrap"), "10");
             EXPECT_FALSE(p.Stored().reconnect);
         }},
        {"automatic and always-on connection are written when changed", [](CConfigXml&) {},
         [](RunSettings& p, RunView& v) {
             v.checks.autoConnect = true;
             v.checks.alwaysConnect = true;
             p.Apply(v.checks, "", "");
         },
         [](RunSettingsTest& t, RunSettings& p) {
             EXPECT_EQ(t.Element("Autoconnect"), "1");
             EXPECT_EQ(t.Element("Alwaysconnect"), "1");
             EXPECT_TRUE(p.Stored().autoConnect);
             EXPECT_TRUE(p.Stored().alwaysConnect);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.before(*m_config);
        RunSettings page = Page();
        RunView view = page.Open();
        c.act(page, view);
        c.check(*this, page);
        TearDown();
    }
}

TEST_F(RunSettingsTest, OpeningAndApplyingNothingWritesNothing)
{
    m_config->SetRedial("10", 4);
    auto before = Snapshot();
    RunSettings page = Page();
    RunView view = page.Open();
    EXPECT_EQ(Snapshot(), before) << "opening reads only";
    page.Apply(view.checks, IntervalEntries()[view.interval], view.countText);
    page.Apply(view.checks, IntervalEntries()[view.interval], view.countText);
    EXPECT_EQ(Snapshot(), before) << "reconnect off and nothing changed: nothing written";
}

TEST_F(RunSettingsTest, ASecondApplyWithReconnectOnWritesTheRedialValuesAgain)
{
    RunSettings page = Page();
    RunView view = page.Open();
    view.checks.reconnect = true;
    page.Apply(view.checks, IntervalEntries()[1], "5");
    // Someone else changes the values; the page's second apply puts its own back.
    m_config->SetRedial("300", 1);
    m_config->SetFlag(ConfigKey::Reconnect, false);
    page.Apply(view.checks, IntervalEntries()[1], "5");
    EXPECT_EQ(Element("Reconnect"), "1");
    EXPECT_EQ(Element("RedialTimegrap"), "10");
    EXPECT_EQ(Element("RedialTrytimes"), "5");
}

TEST_F(RunSettingsTest, StartUpCreatesAndRemovesTheAutostartEntry)
{
    RunSettings page = Page();
    RunView view = page.Open();
    view.checks.startUp = true;
    page.Apply(view.checks, "", "");
    EXPECT_EQ(Element("StartUp"), "1");
    std::string entry;
    ASSERT_TRUE(sys::ReadWholeFile(AutostartFile(), entry));
    EXPECT_NE(entry.find("\nExec=" + ProgramPath() + "\n"), std::string::npos) << entry;

    view.checks.startUp = false;
    page.Apply(view.checks, "", "");
    EXPECT_EQ(Element("StartUp"), "0");
    EXPECT_FALSE(std::filesystem::exists(AutostartFile()));

    // Already gone: StartUp is stored as off all the same.
    m_config->SetStartUp(true);
    RunSettings again = Page();
    RunView on = again.Open();
    EXPECT_TRUE(on.checks.startUp);
    on.checks.startUp = false;
    again.Apply(on.checks, "", "");
    EXPECT_EQ(Element("StartUp"), "0");
}

TEST_F(RunSettingsTest, AnUnwritableAutostartFolderLeavesStartUpUnstored)
{
    std::filesystem::create_directories(m_dir / "config");
    ASSERT_TRUE(sys::WriteFileAtomically(AutostartFolder(), "not a folder"));
    RunSettings page = Page();
    RunView view = page.Open();
    view.checks.startUp = true;
    page.Apply(view.checks, "", "");
    EXPECT_FALSE(page.Stored().startUp);
    EXPECT_EQ(Element("StartUp"), "0");
    Reload();
    EXPECT_FALSE(Page().Open().checks.startUp) << "the next opening shows it cleared";
}

TEST_F(RunSettingsTest, UpgradeChoiceWritesOnlyWhenChanged)
{
    settings::UpgradeSettings page(*m_config);
    EXPECT_EQ(page.Open(), settings::UpgradeSettings::kAutomatic);
    auto before = Snapshot();
    page.Apply(settings::UpgradeSettings::kAutomatic);
    EXPECT_EQ(Snapshot(), before);
    page.Apply(settings::UpgradeSettings::kByHand);
    EXPECT_EQ(Element("UPDATESET"), "0");
    EXPECT_FALSE(m_config->IsAutoUpdateOn());
    settings::UpgradeSettings reopened(*m_config);
    EXPECT_EQ(reopened.Open(), settings::UpgradeSettings::kByHand);
    reopened.Apply(settings::UpgradeSettings::kAutomatic);
    EXPECT_EQ(Element("UPDATESET"), "1");
}

} // namespace
