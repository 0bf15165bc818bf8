#include "XlibFlush.h"

#include <QGuiApplication>

#include <X11/Xlibint.h>
#include <atomic>
#include <dlfcn.h>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* g_connection = nullptr; // written before g_display, read after it
std::atomic<Display*> g_display{nullptr};

using FlushFunction = int (*)(Display*);

// libX11's XFlush, found in the library itself: the definition below comes first in the lookup.
FlushFunction XlibsFlush()
{
    static const FlushFunction flush = [] {
        void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<FlushFunction>(dlsym(library, "XFlush")) : nullptr;
    }();
    return flush;
}

} // namespace

// The toolkit calls XFlush after each pass of its event loop, and so does any library drawing
// through Xlib. The executable exports this definition (see src/CMakeLists.txt), so those calls
// come here. Xlib's flush with an empty buffer still locks the display and takes the socket, which
// XCB then hands back through Xlib at the next XCB request: at every tick, a few dozen lines of
// libX11 and libxcb that send nothing. XCB's queue is flushed, as Xlib's taking of the socket does.
extern "C" int XFlush(Display* display)
{
    if (display && display == g_display.load(std::memory_order_acquire) && display->bufptr == display->buffer) {
        xcb_flush(g_connection);
        return 1;
    }
    const FlushFunction flush = XlibsFlush();
    return flush ? flush(display) : 0;
}

namespace formkit {

void QuietEmptyXlibFlushes(_XDisplay* display, xcb_connection_t* connection)
{
    if (!display || !connection)
        return;
    g_connection = connection;
    g_display.store(display, std::memory_order_release);
}

void QuietEmptyToolkitXlibFlushes()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    QuietEmptyXlibFlushes(x11->display(), x11->connection());
    // The display closes with the toolkit.
    QObject::connect(qGuiApp, &QObject::destroyed, [] { g_display.store(nullptr, std::memory_order_release); });
}

} // namespace formkit
