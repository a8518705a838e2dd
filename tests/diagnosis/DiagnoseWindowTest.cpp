#include "client/common/CPageTabCtrl.h"
#include "client/diagnosis/ConcentratorProbe.h"
#include "client/diagnosis/RecordedInputs.h"
#include "client/diagnosis/window/CDetailPage.h"
#include "client/diagnosis/window/CDiagnoseDlg.h"
#include "client/diagnosis/window/CModemSetDlg.h"
#include "tests/support/RecordingMessageBox.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <numeric>

namespace {

using diagnosis::RecordedInputs;

const QString kWorking =
    QStringLiteral("    本机工作正常\n*** 提示：您可以勾上左下角的复选框查看详细诊断信息。 ***");

// A recorded machine that also notes the window's buttons whenever the
// probe reads it.
class WatchedMachine : public RecordedInputs
{
public:
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    int runs = 0;
    // Per probe run: was "停止" on and "开始" off?
    std::vector<bool> runningButtons;
    bool PciNetCards(std::vector<net::PciNetCard>& out) override
    {
        ++runs;
        if (start != nullptr)
            runningButtons.push_back(stop->isEnabled() && !start->isEnabled());
        return RecordedInputs::PciNetCards(out);
    }
};

class RecordedConcentrators : public diagnosis::IConcentratorProbe
{
public:
    diagnosis::ConcentratorOutcome outcome;
    int probes = 0;
    diagnosis::ConcentratorOutcome Probe(const std::vector<std::string>&) override
    {
        ++probes;
        return outcome;
    }
};

class DiagnoseWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        static_cast<RecordedInputs&>(m_machine) = diagnosis::WorkingMachine();
        m_window = std::make_unique<CDiagnoseDlg>(m_box, m_machine, &m_concentrators);
        m_machine.start = Button("start");
        m_machine.stop = Button("stop");
        m_window->show();
        QCoreApplication::processEvents();
    }

    QPushButton* Button(const char* name) const
    {
        return m_window->findChild<QPushButton*>(QLatin1String(name));
    }
    QCheckBox* DetailBox() const
    {
        return m_window->findChild<QCheckBox*>(QStringLiteral("detail"));
    }
    QString Result() const
    {
        return m_window->findChild<QLabel*>(QStringLiteral("result"))->text();
    }
    QProgressBar* Progress() const
    {
        return m_window->findChild<QProgressBar*>(QStringLiteral("progress"));
    }
    bool SummaryShown() const
    {
        return !m_window->findChild<QGroupBox*>(QStringLiteral("local"))->isHidden();
    }
    bool TabsShown() const { return !m_window->findChild<CPageTabCtrl*>()->isHidden(); }
    QTableWidget* List(int page) const { return m_window->Page(page)->List(); }
    QString Cell(int page, int row, int column) const
    {
        auto* item = List(page)->item(row, column);
        return item != nullptr ? item->text() : QStringLiteral("<none>");
    }
    void Start() { QTest::mouseClick(Button("start"), Qt::LeftButton); }
    void ClickDetail() { QTest::mouseClick(DetailBox(), Qt::LeftButton); }

    WatchedMachine m_machine;
    RecordingMessageBox m_box;
    RecordedConcentrators m_concentrators;
    std::unique_ptr<CDiagnoseDlg> m_window;
};

TEST_F(DiagnoseWindow, BeforeAnyRun)
{
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("宽带故障检测"));
    EXPECT_EQ(m_window->minimumSize(), m_window->maximumSize()); // not resizable
    EXPECT_FALSE(DetailBox()->isEnabled());
    EXPECT_FALSE(DetailBox()->isChecked());
    EXPECT_FALSE(Button("stop")->isEnabled());
    EXPECT_TRUE(Button("start")->isEnabled());
    EXPECT_TRUE(Button("start")->isDefault());
    EXPECT_TRUE(Result().isEmpty());
    for (int link : {CDiagnoseDlg::Card, CDiagnoseDlg::Driver, CDiagnoseDlg::Gateway})
        EXPECT_EQ(m_window->LinkPicture(link), QStringLiteral("neutral")) << link;
    EXPECT_TRUE(SummaryShown());
    EXPECT_FALSE(TabsShown());
    for (const char* label :
         {"label-card", "label-driver", "label-modem", "label-gateway", "label-server"})
        EXPECT_FALSE(m_window->findChild<QLabel*>(QLatin1String(label))->isHidden()) << label;
    EXPECT_EQ(m_machine.runs, 0);
    EXPECT_TRUE(m_box.Texts().empty());
}

