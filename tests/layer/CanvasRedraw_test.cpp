// A canvas keeps the cells of the filled texts it drew and copies one where the same text is drawn
// again. Each sequence of drawings below is made twice: on one canvas throughout, and with a new
// canvas for every step, which has nothing kept; the pixels must agree after every step.
#include "Application.h"
#include "Canvas.h"
#include "FormTesting.h"
#include "Pixels.h"

#include <QApplication>
#include <QPalette>
#include <functional>
#include <gtest/gtest.h>

namespace {

using formtest::ImageTarget;

// White paper for a canvas to draw on.
struct Paper {
    Paper() { image.fill(Qt::white); }
    QImage image{120, 48, QImage::Format_RGB32};
    ImageTarget target{image};
};

struct Step {
    std::function<void(TCanvas&, ImageTarget&)> run;
    bool text = false; // leaves the pen after the text
};

// The font a text is drawn in: the clock face's unless told.
struct Font {
    QString name = QStringLiteral("Times New Roman");
    int height = 28;
    TFont::TFontStyles style = {};
};

Step Text(int x, int y, const QString& text, TColor color, TBrush::TBrushStyle brush, TColor fill = clBtnFace,
          const Font& font = {})
{
    return {[=](TCanvas& canvas, ImageTarget&) {
                canvas.Font()->SetName(font.name);
                canvas.Font()->SetHeight(font.height);
                canvas.Font()->SetStyle(font.style);
                canvas.Font()->SetColor(color);
                canvas.Brush()->SetStyle(brush);
                canvas.Brush()->SetColor(fill);
                canvas.TextOut(x, y, text);
            },
            true};
}

Step Fill(const QRect& rect, TColor color)
{
    return {[=](TCanvas& canvas, ImageTarget&) {
        canvas.Brush()->SetStyle(TBrush::bsSolid);
        canvas.Brush()->SetColor(color);
        canvas.FillRect(rect);
    }};
}

Step Clip(const QRegion& clip)
{
    return {[=](TCanvas&, ImageTarget& target) { target.SetClip(clip); }};
}

Step Palette(const QColor& button, const QColor& text = Qt::black)
{
    return {[=](TCanvas&, ImageTarget&) {
        QPalette palette;
        palette.setColor(QPalette::Button, button);
        palette.setColor(QPalette::WindowText, text);
        QApplication::setPalette(palette);
    }};
}

struct Sequence {
    const char* name;
    QList<Step> steps;
};

void PrintTo(const Sequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class CanvasTexts : public ::testing::TestWithParam<Sequence> {
protected:
    void TearDown() override { QApplication::setPalette(QPalette()); }
};

TEST_P(CanvasTexts, PixelsAreThoseOfACanvasThatRemembersNothing)
{
    const QList<Step>& steps = GetParam().steps;
    Paper remembering, forgetting;
    TCanvas canvas(&remembering.target);
    for (int i = 0; i < steps.size(); ++i) {
        steps[i].run(canvas, remembering.target);
        TCanvas fresh(&forgetting.target);
        steps[i].run(fresh, forgetting.target);
        ASSERT_EQ(remembering.image, forgetting.image) << "after step " << i + 1;
        if (steps[i].text) {
            // Where each text left the pen shows in a line drawn from it to a corner; the pixels
            // are put back afterwards, so that the next step finds them as the text left them.
            const QImage drawn = remembering.image;
            for (TCanvas* each : {&canvas, &fresh}) {
                each->Pen()->SetColor(clRed);
                each->LineTo(119, 47);
            }
            EXPECT_EQ(remembering.image, forgetting.image) << "pen after step " << i + 1;
            remembering.image = drawn;
            forgetting.image = drawn;
        }
    }
}

const QString k12 = QStringLiteral("12"), k34 = QStringLiteral("34");
const Font kItalic{QStringLiteral("Times New Roman"), 28, TFont::fsItalic};

INSTANTIATE_TEST_SUITE_P(
    Sequences, CanvasTexts,
    ::testing::Values(
        // Each drawing over the last darkens the smoothed edges until they settle.
        Sequence{"ClearBrushTextOverItself", QList<Step>(8, Text(10, 8, k12, clBlack, TBrush::bsClear))},
        Sequence{"SameTextAfterItsPixelsWereOverdrawn",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid), Fill(QRect(14, 12, 6, 6), clRed),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"OtherTextOverlappingThenTheFirstAgain",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(20, 10, k34, clNavy, TBrush::bsClear), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"ColoursChangeAndChangeBack",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clMaroon, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid, clYellow), Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"SystemColourOfTheBrushFollowsThePalette",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Palette(QColor(0x40, 0x80, 0x40)), Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"SystemColourOfTheFontFollowsThePalette",
                 {Text(10, 8, k12, clWindowText, TBrush::bsSolid, clWhite),
                  Text(10, 8, k12, clWindowText, TBrush::bsSolid, clWhite), Palette(Qt::gray, Qt::darkGreen),
                  Text(10, 8, k12, clWindowText, TBrush::bsSolid, clWhite)}},
        // More texts in turn than the canvas keeps cells for, then fewer.
        Sequence{"TextsInTurn",
                 {Text(4, 8, k12, clBlack, TBrush::bsSolid), Text(34, 8, k34, clBlack, TBrush::bsSolid),
                  Text(64, 8, QStringLiteral("56"), clBlack, TBrush::bsSolid),
                  Text(4, 8, QStringLiteral("78"), clBlack, TBrush::bsSolid),
                  Text(34, 8, QStringLiteral("90"), clBlack, TBrush::bsSolid),
                  Text(64, 8, k12, clBlack, TBrush::bsSolid), Text(4, 8, k34, clBlack, TBrush::bsSolid),
                  Text(64, 8, k12, clBlack, TBrush::bsSolid), Text(4, 8, k34, clBlack, TBrush::bsSolid),
                  Text(64, 8, k12, clBlack, TBrush::bsSolid)}},
        // Italic glyphs reach out of their cells; filled or not, every pixel they touch is drawn.
        Sequence{"GlyphsReachingOutOfTheirCell",
                 {Fill(QRect(0, 0, 120, 48), clSilver),
                  Text(10, 8, QStringLiteral("fj"), clBlack, TBrush::bsSolid, clBtnFace, kItalic),
                  Text(40, 8, QStringLiteral("fj"), clYellow, TBrush::bsSolid, clBtnFace, kItalic),
                  Text(10, 8, QStringLiteral("fj"), clBlack, TBrush::bsSolid, clBtnFace, kItalic),
                  Text(70, 8, QStringLiteral("fj"), clNavy, TBrush::bsClear, clBtnFace, kItalic)}},
        Sequence{"ClipLetsPartThroughThenAll",
                 {Fill(QRect(0, 0, 120, 48), clSilver), Clip(QRect(0, 0, 20, 48)),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Clip(QRegion()), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid), Clip(QRect(60, 0, 20, 48)),
                  Fill(QRect(0, 0, 120, 48), clWhite), Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        // The same text at the same place in another font is another drawing.
        Sequence{"FontsChangeAndChangeBack",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid, clBtnFace, {QStringLiteral("Arial")}),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid, clBtnFace, {QStringLiteral("Times New Roman"), 22}),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid, clBtnFace,
                       {QStringLiteral("Times New Roman"), 28, TFont::fsBold}),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"ShorterTextAtTheSamePlace",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, QStringLiteral("1"), clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid)}}),
    [](const ::testing::TestParamInfo<Sequence>& sequence) { return std::string(sequence.param.name); });

