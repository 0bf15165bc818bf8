// WindowPut.h — a few changed pixels of an image sent straight to an X11 window, one image request
// for each rectangle, without the toolkit's flush (which stages them in a pixmap of the window's
// size, sets a clip and copies them out: three times the requests and the code for a colon).
#pragma once

class QImage;
class QRegion;
class QWindow;

namespace formkit {

// Puts `area` of `image` (RGB32, the window's size, one pixel a device pixel) at the same place of
// the window. False, with nothing sent, where this cannot be done exactly: another window system,
// a window not yet made, a window whose pixels are not 24-bit true colour in 32-bit words of this
// machine's byte order, or an area too large for small requests; then the caller flushes as usual.
bool PutOnWindow(QWindow* window, const QImage& image, const QRegion& area);

} // namespace formkit
