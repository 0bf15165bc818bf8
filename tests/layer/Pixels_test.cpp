// Fills and copies of an image's pixels: the row-by-row way for 32-bit images and the painter's for
// every other device must set exactly the pixels of the area, each as the definition says, and no
// other. The expected pixels are worked out here one by one from that definition.
#include "Pixels.h"

#include <QImage>
#include <QRegion>
#include <gtest/gtest.h>

namespace {

// A source whose every pixel differs: 0xFF, x, y, x ^ y.
QImage Pattern(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 9 % 256, y * 7 % 256, (x ^ y) % 256));
    return image;
}

QImage Blank(QImage::Format format, qreal ratio)
{
    QImage image(40, 30, format);
    image.fill(qRgb(1, 2, 3));
    image.setDevicePixelRatio(ratio);
    return image;
}

struct Target {
    QImage::Format format;
    qreal ratio; // a whole number here
    const char* what;
};

const Target kTargets[] = {
    {QImage::Format_RGB32, 1, "RGB32"},
    {QImage::Format_ARGB32, 1, "ARGB32"},
    {QImage::Format_ARGB32_Premultiplied, 1, "ARGB32 premultiplied (a translucent window's store)"},
    {QImage::Format_RGB888, 1, "RGB888 (through a painter)"},
    {QImage::Format_RGB32, 2, "RGB32 at twice the scale (through a painter)"},
};

// Two rectangles, one reaching past the target's edge.
const QRegion kArea = QRegion(3, 4, 10, 6) + QRegion(30, 20, 20, 20);

TEST(Pixels, CopySetsThePlacedPixelsInsideTheAreaOnly)
{
    const QImage from = Pattern(QSize(25, 18));
    for (const QPoint at : {QPoint(0, 0), QPoint(5, 2), QPoint(-4, -3), QPoint(20, 15)}) {
        for (const Target& t : kTargets) {
            QImage to = Blank(t.format, t.ratio);
            formkit::CopyPixels(&to, from, kArea, at);
            const QRect placed(at, from.size());
            int wrong = 0;
            for (int y = 0; y < to.height(); ++y) {
                for (int x = 0; x < to.width(); ++x) {
                    const QPoint p(x / int(t.ratio), y / int(t.ratio)); // the pixel's place in the device's coordinates
                    const QRgb expected = kArea.contains(p) && placed.contains(p) ? from.pixel(p - at) : qRgb(1, 2, 3);
                    wrong += to.pixel(x, y) != expected;
                }
            }
            EXPECT_EQ(wrong, 0) << t.what << " at " << at.x() << "," << at.y();
        }
    }
}

TEST(Pixels, FillSetsTheAreaOnly)
{
    // The whole area, then the part of a rectangle inside it: across both of its rectangles, past
    // the image's edge, and beside the area.
    const QRect parts[] = {QRect(), QRect(8, 6, 30, 20), QRect(35, 25, 10, 10), QRect(15, 0, 5, 4)};
    for (const QRect& part : parts) {
        for (const Target& t : kTargets) {
            QImage image = Blank(t.format, t.ratio);
            if (part.isNull())
                formkit::FillPixels(image, kArea, QColor(200, 100, 50));
            else
                formkit::FillPixels(image, kArea, part, QColor(200, 100, 50));
            int wrong = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QPoint p(x / int(t.ratio), y / int(t.ratio));
                    const bool filled = kArea.contains(p) && (part.isNull() || part.contains(p));
                    wrong += image.pixel(x, y) != (filled ? qRgb(200, 100, 50) : qRgb(1, 2, 3));
                }
            }
            EXPECT_EQ(wrong, 0) << t.what << ", rectangle " << part.x() << "," << part.y() << " " << part.width()
                                << " x " << part.height();
        }
    }
}

// A colour that is not opaque blends as a painter's fill does, over the pixels already there.
TEST(Pixels, FillWithATranslucentColourBlends)
{
    QImage image = Blank(QImage::Format_RGB32, 1);
    formkit::FillPixels(image, QRegion(0, 0, 2, 2), QColor(255, 255, 255, 128));
    const QRgb blended = image.pixel(0, 0);
    EXPECT_GT(qRed(blended), 100);
    EXPECT_LT(qRed(blended), 160);
    EXPECT_EQ(image.pixel(2, 2), qRgb(1, 2, 3));
}

TEST(Pixels, DifferingPixelsBoundTheChange)
{
    const QImage a = Pattern(QSize(30, 20));
    QImage b = a;
    EXPECT_TRUE(formkit::DifferingPixels(a, b, a.rect()).isNull());
    b.setPixel(4, 7, 0);
    b.setPixel(12, 3, 0);
    EXPECT_EQ(formkit::DifferingPixels(a, b, a.rect()), QRect(QPoint(4, 3), QPoint(12, 7)));
    EXPECT_EQ(formkit::DifferingPixels(a, b, QRect(0, 5, 30, 15)), QRect(4, 7, 1, 1));
    // Rectangles away from the corner: a change on their edge, and changes just outside them.
    EXPECT_EQ(formkit::DifferingPixels(a, b, QRect(12, 3, 1, 1)), QRect(12, 3, 1, 1));
    EXPECT_EQ(formkit::DifferingPixels(a, b, QRect(10, 2, 8, 9)), QRect(12, 3, 1, 1));
    EXPECT_TRUE(formkit::DifferingPixels(a, b, QRect(5, 0, 7, 20)).isNull());
}

TEST(Pixels, TakeDifferingPixelsTakesTheChangedRows)
{
    const QImage from = [] {
        QImage image = Pattern(QSize(30, 20));
        // Changes at both ends of one row and alone in another.
        image.setPixel(0, 5, 0);
        image.setPixel(29, 5, 0);
        image.setPixel(7, 9, 0);
        return image;
    }();
    const struct {
        QRect rect;
        QRect expected;
    } cases[] = {
        {QRect(0, 0, 30, 20), QRect(QPoint(0, 5), QPoint(29, 9))},
        {QRect(1, 0, 28, 20), QRect(7, 9, 1, 1)},
        {QRect(8, 0, 22, 20), QRect(29, 5, 1, 1)},
        {QRect(1, 0, 5, 20), QRect()},
        {QRect(0, 5, 0, 5), QRect()},
    };
    for (const auto& c : cases) {
        QImage to = Pattern(QSize(30, 20));
        EXPECT_EQ(formkit::TakeDifferingPixels(to, from, c.rect), c.expected) << c.rect.x() << "," << c.rect.width();
        EXPECT_TRUE(formkit::DifferingPixels(to, from, c.rect).isNull()) << "the rectangle's pixels are taken";
        EXPECT_EQ(formkit::DifferingPixels(to, from, to.rect()).isNull(), c.rect == to.rect()) << "and no others";
    }
}

} // namespace
