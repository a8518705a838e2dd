#include "client/diagnosis/window/CDetailPage.h"

#include "client/common/Gbk.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

CDetailPage::CDetailPage(QWidget* parent) : QWidget(parent)
{
    m_list = new QTableWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->setWordWrap(false);
    QPalette palette = m_list->palette();
    const QColor lightBlue(212, 243, 255);
    palette.setColor(QPalette::Base, lightBlue);
    palette.setColor(QPalette::AlternateBase, lightBlue);
    palette.setColor(QPalette::Text, Qt::black);
    m_list->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

void CDetailPage::SetColumns(const std::vector<diagnosis::DetailColumn>& columns, bool movable)
{
    m_list->setColumnCount(static_cast<int>(columns.size()));
    QStringList titles;
    for (const auto& column : columns)
        titles << QString::fromUtf8(column.title);
    m_list->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        m_list->setColumnWidth(c, columns[static_cast<std::size_t>(c)].width);
    m_list->horizontalHeader()->setSectionsMovable(movable);
}

void CDetailPage::SetRows(const std::vector<std::vector<std::string>>& rows, int selected)
{
    m_list->clearSelection();
    m_list->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < m_list->columnCount() && c < static_cast<int>(row.size()); ++c) {
            auto* item = new QTableWidgetItem(FromGbk(row[static_cast<std::size_t>(c)]));
            item->setForeground(Qt::black);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_list->setItem(r, c, item);
        }
    }
    if (selected >= 0 && selected < m_list->rowCount())
        m_list->selectRow(selected);
}
