/*
 * Draws filled rectangles, outlined boxes, lines and text into an image that a target object
 * supplies. A drawing method works out its bounds, starts a painter through BeginPainting, ends it
 * and then reports the touched area with CanvasChanged. The font is resolved to a face only when
 * text needs it, and again after the font signals a change. TextOut also remembers recent texts
 * with their pixels, so repeating one that is still intact on the image costs a comparison instead
 * of a drawing.
 */
#include "Canvas.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace formkit {

// A positive height is that of the whole cell, a negative one that of the em, and zero gives an em
// of one pixel. With ascent 1825, descent 443 and 2048 units per em, height 28 gives an em of 28 *
// 2048 / 2268 = 25.3 pixels, ascent 23 and descent 5.
FontFace ResolveFontFace(const TFont& font)
{
    QFont qfont = font.ToQFont();
    qfont.setPixelSize(64);
    FontFace face;
    face.raw = QRawFont::fromFont(qfont);
    if (!face.raw.isValid())
        return face;
    const qreal unitsPerEm = face.raw.unitsPerEm();
    qreal ascentUnits = face.raw.ascent() * unitsPerEm / face.raw.pixelSize();
    qreal descentUnits = face.raw.descent() * unitsPerEm / face.raw.pixelSize();
    // The window system's text metrics come from the OS/2 table's Windows ascent and descent.
    const QByteArray os2 = face.raw.fontTable("OS/2");
    // The two big-endian 16-bit fields end at byte 78; with a shorter or absent table the raw
    // font's own metrics stand.
    if (os2.size() >= 78) {
        ascentUnits = qFromBigEndian<quint16>(os2.constData() + 74);
        descentUnits = qFromBigEndian<quint16>(os2.constData() + 76);
    }
    const qreal cellUnits = ascentUnits + descentUnits;
    if (cellUnits <= 0)
        return face;
    const int height = font.Height();
    if (height > 0) {
        face.emPixels = height * unitsPerEm / cellUnits;
        face.ascent = qRound(ascentUnits * height / cellUnits);
        // The remainder, not a second rounding, so that the two add up to exactly the height asked
        // for.
        face.descent = height - face.ascent;
    } else {
        face.emPixels = height < 0 ? -height : 1;
        // Ascent and descent are rounded each on its own, as the window system's text metrics are.
        face.ascent = qRound(ascentUnits * face.emPixels / unitsPerEm);
        face.descent = qRound(descentUnits * face.emPixels / unitsPerEm);
    }
    face.raw.setPixelSize(face.emPixels);
    return face;
}

} // namespace formkit

namespace {

// The texts a canvas remembers: enough for a window that redraws a few texts on every tick.
constexpr int kRememberedTexts = 8;

// Compares row by row, since scan lines may end in padding that is not part of the picture. The
// byte arithmetic needs formats with whole bytes per pixel. A rectangle reaching outside the image
// counts as different.
bool SamePixels(const QImage& image, const QRect& rect, const QImage& pixels)
{
    if (!image.rect().contains(rect) || pixels.size() != rect.size() || image.format() != pixels.format())
        return false;
    const qsizetype bytes = qsizetype(rect.width()) * image.depth() / 8;
    const qsizetype offset = qsizetype(rect.x()) * image.depth() / 8;
    for (int y = 0; y < rect.height(); ++y) {
        if (memcmp(image.constScanLine(rect.y() + y) + offset, pixels.constScanLine(y), bytes) != 0)
            return false;
    }
    return true;
}

} // namespace

TCanvas::TCanvas(formkit::CanvasTarget* target, QObject* parent)
    : QObject(parent), target_(target), pen_(new TPen(this)), brush_(new TBrush(this)), font_(new TFont(this))
{
    connect(font_, &TFont::Changed, this, [this] { faceValid_ = false; });
}

