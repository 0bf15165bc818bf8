#include "WindowPut.h"

#include "Platform.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QVarLengthArray>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace formkit {

namespace {

// Larger areas, such as a window painted whole, are left to the toolkit. It splits them into
// requests the server takes. This limit stays far below the smallest a server may set (256 kB).
constexpr qsizetype kMaxBytes = 64 * 1024;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// Whether the window's pixels are RGB32's words. That is depth 24, true colour with red, green and
// blue in the low three bytes, 32 bits a pixel, in this machine's byte order. Gives the window's root.
bool TakesRgb32Words(xcb_connection_t* c, xcb_window_t window, xcb_window_t* root)
{
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto geometryCookie = xcb_get_geometry(c, window);
    const std::unique_ptr<xcb_get_window_attributes_reply_t, FreeReply> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    const std::unique_ptr<xcb_get_geometry_reply_t, FreeReply> geometry(
        xcb_get_geometry_reply(c, geometryCookie, nullptr));
    if (!attributes || !geometry || geometry->depth != 24)
        return false;
    *root = geometry->root;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return false;
    bool words = false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == 24)
            words = format.data->bits_per_pixel == 32;
    if (!words)
        return false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
                const xcb_visualtype_t* v = visual.data;
                if (v->visual_id == attributes->visual)
                    return depth.data->depth == 24 && v->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                           && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
            }
        }
    }
    return false;
}

WindowFacts Facts(KnownWindows& known, xcb_connection_t* c, xcb_window_t window)
{
    if (window == known.lastWindow)
        return known.lastFacts;
    WindowFacts facts;
    if (const auto it = known.windows.constFind(window); it != known.windows.cend()) {
        facts = *it;
    } else {
        xcb_window_t root = 0;
        if (TakesRgb32Words(c, window, &root)) {
            xcb_gcontext_t& gc = known.contexts[root];
            if (!gc) {
                gc = xcb_generate_id(c);
                // The puts ask for no graphics-exposure events. A part they cannot draw is
                // repainted at the window's expose.
                const uint32_t values[] = {0};
                xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, values);
            }
            facts = {true, gc};
        }
        known.windows.insert(window, facts);
    }
    known.lastWindow = window;
    known.lastFacts = facts;
    return facts;
}

} // namespace

bool WindowPutEnabled()
{
    const PlatformState* state = PlatformState::Current();
    return state && state->windowPutEnabled;
}

void SetWindowPutEnabled(bool enabled)
{
    if (PlatformState* state = PlatformState::Current())
        state->windowPutEnabled = enabled;
}

bool PutOnWindow(xcb_connection_t* c, KnownWindows& known, QWindow* window, const QImage& image,
                 std::span<const QRect> area)
{
    if (!WindowPutEnabled() || !window || !window->handle() || image.format() != QImage::Format_RGB32
        || window->devicePixelRatio() != 1.0)
        return false;
    qsizetype bytes = 0;
    for (const QRect& rect : area) {
        if (!image.rect().contains(rect))
            return false;
        bytes += qsizetype(rect.width()) * rect.height() * 4;
    }
    if (bytes > kMaxBytes)
        return false;
    const auto id = xcb_window_t(window->winId());
    const WindowFacts facts = Facts(known, c, id);
    if (!facts.usable)
        return false;
    // A colon's pixels fit on the stack; larger areas are rare and allocate.
    QVarLengthArray<quint32, 1024> pixels;
    // The rows are walked by their stride, not looked up one by one: 150 instructions fewer a put,
    // 4,600 in 30 s of the idle clock (instructions_bench.py).
    const qsizetype stride = image.bytesPerLine();
    for (const QRect& rect : area) {
        pixels.resize(qsizetype(rect.width()) * rect.height());
        const uchar* row = image.constBits() + rect.y() * stride + rect.x() * 4;
        for (quint32* to = pixels.data(); to != pixels.end(); to += rect.width(), row += stride)
            std::memcpy(to, row, size_t(rect.width()) * 4);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, id, facts.gc, uint16_t(rect.width()), uint16_t(rect.height()),
                      int16_t(rect.x()), int16_t(rect.y()), 0, 24, uint32_t(pixels.size() * 4),
                      reinterpret_cast<const uint8_t*>(pixels.data()));
    }
    xcb_flush(c);
    return true;
}

} // namespace formkit
