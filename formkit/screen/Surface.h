// Surface.h — the widget of a windowed control that paints through a back buffer.
// The control paints the invalid area into the buffer. Drawing at other times goes to the buffer too.
// The surface alone decides what reaches the screen: the pixels that differ from those last shown.
// The surface keeps the texts its canvas drew, which a screen reader reads as the window's face.
#pragma once

#include "Canvas.h"
#include "Pixels.h"
#include "ShownTexts.h"

#include <QAccessible>
#include <QRegion>
#include <QVarLengthArray>
#include <QWidget>
#include <QWindow>

#include <span>

namespace formkit {

class ScreenState;
class Surface;

// A picture that a screen reader reads as part of the face, with the texts drawn there.
struct FacePart {
    QRect rect;
    QString text;
};

// What a surface asks of the control it belongs to. The control paints an invalid area into the
// buffer. It also says what a screen reader is told of the window, beside the texts drawn on it.
class SurfacePainter {
public:
    // The area is a few rectangles, which may overlap.
    virtual void PaintSurface(Surface& surface, std::span<const QRect> area) = 0;
    // The window's role: by default DefaultRole.
    virtual QAccessible::Role AccessibleRole(const Surface& surface) const { return DefaultRole(surface); }
    // A window of its own, or a pane inside another window.
    static QAccessible::Role DefaultRole(const Surface& surface);
    // The objects painted on the surface. A screen reader reads them as the window's children.
    virtual QList<QObject*> PaintedObjects() const { return {}; }
    // The named pictures painted on the surface. A screen reader reads them as part of the face.
    virtual QList<FacePart> FacePictures() const { return {}; }

protected:
    ~SurfacePainter() = default;
};

// Held around a timer's handler. The surfaces the handler changes wait, and Present shows them in
// the same wake-up of the event loop. A posted event would wake the loop once more.
// An event loop run meanwhile (a box the handler shows) presents them at its first event, and the
// surfaces it changes post their presents. The end of the holder posts them when Present was not
// reached.
class PresentsAtEnd {
public:
    PresentsAtEnd();
    ~PresentsAtEnd();
    PresentsAtEnd(const PresentsAtEnd&) = delete;
    PresentsAtEnd& operator=(const PresentsAtEnd&) = delete;
    // Presents every surface now waiting.
    void Present();
    static void PresentWaiting(ScreenState& state);

private:
    ScreenState* state_;
};

// The few rectangles of a tick, kept inline: only more than eight would allocate.
using Rects = QVarLengthArray<QRect, 8>;

class Surface : public QWidget, public CanvasTarget {
    Q_OBJECT
public:
    explicit Surface(QWidget* parent, Qt::WindowFlags flags = {});
    ~Surface() override;

    void SetPainter(SurfacePainter* painter) { painter_ = painter; }
    SurfacePainter* Painter() const { return painter_; }
    // The area to paint once the events now queued are handled, or at an earlier paint event.
    void Invalidate(const QRect& area);
    QRegion InvalidArea() const { return RegionOf(invalid_); }
    // Runs `paint` with the canvas clipped to `clip`, as drawing inside a paint is.
    // The area was just painted with the background, so the texts drawn there before are gone.
    template <class Paint>
    void PaintWithin(const QRegion& clip, Paint&& paint)
    {
        paintBounds_ = clip.boundingRect();
        if (texts_)
            texts_->Erased(clip, paintBounds_);
        paintClip_ = clip;
        painting_ = true;
        paint();
        painting_ = false;
        paintClip_ = QRegion();
    }
    TCanvas* Canvas();
    // The texts the canvas drew and nothing has painted over since. Null before the canvas is made.
    ShownTexts* Texts() const { return texts_; }
    const QImage& BackBuffer() const { return buffer_; }

    QImage& CanvasImage() override { return buffer_; }
    QRegion CanvasClip() const override;
    // Kept with the clip: the lines of a clipped repaint ask for it, most of them to be let go.
    // Worked out from the region, a line cost 35 instructions more, a framed rectangle 430
    // (instructions_bench.py).
    QRect CanvasClipBounds() const override { return painting_ ? paintBounds_ : buffer_.rect(); }
    void CanvasChanged(const QRect& rect) override;
    // Skips a cell put again where it was put last and nothing has written over since.
    bool CanvasPut(const QImage& cell, const QRect& rect, const QString& text) override;
    void TextDrawn(const QRect& cell, const QString& text) override;
    void AreaFilled(const QRegion& clip, const QRect& rect) override { texts_->Erased(clip, rect); }
    // Counts the palette changes the widget is told of: no palette is looked up per text.
    qint64 PaletteKey() const override { return paletteChanges_; }

protected:
    // Presents what the events handled before it painted and drew (see RequestPresent).
    bool event(QEvent* event) override;
    // Brings the backing store up to date before an uncovering of the window flushes it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The toolkit's own repaint, for what cannot be presented directly. It paints the invalid area
    // first, then copies the buffer to the window.
    void paintEvent(QPaintEvent* event) override;
    // The buffer keeps the window's size. A resized window is painted whole.
    void resizeEvent(QResizeEvent* event) override;
    // A window being shown is painted whole, while the window system maps it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A new palette of the widget, which follows the application's: system colours may differ now.
    void changeEvent(QEvent* event) override;

private:
    friend class PresentsAtEnd;

    void PaintCycle(const Rects& area);
    // Something wrote inside `rect` of the buffer: the puts there are gone.
    void Overwritten(const QRect& rect);
    // Presents the painted and drawn areas once the events now queued are handled.
    void RequestPresent();
    void PostPresent();
    // Paints the invalid area and presents it with what was drawn since the last present.
    void PresentPending();
    // Hands the pixels of `drawn` that differ from those handed over last to the window system.
    // Called only where PresentsDirectly holds.
    void Present(const Rects& drawn);
    // Writes what went straight to the window into its backing store, which the toolkit flushes.
    void CatchUpStore();
    // Whether pixels can go straight into the window's backing store and out to the window.
    // That needs a shown top-level window; where a child widget lies over them, they cannot.
    bool PresentsDirectly() const;
    bool ChildOver(const QRect& rect) const;

    SurfacePainter* painter_ = nullptr;
    QImage buffer_;
    QRegion whole_; // all of the buffer, the clip outside a paint
    // The pixels last handed to the window system. Present compares the buffer with them.
    QImage shown_;
    // Painted or drawn in the buffer since the last present.
    Rects drawn_;
    // Put straight on the window and not yet written into its backing store.
    Rects storeBehind_;
    // The last pixels put whole in the buffer, by their image's cache key, not written over since.
    struct Put {
        qint64 key = 0;
        QRect rect;
    };
    std::array<Put, 4> puts_;
    size_t nextPut_ = 0;
    bool presentRequested_ = false;
    // Shown, and not yet painted by the toolkit: the window system is still mapping the window.
    bool mapping_ = false;
    Rects invalid_;
    QRegion paintClip_;
    QRect paintBounds_; // the bounding rectangle of paintClip_
    bool painting_ = false;
    qint64 paletteChanges_ = 0;
    TCanvas* canvas_ = nullptr;
    ShownTexts* texts_ = nullptr;
};

} // namespace formkit
