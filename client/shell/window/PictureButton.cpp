#include "client/shell/window/PictureButton.h"

#include "client/shell/window/Pictures.h"

#include <QPainter>

namespace {

constexpr QSize kSize(80, 28);

QPixmap Darker(const QPixmap& normal)
{
    QPixmap out = normal;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(out.rect(), QColor(40, 0, 60, 60));
    return out;
}

} // namespace

PictureButton::PictureButton(const QString& picture, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), m_normal(pictures::Render(picture, kSize)),
      m_hot(pictures::Hot(m_normal)), m_pressed(Darker(m_normal)),
      m_disabled(pictures::Disabled(m_normal)), m_light(picture.startsWith(QLatin1String("logout")))
{
    setText(caption);
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(QFont::Normal);
    setFont(f);
}

QSize PictureButton::sizeHint() const
{
    return kSize;
}

void PictureButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void PictureButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap& picture = !isEnabled()   ? m_disabled
                             : isDown()     ? m_pressed
                             : underMouse() ? m_hot
                                            : m_normal;
    p.drawPixmap(0, 0, picture);
    p.setFont(font());
    const QRect text = rect().translated(isDown() ? 1 : 0, isDown() ? 1 : 0);
    if (!isEnabled())
        p.setPen(QColor(120, 120, 120));
    else
        p.setPen(m_light ? QColor(70, 30, 110) : Qt::white);
    p.drawText(text, Qt::AlignCenter, this->text());
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 9, 9);
    }
}