TEST_F(DiagnoseWindow, DetailPagesHaveTheirColumnsInTabOrder)
{
    auto* tabs = m_window->findChild<CPageTabCtrl*>();
    ASSERT_EQ(tabs->PageCount(), 5);
    EXPECT_EQ(tabs->CurrentPage(), 0);
    const QStringList titles = {"网卡驱动程序", "网卡设备", "网卡接口", "虚拟PPPOE网卡",
                                "宽带接入服务器"};
    const std::vector<std::vector<std::pair<QString, int>>> columns = {
        {{"序号", 58}, {"驱动描述", 530}},
        {{"序号", 40}, {"设备状态", 60}, {"网线状态", 70}, {"网卡设备描述", 600}},
        {{"序号", 40}, {"IP地址", 100}, {"MAC地址", 120}, {"描述", 600}},
        {{"序号", 58}, {"PPPOE虚拟网卡描述", 530}},
        {{"序号", 40},
         {"接口", 90},
         {"接入服务器名称", 140},
         {"MAC地址", 135},
         {"服务名", 120},
         {"响应时间", 70}},
    };
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(tabs->TabBar()->tabText(p), titles[p]);
        QTableWidget* list = List(p);
        ASSERT_EQ(list->columnCount(), static_cast<int>(columns[p].size())) << p;
        for (int c = 0; c < list->columnCount(); ++c) {
            EXPECT_EQ(list->horizontalHeaderItem(c)->text(), columns[p][c].first);
            EXPECT_EQ(list->columnWidth(c), columns[p][c].second);
        }
        EXPECT_EQ(list->rowCount(), 0);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_TRUE(list->showGrid());
        EXPECT_EQ(list->palette().color(QPalette::Base), QColor(212, 243, 255));
        EXPECT_EQ(list->palette().color(QPalette::Text), QColor(Qt::black));
        EXPECT_EQ(list->horizontalHeader()->sectionsMovable(), p == 2) << p;
    }
}

TEST_F(DiagnoseWindow, WorkingRun)
{
    m_concentrators.outcome = {true,
                               {{"1", "eth0", "BRAS-01", "00-1A-2B-3C-4D-5F", "internet", "2 ms"}}};
    Start();
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Card), QStringLiteral("working"));
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Driver), QStringLiteral("working"));
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Gateway), QStringLiteral("working"));
    EXPECT_EQ(Result(), kWorking);
    EXPECT_EQ(Progress()->value(), 100);
    std::vector<int> positions(101);
    std::iota(positions.begin(), positions.end(), 0);
    EXPECT_EQ(m_window->ProgressTrail(), positions);
    EXPECT_FALSE(DetailBox()->isChecked());
    EXPECT_TRUE(DetailBox()->isEnabled());
    EXPECT_FALSE(Button("stop")->isEnabled());
    EXPECT_TRUE(Button("start")->isEnabled());
    EXPECT_TRUE(SummaryShown());
    // The run itself with "停止" on, then the summary view's run after it.
    EXPECT_EQ(m_machine.runningButtons, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_concentrators.probes, 1);
    EXPECT_TRUE(m_box.Texts().empty());
}

