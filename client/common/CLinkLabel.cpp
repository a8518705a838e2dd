#include "client/common/CLinkLabel.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

const QColor CLinkLabel::kNormalColor(0, 0, 238);
const QColor CLinkLabel::kHoveredColor(255, 0, 0);

CLinkLabel::CLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setToolTip(QString());
    setToolTipDuration(-1);
    m_hoverTimer.setInterval(100);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { CheckPointer(); });
}

void CLinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    if (!m_hovered) {
        m_hovered = true;
        update();
    }
    m_hoverTimer.start();
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void CLinkLabel::CheckPointer()
{
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    m_hovered = false;
    m_hoverTimer.stop();
    update();
}

void CLinkLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(m_hovered ? kHoveredColor : kNormalColor);
    QFont f = font();
    f.setUnderline(m_hovered);
    p.setFont(f);
    p.drawText(contentsRect(), static_cast<int>(alignment()), text());
}
