#pragma once

#include "client/records/RecordQuery.h"

#include <QAbstractTableModel>
#include <vector>

// The record window's list: a table model over the query's plain rows. The
// cell texts are converted only when the view asks, so a query of years of
// records fills at once.
class RecordTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // "序号" 30, "用户名" 90, "开始时间" 130, "持续时间" 120, "IP地址" 90,
    // "断线原因" 60, "发送" 100, "接收" 100 (pixels).
    static int ColumnWidth(int column);

    void SetRows(std::vector<records::RecordRow> rows);
    // Removes the rows at `indices` (any order); the others keep their numbers.
    void RemoveRows(std::vector<int> indices);
    const std::vector<records::RecordRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<records::RecordRow> m_rows;
};