TEST_F(DiagnoseWindow, TickShowsThePagesAndUntickRunsTheProbesAgain)
{
    Start();
    ClickDetail();
    EXPECT_TRUE(DetailBox()->isChecked());
    EXPECT_FALSE(SummaryShown());
    EXPECT_TRUE(TabsShown());
    EXPECT_TRUE(m_window->LinkPicture(CDiagnoseDlg::Card).isEmpty()); // every picture hidden
    EXPECT_TRUE(m_window->findChild<QLabel*>(QStringLiteral("label-card"))->isHidden());
    EXPECT_EQ(m_machine.runs, 2);
    ASSERT_EQ(List(0)->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0, 1),
              QStringLiteral("Intel Corporation 82579LM Gigabit Network Connection"));
    ASSERT_EQ(List(1)->rowCount(), 1);
    EXPECT_EQ(Cell(1, 0, 1), QStringLiteral("已启用"));
    EXPECT_EQ(Cell(1, 0, 2), QStringLiteral("已插上"));
    ASSERT_EQ(List(2)->rowCount(), 1);
    EXPECT_EQ(Cell(2, 0, 1), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(Cell(2, 0, 2), QStringLiteral("00-1A-2B-3C-4D-5E"));
    ASSERT_EQ(List(3)->rowCount(), 1);
    EXPECT_EQ(Cell(3, 0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(3, 0, 1), QStringLiteral("WAN Miniport (PPPOE)"));
    EXPECT_TRUE(List(3)->item(0, 0)->isSelected());

    m_machine.adapters[0].ipAddress = "0.0.0.0"; // the cable is pulled meanwhile
    ClickDetail();
    EXPECT_FALSE(DetailBox()->isChecked());
    EXPECT_EQ(m_machine.runs, 3);
    EXPECT_TRUE(SummaryShown());
    EXPECT_FALSE(TabsShown());
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Card), QStringLiteral("fault"));
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Driver), QStringLiteral("neutral"));
    EXPECT_EQ(Cell(1, 0, 2), QStringLiteral("未插上"));
}

TEST_F(DiagnoseWindow, NoPciCardShowsTheMessageTwicePerPressAndKeepsThePictures)
{
    Start();
    m_machine.deviceSetBuilt = false;
    Start();
    EXPECT_EQ(m_box.Texts(), (std::vector<std::string>(2, "没有找到有效的PCI网卡设备!")));
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Card), QStringLiteral("working"));
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Driver), QStringLiteral("working"));
    EXPECT_EQ(List(1)->rowCount(), 0);
    EXPECT_EQ(Progress()->value(), 100);
    for (const auto& shown : m_box.All()) {
        EXPECT_EQ(shown.caption, "提示");
        EXPECT_EQ(shown.icon, sys::MbIcon::Error);
    }
}

TEST_F(DiagnoseWindow, DisabledCardLeavesTheInterfacesEmptyAndThePppoeRowAsItWas)
{
    Start();
    m_machine.nodeStatus["0000:00:19.0"] = {net::kDnHasProblem, net::kCmProbDisabled};
    m_machine.devices = {{"pppoe", "changed meanwhile"}};
    Start();
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Card), QStringLiteral("fault"));
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Driver), QStringLiteral("neutral"));
    EXPECT_EQ(List(2)->rowCount(), 0);
    EXPECT_EQ(Cell(1, 0, 1), QStringLiteral("已禁用"));
    EXPECT_EQ(Cell(1, 0, 2), QStringLiteral("未知"));
    EXPECT_EQ(Cell(3, 0, 1), QStringLiteral("WAN Miniport (PPPOE)"));
}

TEST_F(DiagnoseWindow, GatewayFollowsTheConcentratorProbe)
{
    Start();
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Gateway), QStringLiteral("neutral"));
    m_concentrators.outcome.ran = true;
    Start();
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Gateway), QStringLiteral("fault"));
    EXPECT_EQ(List(4)->rowCount(), 0);
    m_concentrators.outcome.rows = {
        {"1", "eth0", "BRAS-01", "00-1A-2B-3C-4D-5F", "internet, iptv", "3 ms"}};
    Start();
    EXPECT_EQ(m_window->LinkPicture(CDiagnoseDlg::Gateway), QStringLiteral("working"));
    ASSERT_EQ(List(4)->rowCount(), 1);
    EXPECT_EQ(Cell(4, 0, 2), QStringLiteral("BRAS-01"));
    EXPECT_EQ(Cell(4, 0, 4), QStringLiteral("internet, iptv"));
    EXPECT_EQ(m_concentrators.probes, 3);
}

