// Rectangles and lines by the classic pixel rules, drawn whole and under clips that take part of
// them, all of them or none. Pens, brushes and fonts tell of their changes; system colours follow
// the desktop's palette. The expected pixels are worked out here from the rules: a rectangle
// fills X1..X2-1, Y1..Y2-1 and outlines that area with the pen; a line sets its start pixel and not
// its end pixel. A clip keeps the pixels inside it and no other.
#include "Canvas.h"
#include "FormTesting.h"

#include <QGuiApplication>
#include <QPalette>
#include <QRegion>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr QRgb kPaper = qRgb(1, 2, 3);
constexpr TColor kFill = 0xC0C0C0, kEdge = 0x808080, kLine = 0xFFFFFF;

// What one shape sets, pixel by pixel, before any clip.
using Pixels = std::function<std::optional<QRgb>(QPoint)>;

struct Shape {
    const char* what;
    std::function<void(TCanvas&)> draw;
    Pixels pixels;
};

// The face of a clock: a filled rectangle, then an axis-parallel line of each direction.
const Shape kShapes[] = {
    {"rectangle",
     [](TCanvas& c) {
         c.Pen()->SetColor(kEdge);
         c.Brush()->SetColor(kFill);
         c.Rectangle(2, 3, 30, 20);
     },
     [](QPoint p) -> std::optional<QRgb> {
         const QRect area(QPoint(2, 3), QPoint(29, 19));
         if (!area.contains(p))
             return std::nullopt;
         const bool edge = p.x() == 2 || p.x() == 29 || p.y() == 3 || p.y() == 19;
         return edge ? qRgb(0x80, 0x80, 0x80) : qRgb(0xC0, 0xC0, 0xC0);
     }},
    {"lines",
     [](TCanvas& c) {
         c.Pen()->SetColor(kLine);
         c.MoveTo(4, 25);
         c.LineTo(4, 5);   // up: x 4, y 25 to 6
         c.LineTo(36, 5);  // right: y 5, x 4 to 35
         c.LineTo(36, 26); // down: x 36, y 5 to 25
         c.LineTo(10, 26); // left: y 26, x 36 to 11
     },
     [](QPoint p) -> std::optional<QRgb> {
         const bool on = (p.x() == 4 && p.y() >= 6 && p.y() <= 25) || (p.y() == 5 && p.x() >= 4 && p.x() <= 35)
                         || (p.x() == 36 && p.y() >= 5 && p.y() <= 25) || (p.y() == 26 && p.x() >= 11 && p.x() <= 36);
         return on ? std::optional<QRgb>(qRgb(0xFF, 0xFF, 0xFF)) : std::nullopt;
     }},
};

struct Clip {
    const char* what;
    QRegion region; // empty: the whole image
};

const Clip kClips[] = {
    {"none", QRegion()},
    {"inside the rectangle, away from every line", QRegion(12, 9, 4, 6)},
    {"over one edge and one line", QRegion(0, 0, 8, 40)},
    {"on the end pixel a line leaves out", QRegion(10, 26, 1, 1)},
    {"on the start pixel of the last line", QRegion(36, 26, 1, 1)},
    {"two rectangles with the shapes between them", QRegion(0, 28, 40, 2) + QRegion(38, 0, 2, 28)},
    {"two rectangles over corners", QRegion(0, 0, 5, 6) + QRegion(28, 18, 10, 10)},
};

class CanvasShapes : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(CanvasShapes, SetTheRulesPixelsInsideTheClipAndNoOther)
{
    const Shape& shape = kShapes[std::get<0>(GetParam())];
    const Clip& clip = kClips[std::get<1>(GetParam())];
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kPaper);
    formtest::ImageTarget target(image);
    target.SetClip(clip.region);
    TCanvas canvas(&target);
    shape.draw(canvas);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint p(x, y);
            const std::optional<QRgb> set = shape.pixels(p);
            const bool kept = clip.region.isEmpty() || clip.region.contains(p);
            const QRgb expected = set && kept ? *set : kPaper;
            if (image.pixel(p) != expected && ++wrong <= 5)
                ADD_FAILURE() << shape.what << ", clip " << clip.what << ": (" << x << ", " << y << ") is " << std::hex
                              << image.pixel(p) << ", not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasShapes,
                         ::testing::Combine(::testing::Range(0, int(std::size(kShapes))),
                                            ::testing::Range(0, int(std::size(kClips)))));

