// Canvas.h — drawing with pen, brush and font by the classic pixel rules, onto a window's back buffer.
// The canvas tells its target what it changed, and which texts it drew.
#pragma once

#include "Graphics.h"

#include <QPoint>
#include <QRawFont>
#include <QRegion>

class QPainter;

namespace formkit {

// What a canvas draws on: an image, the part of it that may be drawn now, and who to tell.
class CanvasTarget {
public:
    virtual ~CanvasTarget() = default;
    virtual QImage& CanvasImage() = 0;
    virtual QRegion CanvasClip() const = 0;
    virtual void CanvasChanged(const QRect& rect) = 0;
    // TextOut put `text` on the image with the cell it fills, or found it there already.
    virtual void TextDrawn(const QRect& cell, const QString& text)
    {
        Q_UNUSED(cell);
        Q_UNUSED(text);
    }
    // The canvas filled the part of `rect` inside `clip`, over any text there.
    virtual void AreaFilled(const QRegion& clip, const QRect& rect)
    {
        Q_UNUSED(clip);
        Q_UNUSED(rect);
    }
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

    // Pixels inside `area` of the image were written, here or from outside the canvas. Until then
    // the image had the cache key `before`. A kept text drawing outside the area still knows its
    // pixels without comparing them.
    void Written(const QRegion& area, qint64 before);

private:
    // Begins `painter` on the target for drawing that stays inside `bounds`, clipped as the target
    // asks. False, with nothing begun, when the clip leaves nothing of `bounds` to draw.
    bool BeginPainting(QPainter& painter, const QRect& bounds);
    const formkit::FontFace& Face();
    // The canvas wrote inside `area`, beginning at the image's key `before`: the kept drawings and
    // the target are told.
    void Wrote(const QRect& area, qint64 before);
    // The kept drawings that saw the image at `before` and lie outside `area` take its key now.
    template <class Area>
    void MoveKeysPast(const Area& area, qint64 before);
    QList<quint32> Glyphs(const QString& text, QList<int>* advances);

    // A text as drawn, with the pixels it left. Drawn again with the same font, colours and clip
    // onto these same pixels, it left them as they were (`settled`): then it would do so again.
    struct TextDrawing {
        QString text;
        QPoint at;
        quint64 face = 0;
        QRgb color = 0;
        QRgb fill = 0;
        bool filled = false;
        QRegion clip;
        bool wholeClip = false; // `clip` is all of `bounds`
        QRect reach;            // every pixel the drawing may touch
        QRect bounds;           // those inside the image, kept in pixels
        int width = 0;
        QImage pixels;
        qint64 imageKey = 0; // the image's cache key when its pixels were last seen to be `pixels`
        bool settled = false;
    };
    TextDrawing* FindTextDrawing(const QPoint& at, const QString& text, QRgb color, QRgb fill, bool filled);
    // Whether `clip` lets through of `done`'s pixels just what the clip of that drawing did.
    static bool SameClip(const TextDrawing& done, const QRegion& clip);

    formkit::CanvasTarget* target_;
    TPen* pen_;
    TBrush* brush_;
    TFont* font_;
    QPoint penPos_;
    formkit::FontFace face_;
    bool faceValid_ = false;
    quint64 faceSerial_ = 0;
    // The last drawings of texts, to skip one that would change no pixel. This is for speed only:
    // the surface alone decides what reaches the screen. The idle clock draws two texts a tick.
    // Without the skip it took 60-64 ms of CPU in 120 s, with it 36-38 ms (desktop_bench.py).
    QList<TextDrawing> drawings_;
};
