// Surface.h — the widget of a windowed control that paints through a back buffer.
// The control paints the invalid area into the buffer. Drawing at other times goes to the buffer too.
// The surface alone decides what reaches the screen: the pixels that differ from those last shown.
#pragma once

#include "Canvas.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace formkit {

class ScreenState;
class Surface;

// What a surface asks of the control it belongs to: paint an invalid area into its buffer.
class SurfacePainter {
public:
    virtual void PaintSurface(Surface& surface, const QRegion& area) = 0;

protected:
    ~SurfacePainter() = default;
};

// Held around a timer's handler. The surfaces the handler changes wait, and Present shows them in
// the same wake-up of the event loop. A posted event would wake the loop once more.
// An event loop run meanwhile (a box the handler shows) gets the waiting presents as events.
// The end of the holder posts them too when Present was not reached.
class PresentsAtEnd {
public:
    PresentsAtEnd();
    ~PresentsAtEnd();
    PresentsAtEnd(const PresentsAtEnd&) = delete;
    PresentsAtEnd& operator=(const PresentsAtEnd&) = delete;
    // Presents every surface now waiting.
    void Present();

private:
    static void PostWaiting();

    ScreenState* state_;
};

class Surface : public QWidget, public CanvasTarget {
    Q_OBJECT
public:
    explicit Surface(QWidget* parent, Qt::WindowFlags flags = {});

    void SetPainter(SurfacePainter* painter) { painter_ = painter; }
    SurfacePainter* Painter() const { return painter_; }
    // The area to paint once the events now queued are handled, or at an earlier paint event.
    void Invalidate(const QRegion& area);
    QRegion InvalidArea() const { return invalid_; }
    // Runs `paint` with the canvas clipped to `clip`, as drawing inside a paint is.
    // The area was just painted with the background, so the texts drawn there before are gone.
    template <class Paint>
    void PaintWithin(const QRegion& clip, Paint&& paint)
    {
        if (canvas_)
            canvas_->Erased(clip);
        paintClip_ = clip;
        painting_ = true;
        paint();
        painting_ = false;
        paintClip_ = QRegion();
    }
    TCanvas* Canvas();
    const QImage& BackBuffer() const { return buffer_; }

    QImage& CanvasImage() override { return buffer_; }
    QRegion CanvasClip() const override;
    void CanvasChanged(const QRect& rect) override;

protected:
    // Presents what the events handled before it painted and drew (see RequestPresent).
    bool event(QEvent* event) override;
    // The toolkit's own repaint, for what cannot be presented directly. It paints the invalid area
    // first, then copies the buffer to the window.
    void paintEvent(QPaintEvent* event) override;
    // The buffer keeps the window's size; a resized window is painted whole.
    void resizeEvent(QResizeEvent* event) override;
    // A window being shown is painted whole, while the window system maps it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class PresentsAtEnd;

    void PaintCycle(const QRegion& area);
    // Presents the painted and drawn areas once the events now queued are handled.
    void RequestPresent();
    void PostPresent();
    // Paints the invalid area and presents it with what was drawn since the last present.
    void PresentPending();
    // Hands the pixels of `area` that differ from what the window shows to the window system.
    // It writes them into the window's backing store first, so the store is never behind.
    void Present(const QRegion& area);
    // Whether `area` can go straight into the window's backing store and out to the window.
    // That needs a shown top-level window with no child widget over the area.
    bool PresentsDirectly(const QRegion& area) const;

    SurfacePainter* painter_ = nullptr;
    QImage buffer_;
    QRegion whole_; // all of the buffer, the clip outside a paint
    // The pixels last handed to the window system. Present compares the buffer with them.
    QImage shown_;
    // Painted or drawn in the buffer since the last present.
    QRegion unpresented_;
    bool presentRequested_ = false;
    // Shown, and not yet painted by the toolkit: the window system is still mapping the window.
    bool mapping_ = false;
    QRegion invalid_;
    QRegion paintClip_;
    bool painting_ = false;
    TCanvas* canvas_ = nullptr;
};

} // namespace formkit
