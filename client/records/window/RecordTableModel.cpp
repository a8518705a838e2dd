#include "client/records/window/RecordTableModel.h"

#include "client/common/Gbk.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {

struct Column
{
    const char* title; // UTF-8
    int width;
};

constexpr std::array<Column, records::RecordRow::kColumns> kColumns = {{
    {"序号", 30},
    {"用户名", 90},
    {"开始时间", 130},
    {"持续时间", 120},
    {"IP地址", 90},
    {"断线原因", 60},
    {"发送", 100},
    {"接收", 100},
}};

} // namespace

int RecordTableModel::ColumnWidth(int column)
{
    return column >= 0 && column < static_cast<int>(kColumns.size())
               ? kColumns[static_cast<std::size_t>(column)].width
               : 0;
}

void RecordTableModel::SetRows(std::vector<records::RecordRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RecordTableModel::RemoveRows(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int index : indices) {
        if (index < 0 || index >= rowCount())
            continue;
        beginRemoveRows({}, index, index);
        m_rows.erase(m_rows.begin() + index);
        endRemoveRows();
    }
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : records::RecordRow::kColumns;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return FromGbk(m_rows[static_cast<std::size_t>(index.row())].Cell(index.column()));
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    return QString::fromUtf8(kColumns[static_cast<std::size_t>(section)].title);
}
