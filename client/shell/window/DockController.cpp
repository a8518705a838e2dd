#include "client/shell/window/DockController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

dock::Rect ToDock(const QRect& r)
{
    return dock::Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

DockController::DockController(QWidget& window) : QObject(&window), m_window(window)
{
    m_timer1.setInterval(200);
    m_timer2.setInterval(5);
    connect(&m_timer1, &QTimer::timeout, this, [this] { OnTimer1(); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { OnTimer2(); });
}

void DockController::PlaceAtRightEdge(int margin)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect s = screen->geometry();
    const int height = m_window.height();
    const int top = s.top() + (s.height() - height) / 3;
    m_window.move(s.left() + s.width() - margin - m_window.width(), top > s.top() ? top : s.top());
}

dock::Metrics DockController::Metrics() const
{
    dock::Metrics m;
    const QWindow* handle = m_window.windowHandle();
    const QScreen* screen = handle != nullptr && handle->screen() != nullptr
                                ? handle->screen()
                                : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return m;
    const QRect full = screen->geometry();
    const QRect avail = screen->availableGeometry();
    m.screenWidth = full.width();
    m.screenHeight = full.height();
    // The panel at the bottom (or else the top) edge; 30 when there is none.
    const int bottomPanel = full.bottom() - avail.bottom();
    const int topPanel = avail.top() - full.top();
    m.taskbarHeight = bottomPanel > 0 ? bottomPanel : topPanel > 0 ? topPanel : 30;
    m.edgeHeight = m_window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    m.frameWidth = m_window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    if (m.frameWidth <= 0)
        m.frameWidth = 4;
    return m;
}

void DockController::OnCaptionDrag(QPoint cursor, QPoint grab)
{
    OnMoving(cursor, QRect(cursor - grab, m_window.size()));
}

void DockController::OnMoving(QPoint cursor, QRect proposed)
{
    const dock::MoveResult result = dock::OnMoving(m_state, cursor.x(), cursor.y(),
                                                   ToDock(proposed), m_window.height(), Metrics());
    if (result.stopHideCheck)
        m_timer1.stop();
    const QRect target(result.rect.left, result.rect.top, result.rect.Width(),
                       result.rect.Height());
    if (target.size() != m_window.size())
        m_window.setFixedSize(target.size());
    m_window.move(target.topLeft());
}

void DockController::OnPointerOver()
{
    if (!dock::ShouldStartShow(m_state.edge, m_timer1.isActive(), QCursor::pos().x(), Metrics()))
        return;
    m_timer1.start();
    StartShowSlide();
}

void DockController::StartShowSlide()
{
    StartSlide(dock::Direction::Show);
}

void DockController::StartSlide(dock::Direction direction)
{
    m_direction = direction;
    m_slideFinished = false;
    m_timer2.start();
}

void DockController::Stop()
{
    m_timer1.stop();
    m_timer2.stop();
}

void DockController::OnTimer1()
{
    const QPoint c = QCursor::pos();
    if (!dock::ShouldStartHide(ToDock(m_window.geometry()), c.x(), c.y()))
        return;
    m_timer1.stop();
    StartSlide(dock::Direction::Hide);
}

void DockController::OnTimer2()
{
    if (m_slideFinished) {
        m_timer2.stop();
        return;
    }
    const dock::StepResult step =
        dock::SlideStep(m_state.edge, m_direction, ToDock(m_window.geometry()), Metrics());
    m_slideFinished = step.finished;
    if (m_state.edge == dock::Edge::None)
        return;
    m_window.move(step.rect.left, step.rect.top);
    m_window.show();
    m_window.raise();
}
