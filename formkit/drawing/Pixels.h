// Pixels.h — fills, copies and comparisons of an image's pixels, for the few small rectangles a
// window changes on a tick. A painter costs many times more than such pixels themselves.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>

#include <span>

class QPaintDevice;

namespace formkit {

// Whether two rectangles share a pixel. QRect::intersects is out of line in the toolkit: a call cost
// 30 instructions, some 10,000 in 30 s of the idle clock, whose repaint lets most of its drawing go
// (instructions_bench.py).
inline bool Meet(const QRect& a, const QRect& b)
{
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom()
           && !a.isEmpty() && !b.isEmpty();
}
// The region that rectangles cover.
QRegion RegionOf(std::span<const QRect> rects);
// The smallest rectangle that holds them all.
inline QRect BoundsOf(std::span<const QRect> rects)
{
    QRect bounds;
    for (const QRect& rect : rects)
        bounds |= rect;
    return bounds;
}
// Sets every pixel of `area` inside the image to the colour, as a painter's fill would. The area is
// in the image's own coordinates, which a scaled image maps to more pixels.
void FillPixels(QImage& image, const QRegion& area, const QColor& color);
// The same for the part of `rect` inside `clip`, without working out that part as a region.
void FillPixels(QImage& image, const QRegion& clip, const QRect& rect, const QColor& color);
// Copies an image's pixels to a paint device, its top-left pixel at `at`, within `area` of the device
// (in the device's own coordinates, as a painter draws). The rectangles of a region will do.
void CopyPixels(QPaintDevice* to, const QImage& from, std::span<const QRect> area, const QPoint& at = QPoint());
// The smallest rectangle inside `rect` that holds every pixel in which two images of one format differ.
QRect DifferingPixels(const QImage& a, const QImage& b, const QRect& rect);
// Copies the pixels of `rect` in which `from` differs from `to` into `to`, in the same pass that finds
// them, and gives the smallest rectangle that holds them. Both are RGB32 images of one size.
QRect TakeDifferingPixels(QImage& to, const QImage& from, const QRect& rect);

} // namespace formkit
