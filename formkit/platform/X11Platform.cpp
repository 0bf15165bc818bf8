#include "X11Platform.h"

#include "ModalRecall.h"

#include <QWindow>

namespace formkit {

X11Platform::X11Platform(xcb_connection_t* connection) : connection_(connection) {}

WindowSystem X11Platform::System() const
{
    return WindowSystem::X11;
}

bool X11Platform::PutOnWindow(QWindow* window, const QImage& image, std::span<const QRect> area)
{
    return formkit::PutOnWindow(connection_, known_, window, image, area);
}

bool X11Platform::WindowManagerAnnouncesFrames()
{
    return formkit::WindowManagerAnnouncesFrames(connection_);
}

std::optional<QMargins> X11Platform::AnnouncedFrame(QWindow* window, std::chrono::milliseconds wait)
{
    return formkit::AnnouncedFrame(connection_, watch_, window, wait);
}

std::unique_ptr<ModalRecall> X11Platform::RecallModal(QWindow* modal)
{
    return std::make_unique<X11ModalRecall>(connection_, modal);
}

bool X11Platform::StartSystemMove(QWindow*)
{
    // The window follows the pointer: the window manager's own move would be left running by a
    // click released before it takes its grab.
    return false;
}

QString X11Platform::PortalParent(QWindow* window) const
{
    if (!window)
        return {};
    return QStringLiteral("x11:%1").arg(quintptr(window->winId()), 0, 16);
}

} // namespace formkit
