#include "Canvas.h"

#include "Pixels.h"

#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <utility>

namespace formkit {

bool CanvasTarget::CanvasPut(const QImage& cell, const QRect& rect, const QString& text)
{
    QImage& image = CanvasImage();
    if (image.format() != QImage::Format_RGB32 || image.devicePixelRatio() != 1)
        return false;
    if (!CanvasClip().intersects(rect))
        return true;
    CopyPixels(&image, cell, CanvasClip(), rect.topLeft());
    CanvasChanged(rect);
    TextDrawn(rect, text);
    return true;
}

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

const formkit::FontFace& TCanvas::ResolveFace()
{
    face_ = formkit::ResolveFontFace(*font_);
    faceValid_ = true;
    ++faceSerial_;
    return face_;
}

void TCanvas::FillRect(const QRect& rect)
{
    if (brush_->Style() == TBrush::bsClear || !formkit::Meet(rect, target_->CanvasClipBounds()))
        return;
    const QRegion clip = target_->CanvasClip();
    formkit::FillPixels(target_->CanvasImage(), clip, rect, ColorToQColor(brush_->Color()));
    target_->AreaFilled(clip, rect);
    target_->CanvasChanged(rect);
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    const QRect area(QPoint(qMin(X1, X2), qMin(Y1, Y2)), QPoint(qMax(X1, X2) - 1, qMax(Y1, Y2) - 1));
    FillRect(area);
    const QRect bounds = target_->CanvasClipBounds();
    if (pen_->Style() == TPen::psClear || !formkit::Meet(area, bounds))
        return;
    const QRegion clip = target_->CanvasClip();
    // Each edge on its own: a corner set twice takes the same colour.
    for (const QRect& edge :
         {QRect(area.left(), area.top(), area.width(), 1), QRect(area.left(), area.bottom(), area.width(), 1),
          QRect(area.left(), area.top(), 1, area.height()), QRect(area.right(), area.top(), 1, area.height())}) {
        if (formkit::Meet(edge, bounds))
            formkit::FillPixels(target_->CanvasImage(), clip, edge, ColorToQColor(pen_->Color()));
    }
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
    penPos_ = to;
    if (from == to || pen_->Style() == TPen::psClear)
        return;
    // A line wholly outside the clip draws nothing: most lines of a small clipped repaint.
    if (!formkit::Meet(target_->CanvasClipBounds(), QRect(QPoint(qMin(from.x(), to.x()), qMin(from.y(), to.y())),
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
    QPainter painter;
    if (!BeginPainting(painter, bounds))
        return;
    painter.setPen(QPen(ColorToQColor(pen_->Color()), 0));
    painter.drawPoints(pixels);
    painter.end();
    target_->CanvasChanged(bounds);
}

int TCanvas::TextWidth(const QString& Text)
{
    return Layout(Text).width;
}

int TCanvas::TextHeight(const QString&)
{
    return Face().CellHeight();
}

TCanvas::TextLayout TCanvas::Layout(const QString& text)
{
    const formkit::FontFace& face = Face();
    TextLayout layout;
    const QList<quint32> glyphs = face.raw.glyphIndexesForString(text);
    QList<QPointF> positions;
    // Whole-pixel advances without kerning, as the window system lays out plain text.
    for (const QPointF& advance : face.raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics)) {
        positions.append(QPointF(layout.width, 0));
        layout.width += qRound(advance.x());
    }
    if (face.raw.isValid() && !glyphs.isEmpty()) {
        layout.run.setRawFont(face.raw);
        layout.run.setGlyphIndexes(glyphs);
        layout.run.setPositions(positions);
    }
    return layout;
}

QRect TCanvas::Reach(const TextLayout& layout)
{
    const formkit::FontFace& face = Face();
    const QRect cell(0, 0, layout.width, face.CellHeight());
    if (layout.run.isEmpty())
        return cell;
    // The glyphs' bounds, and two pixels more for the smoothing of their edges.
    return cell | layout.run.boundingRect().translated(0, face.ascent).toAlignedRect().adjusted(-2, -2, 2, 2);
}

void TCanvas::DrawText(QPainter& painter, const QPoint& at, const TextLayout& layout, QRgb color, const QRgb* fill)
{
    if (fill)
        painter.fillRect(QRect(at.x(), at.y(), layout.width, Face().CellHeight()), QColor(*fill));
    if (!layout.run.isEmpty()) {
        painter.setPen(QColor(color));
        painter.drawGlyphRun(QPointF(at.x(), at.y() + Face().ascent), layout.run);
    }
}

const TCanvas::TextCell& TCanvas::CellOf(const QString& text)
{
    Face();
    // Colours are compared as given, system colours with the palette's key: resolved through the
    // palette, the clock's texts cost 21,400 instructions in 30 s, the key looked up 8,100
    // (instructions_bench.py).
    const TColor color = font_->Color(), fill = brush_->Color();
    const qint64 palette = IsSystemColor(color) || IsSystemColor(fill) ? target_->PaletteKey() : 0;
    const auto same = [&](const TextCell& cell) {
        return cell.face == faceSerial_ && cell.color == color && cell.fill == fill && cell.palette == palette
               && QStringView(cell.text) == QStringView(text);
    };
    // Texts drawn in the same turn as before find theirs at the first try: the cell found after
    // the last one found. Looked for in turn, the clock's took 7,300 instructions more in 30 s
    // (instructions_bench.py).
    size_t found = cells_[lastCell_].follower;
    if (!same(cells_[found]))
        found = std::find_if(cells_.begin(), cells_.end(), same) - cells_.begin();
    const bool kept = found < cells_.size();
    if (!kept)
        found = nextCell_++ % cells_.size();
    cells_[std::exchange(lastCell_, found)].follower = found;
    TextCell& cell = cells_[found];
    if (kept)
        return cell;
    cell = {text, faceSerial_, color, fill, palette, QImage(), QSize()};
    const TextLayout layout = Layout(text);
    const QRect reach = Reach(layout),
                inside = QRect(0, 0, layout.width, face_.CellHeight()).translated(-reach.topLeft());
    if (inside.isEmpty())
        return cell;
    // Drawn once where the glyphs may reach: the cell on the fill, around it a colour far from theirs
    // that any pixel they touch changes. Smoothed against the fill alone, the cell is the same
    // wherever it lies, unless the glyphs reach out of it.
    const QRgb rgb = ColorToRgb(color), fillRgb = ColorToRgb(fill);
    const QRgb far = qRgb(qRed(rgb) < 128 ? 255 : 0, qGreen(rgb) < 128 ? 255 : 0, qBlue(rgb) < 128 ? 255 : 0);
    QImage drawn(reach.size(), QImage::Format_RGB32);
    drawn.fill(far);
    QPainter painter(&drawn);
    DrawText(painter, -reach.topLeft(), layout, rgb, &fillRgb);
    painter.end();
    const QImage pixels = drawn.copy(inside);
    formkit::FillPixels(drawn, inside, QColor(far));
    const auto* bits = reinterpret_cast<const QRgb*>(drawn.constBits());
    if (std::all_of(bits, bits + drawn.width() * drawn.height(), [&](QRgb pixel) { return pixel == far; })) {
        cell.pixels = pixels;
        cell.size = pixels.size();
    }
    return cell;
}

void TCanvas::TextOut(int X, int Y, const QString& Text)
{
    const bool filled = brush_->Style() != TBrush::bsClear;
    if (filled) {
        const TextCell& cell = CellOf(Text);
        const QRect rect(QPoint(X, Y), cell.size);
        if (!rect.isEmpty() && target_->CanvasPut(cell.pixels, rect, Text)) {
            penPos_ = QPoint(rect.right() + 1, Y);
            return;
        }
    }
    const QRgb color = ColorToRgb(font_->Color()), fill = filled ? ColorToRgb(brush_->Color()) : 0;
    const TextLayout layout = Layout(Text);
    penPos_ = QPoint(X + layout.width, Y);
    const QRect bounds = Reach(layout).translated(X, Y);
    QPainter painter;
    if (!BeginPainting(painter, bounds))
        return;
    DrawText(painter, QPoint(X, Y), layout, color, filled ? &fill : nullptr);
    painter.end();
    target_->CanvasChanged(bounds);
    target_->TextDrawn(QRect(X, Y, layout.width, Face().CellHeight()), Text);
}
