#include "client/records/RecordStore.h"
#include "client/records/window/CAddRecordDlg.h"
#include "client/records/window/CRecordChartDlg.h"
#include "client/records/window/CRecordQueryDlg.h"
#include "client/records/window/RecordTableModel.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "tests/records/ManualLocalClock.h"
#include "tests/records/MonthFolder.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/TempProgramFolder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <filesystem>
#include <gtest/gtest.h>

using namespace cp936::literals;
using records::RecordEntry;

namespace {

const std::string& kHead = recordtest::kMonthHead;
const std::string& kTail = recordtest::kMonthTail;

RecordEntry Closed(const std::string& user, const std::string& start, const std::string& end)
{
    return {user, start, end, "10.64.0.2", "正常断开"_gbk, "100", "200"};
}

class RecordWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteMonth("2009-06.xml", {m_alice, m_bob, m_carol});
        WriteMonth("2009-05.xml", {Closed("dave", "2009-05-01 10:00:00", "2009-05-01 10:01:00")});
    }
    void WriteMonth(const std::string& name, const std::vector<RecordEntry>& entries) const
    {
        m_months.Write(name, entries);
    }
    std::string Read(const std::string& name) const { return m_months.Read(name); }
    void SelectRows(CRecordQueryDlg& dialog, std::initializer_list<int> rows) const
    {
        QItemSelectionModel* selection = dialog.List()->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            selection->select(dialog.Model().index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    std::vector<std::string> Users(const CRecordQueryDlg& dialog) const
    {
        std::vector<std::string> users;
        for (const records::RecordRow& row : dialog.Model().Rows())
            users.push_back(std::to_string(row.Number()) + ":" + row.Entry().user);
        return users;
    }

    TempProgramFolder m_folder;
    recordtest::ManualLocalClock m_clock{2026, 3, 5, 8, 7, 9};
    records::RecordStore m_store{m_folder.Path() + "data/record/", m_clock};
    recordtest::MonthFolder m_months{m_store.Folder()};
    RecordingMessageBox m_messages;
    std::vector<std::string> m_opened;
    RecordingOpener m_opener{m_opened};
    // Two users who connected in the same second.
    const RecordEntry m_alice = Closed("alice", "2009-06-03 10:00:00", "2009-06-03 11:02:05");
    const RecordEntry m_bob = Closed("bob", "2009-06-03 10:00:00", "2009-06-03 10:00:50");
    const RecordEntry m_carol = Closed("carol", "2009-06-01 10:00:00", "2009-06-01 10:00:20");
};

TEST_F(RecordWindowTest, TheWindowOffersItsBoxesAndColumnsAndListsAQuery)
{
    CRecordQueryDlg dialog(m_store, m_messages, m_opener, m_clock);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "上网记录查询(只查询通过本软件拨号上网的记录)");
    EXPECT_EQ(dialog.YearBox()->itemText(0).toStdString(), "所有");
    EXPECT_EQ(dialog.YearBox()->itemText(1).toStdString(), "2009");
    EXPECT_EQ(dialog.YearBox()->itemText(dialog.YearBox()->count() - 1).toStdString(), "2026");
    EXPECT_EQ(dialog.MonthBox()->count(), 13);
    EXPECT_EQ(dialog.DayBox()->count(), 32);
    ASSERT_EQ(dialog.UserBox()->count(), 5);
    EXPECT_EQ(dialog.UserBox()->itemText(1).toStdString(), "alice");
    const int widths[] = {30, 90, 130, 120, 90, 60, 100, 100};
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(dialog.List()->columnWidth(column), widths[column]) << column;
    EXPECT_EQ(dialog.Model().headerData(3, Qt::Horizontal).toString().toStdString(), "持续时间");
    for (const char* button : {"查询", "全选", "删除", "手工增加", "导出文件", "图表", "退出"})
        EXPECT_NE(dialog.Button(QString::fromUtf8(button)), nullptr) << button;

    dialog.Button(QStringLiteral("查询"))->click();
    EXPECT_EQ(Users(dialog), (std::vector<std::string>{"1:alice", "2:bob", "3:carol", "4:dave"}));
    EXPECT_EQ(dialog.Model().data(dialog.Model().index(0, 3)).toString().toStdString(),
              "1小时2分钟5秒");
    EXPECT_EQ(dialog.TotalsLine()->text().toStdString(),
              "总计      次数：4      时间：1小时4分钟15秒      总流量：1,200字节");

    // A month without a file leaves the totals line as it was.
    dialog.YearBox()->setCurrentText(QStringLiteral("2010"));
    dialog.MonthBox()->setCurrentText(QStringLiteral("06"));
    dialog.Query();
    EXPECT_EQ(dialog.Model().rowCount(), 0);
    EXPECT_EQ(dialog.TotalsLine()->text().toStdString(),
              "总计      次数：4      时间：1小时4分钟15秒      总流量：1,200字节");

    dialog.SelectAll();
    EXPECT_FALSE(dialog.List()->selectionModel()->hasSelection());
}

