#include "Platform.h"

#include "PlainPlatform.h"
#include "WaylandPlatform.h"
#include "X11.h"
#include "X11Platform.h"

#include <QByteArrayList>
#include <QGuiApplication>

#include <algorithm>

namespace formkit {

namespace {

// Whether XWayland windows open where they ask, follow our drag and stay on top: under GNOME's, KDE's
// and weston they do. sway and the other wlroots compositors place them themselves and move them
// only by their own move; sway says so in SWAYSOCK, which it gives every program it starts.
bool XWaylandPlacesWindows()
{
    if (!qEnvironmentVariableIsEmpty("SWAYSOCK"))
        return false;
    static const QByteArrayList wlroots{"SWAY", "RIVER", "WAYFIRE", "LABWC", "DWL"};
    const QByteArrayList desktops = qgetenv("XDG_CURRENT_DESKTOP").toUpper().split(':');
    return std::none_of(desktops.cbegin(), desktops.cend(),
                        [](const QByteArray& name) { return wlroots.contains(name); });
}

} // namespace

Platform& CurrentPlatform()
{
    static PlainPlatform plain;
    const PlatformState* state = PlatformState::Current();
    return state && state->chosen ? *state->chosen : plain;
}

void ChooseToolkitPlatform()
{
    // Without XWayland the toolkit picks Wayland itself.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // X11 after all where the toolkit's Wayland plugin is missing.
    qputenv("QT_QPA_PLATFORM", XWaylandPlacesWindows() ? "xcb" : "wayland;xcb");
}

PlatformState::PlatformState() : windowPutEnabled(qEnvironmentVariable("FORMKIT_X11_PUT") != QLatin1String("0")) {}

void PlatformState::Choose()
{
    if (xcb_connection_t* c = X11Connection())
        chosen = std::make_unique<X11Platform>(c);
    else if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        chosen = std::make_unique<WaylandPlatform>();
    else
        chosen = std::make_unique<PlainPlatform>();
}

void PlatformState::Forget()
{
    chosen.reset();
}

} // namespace formkit
