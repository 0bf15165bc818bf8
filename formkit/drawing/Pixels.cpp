// Pixels.cpp — see Pixels.h. The 32-bit images the surfaces and canvases draw in are handled row by
// row; any other image or device goes through a painter.
#include "Pixels.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace formkit {

namespace {

bool OpaqueRgb32(const QImage& image)
{
    return image.format() == QImage::Format_RGB32;
}

// Whether an opaque RGB32 image's pixels can be copied into `to` as they are: 32-bit pixels of the
// same layout at the same scale.
bool TakesPixelsAsTheyAre(const QImage& to, const QImage& from)
{
    const QImage::Format format = to.format();
    return OpaqueRgb32(from) && to.devicePixelRatio() == from.devicePixelRatio()
           && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
               || format == QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QRegion RegionOf(std::span<const QRect> rects)
{
    QRegion region;
    for (const QRect& rect : rects)
        region += rect;
    return region;
}

void FillPixels(QImage& image, const QRegion& area, const QColor& color)
{
    FillPixels(image, area, image.rect(), color);
}

void FillPixels(QImage& image, const QRegion& clip, const QRect& rect, const QColor& color)
{
    const QRect within = rect & image.rect();
    if (!OpaqueRgb32(image) || image.devicePixelRatio() != 1 || color.alpha() != 255) {
        const QRegion inside = clip & within;
        if (inside.isEmpty())
            return;
        QPainter painter(&image);
        painter.setClipRegion(inside);
        painter.fillRect(inside.boundingRect(), color);
        return;
    }
    // The rectangles of a region do not overlap: each pixel is set once, with no region worked out.
    const QRgb pixel = color.rgb(); // RGB32 keeps the alpha byte at 0xFF
    const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (const QRect& part : clip) {
        const QRect fill = part & within;
        if (fill.isEmpty())
            continue;
        // One pointer down the rows: asking the image for each row cost 14 instructions a row.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(fill.top())) + fill.left();
        for (int y = fill.height(); y > 0; --y, line += stride)
            std::fill_n(line, fill.width(), pixel);
    }
}

void CopyPixels(QPaintDevice* to, const QImage& from, std::span<const QRect> area, const QPoint& at)
{
    const QRect source(at, from.size());
    if (to->devType() == QInternal::Image && TakesPixelsAsTheyAre(*static_cast<QImage*>(to), from)) {
        QImage& image = *static_cast<QImage*>(to);
        const QRect within = source & image.rect();
        const qsizetype toLine = image.bytesPerLine(), fromLine = from.bytesPerLine();
        for (const QRect& part : area) {
            const QRect rect = part & within;
            if (rect.isEmpty())
                continue;
            uchar* line = image.scanLine(rect.top()) + rect.left() * 4;
            const uchar* fromPixels = from.constScanLine(rect.top() - at.y()) + (rect.left() - at.x()) * 4;
            for (int y = rect.height(); y > 0; --y, line += toLine, fromPixels += fromLine)
                std::memcpy(line, fromPixels, size_t(rect.width()) * 4);
        }
        return;
    }
    const QRegion placed = RegionOf(area) & source;
    QPainter painter(to);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : placed)
        painter.drawImage(rect, from, rect.translated(-at));
}

QRect DifferingPixels(const QImage& a, const QImage& b, const QRect& rect)
{
    QImage taken = a; // detached by the take
    return TakeDifferingPixels(taken, b, rect);
}

QRect TakeDifferingPixels(QImage& to, const QImage& from, const QRect& rect)
{
    int left = rect.right() + 1, right = rect.left() - 1, top = -1, bottom = -1;
    const qsizetype toLine = to.bytesPerLine(), fromLine = from.bytesPerLine();
    uchar* toBits = to.bits();
    const uchar* fromBits = from.constBits();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        QRgb* lineTo = reinterpret_cast<QRgb*>(toBits + y * toLine);
        const QRgb* lineFrom = reinterpret_cast<const QRgb*>(fromBits + y * fromLine);
        // The first differing pixel from the left, then the last from the right: each pixel is
        // looked at once at most. Bounding every differing pixel cost the colon's present 140
        // instructions more, 4,300 in 30 s of the idle clock (instructions_bench.py).
        int first = rect.left();
        while (first <= rect.right() && lineTo[first] == lineFrom[first])
            ++first;
        if (first > rect.right())
            continue;
        int last = rect.right();
        while (lineTo[last] == lineFrom[last])
            --last;
        left = qMin(left, first);
        right = qMax(right, last);
        if (top < 0)
            top = y;
        bottom = y;
        // The pixels of the row that are the same already are copied too: one copy, not a search.
        std::memcpy(lineTo + rect.left(), lineFrom + rect.left(), size_t(rect.width()) * 4);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace formkit
