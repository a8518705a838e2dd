#include "client/shell/window/CaptionBar.h"

#include "client/shell/window/Pictures.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A caption button with a normal and a hot picture.
class CaptionButton : public QAbstractButton
{
public:
    CaptionButton(const QString& picture, QWidget* parent)
        : QAbstractButton(parent), m_normal(pictures::Render(picture, QSize(20, 18))),
          m_hot(pictures::Render(picture + QStringLiteral("-hot"), QSize(20, 18)))
    {
        setFixedSize(20, 18);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0, underMouse() || isDown() ? m_hot : m_normal);
    }
    void enterEvent(QEnterEvent* e) override
    {
        QAbstractButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QAbstractButton::leaveEvent(e);
        update();
    }

private:
    QPixmap m_normal;
    QPixmap m_hot;
};

} // namespace

CaptionBar::CaptionBar(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(title),
      m_icon(pictures::Render(QStringLiteral("app"), QSize(18, 18)))
{
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 5, 4);
    layout->setSpacing(3);
    layout->addStretch();
    m_minimise = new CaptionButton(QStringLiteral("caption-min"), this);
    m_minimise->setToolTip(QStringLiteral("最小化"));
    m_close = new CaptionButton(QStringLiteral("caption-close"), this);
    m_close->setToolTip(QStringLiteral("关闭"));
    layout->addWidget(m_minimise);
    layout->addWidget(m_close);
    connect(m_close, &QAbstractButton::clicked, this, &CaptionBar::closeClicked);
    connect(m_minimise, &QAbstractButton::clicked, this, &CaptionBar::minimiseClicked);
}

void CaptionBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_grab = window()->mapFromGlobal(event->globalPosition().toPoint());
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        emit dragged(event->globalPosition().toPoint(), m_grab);
}

void CaptionBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    emit dragFinished();
}

void CaptionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(6, (height() - m_icon.height()) / 2, m_icon);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(QColor(60, 10, 90, 120));
    const QRect text(30, 1, width() - 80, height());
    p.drawText(text.translated(1, 1), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_title);
}
