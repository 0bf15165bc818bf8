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

void FillPixels(QImage& image, const QRegion& area, const QColor& color)
{
    FillPixels(image, area, image.rect(), color);
}

void FillPixels(QImage& image, const QRegion& clip, const QRect& rect, const QColor& color)
{
    const QRect within = rect & image.rect();
    if (!clip.intersects(within))
        return;
    if (!OpaqueRgb32(image) || image.devicePixelRatio() != 1 || color.alpha() != 255) {
        const QRegion inside = clip & within;
        QPainter painter(&image);
        painter.setClipRegion(inside);
        painter.fillRect(inside.boundingRect(), color);
        return;
    }
    // The rectangles of a region do not overlap: each pixel is set once, with no region worked out.
    const QRgb pixel = color.rgb(); // RGB32 keeps the alpha byte at 0xFF
    uchar* bits = image.bits();
    for (const QRect& part : clip) {
        const QRect fill = part & within;
        for (int y = fill.top(); y <= fill.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(bits + y * image.bytesPerLine()) + fill.left(), fill.width(), pixel);
    }
}

void CopyPixels(QPaintDevice* to, const QImage& from, const QRegion& area, const QPoint& at)
{
    const QRect source(at, from.size());
    if (to->devType() == QInternal::Image && TakesPixelsAsTheyAre(*static_cast<QImage*>(to), from)) {
        QImage& image = *static_cast<QImage*>(to);
        const QRect within = source & image.rect();
        const qsizetype toLine = image.bytesPerLine(), fromLine = from.bytesPerLine();
        uchar* bits = image.bits();
        const uchar* fromBits = from.constBits();
        for (const QRect& part : area) {
            const QRect rect = part & within;
            uchar* row = bits + rect.top() * toLine + rect.left() * 4;
            const uchar* fromRow = fromBits + (rect.top() - at.y()) * fromLine + (rect.left() - at.x()) * 4;
            for (int y = rect.top(); y <= rect.bottom(); ++y, row += toLine, fromRow += fromLine)
                std::memcpy(row, fromRow, size_t(rect.width()) * 4);
        }
        return;
    }
    const QRegion placed = area & source;
    QPainter painter(to);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : placed)
        painter.drawImage(rect, from, rect.translated(-at));
}

QRect DifferingPixels(const QImage& a, const QImage& b, const QRect& rect)
{
    if (rect.isEmpty())
        return QRect();
    // Rows are compared whole first: on most rows nothing differs.
    const size_t bytes = size_t(rect.width()) * 4;
    const qsizetype lineA = a.bytesPerLine(), lineB = b.bytesPerLine();
    const uchar* rowA = a.constBits() + rect.top() * lineA + rect.left() * 4;
    const uchar* rowB = b.constBits() + rect.top() * lineB + rect.left() * 4;
    int left = rect.width(), right = -1, top = -1, bottom = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y, rowA += lineA, rowB += lineB) {
        if (std::memcmp(rowA, rowB, bytes) == 0)
            continue;
        const auto* pixelsA = reinterpret_cast<const QRgb*>(rowA);
        const auto* pixelsB = reinterpret_cast<const QRgb*>(rowB);
        int first = 0, last = rect.width() - 1;
        while (pixelsA[first] == pixelsB[first])
            ++first;
        while (pixelsA[last] == pixelsB[last])
            --last;
        left = qMin(left, first);
        right = qMax(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(QPoint(rect.left() + left, top), QPoint(rect.left() + right, bottom));
}

} // namespace formkit
