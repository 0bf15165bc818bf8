// WindowPut.h — the X11 part of the screen path: a few changed pixels put straight on a window.
// Each rectangle goes in one image request. The toolkit's own flush stages the pixels in a pixmap
// of the window's size, sets a clip and copies them out: three times the requests for a colon.
// desktop_bench.py measured 5 runs side by side, over 120 s of the idle clock. With the put the clock
// took 37.0 ms of CPU (median) and the X server 8.7 ms. With the toolkit's flush they took 39.7 ms
// and 10.8 ms.
#pragma once

#include <QHash>

#include <span>

class QImage;
class QRect;
class QWindow;
struct xcb_connection_t;

namespace formkit {

// What was found out about a window, once. It says whether the window takes the pixels as they are.
// It holds the graphics context of its screen's depth-24 drawables to put them with.
struct WindowFacts {
    bool usable = false;
    quint32 gc = 0;
};

// What PutOnWindow knows of the windows on the connection. The window last put to is looked up
// first, since a clock puts to one window all day.
struct KnownWindows {
    QHash<quint32, WindowFacts> windows;
    QHash<quint32, quint32> contexts; // by root
    quint32 lastWindow = 0;
    WindowFacts lastFacts;
};

// Puts the rectangles `area` of `image` at the same place of the window. The image is RGB32, one
// pixel a device pixel, its top-left pixel the window's; the server clips what lies past the window.
// It returns false, with nothing sent, where the put cannot be exact.
// That is so when the put is switched off or there is no toolkit. It is so when the window is not
// made yet. It is so when the window's pixels are not 24-bit true
// colour in 32-bit words of this machine's byte order, and when the area is too large for small
// requests. The caller then flushes through the toolkit.
bool PutOnWindow(xcb_connection_t* c, KnownWindows& known, QWindow* window, const QImage& image,
                 std::span<const QRect> area);

// The switch of PutOnWindow, kept by the toolkit. It starts on. It starts off where FORMKIT_X11_PUT
// is "0" in the environment.
bool WindowPutEnabled();
void SetWindowPutEnabled(bool enabled);

} // namespace formkit
