// Accessibility.h — what a screen reader reads of the forms' windows. A window's face is one status
// bar: the texts the window shows with its named pictures. The window's children are its face, the
// graphic controls it paints, its child widgets and its open pop-up menus. Each control's own
// interface is registered beside the control.
#pragma once

#include "Accessible.h"

#include <QString>

namespace formkit {

class Surface;

// Hands the registered interfaces to Qt's accessibility. The application object calls it once.
void InstallAccessibleInterfaces();

// What the surface shows as text, left to right: the texts its canvas drew and the names of its
// pictures (TImage with an AccessibleName). A picture counts while hidden too. So a blinking part
// of a face is read as part of it, and the text does not change at each blink.
QString FaceText(const Surface* surface);

} // namespace formkit
