// WaylandPlatform.h — the Wayland back end. It differs from the plain one in the move alone:
// Wayland lets no client place its own window, so the compositor moves it.
#pragma once

#include "PlainPlatform.h"

namespace formkit {

class WaylandPlatform : public PlainPlatform {
public:
    WindowSystem System() const override;
    bool StartSystemMove(QWindow* window) override;
};

} // namespace formkit
