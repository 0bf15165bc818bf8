// ScreenFit.h — keeping a window wholly on a screen: the least move that puts a rectangle inside
// one of the screens' work areas.
#pragma once

#include <QList>
#include <QRect>

namespace formkit {

// `frame` moved the least distance that puts it wholly inside one of `areas`; `frame` itself when
// the areas together hold it whole already, or there are none. Where it is larger than an area, its top-left
// corner stays on the area.
QRect FitIntoAreas(const QRect& frame, const QList<QRect>& areas);

// The work areas of the screens the window system has now, in the toolkit's global coordinates.
QList<QRect> ScreenWorkAreas();

} // namespace formkit
