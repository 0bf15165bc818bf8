// X11Platform.h — the X11 back end: pixels put straight on a window, the frame the window manager
// announces, the modal window brought back where the toolkit drops a blocked window's press.
#pragma once

#include "FrameExtents.h"
#include "Platform.h"
#include "WindowPut.h"

struct xcb_connection_t;

namespace formkit {

class X11Platform : public Platform {
public:
    // On the toolkit's own connection, which is never null.
    explicit X11Platform(xcb_connection_t* connection);

    WindowSystem System() const override;
    bool PutOnWindow(QWindow* window, const QImage& image, std::span<const QRect> area, bool amongTimers) override;
    bool WindowManagerAnnouncesFrames() override;
    std::optional<QMargins> AnnouncedFrame(QWindow* window, std::chrono::milliseconds wait) override;
    std::unique_ptr<ModalRecall> RecallModal(QWindow* modal) override;
    bool StartSystemMove(QWindow* window) override;
    QString PortalParent(QWindow* window) const override;

private:
    xcb_connection_t* connection_;
    // The toolkit's own event loop, not GLib's, flushes the connection after its timers. Leaving
    // the flush of a put among them to it saves 80 instructions a put, 2,400 in 30 s of the idle
    // clock (instructions_bench.py); the write itself moves to the loop's flush.
    bool loopFlushesAfterTimers_;
    KnownWindows known_;
    PropertyWatch watch_;
};

} // namespace formkit
