// Toolkit.h — the layer's state while the toolkit runs, in one object. The application object makes
// it before the toolkit's application and destroys it after: none of it outlives the application.
#pragma once

#include "ComponentState.h"
#include "NonvisualState.h"
#include "Platform.h"
#include "ScreenState.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace formkit {

class Toolkit {
public:
    Toolkit();
    // Takes back the font substitutions.
    ~Toolkit();
    Toolkit(const Toolkit&) = delete;
    Toolkit& operator=(const Toolkit&) = delete;

    // The toolkit of the running application; null while there is no application object.
    static Toolkit* Current();

    // Maps the font names the form descriptions use to the installed fonts made for them.
    void SubstituteFonts();

    // The back end of the window system the toolkit runs on, the put's switch.
    PlatformState platform;
    // The surfaces waiting to present.
    ScreenState screen;
    // The registered classes, the error box for failed handlers, the form readings going on.
    ComponentState components;
    // What a test put in place of the user of the file-open dialog.
    NonvisualState nonvisual;
    // The descriptions that tests put in place of the stored ones, by form class.
    QHash<QString, QByteArray> formDescriptions;

private:
    QStringList substituted_;
};

} // namespace formkit
