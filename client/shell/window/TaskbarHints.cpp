#include "client/shell/window/TaskbarHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct FreeReply
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

} // namespace

TaskbarHints::TaskbarHints(QWidget& window, std::function<bool()> skip)
    : QObject(&window), m_window(window), m_skip(std::move(skip))
{
    window.installEventFilter(this);
}

bool TaskbarHints::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the window is mapped; Qt keeps states it
    // finds on an unmapped window when it adds its own.
    if (watched == &m_window && event->type() == QEvent::Show)
        Apply(m_window, m_skip());
    return QObject::eventFilter(watched, event);
}

bool TaskbarHints::Apply(QWidget& window, bool skip)
{
    // Other platforms (offscreen among them) may answer for X11 too.
    if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr)
        return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t ours[] = {Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                               Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || ours[0] == XCB_ATOM_NONE || ours[1] == XCB_ATOM_NONE)
        return false;

    std::vector<xcb_atom_t> atoms;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            if (values[i] != ours[0] && values[i] != ours[1])
                atoms.push_back(values[i]);
    }
    if (skip)
        atoms.insert(atoms.end(), std::begin(ours), std::end(ours));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c);
    return true;
}