// A pen or brush tells of a change only once something listens, and then of every change: a
// listener that came late hears the first change after it came.
TEST(GraphicsChanged, AListenerHearsEveryChangeFromWhenItCame)
{
    TPen pen;
    TBrush brush;
    pen.SetColor(clRed);
    brush.SetColor(clRed);
    int pens = 0, brushes = 0;
    QObject::connect(&pen, &TGraphicsObject::Changed, [&] { ++pens; });
    QObject::connect(&brush, &TGraphicsObject::Changed, [&] { ++brushes; });
    pen.SetColor(clRed);
    brush.SetColor(clRed);
    EXPECT_EQ(pens, 0) << "the colour it has";
    pen.SetColor(clBlue);
    pen.SetColor(clRed);
    brush.SetStyle(TBrush::bsClear);
    EXPECT_EQ(pens, 2);
    EXPECT_EQ(brushes, 1);
}

// A name equal to the font's, in other characters' storage or in the same, changes nothing; every
// other name is taken and told, also one that was the font's before.
TEST(GraphicsChanged, FontNameChangesOnlyForAnotherName)
{
    TFont font;
    const QString stored = QString::fromUtf8("Times New Roman"); // as a form description gives it
    font.SetName(stored);
    int heard = 0;
    QObject::connect(&font, &TGraphicsObject::Changed, [&] { ++heard; });
    const auto set = [&](const QString& name) {
        font.SetName(name);
        return font.Name();
    };
    EXPECT_EQ(set(QStringLiteral("Times New Roman")), QStringLiteral("Times New Roman"));
    EXPECT_EQ(set(QStringLiteral("Times New Roman")), QStringLiteral("Times New Roman"));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(set(QStringLiteral("Times New Roma")), QStringLiteral("Times New Roma")) << "a shorter name";
    EXPECT_EQ(set(QStringLiteral("Times New Roman")), QStringLiteral("Times New Roman")) << "the name before";
    EXPECT_EQ(set(stored), QStringLiteral("Times New Roman"));
    EXPECT_EQ(heard, 2);
    QString changing = QStringLiteral("Arial");
    font.SetName(changing);
    changing[0] = QLatin1Char('B'); // the caller's own copy changes, the font's does not
    EXPECT_EQ(font.Name(), QStringLiteral("Arial"));
    font.SetName(changing);
    EXPECT_EQ(font.Name(), QStringLiteral("Brial"));
    EXPECT_EQ(heard, 4);
}

// A system colour is the palette's colour of now: after every change of the palette, and again
// after it is set back.
TEST(SystemColors, FollowEveryChangeOfThePalette)
{
    const QPalette before = QGuiApplication::palette();
    const auto button = [](const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Button); };
    EXPECT_EQ(ColorToQColor(clBtnFace), button(before));
    EXPECT_EQ(ColorToRgb(clBtnFace), button(before).rgb());
    struct Case {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        TColor color;
    };
    const Case cases[] = {
        {QPalette::Active, QPalette::Button, clBtnFace},
        {QPalette::Active, QPalette::Button, SystemColor(99)}, // an index past the palette's
        {QPalette::Active, QPalette::Base, clWindow},
        {QPalette::Disabled, QPalette::Text, clGrayText},
        {QPalette::Active, QPalette::ToolTipBase, clInfoBk},
    };
    int shade = 10;
    for (const Case& c : cases) {
        QPalette changed = QGuiApplication::palette();
        const QColor colour(shade, 200 - shade, 7);
        shade += 30;
        changed.setColor(c.group, c.role, colour);
        QGuiApplication::setPalette(changed);
        EXPECT_EQ(ColorToQColor(c.color), colour) << "role " << c.role;
        EXPECT_EQ(ColorToRgb(c.color), colour.rgb()) << "role " << c.role;
    }
    QGuiApplication::setPalette(before);
    EXPECT_EQ(ColorToQColor(clBtnFace), button(before));
    EXPECT_EQ(ColorToQColor(clWindow), before.color(QPalette::Active, QPalette::Base));
}

} // namespace