// On false the painter was not started and the caller must draw nothing. On true the caller ends
// the painter before it reports the change or copies the image.
bool TCanvas::BeginPainting(QPainter& painter, const QRect& bounds)
{
    const QRegion clip = target_->CanvasClip();
    if (!clip.intersects(bounds))
        return false;
    painter.begin(&target_->CanvasImage());
    // Drawing wholly inside a one-rectangle clip needs no clip: the costly part of a small drawing.
    if (clip.rectCount() != 1 || !clip.boundingRect().contains(bounds))
        painter.setClipRegion(clip);
    return true;
}

const formkit::FontFace& TCanvas::Face()
{
    if (!faceValid_) {
        face_ = formkit::ResolveFontFace(*font_);
        faceValid_ = true;
        // Remembered texts carry this number, so those drawn with an earlier face no longer match.
        ++faceSerial_;
    }
    return face_;
}

void TCanvas::FillRect(const QRect& rect)
{
    if (rect.isEmpty() || brush_->Style() == TBrush::bsClear)
        return;
    QPainter painter;
    if (!BeginPainting(painter, rect))
        return;
    painter.fillRect(rect, ColorToQColor(brush_->Color()));
    painter.end();
    target_->CanvasChanged(rect);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    // The corners may come in either order, and the right and bottom edges are left out: (0, 0,
    // 10, 5) covers columns 0 to 9 and rows 0 to 4.
    const QRect area(QPoint(qMin(X1, X2), qMin(Y1, Y2)), QPoint(qMax(X1, X2) - 1, qMax(Y1, Y2) - 1));
    if (area.isEmpty())
        return;
    QPainter painter;
    if (!BeginPainting(painter, area))
        return;
    if (brush_->Style() != TBrush::bsClear)
        painter.fillRect(area, ColorToQColor(brush_->Color()));
    if (pen_->Style() != TPen::psClear) {
        const QColor color = ColorToQColor(pen_->Color());
        painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), color);
        painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), color);
        painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), color);
        painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), color);
    }
    painter.end();
    target_->CanvasChanged(area);
}

void TCanvas::MoveTo(int X, int Y)
{
    penPos_ = QPoint(X, Y);
}

