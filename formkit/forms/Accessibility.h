// Accessibility.h — what a screen reader reads of the forms: the texts a window's canvas drew
// with its named pictures as one status bar (the face), graphic controls as children of the window
// that paints them, the items of an open pop-up menu with their check marks, spin buttons with
// their position.
#pragma once

#include "Accessible.h"

#include <QString>

namespace formkit {

class Surface;

// Hands the interfaces below to Qt's accessibility; once, after the application object exists.
void InstallAccessibleInterfaces();

// What the surface shows as text: the texts its canvas drew and the names of its pictures
// (TImage with an AccessibleName), left to right. A picture counts while hidden too: a blinking
// part of a face is read as part of it, and the text does not change at each blink.
QString FaceText(const Surface* surface);

} // namespace formkit
