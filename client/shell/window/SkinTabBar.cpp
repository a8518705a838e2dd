#include "client/shell/window/SkinTabBar.h"

#include "client/shell/window/Pictures.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

SkinTabBar::SkinTabBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // The strip runs down beside the whole page.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void SkinTabBar::AddItem(const QString& picture, const QString& toolTip)
{
    m_items.push_back({pictures::Render(picture, QSize(kItemWidth, kItemHeight)), toolTip});
    updateGeometry();
    update();
}

void SkinTabBar::SetCurrent(int index)
{
    if (index < 0 || index >= Count() || index == m_current)
        return;
    m_current = index;
    update();
    emit currentChanged(index);
}

QRect SkinTabBar::ItemRect(int index) const
{
    return QRect(1, 4 + index * (kItemHeight + 4), kItemWidth, kItemHeight);
}

QString SkinTabBar::ItemToolTip(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return m_items[static_cast<std::size_t>(index)].toolTip;
}

QSize SkinTabBar::sizeHint() const
{
    return QSize(kStripWidth, 4 + Count() * (kItemHeight + 4));
}

int SkinTabBar::ItemAt(QPoint pos) const
{
    for (int i = 0; i < Count(); ++i) {
        if (ItemRect(i).contains(pos))
            return i;
    }
    return -1;
}

bool SkinTabBar::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int item = ItemAt(help->pos());
        if (item < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), ItemToolTip(item), this, ItemRect(item));
        return true;
    }
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

void SkinTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        SetCurrent(ItemAt(event->position().toPoint()));
}

void SkinTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The strip, with a line where the pages begin.
    p.fillRect(rect(), QColor(236, 218, 248));
    p.setPen(QColor(190, 150, 222));
    p.drawLine(width() - 1, 0, width() - 1, height());
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    for (int i = 0; i < Count(); ++i) {
        const QRectF r = QRectF(ItemRect(i)).adjusted(0.5, 0.5, 0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        if (i == m_current) {
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, QColor(255, 255, 255));
            g.setColorAt(1, QColor(250, 242, 255));
            p.fillPath(path, g);
            p.setPen(QColor(160, 110, 205));
            p.drawPath(path);
        } else if (underMouse() && ItemRect(i).contains(mouse)) {
            p.fillPath(path, QColor(255, 255, 255, 130));
        }
        p.drawPixmap(ItemRect(i).topLeft(), m_items[static_cast<std::size_t>(i)].picture);
    }
}
