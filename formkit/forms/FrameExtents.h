// FrameExtents.h — the frame the window manager will put around a window. The layer asks for it
// before the window is mapped, so that the window is placed with its frame from the start.
#pragma once

#include <QMargins>

#include <chrono>
#include <optional>

class QWindow;

namespace formkit {

// Whether the window manager takes the question below: an X11 window manager that lists
// _NET_REQUEST_FRAME_EXTENTS among what it supports. False on every other window system.
bool WindowManagerAnnouncesFrames();

// The frame the window manager says it will put around `window`, made and not yet mapped, in the
// toolkit's pixels. Asks
// with _NET_REQUEST_FRAME_EXTENTS and waits at most `wait` for _NET_FRAME_EXTENTS on the window.
// Nothing when the window manager does not take the question or gives no answer in time.
std::optional<QMargins> AnnouncedFrame(QWindow* window, std::chrono::milliseconds wait);

} // namespace formkit
