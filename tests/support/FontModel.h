// FontModel.h — what the font file says the canvas must draw. Fontconfig finds the file a family
// is drawn from and FreeType reads its design metrics and unhinted outlines; the cell, the baseline
// and each digit's ink are worked out from those numbers alone, for tests to compare with pixels.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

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
#include <string>

namespace fontmodel {

const QString kFaceFont = QStringLiteral("Times New Roman");
constexpr QRgb kBlackInk = 0xFF000000;

// The numbers of the font file the canvas draws with, in font units.
struct FontFile {
    std::string path;
    std::string family;
    double unitsPerEm = 0;
    double winAscent = 0;
    double winDescent = 0;
    struct Glyph {
        double advance = 0;
        FT_BBox box{}; // the exact bounds of the unhinted outline
    };
    std::array<Glyph, 10> digits;
};

inline std::string MatchedFile(const QString& family)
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

inline std::optional<FontFile> ReadFontFile(const QString& family)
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

inline CellModel CellFor(const FontFile& font, int height)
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

inline Boundary InkBoundary(double at)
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
    QRect reach; // every pixel the unhinted outline touches, and one more all round for hinting
    // The digit's own columns, those of its advance, within the rows of `rows`.
    QRect Slot(const QRect& rows) const { return QRect(penX, rows.top(), advance, rows.height()); }
};

inline GlyphModel GlyphAt(const FontFile& font, const CellModel& cell, int digit, int penX, int baseline)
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
inline QList<GlyphModel> Layout(const FontFile& font, const CellModel& cell, const QString& text, int x, int y)
{
    QList<GlyphModel> glyphs;
    int pen = x;
    for (QChar character : text) {
        glyphs.append(GlyphAt(font, cell, character.digitValue(), pen, y + cell.ascent));
        pen += glyphs.last().advance;
    }
    return glyphs;
}

inline int WidthOf(const QList<GlyphModel>& glyphs)
{
    int width = 0;
    for (const GlyphModel& glyph : glyphs)
        width += glyph.advance;
    return width;
}

inline int Distance(QRgb a, QRgb b)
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

inline std::string Sides(const GlyphModel& glyph)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << "columns from " << glyph.left.at << " to " << glyph.right.at
        << ", rows from " << glyph.top.at << " to " << glyph.bottom.at;
    return out.str();
}

// Each digit's ink, found within its own advance and the rows of `rows`, against the box its
// outline gives.
inline ::testing::AssertionResult InkWhereTheOutlinesAre(const QImage& image, const QRect& rows,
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
inline ::testing::AssertionResult FilledExactly(const QImage& image, const QRect& cell, const QList<GlyphModel>& glyphs,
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
                fault << "pixel " << x << ", " << y << " is " << std::hex << image.pixel(p) << ", expected " << expected
                      << std::dec << " (cell " << cell.x() << ", " << cell.y() << ", " << cell.width() << " x "
                      << cell.height() << ")";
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
    void SetUp() override { ASSERT_TRUE(font_) << "no readable outline font matches " << kFaceFont.toStdString(); }
    static const FontFile& Font() { return *font_; }

private:
    static inline std::optional<FontFile> font_;
};

} // namespace fontmodel
