#pragma once

#include "client/diagnosis/DetailPages.h"

#include <QWidget>

class QTableWidget;

// One detail page of the diagnosis window: a borderless page holding one
// read-only report list (single selection, grid lines, whole rows, black
// on light blue).
class CDetailPage : public QWidget
{
    Q_OBJECT
public:
    explicit CDetailPage(QWidget* parent = nullptr);

    // The list's columns (titles and widths), and whether the user may drag
    // the column headers to reorder them.
    void SetColumns(const std::vector<diagnosis::DetailColumn>& columns, bool movable);
    // Rows of CP936 cells; `selected` is selected when it exists.
    void SetRows(const std::vector<std::vector<std::string>>& rows, int selected = -1);

    QTableWidget* List() const { return m_list; }

private:
    QTableWidget* m_list = nullptr;
};
