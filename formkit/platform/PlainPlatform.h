// PlainPlatform.h — the back end of a window system with nothing of its own to offer, such as the
// toolkit's offscreen one: the toolkit does it all. The others start from its answers.
#pragma once

#include "Platform.h"

namespace formkit {

class PlainPlatform : public Platform {
public:
    WindowSystem System() const override;
    bool PutOnWindow(QWindow* window, const QImage& image, std::span<const QRect> area) override;
    bool WindowManagerAnnouncesFrames() override;
    std::optional<QMargins> AnnouncedFrame(QWindow* window, std::chrono::milliseconds wait) override;
    std::unique_ptr<ModalRecall> RecallModal(QWindow* modal) override;
    bool StartSystemMove(QWindow* window) override;
    QString PortalParent(QWindow* window) const override;
};

} // namespace formkit