// The fonts of the sequence above draw pixels of their own, so that a drawing kept from one font
// and taken for another shows.
TEST(CanvasFonts, EachFontOfTheSequencesDrawsOtherPixels)
{
    const Step face = Text(10, 8, k12, clBlack, TBrush::bsSolid);
    Paper first;
    TCanvas canvas(&first.target);
    face.run(canvas, first.target);
    for (const Font& font : {Font{QStringLiteral("Arial")}, Font{QStringLiteral("Times New Roman"), 22},
                             Font{QStringLiteral("Times New Roman"), 28, TFont::fsBold}}) {
        Paper other;
        TCanvas otherCanvas(&other.target);
        Text(10, 8, k12, clBlack, TBrush::bsSolid, clBtnFace, font).run(otherCanvas, other.target);
        EXPECT_NE(other.image, first.image) << font.name.toStdString() << " " << font.height;
    }
}

// A target that keeps the rectangles the canvas says it drew in.
class ChangeTarget : public ImageTarget {
public:
    using ImageTarget::ImageTarget;
    void CanvasChanged(const QRect& rect) override { changed |= rect; }
    QRect changed;
};

struct Reaching {
    const char* name;
    QString text;
    TColor color;
    TBrush::TBrushStyle brush;
    Font font;
};

void PrintTo(const Reaching& reaching, std::ostream* out)
{
    *out << reaching.name;
}

class CanvasReach : public ::testing::TestWithParam<Reaching> {};

