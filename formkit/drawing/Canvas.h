// Canvas.h — drawing with pen, brush and font by the classic pixel rules, onto a window's back buffer.
// The canvas tells its target what it drew: the rectangle of each drawing, and the texts.
#pragma once

#include "Graphics.h"

#include <QGlyphRun>
#include <QPoint>
#include <QRawFont>
#include <QRegion>

#include <array>

class QPainter;

namespace formkit {

// What a canvas draws on: an image, the part of it that may be drawn now, and who to tell.
class CanvasTarget {
public:
    virtual ~CanvasTarget() = default;
    virtual QImage& CanvasImage() = 0;
    virtual QRegion CanvasClip() const = 0;
    // The smallest rectangle that holds the clip: where a drawing wholly outside it is let go early.
    virtual QRect CanvasClipBounds() const { return CanvasClip().boundingRect(); }
    // The canvas drew inside `rect`.
    virtual void CanvasChanged(const QRect& rect) = 0;
    // Puts a filled text's cell in `rect`, inside the clip, and tells what changed. False, with
    // nothing put, on an image unlike the one the cell was drawn on: 32-bit RGB, a pixel a pixel.
    virtual bool CanvasPut(const QImage& cell, const QRect& rect, const QString& text);
    // TextOut drew a text on the image with the cell it fills.
    virtual void TextDrawn(const QRect& /*cell*/, const QString& /*text*/) {}
    // The canvas filled the part of a rectangle inside a clip, over any text there.
    virtual void AreaFilled(const QRegion& /*clip*/, const QRect& /*rect*/) {}
    // A key of the palette the system colours come from, which changes when the palette does.
    // A target told of palette changes keeps its own; by default it is looked up.
    virtual qint64 PaletteKey() const { return SystemColorsKey(); }
};

// A font laid out by its design metrics. `Height` > 0 is the cell (ascent + descent). `Height` < 0
// is the em size. The pixel sizes Qt would round to are not used.
struct FontFace {
    QRawFont raw;
    qreal emPixels = 0;
    int ascent = 0;
    int descent = 0;
    int CellHeight() const { return ascent + descent; }
};
FontFace ResolveFontFace(const TFont& font);

} // namespace formkit

class TCanvas : public QObject {
    Q_OBJECT
public:
    explicit TCanvas(formkit::CanvasTarget* target, QObject* parent = nullptr);

    TPen* Pen() const { return pen_; }
    TBrush* Brush() const { return brush_; }
    TFont* Font() const { return font_; }

    // Fills X1..X2-1, Y1..Y2-1 with the brush and outlines that area with the pen.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void FillRect(const QRect& rect);
    void MoveTo(int X, int Y);
    // Draws from the pen position to (X, Y): the start pixel included, the end pixel not.
    void LineTo(int X, int Y);
    // The text with the top-left corner of its cell at (X, Y); a solid brush fills the cell.
    void TextOut(int X, int Y, const QString& Text);
    int TextWidth(const QString& Text);
    int TextHeight(const QString& Text);

private:
    // A text laid out in the font: its glyphs placed from the top-left of its cell, and the cell's width.
    struct TextLayout {
        QGlyphRun run;
        int width = 0;
    };
    // A filled text's cell, drawn once: TextOut copies it wherever the same text is drawn again
    // with the same font and colours. Null pixels when the glyphs reach out of the cell.
    struct TextCell {
        QString text;
        quint64 face = 0;
        TColor color = 0, fill = 0;
        qint64 palette = 0; // the key of the palette the system colours came from
        QImage pixels;
        QSize size;          // of the pixels, kept here to be read without a call
        size_t follower = 0; // the cell found after this one, the last time
    };

    // Begins `painter` on the target for drawing that stays inside `bounds`, clipped as the target
    // asks. False, with nothing begun, when the clip leaves nothing of `bounds` to draw.
    bool BeginPainting(QPainter& painter, const QRect& bounds);
    // Inline: a call cost 11 instructions a text, 1,700 in 30 s of the idle clock (instructions_bench.py).
    const formkit::FontFace& Face() { return faceValid_ ? face_ : ResolveFace(); }
    const formkit::FontFace& ResolveFace();
    TextLayout Layout(const QString& text);
    // Every pixel the drawing of a laid-out text may touch, from the top-left of its cell.
    QRect Reach(const TextLayout& layout);
    // Draws a laid-out text with the top-left of its cell at `at`: the cell filled, then the glyphs.
    void DrawText(QPainter& painter, const QPoint& at, const TextLayout& layout, QRgb color, const QRgb* fill);
    // The cell of a text filled with the brush, in the font's colour.
    const TextCell& CellOf(const QString& text);

    formkit::CanvasTarget* target_;
    TPen* pen_;
    TBrush* brush_;
    TFont* font_;
    QPoint penPos_;
    formkit::FontFace face_;
    bool faceValid_ = false;
    quint64 faceSerial_ = 0;
    // The cells last drawn, for a window that draws a few texts again on every tick.
    std::array<TextCell, 4> cells_;
    size_t nextCell_ = 0;
    size_t lastCell_ = 0; // the cell found last
};