TEST_F(RecordWindowTest, DeletingAsksFirstAndRemovesOnlyTheChosenEntries)
{
    CRecordQueryDlg dialog(m_store, m_messages, m_opener, m_clock);
    dialog.Query();
    const std::string totals = dialog.TotalsLine()->text().toStdString();

    dialog.DeleteSelected();
    ASSERT_EQ(m_messages.Texts(), std::vector<std::string>{"请选择待删除的记录！"});
    EXPECT_EQ(m_messages.All()[0].caption, "提示");
    EXPECT_EQ(m_messages.All()[0].icon, sys::MbIcon::Information);

    m_messages.Clear();
    m_messages.answer = sys::MbAnswer::No;
    SelectRows(dialog, {1});
    dialog.DeleteSelected();
    ASSERT_EQ(m_messages.Texts(), std::vector<std::string>{"确定要删除？"});
    EXPECT_EQ(m_messages.All()[0].buttons, sys::MbButtons::YesNo);
    EXPECT_EQ(dialog.Model().rowCount(), 4) << "No changes nothing";
    EXPECT_EQ(Read("2009-06.xml"), kHead + records::RecordLine(m_alice) +
                                       records::RecordLine(m_bob) + records::RecordLine(m_carol) +
                                       kTail);

    // bob started in the same second as alice: only his entry goes.
    m_messages.answer = sys::MbAnswer::Yes;
    dialog.DeleteSelected();
    EXPECT_EQ(Users(dialog), (std::vector<std::string>{"1:alice", "3:carol", "4:dave"}));
    EXPECT_EQ(Read("2009-06.xml"),
              kHead + records::RecordLine(m_alice) + records::RecordLine(m_carol) + kTail);

    SelectRows(dialog, {0, 1, 2});
    dialog.DeleteSelected();
    EXPECT_EQ(dialog.Model().rowCount(), 0);
    EXPECT_EQ(Read("2009-06.xml"), kHead + kTail);
    EXPECT_EQ(Read("2009-05.xml"), kHead + kTail);
    EXPECT_EQ(dialog.TotalsLine()->text().toStdString(), totals) << "the totals keep their sums";
}

TEST_F(RecordWindowTest, TheContextMenuIsOfferedOnlyOnARowWithASelection)
{
    CRecordQueryDlg dialog(m_store, m_messages, m_opener, m_clock);
    dialog.resize(800, 400);
    dialog.show();
    dialog.Query();
    QTableView* list = dialog.List();
    const QPoint onRow = list->visualRect(dialog.Model().index(0, 1)).center();
    const QPoint empty(10, list->viewport()->height() - 5);
    ASSERT_FALSE(list->indexAt(empty).isValid());
    EXPECT_FALSE(dialog.OffersMenuAt(onRow)) << "nothing selected";
    SelectRows(dialog, {0});
    EXPECT_TRUE(dialog.OffersMenuAt(onRow));
    EXPECT_FALSE(dialog.OffersMenuAt(empty));
}

