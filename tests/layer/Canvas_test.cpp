// The canvas's text held to the font file: the cell, the baseline and each digit's ink as the
// file's metrics and outlines put them (FontModel.h), against what the canvas draws on an image.
#include "Canvas.h"
#include "FontModel.h"
#include "FormTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace fontmodel;

const QString kDigits = QStringLiteral("0123456789");
constexpr QRgb kPaper = 0xFFFF00FF;

// A canvas drawing black text on an image of magenta paper.
class CanvasFont : public FontFileTest {
protected:
    void SetUp() override
    {
        FontFileTest::SetUp();
        image_.fill(kPaper);
        canvas_.Font()->SetName(kFaceFont);
        canvas_.Font()->SetColor(clBlack);
    }

    QImage image_{200, 80, QImage::Format_RGB32};
    formtest::ImageTarget target_{image_};
    TCanvas canvas_{&target_};
};

TEST_F(CanvasFont, DrawsWithTheFileFontconfigMatches)
{
    canvas_.Font()->SetHeight(28);
    const QRawFont raw = formkit::ResolveFontFace(*canvas_.Font()).raw;
    EXPECT_EQ(raw.familyName().compare(QString::fromStdString(Font().family), Qt::CaseInsensitive), 0)
        << raw.familyName().toStdString() << " drawn, " << Font().path << " read";
    EXPECT_EQ(raw.unitsPerEm(), Font().unitsPerEm);
}

TEST_F(CanvasFont, CellOfEachHeightComesFromTheWindowsAscentAndDescent)
{
    // The clock's cell as the file gives it: 2048 units per em, Windows ascent 1825 and descent 443.
    const CellModel clock = CellFor(Font(), 28);
    EXPECT_NEAR(clock.em, 25.28, 0.01);
    EXPECT_EQ(clock.ascent, 23);
    EXPECT_EQ(clock.descent, 5);
    canvas_.Brush()->SetColor(clAqua);
    const QRgb brush = ColorToQColor(clAqua).rgb();
    // Positive heights are cells; negative ones are ems, with ascent and descent rounded each on
    // its own: 19 + 5 = 24 for 21 and 11 + 3 = 14 for 12, where rounding the cell gives 23 and 13.
    // At -27, the form's own font, the digits' advance is exactly 13.5 pixels.
    for (int height : {8, 13, 16, 20, 28, 40, -12, -21, -27}) {
        SCOPED_TRACE("height " + std::to_string(height));
        const CellModel cell = CellFor(Font(), height);
        canvas_.Font()->SetHeight(height);
        image_.fill(kPaper);
        const QList<GlyphModel> glyphs = Layout(Font(), cell, kDigits, 7, 5);
        EXPECT_EQ(canvas_.TextHeight(kDigits), cell.Height());
        EXPECT_EQ(canvas_.TextWidth(kDigits), WidthOf(glyphs));
        canvas_.TextOut(7, 5, kDigits);
        const QRect filled(7, 5, WidthOf(glyphs), cell.Height());
        EXPECT_TRUE(FilledExactly(image_, filled, glyphs, brush, kPaper));
        // A digit whose outline stands on the baseline (its lowest point at 0 in the file) covers the
        // row above the baseline and not a trace of the row below, at every size: its bottom edge
        // lies on a pixel boundary, where hinting keeps it.
        const int baseline = 5 + cell.ascent;
        for (const GlyphModel& glyph : glyphs) {
            if (Font().digits[glyph.digit].box.yMin != 0)
                continue;
            const QRect touched = InkBox(image_, glyph.Slot(filled), [&](QRgb pixel) { return pixel != brush; });
            EXPECT_EQ(touched.bottom(), baseline - 1)
                << "digit " << glyph.digit << " on the baseline at row " << baseline;
        }
    }
}

TEST_F(CanvasFont, EachDigitInksWhereItsOutlinePutsIt)
{
    canvas_.Brush()->SetStyle(TBrush::bsClear);
    // At these sizes the hinter keeps the digits' height the outline gives. At others it rounds the
    // tops a pixel away (up at 20 and 27, down at 38) while the baseline stays, and below about 16
    // pixels strokes no longer cover half a pixel; the cell test above holds the baseline there.
    for (int height : {28, 40, -21}) {
        const CellModel cell = CellFor(Font(), height);
        canvas_.Font()->SetHeight(height);
        for (int digit = 0; digit < 10; ++digit) {
            SCOPED_TRACE("height " + std::to_string(height) + ", digit " + std::to_string(digit));
            image_.fill(kPaper);
            const QString text = QString::number(digit);
            const QList<GlyphModel> glyphs = Layout(Font(), cell, text, 11, 6);
            canvas_.TextOut(11, 6, text);
            EXPECT_TRUE(InkWhereTheOutlinesAre(image_, image_.rect(), glyphs, kBlackInk, kPaper));
            // A clear brush leaves the rest of the cell as it was.
            EXPECT_TRUE(
                FilledExactly(image_, QRect(11, 6, WidthOf(glyphs), cell.Height()), glyphs, std::nullopt, kPaper));
        }
    }
}

TEST_F(CanvasFont, OpaqueRunFillsItsCellAndInksEachDigitInItsAdvance)
{
    canvas_.Brush()->SetColor(clBtnFace);
    const QRgb face = ColorToQColor(clBtnFace).rgb();
    for (int height : {28, 40, -21}) {
        SCOPED_TRACE("height " + std::to_string(height));
        const CellModel cell = CellFor(Font(), height);
        canvas_.Font()->SetHeight(height);
        image_.fill(kPaper);
        const QList<GlyphModel> glyphs = Layout(Font(), cell, kDigits, 3, 9);
        canvas_.TextOut(3, 9, kDigits);
        EXPECT_TRUE(FilledExactly(image_, QRect(3, 9, WidthOf(glyphs), cell.Height()), glyphs, face, kPaper));
        EXPECT_TRUE(InkWhereTheOutlinesAre(image_, image_.rect(), glyphs, kBlackInk, face));
    }
}

} // namespace
