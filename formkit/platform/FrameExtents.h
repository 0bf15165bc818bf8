// FrameExtents.h — the frame an X11 window manager will put around a window. The layer asks for it
// before the window is mapped, so that the window is placed with its frame from the start.
#pragma once

#include <QMargins>

#include <chrono>
#include <optional>

class QWindow;
struct xcb_connection_t;

namespace formkit {

// A connection to the X server of our own, opened at its first use, for waiting on a window's
// properties. The toolkit reads every event of its own connection, on a thread of its own.
class PropertyWatch {
public:
    PropertyWatch() = default;
    ~PropertyWatch();
    PropertyWatch(const PropertyWatch&) = delete;
    PropertyWatch& operator=(const PropertyWatch&) = delete;

    // Null where the server cannot be reached.
    xcb_connection_t* Connection();

private:
    xcb_connection_t* connection_ = nullptr;
};

// Whether the window manager takes the question below: one that lists _NET_REQUEST_FRAME_EXTENTS
// among what it supports.
bool WindowManagerAnnouncesFrames(xcb_connection_t* c);

// The frame the window manager says it will put around `window`, made on `c` and not yet mapped.
// Asks with _NET_REQUEST_FRAME_EXTENTS and waits at most `wait` for _NET_FRAME_EXTENTS on the window,
// told of it on the watch's connection. Nothing when the window manager does not take the question
// or gives no answer in time.
std::optional<QMargins> AnnouncedFrame(xcb_connection_t* c, PropertyWatch& watch, QWindow* window,
                                       std::chrono::milliseconds wait);

} // namespace formkit
