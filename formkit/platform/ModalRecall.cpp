/*
 * Brings a modal window back to the front when a window it blocks is clicked, focused or offered
 * the focus. The native event filter takes the target window from the X event, Blocked checks it
 * against the application's other top-level windows, and Recall runs later from the event loop.
 * The filter consumes no event, so the toolkit still handles each one.
 */
#include "ModalRecall.h"

#include "X11.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace formkit {

X11ModalRecall::X11ModalRecall(xcb_connection_t* c, QWindow* modal) : modal_(modal)
{
    protocolsAtom_ = X11Atom(c, "WM_PROTOCOLS");
    takeFocusAtom_ = X11Atom(c, "WM_TAKE_FOCUS");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11ModalRecall::~X11ModalRecall()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool X11ModalRecall::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    quintptr window = 0;
    // The mask drops the bit that marks sent events: a client message arriving as 161 still
    // matches 33.
    switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
        window = reinterpret_cast<const xcb_button_press_event_t*>(event)->event;
        break;
    case XCB_FOCUS_IN:
        window = reinterpret_cast<const xcb_focus_in_event_t*>(event)->event;
        break;
    case XCB_CLIENT_MESSAGE: {
        // The window manager offers a window the focus.
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->format == 32 && client->type == protocolsAtom_ && client->data.data32[0] == takeFocusAtom_)
            window = client->window;
        break;
    }
    default:
        break;
    }
    if (window && Blocked(window))
        // After the toolkit's own handling of the event, which hands the focus on.
        QMetaObject::invokeMethod(
            modal_.data(), [modal = modal_] { Recall(modal); }, Qt::QueuedConnection);
    return false;
}

bool X11ModalRecall::Blocked(quintptr window) const
{
    // With another modal window opened on top, that one is current and this one stays put.
    if (!modal_ || QGuiApplication::modalWindow() != modal_)
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // The handle is tested first because winId() would create a native window where none exists
    // yet.
    for (QWindow* candidate : windows)
        if (candidate != modal_ && candidate->handle() && candidate->winId() == window)
            return true;
    return false;
}

void X11ModalRecall::Recall(QWindow* modal)
{
    if (!modal->isVisible())
        return;
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (modal->windowStates() & Qt::WindowMinimized)
        modal->setWindowStates(modal->windowStates() & ~Qt::WindowMinimized);
    modal->raise();
    modal->requestActivate();
}

} // namespace formkit