TEST_F(DiagnoseWindow, ConfigureThenStartRunsAsWithout)
{
    int modal = 0;
    m_window->runModal = [&](QDialog& dialog) {
        ++modal;
        auto& modem = dynamic_cast<CModemSetDlg&>(dialog);
        QTest::mouseClick(modem.AutoBox(), Qt::LeftButton);
        QTest::mouseClick(modem.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        return modem.result();
    };
    QTest::mouseClick(Button("configure"), Qt::LeftButton);
    EXPECT_EQ(modal, 1);
    Start();

    WatchedMachine fresh;
    static_cast<RecordedInputs&>(fresh) = diagnosis::WorkingMachine();
    RecordingMessageBox box;
    CDiagnoseDlg plain(box, fresh, nullptr);
    QTest::mouseClick(plain.findChild<QPushButton*>(QStringLiteral("start")), Qt::LeftButton);

    EXPECT_EQ(m_window->Findings().resultText, plain.Findings().resultText);
    EXPECT_EQ(m_window->Findings().card, plain.Findings().card);
    EXPECT_EQ(m_window->Findings().driver, plain.Findings().driver);
    EXPECT_EQ(m_window->Findings().deviceRows.size(), plain.Findings().deviceRows.size());
    EXPECT_EQ(m_machine.runs, fresh.runs);
    EXPECT_EQ(Result(), kWorking);
}

TEST(ModemSetDialog, AutoDetectFillsAndDisablesTheFieldAndStoresNothing)
{
    int lookups = 0;
    CModemSetDlg dialog(nullptr, [&]() -> std::optional<std::string> {
        ++lookups;
        return std::string("192.168.1.20");
    });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Strovix Modem"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("text"))->text(),
              QStringLiteral("如果您知道Strovix Modem的IP地址（可以查看Modem用户手册获取），那么"
                             "可以取消自动检测，并且在下面的输入框中输入Modem的IP地址。"));
    EXPECT_EQ(dialog.AutoBox()->text(), QStringLiteral("Strovix Modem自动检测"));
    EXPECT_FALSE(dialog.AutoBox()->isChecked());
    EXPECT_TRUE(dialog.AddressField()->text().isEmpty());
    EXPECT_TRUE(dialog.AddressField()->isEnabled());

    QTest::mouseClick(dialog.AutoBox(), Qt::LeftButton);
    EXPECT_FALSE(dialog.AddressField()->isEnabled());
    EXPECT_EQ(dialog.AddressField()->text(), QStringLiteral("192.168.1.20"));
    QTest::mouseClick(dialog.AutoBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog.AddressField()->isEnabled());
    EXPECT_EQ(lookups, 1);

    CModemSetDlg again(nullptr, [] { return std::optional<std::string>("10.0.0.1"); });
    EXPECT_TRUE(again.AddressField()->text().isEmpty()); // nothing kept from the last one
}

TEST(ModemSetDialog, FailedLookupLeavesTheFieldUnchanged)
{
    CModemSetDlg dialog(nullptr, [] { return std::optional<std::string>(); });
    QTest::keyClicks(dialog.AddressField(), QStringLiteral("10.1.2.3"));
    QTest::mouseClick(dialog.AutoBox(), Qt::LeftButton);
    EXPECT_EQ(dialog.AddressField()->text(), QStringLiteral("10.1.2.3"));
    EXPECT_FALSE(dialog.AddressField()->isEnabled());
}

TEST(ModemSetDialog, FieldTakesOnlyAnAddress)
{
    CModemSetDlg dialog(nullptr, [] { return std::optional<std::string>(); });
    QTest::keyClicks(dialog.AddressField(), QStringLiteral("1a9.2-5"));
    EXPECT_EQ(dialog.AddressField()->text(), QStringLiteral("19.25"));
}

} // namespace
