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
    bool PutOnWindow(QWindow* window, const QImage& image, std::span<const QRect> area) override;
    bool WindowManagerAnnouncesFrames() override;
    std::optional<QMargins> AnnouncedFrame(QWindow* window, std::chrono::milliseconds wait) override;
    std::unique_ptr<ModalRecall> RecallModal(QWindow* modal) override;
    bool StartSystemMove(QWindow* window) override;
    QString PortalParent(QWindow* window) const override;

private:
    xcb_connection_t* connection_;
    KnownWindows known_;
    PropertyWatch watch_;
};

} // namespace formkit
