// WindowPut.h — the X11 part of the screen path: a few changed pixels put straight on a window.
// Each rectangle goes in one image request. The toolkit's own flush stages the pixels in a pixmap
// of the window's size, sets a clip and copies them out: three times the requests for a colon.
// Measured with desktop_bench.py, 5 runs side by side, over 120 s of the idle clock: with the put
// 37.0 ms of CPU (median) and 8.7 ms of the X server's, with the toolkit's flush 39.7 and 10.8 ms.
#pragma once

class QImage;
class QRegion;
class QWindow;

namespace formkit {

// Puts `area` of `image` at the same place of the window. The image is RGB32, the window's size,
// one pixel a device pixel. False, with nothing sent, where this cannot be done exactly: the put is
// switched off, the window system is not X11, the window is not made yet, its pixels are not
// 24-bit true colour in 32-bit words of this machine's byte order, or the area is too large for
// small requests. The caller then flushes through the toolkit.
bool PutOnWindow(QWindow* window, const QImage& image, const QRegion& area);

// The switch of PutOnWindow. It starts on, or off where FORMKIT_X11_PUT is "0" in the environment.
bool WindowPutEnabled();
void SetWindowPutEnabled(bool enabled);

} // namespace formkit
