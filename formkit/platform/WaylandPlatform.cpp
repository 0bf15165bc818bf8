/*
 * Hands a window's move to the compositor through Qt; a null window yields false.
 */
#include "WaylandPlatform.h"

#include <QWindow>

namespace formkit {

WindowSystem WaylandPlatform::System() const
{
    return WindowSystem::Wayland;
}

bool WaylandPlatform::StartSystemMove(QWindow* window)
{
    return window && window->startSystemMove();
}

} // namespace formkit
