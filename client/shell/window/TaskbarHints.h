#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Keeps a top-level window out of the taskbar and the pager on X11 while
// `skip` answers true: each time the window is about to be mapped it gets
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER, or loses them.
// The window type alone (a utility window) leaves panels free to list it.
// Elsewhere than on X11 it does nothing.
class TaskbarHints : public QObject
{
public:
    TaskbarHints(QWidget& window, std::function<bool()> skip);

    // Sets or clears the two states on the window's unmapped X window,
    // keeping its other states; false when there is no X11 window.
    static bool Apply(QWidget& window, bool skip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    std::function<bool()> m_skip;
};
