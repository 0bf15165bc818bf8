// A canvas remembers the texts it drew and skips drawing one again where that would change no
// pixel. Each sequence of drawings below is made twice: on one canvas throughout, and with a new
// canvas for every step, which has nothing to remember; the pixels must agree after every step.
#include "Application.h"
#include "Canvas.h"
#include "FormTesting.h"

#include <QApplication>
#include <QPalette>
#include <functional>
#include <gtest/gtest.h>

namespace {

// An image to draw on, with a clip the test can change between drawings. Both targets of a test
// start out white and equal, so a later difference in pixels comes from the canvases.
class Target : public formkit::CanvasTarget {
public:
    Target() : image_(120, 48, QImage::Format_RGB32) { image_.fill(Qt::white); }
    QImage& CanvasImage() override { return image_; }
    // An empty region stands for no clip at all, so Clip(QRegion()) opens the whole image again.
    QRegion CanvasClip() const override { return clip_.isEmpty() ? QRegion(image_.rect()) : clip_; }
    void CanvasChanged(const QRect&) override {}
    void SetClip(const QRegion& clip) { clip_ = clip; }

private:
    QImage image_;
    QRegion clip_;
};

// One drawing or one change of surroundings. It runs twice, once for each target, so it must do
// the same both times and keep no state of its own.
struct Step {
    std::function<void(TCanvas&, Target&)> run;
    // The pen is compared after such steps only: after others the lasting canvas still has the
    // position of an earlier text, while the fresh one has never moved its pen.
    bool text = false;  // leaves the pen after the text
};

// Sets font, colours and brush anew each time, since a fresh canvas has none of the settings made
// in earlier steps. The lambda captures by value because it runs long after this function has
// returned.
Step Text(int x, int y, const QString& text, TColor color, TBrush::TBrushStyle brush, TColor fill = clBtnFace)
{
    return {[=](TCanvas& canvas, Target&) {
                canvas.Font()->SetName(QStringLiteral("Times New Roman"));
                canvas.Font()->SetHeight(28);
                canvas.Font()->SetColor(color);
                canvas.Brush()->SetStyle(brush);
                canvas.Brush()->SetColor(fill);
                canvas.TextOut(x, y, text);
            },
            true};
}

Step Fill(const QRect& rect, TColor color)
{
    return {[=](TCanvas& canvas, Target&) {
        canvas.Brush()->SetStyle(TBrush::bsSolid);
        canvas.Brush()->SetColor(color);
        canvas.FillRect(rect);
    }};
}

// Changes the target and leaves the canvas uninformed; the canvas can learn of the new clip only
// through CanvasClip.
Step Clip(const QRegion& clip)
{
    return {[=](TCanvas&, Target& target) { target.SetClip(clip); }};
}

// The palette belongs to the whole application, so the step's second run sets the same one again.
Step Palette(const QColor& button)
{
    return {[=](TCanvas&, Target&) {
        QPalette palette;
        palette.setColor(QPalette::Button, button);
        QApplication::setPalette(palette);
    }};
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct Sequence {
    const char* name;
    QList<Step> steps;
};

class CanvasTexts : public ::testing::TestWithParam<Sequence> {
protected:
    // Puts the default palette back even after a failed assertion, so a Palette step does not
    // reach into the next test.
    void TearDown() override { QApplication::setPalette(QPalette()); }
};

TEST_P(CanvasTexts, PixelsAreThoseOfACanvasThatRemembersNothing)
{
    const QList<Step>& steps = GetParam().steps;
    Target remembering, forgetting;
    TCanvas canvas(&remembering);
    for (int i = 0; i < steps.size(); ++i) {
        steps[i].run(canvas, remembering);
        // Only the canvas is new in each step; its target keeps the pixels of all steps before, as
        // the other target does.
        TCanvas fresh(&forgetting);
        steps[i].run(fresh, forgetting);
        // Stops at the first difference, because later steps would draw over images that already
        // disagree.
        ASSERT_EQ(remembering.CanvasImage(), forgetting.CanvasImage()) << "after step " << i + 1;
        if (steps[i].text) {
            EXPECT_EQ(canvas.PenPos(), fresh.PenPos()) << "after step " << i + 1;
        }
    }
}

const QString k12 = QStringLiteral("12"), k34 = QStringLiteral("34");

// Apart from the first sequence, which repeats one text eight times, each draws a text at least
// twice in a row to give the canvas a drawing it may skip. Then something changes, such as the
// pixels, a colour, the palette, the clip or the text itself, and the first text is drawn again. A
// canvas that skipped on the strength of outdated memory would leave wrong pixels there, as when
// the clip ending at x = 20 is lifted from a text that starts at x = 10.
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
                  Text(10, 8, k12, clBlack, TBrush::bsSolid, clYellow),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"SystemColourOfTheBrushFollowsThePalette",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Palette(QColor(0x40, 0x80, 0x40)), Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"ClipLetsPartThroughThenAll",
                 {Fill(QRect(0, 0, 120, 48), clSilver), Clip(QRect(0, 0, 20, 48)),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Clip(QRegion()), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid), Clip(QRect(60, 0, 20, 48)),
                  Fill(QRect(0, 0, 120, 48), clWhite), Text(10, 8, k12, clBlack, TBrush::bsSolid)}},
        Sequence{"ShorterTextAtTheSamePlace",
                 {Text(10, 8, k12, clBlack, TBrush::bsSolid), Text(10, 8, k12, clBlack, TBrush::bsSolid),
                  Text(10, 8, QStringLiteral("1"), clBlack, TBrush::bsSolid),
                  Text(10, 8, k12, clBlack, TBrush::bsSolid)}}),
    [](const ::testing::TestParamInfo<Sequence>& sequence) { return std::string(sequence.param.name); });

} // namespace
