#include "client/records/window/CRecordQueryDlg.h"

#include "client/common/ClientContext.h"
#include "client/common/Gbk.h"
#include "client/records/LocalClock.h"
#include "client/records/RecordExport.h"
#include "client/records/RecordStore.h"
#include "client/records/window/CAddRecordDlg.h"
#include "client/records/window/CRecordChartDlg.h"
#include "client/records/window/RecordTableModel.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Opener.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <filesystem>

using namespace cp936::literals;

namespace {

QComboBox* MakeBox(const std::vector<std::string>& entries, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItem(FromGbk(records::AllChoice()));
    for (const std::string& entry : entries)
        box->addItem(FromGbk(entry));
    box->setCurrentIndex(0);
    return box;
}

std::vector<std::string> Numbered(int last)
{
    std::vector<std::string> texts;
    for (int i = 1; i <= last; ++i)
        texts.push_back((i < 10 ? "0" : "") + std::to_string(i));
    return texts;
}

QString AskExportPath(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("保存用户记录文件"), QString(),
                       QStringLiteral("文本文件(*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QDateTime ClockNow(const records::ILocalClock& clock)
{
    std::tm now = clock.Now();
    return QDateTime(QDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday),
                     QTime(now.tm_hour, now.tm_min, now.tm_sec));
}

} // namespace

void OpenRecordQuery(ClientContext& context, QWidget* parent)
{
    CRecordQueryDlg dialog(context.records, context.messageBox, context.opener, context.clock,
                           parent);
    dialog.exec();
}

CRecordQueryDlg::CRecordQueryDlg(const records::RecordStore& store, sys::IMessageBox& messages,
                                 sys::IOpener& opener, const records::ILocalClock& clock,
                                 QWidget* parent)
    : QDialog(parent), m_store(store), m_messages(messages), m_opener(opener), m_clock(clock),
      m_model(new RecordTableModel(this)), m_list(new QTableView(this)), m_totals(new QLabel(this)),
      m_user(nullptr), m_year(nullptr), m_month(nullptr), m_day(nullptr),
      m_chooseExportPath(&AskExportPath)
{
    m_askRecord = [this](QWidget* owner) -> std::optional<records::RecordEntry> {
        CAddRecordDlg dialog(ClockNow(m_clock), owner);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Entry();
    };
    setWindowTitle(QStringLiteral("上网记录查询(只查询通过本软件拨号上网的记录)"));
    std::error_code ignored;
    std::filesystem::create_directories(m_store.Folder(), ignored);

    m_list->setModel(m_model);
    m_list->setShowGrid(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(20);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    int width = 0;
    for (int column = 0; column < records::RecordRow::kColumns; ++column) {
        m_list->setColumnWidth(column, RecordTableModel::ColumnWidth(column));
        width += RecordTableModel::ColumnWidth(column);
    }
    m_list->setMinimumWidth(width + 24);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CRecordQueryDlg::OpenMenu);

    auto* note = new QLabel(
        QStringLiteral("此处提供的上网记录仅供参考，真实的上网记录应以服务提供商（ISP）为准。"),
        this);
    m_user = MakeBox(records::DistinctUsers(m_store), this);
    m_year = MakeBox(records::YearChoices(m_clock), this);
    m_month = MakeBox(Numbered(12), this);
    m_day = MakeBox(Numbered(31), this);

    auto* filters = new QHBoxLayout;
    const std::pair<const char*, QComboBox*> boxes[] = {
        {"用户", m_user}, {"年", m_year}, {"月", m_month}, {"日", m_day}};
    for (const auto& [label, box] : boxes) {
        filters->addWidget(new QLabel(QString::fromUtf8(label), this));
        filters->addWidget(box);
    }
    filters->addStretch();

    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, void (CRecordQueryDlg::*)()> actions[] = {
        {"查询", &CRecordQueryDlg::Query},
        {"全选", &CRecordQueryDlg::SelectAll},
        {"删除", &CRecordQueryDlg::DeleteSelected},
        {"手工增加", &CRecordQueryDlg::AddByHand},
        {"导出文件", &CRecordQueryDlg::Export},
        {"图表", &CRecordQueryDlg::ShowCharts},
        {"退出", nullptr}};
    for (const auto& [text, action] : actions) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setAutoDefault(false);
        if (action)
            connect(button, &QPushButton::clicked, this, action);
        else
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_totals);
    layout->addWidget(note);
    layout->addLayout(filters);
    layout->addLayout(buttons);
    resize(width + 60, 460);
}

CRecordQueryDlg::~CRecordQueryDlg() = default;

QPushButton* CRecordQueryDlg::Button(const QString& text) const
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

records::RecordFilter CRecordQueryDlg::Filter() const
{
    return {ToGbk(m_user->currentText()), ToGbk(m_year->currentText()),
            ToGbk(m_month->currentText()), ToGbk(m_day->currentText())};
}

void CRecordQueryDlg::ShowResult(records::RecordQueryResult result)
{
    // With no file read the totals line keeps what it showed.
    if (result.filesRead > 0)
        m_totals->setText(FromGbk(result.totals.Line()));
    m_model->SetRows(std::move(result.rows));
}

void CRecordQueryDlg::Query()
{
    m_shown = Filter();
    ShowResult(records::RunRecordQuery(m_store, m_shown));
}

void CRecordQueryDlg::SelectAll()
{
    m_list->setFocus();
    m_list->selectAll();
}

void CRecordQueryDlg::DeleteSelected()
{
    if (!m_list->selectionModel()->hasSelection()) {
        m_messages.Show("请选择待删除的记录！"_gbk, "提示"_gbk, sys::MbIcon::Information,
                        sys::MbButtons::Ok);
        return;
    }
    ConfirmAndDelete();
}

void CRecordQueryDlg::ConfirmAndDelete()
{
    if (m_messages.Show("确定要删除？"_gbk, "提示"_gbk, sys::MbIcon::Warning,
                        sys::MbButtons::YesNo) != sys::MbAnswer::Yes)
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.push_back(index.row());
    for (int row : rows)
        records::DeleteRecord(m_store, m_model->Rows()[static_cast<std::size_t>(row)].Entry());
    // The other rows keep their numbers and the totals line its sums.
    m_model->RemoveRows(std::move(rows));
}

void CRecordQueryDlg::AddByHand()
{
    const std::optional<records::RecordEntry> entry = m_askRecord(this);
    if (!entry)
        return;
    records::AddRecord(m_store, *entry);
    // Every closed connection of every month, whatever the boxes show.
    m_shown = records::RecordFilter{};
    ShowResult(records::RunRecordQuery(m_store, m_shown));
}

void CRecordQueryDlg::Export()
{
    const QString path = m_chooseExportPath(this);
    if (path.isEmpty())
        return;
    if (!records::ExportRows(path.toStdString(), m_model->Rows()))
        return;
    m_opener.Open(path.toStdString());
}

void CRecordQueryDlg::ShowCharts()
{
    CRecordChartDlg charts(m_model->Rows(), m_shown, this);
    charts.exec();
}

bool CRecordQueryDlg::OffersMenuAt(const QPoint& viewportPos) const
{
    return m_list->indexAt(viewportPos).isValid() && m_list->selectionModel()->hasSelection();
}

void CRecordQueryDlg::OpenMenu(const QPoint& viewportPos)
{
    if (!OffersMenuAt(viewportPos))
        return;
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("删除信息"));
    if (menu.exec(m_list->viewport()->mapToGlobal(viewportPos)) == remove)
        ConfirmAndDelete();
}
