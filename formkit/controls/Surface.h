// Surface.h — the widget of a windowed control that paints through a back buffer: the invalid area
// is painted into the buffer by the surface's painter (the control), and drawing at any other time
// goes to the buffer and is flushed to the screen.
#pragma once

#include "Canvas.h"

#include <QRegion>
#include <QWidget>

namespace formkit {

class Surface;

// What a surface asks of the control it belongs to: paint an invalid area into its buffer.
class SurfacePainter {
public:
    virtual void PaintSurface(Surface& surface, const QRegion& area) = 0;

protected:
    ~SurfacePainter() = default;
};

class Surface : public QWidget, public CanvasTarget {
public:
    explicit Surface(QWidget* parent, Qt::WindowFlags flags = {});

    void SetPainter(SurfacePainter* painter) { painter_ = painter; }
    SurfacePainter* Painter() const { return painter_; }
    // The area to paint at the next paint event.
    void Invalidate(const QRegion& area);
    QRegion InvalidArea() const { return invalid_; }
    // Runs `paint` with the canvas clipped to `clip`, as drawing inside a paint is. The area has
    // just been painted with the background: the texts drawn there before are gone.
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
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SurfacePainter* painter_ = nullptr;
    QImage buffer_;
    QRegion invalid_;
    QRegion paintClip_;
    bool painting_ = false;
    TCanvas* canvas_ = nullptr;
};

} // namespace formkit