void TCanvas::LineTo(int X, int Y)
{
    const QPoint from = penPos_;
    const QPoint to(X, Y);
    // Moved before the early return, so a clear pen still advances the position for the next line.
    penPos_ = to;
    if (from == to || pen_->Style() == TPen::psClear)
        return;
    // Bresenham from the start pixel up to, not including, the end pixel.
    QPolygon pixels;
    int x = from.x(), y = from.y();
    const int dx = std::abs(to.x() - x), dy = -std::abs(to.y() - y);
    const int sx = x < to.x() ? 1 : -1, sy = y < to.y() ? 1 : -1;
    // From (0, 0) to (3, 1) the error starts at 3 - 1 = 2 and the loop collects (0, 0), (1, 0) and
    // (2, 1).
    int error = dx + dy;
    while (x != to.x() || y != to.y()) {
        pixels << QPoint(x, y);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
    const QRect bounds = pixels.boundingRect();
    QPainter painter;
    if (!BeginPainting(painter, bounds))
        return;
    painter.setPen(QPen(ColorToQColor(pen_->Color()), 0));
    painter.drawPoints(pixels);
    painter.end();
    target_->CanvasChanged(bounds);
}

QList<quint32> TCanvas::Glyphs(const QString& text, QList<int>* advances)
{
    const formkit::FontFace& face = Face();
    QList<quint32> glyphs = face.raw.glyphIndexesForString(text);
    // Whole-pixel advances without kerning, as the window system lays out plain text.
    const QList<QPointF> exact = face.raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    advances->clear();
    for (const QPointF& advance : exact)
        advances->append(qRound(advance.x()));
    return glyphs;
}

// Adds up the same rounded advances that TextOut lays out, so measured and drawn widths agree.
int TCanvas::TextWidth(const QString& Text)
{
    QList<int> advances;
    Glyphs(Text, &advances);
    int width = 0;
    for (int advance : advances)
        width += advance;
    return width;
}

int TCanvas::TextHeight(const QString&)
{
    return Face().CellHeight();
}

// The stored clip was cut to the text's bounds, so the new clip is cut likewise before comparing.
// Pixels come last, as the costliest test; they reveal anything painted over the text since. The
// result points into texts_ and holds only until that list changes.
const TCanvas::TextDrawing* TCanvas::FindTextDrawing(const TextDrawing& drawing) const
{
    for (const TextDrawing& done : texts_) {
        if (done.at == drawing.at && done.text == drawing.text && done.face == drawing.face
            && done.color == drawing.color && done.filled == drawing.filled && done.fill == drawing.fill
            && done.clip == (drawing.clip & done.bounds)
            && SamePixels(target_->CanvasImage(), done.bounds, done.pixels))
            return &done;
    }
    return nullptr;
}

void TCanvas::TextOut(int X, int Y, const QString& Text)
{
    // Brings faceSerial_ up to date before it is copied below; otherwise a changed font could
    // match a text drawn with the old one.
    Face();
    TextDrawing drawing;
    drawing.text = Text;
    drawing.at = QPoint(X, Y);
    drawing.face = faceSerial_;
    drawing.color = ColorToQColor(font_->Color()).rgb();
    drawing.fill = ColorToQColor(brush_->Color()).rgb();
    drawing.filled = brush_->Style() != TBrush::bsClear;
    drawing.clip = target_->CanvasClip();
    const TextDrawing* done = FindTextDrawing(drawing);
    // A match alone is not enough: with a clear brush, smoothed edges blend with what is already
    // there, so drawing again can change them. Normally the first call draws, the second draws and
    // finds the same pixels, and the third stops here.
    if (done && done->settled) {
        penPos_ = QPoint(X + done->width, Y);
        return;
    }
    QList<int> advances;
    const QList<quint32> glyphs = Glyphs(Text, &advances);
    const formkit::FontFace& face = Face();
    QList<QPointF> positions;
    int width = 0;
    for (int advance : advances) {
        positions.append(QPointF(width, 0));
        width += advance;
    }
    const QRect cell(X, Y, width, face.CellHeight());
    penPos_ = QPoint(X + width, Y);
    QGlyphRun run;
    QRect bounds = cell;
    if (face.raw.isValid() && !glyphs.isEmpty()) {
        run.setRawFont(face.raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        // Glyphs may reach out of their cell; a pixel more for the smoothing of their edges.
        bounds |= run.boundingRect().translated(X, Y + face.ascent).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    QPainter painter;
    if (!BeginPainting(painter, bounds))
        return;
    if (brush_->Style() != TBrush::bsClear)
        painter.fillRect(cell, ColorToQColor(brush_->Color()));
    if (!run.isEmpty()) {
        painter.setPen(ColorToQColor(font_->Color()));
        painter.drawGlyphRun(QPointF(X, Y + face.ascent), run);
    }
    painter.end();
    target_->CanvasChanged(bounds);
    // Cut to the image, because SamePixels rejects a rectangle that reaches outside it.
    drawing.bounds = bounds & target_->CanvasImage().rect();
    drawing.clip &= drawing.bounds;
    drawing.width = width;
    drawing.pixels = target_->CanvasImage().copy(drawing.bounds);
    // Must run before texts_ is altered below, which would leave done dangling.
    drawing.settled = done && done->pixels == drawing.pixels;
    // One entry per position: a clock's new digits replace the old ones instead of pushing out
    // other texts.
    texts_.removeIf([&](const TextDrawing& other) { return other.at == drawing.at; });
    if (texts_.size() >= kRememberedTexts)
        texts_.removeFirst();
    texts_.append(std::move(drawing));
}
