#include "client/common/CPageTabCtrl.h"

#include <QTabBar>

CPageTabCtrl::CPageTabCtrl(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this))
{
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    // The tab bar moves the focus to the clicked tab first; then the page
    // follows.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { ShowPage(index); });
}

bool CPageTabCtrl::AddPage(const QString& caption, QWidget* page)
{
    if (page == nullptr || PageCount() >= kMaxPages)
        return false;
    m_pages.push_back({caption, page});
    // Owned from here on, also when the pages are never created.
    page->setParent(this);
    page->hide();
    if (m_created) {
        m_tabs->addTab(caption);
        PlacePages();
    }
    return true;
}

void CPageTabCtrl::CreatePages()
{
    if (m_created)
        return;
    m_created = true;
    const QSignalBlocker block(m_tabs);
    for (const Entry& e : m_pages)
        m_tabs->addTab(e.caption);
    m_current = 0;
    m_tabs->setCurrentIndex(0);
    PlacePages();
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i].page->setVisible(i == 0);
}

QWidget* CPageTabCtrl::Page(int index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)].page;
}

QRect CPageTabCtrl::PageRect() const
{
    const QRect first = m_tabs->count() > 0 ? m_tabs->tabRect(0).translated(m_tabs->pos())
                                            : QRect(0, 0, 0, m_tabs->sizeHint().height());
    return QRect(QPoint(first.left(), first.bottom() + 2), QPoint(width() - 3, height() - 3));
}

void CPageTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlacePages();
}

void CPageTabCtrl::PlacePages()
{
    m_tabs->setGeometry(0, 0, width(), m_tabs->sizeHint().height());
    const QRect r = PageRect();
    for (const Entry& e : m_pages)
        e.page->setGeometry(r);
}

void CPageTabCtrl::ShowPage(int index)
{
    if (index == m_current || Page(index) == nullptr)
        return;
    if (QWidget* shown = Page(m_current))
        shown->hide();
    m_current = index;
    Page(index)->show();
}
