#pragma once

#include "client/shell/DockGeometry.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

class QWidget;

// Docking and sliding of a window at the screen edges over DockGeometry:
// timer 1 (every 200 ms) watches for the pointer leaving a docked window,
// timer 2 (every 5 ms) slides it out or in a step at a time. The window
// forwards its drags and the pointer entering; this moves it.
class DockController : public QObject
{
    Q_OBJECT
public:
    explicit DockController(QWidget& window);

    // At a third of the screen's height, `margin` from its right edge.
    void PlaceAtRightEdge(int margin);
    // A drag of the caption: `grab` is where the caption was taken.
    void OnCaptionDrag(QPoint cursor, QPoint grab);
    // Applies a proposed rectangle of a drag (the WM_MOVING rules).
    void OnMoving(QPoint cursor, QRect proposed);
    // The pointer is over the window: a docked window starts its hide check
    // and slides fully in.
    void OnPointerOver();
    // Slides the window fully in (from the tray).
    void StartShowSlide();
    // Stops both timers (minimised, hidden or shut down).
    void Stop();

    // One step of timers 1 and 2 (tests drive them without waiting).
    void OnTimer1();
    void OnTimer2();

    bool HideCheckRunning() const { return m_timer1.isActive(); }
    bool SlideRunning() const { return m_timer2.isActive(); }
    const dock::State& State() const { return m_state; }
    // The screen the window is on.
    dock::Metrics Metrics() const;

private:
    void StartSlide(dock::Direction direction);

    QWidget& m_window;
    dock::State m_state;
    dock::Direction m_direction = dock::Direction::Show;
    bool m_slideFinished = true;
    QTimer m_timer1;
    QTimer m_timer2;
};