// Every pixel a text changes lies inside what the canvas says it changed, and outside its cell
// only where the glyphs reach out of it. Drawn twice, to take a cell kept from the first time.
TEST_P(CanvasReach, EveryPixelChangedIsToldAndNoneOutsideTheGlyphs)
{
    const Reaching& c = GetParam();
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE("drawn " + std::to_string(time) + " times");
        Paper paper;
        ChangeTarget target(paper.image);
        TCanvas canvas(&target);
        for (int i = 0; i < time; ++i) {
            paper.image.fill(Qt::white);
            target.changed = QRect();
            Text(30, 10, c.text, c.color, c.brush, clBtnFace, c.font).run(canvas, target);
        }
        const QRect cell(30, 10, canvas.TextWidth(c.text), canvas.TextHeight(c.text));
        QRect touched;
        for (int y = 0; y < paper.image.height(); ++y)
            for (int x = 0; x < paper.image.width(); ++x)
                if (paper.image.pixel(x, y) != QColor(Qt::white).rgb())
                    touched |= QRect(x, y, 1, 1);
        EXPECT_TRUE(target.changed.contains(touched));
        // The italic f reaches out of its cell on both sides, the upright digits do not.
        EXPECT_EQ(cell.contains(touched), c.font.style == TFont::TFontStyles());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasReach,
    ::testing::Values(Reaching{"UprightFilled", k12, clBlack, TBrush::bsSolid, {}},
                      Reaching{"UprightClear", k12, clBlack, TBrush::bsClear, {}},
                      Reaching{"ItalicFilled", QStringLiteral("f"), clBlack, TBrush::bsSolid, kItalic},
                      Reaching{"ItalicFilledInAPaleColour", QStringLiteral("f"), clYellow, TBrush::bsSolid, kItalic},
                      Reaching{"ItalicClear", QStringLiteral("f"), clNavy, TBrush::bsClear, kItalic}),
    [](const ::testing::TestParamInfo<Reaching>& reaching) { return std::string(reaching.param.name); });

// Pixels written from outside the canvas, as a window's paint writes them. A text drawn again
// afterwards must leave what a canvas that remembers nothing leaves on the same pixels.
struct Writes {
    const char* name;
    QList<QRect> writes;
};

void PrintTo(const Writes& writes, std::ostream* out)
{
    *out << writes.name;
}

class CanvasWrites : public ::testing::TestWithParam<Writes> {};

TEST_P(CanvasWrites, TextDrawnAgainIsThatOfACanvasThatRemembersNothing)
{
    Paper paper;
    TCanvas canvas(&paper.target);
    const Step text = Text(10, 8, k12, clBlack, TBrush::bsSolid);
    for (int i = 0; i < 3; ++i) // drawn over itself until it settles
        text.run(canvas, paper.target);
    for (const QRect& write : GetParam().writes)
        formkit::FillPixels(paper.image, write, Qt::red);
    Paper expected;
    expected.image = paper.image.copy();
    TCanvas fresh(&expected.target);
    text.run(fresh, expected.target);
    text.run(canvas, paper.target);
    EXPECT_EQ(paper.image, expected.image);
}

const QRect kOverText(14, 12, 6, 6), kBesideText(90, 30, 8, 8);

INSTANTIATE_TEST_SUITE_P(Cases, CanvasWrites,
                         ::testing::Values(Writes{"Beside", {kBesideText}}, Writes{"Over", {kOverText}},
                                           Writes{"OverThenBeside", {kOverText, kBesideText}}),
                         [](const ::testing::TestParamInfo<Writes>& writes) { return std::string(writes.param.name); });

} // namespace

namespace {

// An image unlike the one a text's cell is drawn on: another pixel format, or two pixels a pixel.
struct ImageKind {
    const char* name;
    QImage::Format format;
    qreal ratio;
};

class OtherImages : public ::testing::TestWithParam<ImageKind> {};

// A filled text is drawn there, not copied from its cell: its cell filled, then the text over it.
TEST_P(OtherImages, TakeFilledTextsAsDrawnThere)
{
    const auto paper = [] {
        QImage image(120, 48, GetParam().format);
        image.setDevicePixelRatio(GetParam().ratio);
        image.fill(Qt::white);
        return image;
    };
    QImage filled = paper(), reference = paper();
    ImageTarget filledTarget(filled), referenceTarget(reference);
    TCanvas canvas(&filledTarget), plain(&referenceTarget);
    for (TCanvas* each : {&canvas, &plain}) {
        each->Font()->SetName(QStringLiteral("Times New Roman"));
        each->Font()->SetHeight(28);
        each->Font()->SetColor(clNavy);
        each->Brush()->SetColor(clYellow);
    }
    canvas.TextOut(10, 8, k12);
    canvas.TextOut(10, 8, k12);
    plain.FillRect(QRect(10, 8, plain.TextWidth(k12), plain.TextHeight(k12)));
    plain.Brush()->SetStyle(TBrush::bsClear);
    plain.TextOut(10, 8, k12);
    EXPECT_EQ(filled, reference);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherImages,
                         ::testing::Values(ImageKind{"TheCellsOwn", QImage::Format_RGB32, 1},
                                           ImageKind{"TwoPixelsAPixel", QImage::Format_RGB32, 2},
                                           ImageKind{"Premultiplied", QImage::Format_ARGB32_Premultiplied, 1},
                                           ImageKind{"RGB888", QImage::Format_RGB888, 1}),
                         [](const ::testing::TestParamInfo<ImageKind>& kind) { return std::string(kind.param.name); });

} // namespace
