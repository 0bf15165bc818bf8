// toolkit_floor [MS]: the least a clock on the toolkit can cost. It is a frameless 100 x 42 window
// whose timer fires every MS milliseconds (500 unless given). Once a second it puts a 4 x 12 block
// of pixels into the window with one X request, as the clock's colon does; nothing else.
// desktop_bench.py runs it beside the clocks, at each clock's rate, on the same X server. What a
// clock costs beyond it is the work of its own ticks (reading the time, drawing, comparing).
#include <QApplication>
#include <QPainter>
#include <QTimerEvent>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

class Window : public QWidget {
public:
    explicit Window(int ms) : ticksPerPut_(ms >= 1000 ? 1 : 1000 / ms)
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(100, 42);
        startTimer(ms, Qt::CoarseTimer);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0xC0, 0xC0, 0xC0)); }

    void timerEvent(QTimerEvent*) override
    {
        if (++ticks_ % ticksPerPut_ != 0)
            return;
        // The connection, the window and a graphics context are found once, as the clock keeps them.
        if (!c_) {
            auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            c_ = x11 ? x11->connection() : nullptr;
            if (!c_)
                return;
            window_ = xcb_window_t(winId());
            gc_ = xcb_generate_id(c_);
            const uint32_t noExposures[] = {0};
            xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
        }
        pixels_.fill(ticks_ / ticksPerPut_ % 2 ? 0x000000 : 0xC0C0C0);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, 4, 12, 48, 15, 0, 24, sizeof pixels_,
                      reinterpret_cast<const uint8_t*>(pixels_.data()));
        xcb_flush(c_);
    }

private:
    const int ticksPerPut_;
    int ticks_ = 0;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    std::array<quint32, 4 * 12> pixels_{};
};

} // namespace

int main(int argc, char** argv)
{
    const long ms = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 500;
    if (ms <= 0)
        return 2;
    // The toolkit's own event loop and no shared-memory flushes, as the clock runs where no GTK
    // theme is loaded.
    qputenv("QT_NO_GLIB", "1");
    qputenv("QT_XCB_NO_MITSHM", "1");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Window window{int(ms)};
    window.show();
    return app.exec();
}
