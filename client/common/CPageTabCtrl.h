#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QTabBar;

// A tab control that owns up to 16 pages: one tab per page in the order
// added, the page on show placed under the tabs, the others hidden.
class CPageTabCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxPages = 16;

    explicit CPageTabCtrl(QWidget* parent = nullptr);

    // Adds a page with its tab caption. The seventeenth page is refused:
    // false and nothing changes. The control takes ownership of `page`.
    bool AddPage(const QString& caption, QWidget* page);
    // Makes the pages children of the control and inserts their tabs; the
    // first page shows.
    void CreatePages();

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int CurrentPage() const { return m_current; }
    QWidget* Page(int index) const;
    QTabBar* TabBar() const { return m_tabs; }
    // Where a page sits: from the first tab's left edge, one pixel below the
    // tabs, to two pixels inside the right and bottom of the control.
    QRect PageRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPage(int index);
    void PlacePages();

    struct Entry
    {
        QString caption;
        QWidget* page = nullptr;
    };
    QTabBar* m_tabs = nullptr;
    std::vector<Entry> m_pages;
    int m_current = 0;
    bool m_created = false;
};
