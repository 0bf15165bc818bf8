#include "Canvas.h"

#include "Pixels.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace formkit {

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

} // namespace

TCanvas::TCanvas(formkit::CanvasTarget* target, QObject* parent)
    : QObject(parent), target_(target), pen_(new TPen(this)), brush_(new TBrush(this)), font_(new TFont(this))
{
    connect(font_, &TFont::Changed, this, [this] { faceValid_ = false; });
}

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
        ++faceSerial_;
    }
    return face_;
}

void TCanvas::FillRect(const QRect& rect)
{
    if (rect.isEmpty() || brush_->Style() == TBrush::bsClear)
        return;
    const QRegion clip = target_->CanvasClip();
    if (!clip.intersects(rect))
        return;
    QImage& image = target_->CanvasImage();
    const qint64 before = image.cacheKey();
    formkit::FillPixels(image, clip, rect, ColorToQColor(brush_->Color()));
    target_->AreaFilled(clip, rect);
    Wrote(rect, before);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    const QRect area(QPoint(qMin(X1, X2), qMin(Y1, Y2)), QPoint(qMax(X1, X2) - 1, qMax(Y1, Y2) - 1));
    const QRegion clip = target_->CanvasClip();
    if (area.isEmpty() || !clip.intersects(area))
        return;
    QImage& image = target_->CanvasImage();
    const qint64 before = image.cacheKey();
    if (brush_->Style() != TBrush::bsClear)
        formkit::FillPixels(image, clip, area, ColorToQColor(brush_->Color()));
    if (pen_->Style() != TPen::psClear) {
        // Each edge on its own: a corner set twice takes the same colour.
        const QColor edgeColor = ColorToQColor(pen_->Color());
        for (const QRect& edge :
             {QRect(area.left(), area.top(), area.width(), 1), QRect(area.left(), area.bottom(), area.width(), 1),
              QRect(area.left(), area.top(), 1, area.height()), QRect(area.right(), area.top(), 1, area.height())})
            formkit::FillPixels(image, clip, edge, edgeColor);
    }
    if (brush_->Style() != TBrush::bsClear)
        target_->AreaFilled(clip, area);
    Wrote(area, before);
}

void TCanvas::MoveTo(int X, int Y)
{
    penPos_ = QPoint(X, Y);
}

void TCanvas::LineTo(int X, int Y)
{
    const QPoint from = penPos_;
    const QPoint to(X, Y);
    penPos_ = to;
    if (from == to || pen_->Style() == TPen::psClear)
        return;
    // A line wholly outside the clip draws nothing: most lines of a small clipped repaint.
    if (!target_->CanvasClip().intersects(QRect(QPoint(qMin(from.x(), to.x()), qMin(from.y(), to.y())),
                                                QPoint(qMax(from.x(), to.x()), qMax(from.y(), to.y())))))
        return;
    // Bresenham from the start pixel up to, not including, the end pixel.
    QPolygon pixels;
    int x = from.x(), y = from.y();
    const int dx = std::abs(to.x() - x), dy = -std::abs(to.y() - y);
    const int sx = x < to.x() ? 1 : -1, sy = y < to.y() ? 1 : -1;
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
    const qint64 before = target_->CanvasImage().cacheKey();
    QPainter painter;
    if (!BeginPainting(painter, bounds))
        return;
    painter.setPen(QPen(ColorToQColor(pen_->Color()), 0));
    painter.drawPoints(pixels);
    painter.end();
    Wrote(bounds, before);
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

TCanvas::TextDrawing* TCanvas::FindTextDrawing(const QPoint& at, const QString& text, QRgb color, QRgb fill,
                                               bool filled)
{
    for (TextDrawing& done : drawings_) {
        if (done.at == at && done.face == faceSerial_ && done.color == color && done.filled == filled
            && done.fill == fill && done.text == text)
            return &done;
    }
    return nullptr;
}

bool TCanvas::SameClip(const TextDrawing& done, const QRegion& clip)
{
    // A drawing the clip let wholly through, and a clip that does so again: no region to work out.
    if (done.wholeClip && clip.rectCount() == 1 && clip.boundingRect().contains(done.bounds))
        return true;
    return done.clip == (clip & done.bounds);
}

void TCanvas::TextOut(int X, int Y, const QString& Text)
{
    Face();
    const QPoint at(X, Y);
    const QRgb color = ColorToQColor(font_->Color()).rgb();
    const QRgb fill = ColorToQColor(brush_->Color()).rgb();
    const bool filled = brush_->Style() != TBrush::bsClear;
    const QRegion clip = target_->CanvasClip();
    // The same drawing done here before tells which pixels this one would touch: none inside a
    // clip that misses them (a small clipped repaint beside the text), and none that differ when
    // they are still as that drawing left them, if drawing over its own result changed nothing.
    TextDrawing* done = FindTextDrawing(at, Text, color, fill, filled);
    if (done && !clip.intersects(done->reach)) {
        penPos_ = QPoint(X + done->width, Y);
        return;
    }
    // An image whose key is as it was has not been written since: its pixels need no comparing.
    const QImage& image = target_->CanvasImage();
    const bool unchanged
        = done && SameClip(*done, clip)
          && (done->imageKey == image.cacheKey() || formkit::SamePixels(image, done->bounds, done->pixels));
    if (unchanged)
        done->imageKey = image.cacheKey();
    if (unchanged && done->settled) {
        penPos_ = QPoint(X + done->width, Y);
        target_->TextDrawn(QRect(X, Y, done->width, Face().CellHeight()), Text);
        return;
    }
    TextDrawing drawing;
    drawing.text = Text;
    drawing.at = at;
    drawing.face = faceSerial_;
    drawing.color = color;
    drawing.fill = fill;
    drawing.filled = filled;
    drawing.clip = clip;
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
    const qint64 before = image.cacheKey();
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
    Wrote(bounds, before);
    target_->TextDrawn(cell, Text);
    drawing.reach = bounds;
    drawing.bounds = bounds & target_->CanvasImage().rect();
    drawing.clip &= drawing.bounds;
    drawing.wholeClip = drawing.clip.rectCount() == 1 && drawing.clip.boundingRect() == drawing.bounds;
    drawing.width = width;
    drawing.pixels = image.copy(drawing.bounds);
    drawing.imageKey = image.cacheKey();
    drawing.settled = unchanged && done->pixels == drawing.pixels;
    drawings_.removeIf([&](const TextDrawing& other) { return other.at == drawing.at; });
    if (drawings_.size() >= kRememberedTexts)
        drawings_.removeFirst();
    drawings_.append(std::move(drawing));
}

void TCanvas::Wrote(const QRect& area, qint64 before)
{
    MoveKeysPast(area, before);
    target_->CanvasChanged(area);
}

void TCanvas::Written(const QRegion& area, qint64 before)
{
    MoveKeysPast(area, before);
}

template <class Area>
void TCanvas::MoveKeysPast(const Area& area, qint64 before)
{
    // Only a drawing that saw the image just before this write is moved on: a write that was
    // not told of here changed the key in between, and that drawing's pixels are compared again.
    const qint64 now = target_->CanvasImage().cacheKey();
    for (TextDrawing& done : drawings_) {
        if (done.imageKey == before && !area.intersects(done.bounds))
            done.imageKey = now;
    }
}
