// Toolkit.h — the layer's state while the toolkit runs, in one object. The application object makes
// it before the toolkit's application and destroys it after: none of it outlives the application.
#pragma once

#include "ComponentState.h"
#include "Platform.h"
#include "ScreenState.h"

#include <QStringList>

namespace formkit {

class Toolkit {
public:
    Toolkit();
    // Takes back the font substitutions.
    ~Toolkit();
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    // Maps the font names the form descriptions use to the installed fonts made for them.
    void SubstituteFonts();

    // The back end of the window system the toolkit runs on, the put's switch.
    PlatformState platform;
    // The surfaces waiting to present.
    ScreenState screen;
    // The registered classes, the error box for failed handlers, the form readings going on.
    ComponentState components;

private:
    QStringList substituted_;
};

} // namespace formkit
