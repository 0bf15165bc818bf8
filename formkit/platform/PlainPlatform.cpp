/*
 * Every answer here is the one that leaves the work to the toolkit or the caller: false, nullopt,
 * null or an empty string.
 */
#include "PlainPlatform.h"

namespace formkit {

WindowSystem PlainPlatform::System() const
{
    return WindowSystem::Plain;
}

bool PlainPlatform::PutOnWindow(QWindow*, const QImage&, std::span<const QRect>)
{
    // Nothing was sent, so the caller still has to flush through the toolkit.
    return false;
}

bool PlainPlatform::WindowManagerAnnouncesFrames()
{
    return false;
}

std::optional<QMargins> PlainPlatform::AnnouncedFrame(QWindow*, std::chrono::milliseconds)
{
    return std::nullopt;
}

std::unique_ptr<ModalRecall> PlainPlatform::RecallModal(QWindow*)
{
    return nullptr;
}

bool PlainPlatform::StartSystemMove(QWindow*)
{
    return false;
}

QString PlainPlatform::PortalParent(QWindow*) const
{
    return {};
}

} // namespace formkit
