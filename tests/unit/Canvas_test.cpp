// The canvas's text held to the font file. Fontconfig finds the file "Times New Roman" is drawn
// from and FreeType reads its design metrics and unhinted outlines; the cell, the baseline and
// each digit's ink are worked out from those numbers alone and compared with what the canvas
// draws, on an image and on the real clock face.
#include "Application.h"
#include "Canvas.h"
#include "ClockWin.h"
#include "DateTime.h"
#include "FormTesting.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>

namespace {

const QString kFaceFont = QStringLiteral("Times New Roman");
const QString kDigits = QStringLiteral("0123456789");
constexpr QRgb kPaper = 0xFFFF00FF, kBlackInk = 0xFF000000;

// The numbers of the font file the canvas draws with, in font units.
struct FontFile {
    std::string path;
    std::string family;
    double unitsPerEm = 0;
    double winAscent = 0;
    double winDescent = 0;
    struct Glyph {
        double advance = 0;
        FT_BBox box{};   // the exact bounds of the unhinted outline
    };
    std::array<Glyph, 10> digits;
};

std::string MatchedFile(const QString& family)
{
    using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
    const Pattern pattern(FcPatternCreate(), FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch)
        return {};
    return reinterpret_cast<const char*>(file);
}

std::optional<FontFile> ReadFontFile(const QString& family)
{
    FontFile font;
    font.path = MatchedFile(family);
    FT_Library library = nullptr;
    if (font.path.empty() || FT_Init_FreeType(&library) != 0)
        return std::nullopt;
    const std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> libraryOwner(library, FT_Done_FreeType);
    FT_Face face = nullptr;
    if (FT_New_Face(library, font.path.c_str(), 0, &face) != 0)
        return std::nullopt;
    const std::unique_ptr<FT_FaceRec_, decltype(&FT_Done_Face)> faceOwner(face, FT_Done_Face);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (!os2 || !face->family_name)
        return std::nullopt;
    font.family = face->family_name;
    font.unitsPerEm = face->units_per_EM;
    font.winAscent = os2->usWinAscent;
    font.winDescent = os2->usWinDescent;
    for (int digit = 0; digit < 10; ++digit) {
        FontFile::Glyph& glyph = font.digits[digit];
        if (FT_Load_Char(face, '0' + digit, FT_LOAD_NO_SCALE) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return std::nullopt;
        glyph.advance = face->glyph->metrics.horiAdvance;
        FT_Outline_Get_BBox(&face->glyph->outline, &glyph.box);
    }
    return font;
}

// The cell of a font of `height` from the file's metrics alone. A positive height is the cell:
// the Windows ascent and descent scaled to fill it, the ascent rounded and the descent the rest.
// A negative height is the em, and ascent and descent are each rounded from it on their own.
struct CellModel {
    double em = 0;
    int ascent = 0;
    int descent = 0;
    int Height() const { return ascent + descent; }
};

CellModel CellFor(const FontFile& font, int height)
{
    CellModel cell;
    const double units = font.winAscent + font.winDescent;
    if (height > 0) {
        cell.em = height * font.unitsPerEm / units;
        cell.ascent = int(std::lround(font.winAscent * height / units));
        cell.descent = height - cell.ascent;
    } else {
        cell.em = -height;
        cell.ascent = int(std::lround(font.winAscent * cell.em / font.unitsPerEm));
        cell.descent = int(std::lround(font.winDescent * cell.em / font.unitsPerEm));
    }
    return cell;
}

// Where the ink of an outline edge at `at` (in pixels) must stop. An ink pixel is one the outline
// covers by more than half, so a straight edge stops at the nearest pixel boundary. Within a
// quarter pixel of a pixel's centre the coverage of that pixel is near half and the rounding can
// honestly go either way: curved and slanted extremes cover their last pixel by less than a
// straight edge would, and slight hinting snaps horizontal edges to the nearest boundary. Farther
// out the boundary is exact, so a text moved by one pixel misses it.
struct Boundary {
    double at = 0;
    int low = 0;
    int high = 0;
    bool Holds(int boundary) const { return boundary >= low && boundary <= high; }
};

Boundary InkBoundary(double at)
{
    const double below = std::floor(at);
    if (std::abs(at - below - 0.5) < 0.25)
        return {at, int(below), int(below) + 1};
    const int nearest = int(std::lround(at));
    return {at, nearest, nearest};
}

// One digit as the font file places it: pen at `penX` on the baseline `baseline`, at the cell's em.
struct GlyphModel {
    int digit = 0;
    int penX = 0;
    int advance = 0;
    Boundary left, top, right, bottom;
    QRect reach;   // every pixel the unhinted outline touches, and one more all round for hinting
    // The digit's own columns, those of its advance, within the rows of `rows`.
    QRect Slot(const QRect& rows) const { return QRect(penX, rows.top(), advance, rows.height()); }
};

GlyphModel GlyphAt(const FontFile& font, const CellModel& cell, int digit, int penX, int baseline)
{
    const FontFile::Glyph& glyph = font.digits[digit];
    const double scale = cell.em / font.unitsPerEm;
    GlyphModel model;
    model.digit = digit;
    model.penX = penX;
    model.advance = int(std::lround(glyph.advance * scale));
    model.left = InkBoundary(penX + glyph.box.xMin * scale);
    model.right = InkBoundary(penX + glyph.box.xMax * scale);
    model.top = InkBoundary(baseline - glyph.box.yMax * scale);
    model.bottom = InkBoundary(baseline - glyph.box.yMin * scale);
    const int x1 = int(std::floor(model.left.at)), x2 = int(std::ceil(model.right.at));
    const int y1 = int(std::floor(model.top.at)), y2 = int(std::ceil(model.bottom.at));
    model.reach = QRect(x1, y1, x2 - x1, y2 - y1).adjusted(-1, -1, 1, 1);
    return model;
}

// The digits of `text` laid out from the cell's top-left corner (x, y): whole-pixel advances,
// the baseline the cell's ascent below its top.
QList<GlyphModel> Layout(const FontFile& font, const CellModel& cell, const QString& text, int x, int y)
{
    QList<GlyphModel> glyphs;
    int pen = x;
    for (QChar character : text) {
        glyphs.append(GlyphAt(font, cell, character.digitValue(), pen, y + cell.ascent));
        pen += glyphs.last().advance;
    }
    return glyphs;
}

int WidthOf(const QList<GlyphModel>& glyphs)
{
    int width = 0;
    for (const GlyphModel& glyph : glyphs)
        width += glyph.advance;
    return width;
}

int Distance(QRgb a, QRgb b)
{
    const int red = qRed(a) - qRed(b), green = qGreen(a) - qGreen(b), blue = qBlue(a) - qBlue(b);
    return red * red + green * green + blue * blue;
}

// The bounds of the pixels in `area` that `isInk` takes for ink.
template <typename IsInk>
QRect InkBox(const QImage& image, const QRect& area, IsInk isInk)
{
    QRect box;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (isInk(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

std::string Sides(const GlyphModel& glyph)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << "columns from " << glyph.left.at << " to " << glyph.right.at
        << ", rows from " << glyph.top.at << " to " << glyph.bottom.at;
    return out.str();
}

// Each digit's ink, found within its own advance and the rows of `rows`, against the box its
// outline gives.
::testing::AssertionResult InkWhereTheOutlinesAre(const QImage& image, const QRect& rows,
                                                   const QList<GlyphModel>& glyphs, QRgb ink, QRgb ground)
{
    std::ostringstream faults;
    for (const GlyphModel& glyph : glyphs) {
        const QRect box = InkBox(image, glyph.Slot(rows),
                                 [&](QRgb pixel) { return Distance(pixel, ink) < Distance(pixel, ground); });
        if (box.isEmpty()) {
            faults << "digit " << glyph.digit << " at pen " << glyph.penX << ": no ink; ";
            continue;
        }
        const struct {
            const char* side;
            const Boundary& expected;
            int drawn;
        } sides[] = {{"left", glyph.left, box.left()},
                     {"top", glyph.top, box.top()},
                     {"right", glyph.right, box.right() + 1},
                     {"bottom", glyph.bottom, box.bottom() + 1}};
        for (const auto& side : sides)
            if (!side.expected.Holds(side.drawn))
                faults << "digit " << glyph.digit << " at pen " << glyph.penX << ": ink " << side.side
                       << " boundary at " << side.drawn << ", the outline puts it at " << side.expected.low
                       << (side.expected.high != side.expected.low ? " or " + std::to_string(side.expected.high) : "")
                       << " (" << Sides(glyph) << "); ";
    }
    if (faults.tellp() == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.str();
}

// The text's fill: every pixel of `cell` that no outline reaches is `brush` (or untouched
// `ground` when `brush` is empty), and nothing outside the cell changed.
::testing::AssertionResult FilledExactly(const QImage& image, const QRect& cell, const QList<GlyphModel>& glyphs,
                                         std::optional<QRgb> brush, QRgb ground)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QPoint p(x, y);
            if (std::any_of(glyphs.begin(), glyphs.end(), [&](const GlyphModel& g) { return g.reach.contains(p); }))
                continue;
            const QRgb expected = cell.contains(p) && brush ? *brush : ground;
            if (image.pixel(p) != expected) {
                std::ostringstream fault;
                fault << "pixel " << x << ", " << y << " is " << std::hex << image.pixel(p) << ", expected "
                      << expected << std::dec << " (cell " << cell.x() << ", " << cell.y() << ", " << cell.width()
                      << " x " << cell.height() << ")";
                return ::testing::AssertionFailure() << fault.str();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class FontFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { font_ = ReadFontFile(kFaceFont); }
    static void TearDownTestSuite() { font_.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(font_) << "no readable outline font matches " << kFaceFont.toStdString();
    }
    static const FontFile& Font() { return *font_; }

private:
    static inline std::optional<FontFile> font_;
};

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
        EXPECT_EQ(canvas_.PenPos(), QPoint(7 + WidthOf(glyphs), 5));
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
            EXPECT_TRUE(FilledExactly(image_, QRect(11, 6, WidthOf(glyphs), cell.Height()), glyphs, std::nullopt,
                                      kPaper));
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

// The real clock form from its real description, showing the times it is given.
class ClockFaceFont : public FontFileTest {
protected:
    void SetUp() override
    {
        FontFileTest::SetUp();
        formkit::SetLocalClock(&clock_);
        LastSecond = 0;
        Application->CreateForm(Orvane);
        // The test drives every tick itself.
        Orvane->Timer1->SetEnabled(false);
    }
    void TearDown() override
    {
        delete Orvane;
        Orvane = nullptr;
        formkit::SetLocalClock(nullptr);
    }
    QImage FaceAt(const QTime& time)
    {
        const QDateTime reading(QDate(2026, 12, 18), time);
        for (int i = 0; i < 3; ++i)
            clock_.Push(reading);
        if (!Orvane->Widget()->isVisible()) {
            Orvane->Show();
            EXPECT_TRUE(formtest::PumpUntil([this] { return Orvane->Widget()->isVisible(); }));
        }
        Orvane->Timer1Timer(Orvane->Timer1);
        formtest::Pump(20);
        return formtest::Grab(Orvane);
    }

    formkit::ScriptedClock clock_;
};

TEST_F(ClockFaceFont, DigitsFallWhereTheFontPutsThemInTheirCells)
{
    const CellModel cell = CellFor(Font(), 28);
    const QRgb face = ColorToQColor(clBtnFace).rgb();
    // Every digit in each place it can take: the hour's tens 0 to 2 and ones 0 to 9, the minute's
    // tens 0 to 5 and ones 0 to 9.
    const QTime times[] = {QTime(20, 9), QTime(21, 18), QTime(22, 27), QTime(23, 36), QTime(4, 45),
                           QTime(15, 54), QTime(6, 3), QTime(17, 12), QTime(8, 21), QTime(19, 30)};
    for (const QTime& time : times) {
        SCOPED_TRACE(time.toString(QStringLiteral("hh:mm")).toStdString());
        const QImage shown = FaceAt(time);
        ASSERT_EQ(shown.size(), QSize(100, 42));
        const struct {
            int x;
            QString text;
        } cells[] = {{17, time.toString(QStringLiteral("hh"))}, {59, time.toString(QStringLiteral("mm"))}};
        for (const auto& text : cells) {
            const QList<GlyphModel> glyphs = Layout(Font(), cell, text.text, text.x, 7);
            const QRect area(text.x, 7, WidthOf(glyphs), cell.Height());
            EXPECT_TRUE(InkWhereTheOutlinesAre(shown, area, glyphs, kBlackInk, face)) << text.text.toStdString();
            EXPECT_TRUE(FilledExactly(shown.copy(area), QRect(QPoint(), area.size()),
                                      Layout(Font(), cell, text.text, 0, 0), face, face))
                << text.text.toStdString();
        }
    }
}

} // namespace
