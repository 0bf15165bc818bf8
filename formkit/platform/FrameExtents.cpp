#include "FrameExtents.h"

#include "X11.h"

#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

namespace formkit {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Whether the window manager of the screen whose root is `root` lists `atom` as supported.
bool Supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom)
{
    const xcb_atom_t supported = X11Atom(c, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || atom == XCB_ATOM_NONE)
        return false;
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

// The frame extents the window carries, once the window manager has set them.
std::optional<QMargins> Extents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || reply->value_len != 4)
        return std::nullopt;
    // Left, right, top, bottom.
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// Whether `event` says that the window's frame extents were set.
bool SaysExtentsSet(const xcb_generic_event_t* event, xcb_window_t window, xcb_atom_t extents)
{
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    return change->window == window && change->atom == extents && change->state == XCB_PROPERTY_NEW_VALUE;
}

// Waits, asleep, for the window's frame extents until the deadline. `c` is told of the window's
// property changes.
std::optional<QMargins> AwaitExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents,
                                     std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        // Events read along with a reply wait in the connection's queue, not on its socket.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const bool set = SaysExtentsSet(event, window, extents);
            std::free(event);
            if (set)
                if (const std::optional<QMargins> frame = Extents(c, window, extents))
                    return frame;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (xcb_connection_has_error(c) || left.count() <= 0)
            return std::nullopt;
        pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&socket, 1, int(left.count()));
    }
}

// Forgets the window's events: the watch hears nothing more of it, and keeps none of it queued.
void StopWatching(xcb_connection_t* c, xcb_window_t window)
{
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &none);
    // Every event sent before the change is read by the time its answer comes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(c))
        std::free(event);
}

} // namespace

PropertyWatch::~PropertyWatch()
{
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_connection_t* PropertyWatch::Connection()
{
    if (!connection_)
        // The toolkit is given no command line, so it connected to the display named by DISPLAY too.
        connection_ = xcb_connect(nullptr, nullptr);
    return xcb_connection_has_error(connection_) ? nullptr : connection_;
}

bool WindowManagerAnnouncesFrames(xcb_connection_t* c)
{
    const xcb_atom_t request = X11Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(c)); screen.rem; xcb_screen_next(&screen))
        if (Supports(c, screen.data->root, request))
            return true;
    return false;
}

std::optional<QMargins> AnnouncedFrame(xcb_connection_t* c, PropertyWatch& watch, QWindow* window,
                                       std::chrono::milliseconds wait)
{
    if (!window || !window->handle())
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    // The answer also means the window exists on the server before the watch names it.
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const xcb_atom_t request = X11Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = X11Atom(c, "_NET_FRAME_EXTENTS");
    if (!geometry || extents == XCB_ATOM_NONE || !Supports(c, geometry->root, request))
        return std::nullopt;
    xcb_connection_t* w = watch.Connection();
    if (!w)
        return std::nullopt;

    // The watch hears of the window's property changes from before the question on.
    const uint32_t properties = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(w, id, XCB_CW_EVENT_MASK, &properties);
    // The question goes to the root window, where the window manager listens for it.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(w, 0, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Frame extents set before the question, which the watch does not hear of, are there already.
    std::optional<QMargins> frame = Extents(w, id, extents);
    if (!frame)
        frame = AwaitExtents(w, id, extents, deadline);
    StopWatching(w, id);
    // The window manager counts device pixels, the toolkit its own: a screen's scale factor more.
    if (frame)
        return *frame / window->devicePixelRatio();
    return frame;
}

} // namespace formkit