TEST_F(RecordWindowTest, AHandMadeRecordIsWrittenAndTheListShowsEveryMonth)
{
    CRecordQueryDlg dialog(m_store, m_messages, m_opener, m_clock);
    dialog.MonthBox()->setCurrentText(QStringLiteral("05"));
    dialog.Query();
    ASSERT_EQ(dialog.Model().rowCount(), 1);

    RecordEntry typed;
    dialog.SetRecordAsker([&](QWidget*) -> std::optional<RecordEntry> {
        CAddRecordDlg add(QDateTime(QDate(2011, 2, 3), QTime(4, 5, 6)));
        EXPECT_EQ(add.windowTitle().toStdString(), "添加上网记录");
        EXPECT_EQ(add.IpEdit()->text().toStdString(), "0.0.0.0");
        add.UserEdit()->setText(QStringLiteral("手工"));
        add.EndTime()->setTime(QTime(5, 5, 6));
        add.SentEdit()->setText(QStringLiteral("12"));
        typed = add.Entry();
        return typed;
    });
    dialog.AddByHand();
    EXPECT_EQ(typed, (RecordEntry{"手工"_gbk, "2011-02-03 04:05:06", "2011-02-03 05:05:06",
                                  "0.0.0.0", "正常断开"_gbk, "12", ""}));
    EXPECT_EQ(Read("2011-02.xml"), kHead + records::RecordLine(typed) + kTail);
    EXPECT_EQ(dialog.Model().rowCount(), 5) << "every month, whatever the boxes show";
    EXPECT_EQ(dialog.MonthBox()->currentText().toStdString(), "05");

    dialog.SetRecordAsker([](QWidget*) { return std::optional<RecordEntry>(); });
    dialog.AddByHand();
    EXPECT_EQ(dialog.Model().rowCount(), 5) << "cancel changes nothing";
}

TEST_F(RecordWindowTest, TheExportWritesTheListAndOpensIt)
{
    CRecordQueryDlg dialog(m_store, m_messages, m_opener, m_clock);
    dialog.Query();
    const std::string path = m_folder.Path() + "records.txt";
    dialog.SetExportPathChooser([&](QWidget*) { return QString::fromStdString(path); });
    dialog.Export();
    std::string bytes;
    ASSERT_TRUE(sys::ReadWholeFile(path, bytes));
    EXPECT_EQ(
        bytes.find(
            "1\talice\t2009-06-03 10:00:00\t1小时2分钟5秒\t10.64.0.2\t正常断开\t100\t200\r\n"),
        0u);
    EXPECT_EQ(m_opened, std::vector<std::string>{path});

    m_opened.clear();
    dialog.SetExportPathChooser([](QWidget*) { return QString(); });
    dialog.Export();
    EXPECT_TRUE(m_opened.empty()) << "cancel does nothing";
}

TEST_F(RecordWindowTest, TheChartsShowTheListedRowsWithTheirExactFigures)
{
    CRecordQueryDlg dialog(m_store, m_messages, m_opener, m_clock);
    dialog.YearBox()->setCurrentText(QStringLiteral("2009"));
    dialog.MonthBox()->setCurrentText(QStringLiteral("06"));
    dialog.Query();
    records::RecordFilter filter;
    filter.year = "2009";
    filter.month = "06";
    CRecordChartDlg charts(dialog.Model().Rows(), filter);
    ASSERT_EQ(charts.Bars().size(), 30u);
    EXPECT_EQ(charts.BarTip(2).toStdString(),
              "03\n次数：2\n时间：1小时2分钟55秒\n发送：200字节\n接收：400字节");
    EXPECT_EQ(charts.BarTip(0).toStdString(),
              "01\n次数：1\n时间：20秒\n发送：100字节\n接收：200字节");
}

TEST_F(RecordWindowTest, ManyRowsFillTheModelAtOnce)
{
    std::vector<RecordEntry> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(
            Closed("u" + std::to_string(i % 7), "2009-07-02 10:00:00", "2009-07-02 10:00:01"));
    WriteMonth("2009-07.xml", many);
    CRecordQueryDlg dialog(m_store, m_messages, m_opener, m_clock);
    dialog.Query();
    EXPECT_EQ(dialog.Model().rowCount(), 5004);
    EXPECT_EQ(dialog.Model().data(dialog.Model().index(5003, 0)).toString().toStdString(), "5004");
}

} // namespace
