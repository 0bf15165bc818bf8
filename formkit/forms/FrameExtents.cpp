#include "FrameExtents.h"

#include "X11.h"

#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>
#include <xcb/xcb.h>

namespace formkit {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// How often the window is looked at while the answer is awaited. Under Xvfb on a loaded machine
// xfwm4 answered in 2 ms, openbox in 9-14 ms, metacity in 30-43 ms.
constexpr std::chrono::milliseconds kPollInterval{2};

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

} // namespace

bool WindowManagerAnnouncesFrames()
{
    xcb_connection_t* c = X11Connection();
    if (!c)
        return false;
    const xcb_atom_t request = X11Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    for (auto screen = xcb_setup_roots_iterator(xcb_get_setup(c)); screen.rem; xcb_screen_next(&screen))
        if (Supports(c, screen.data->root, request))
            return true;
    return false;
}

std::optional<QMargins> AnnouncedFrame(QWindow* window, std::chrono::milliseconds wait)
{
    xcb_connection_t* c = X11Connection();
    if (!c || !window || !window->handle())
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const xcb_atom_t request = X11Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = X11Atom(c, "_NET_FRAME_EXTENTS");
    if (!geometry || extents == XCB_ATOM_NONE || !Supports(c, geometry->root, request))
        return std::nullopt;

    // The question goes to the root window, where the window manager listens for it.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, geometry->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);

    // The answer is a property of the window; the toolkit reads the window's events, so it is
    // looked at until it is there or the time is up.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        // The window manager counts device pixels, the toolkit its own: a screen's scale factor more.
        if (const std::optional<QMargins> frame = Extents(c, id, extents))
            return *frame / window->devicePixelRatio();
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace formkit
