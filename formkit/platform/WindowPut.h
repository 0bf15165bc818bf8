// WindowPut.h — the X11 part of the screen path: a few changed pixels put straight on a window.
// Each rectangle goes in one image request. The toolkit's own flush stages the pixels in a pixmap
// of the window's size, sets a clip and copies them out: three times the requests for a colon.
// desktop_bench.py measured 5 runs side by side, over 120 s of the idle clock. With the put the clock
// took 37.0 ms of CPU (median) and the X server 8.7 ms. With the toolkit's flush they took 39.7 ms
// and 10.8 ms.
#pragma once

class QImage;
class QRegion;
class QWindow;

namespace formkit {

// Puts `area` of `image` at the same place of the window. The image is RGB32, the window's size,
// one pixel a device pixel. It returns false, with nothing sent, where the put cannot be exact.
// That is so when the put is switched off or there is no toolkit. It is so when the window system
// is not X11 or the window is not made yet. It is so when the window's pixels are not 24-bit true
// colour in 32-bit words of this machine's byte order, and when the area is too large for small
// requests. The caller then flushes through the toolkit.
bool PutOnWindow(QWindow* window, const QImage& image, const QRegion& area);

// The switch of PutOnWindow, kept by the toolkit. It starts on. It starts off where FORMKIT_X11_PUT
// is "0" in the environment.
bool WindowPutEnabled();
void SetWindowPutEnabled(bool enabled);

} // namespace formkit
