// Surface.h — the widget of a windowed control that paints through a back buffer: the invalid area
// is painted by the control (background, then its own painting, then its graphic controls), and
// drawing at any other time goes to the buffer and is flushed to the screen. Only pixels that
// differ from what the window shows are flushed.
#pragma once

#include "Canvas.h"

#include <QRegion>
#include <QWidget>

class TWinControl;

namespace formkit {

class Surface : public QWidget, public CanvasTarget {
public:
    Surface(TWinControl* control, QWidget* parent, Qt::WindowFlags flags = {});

    TWinControl* Control() const { return control_; }
    // The area to paint once the events now queued are handled, or at an earlier paint event.
    void Invalidate(const QRegion& area);
    QRegion InvalidArea() const { return invalid_; }
    bool Painting() const { return painting_; }
    TCanvas* Canvas();
    const QImage& BackBuffer() const { return buffer_; }

    QImage& CanvasImage() override { return buffer_; }
    QRegion CanvasClip() const override;
    void CanvasChanged(const QRect& rect) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PaintCycle(const QRegion& area);
    // Presents the painted and drawn areas once the events now queued are handled.
    void RequestPresent();
    // Hands the pixels of `area` that differ from what the window shows to the window system.
    void Present(const QRegion& area);
    // Whether `area` can be written straight into the window's backing store and flushed: a
    // shown top-level window with no child widget over it.
    bool PresentsDirectly(const QRegion& area) const;

    TWinControl* control_;
    QImage buffer_;
    // The pixels last handed to the window system, to tell which drawing changed any.
    QImage shown_;
    // Painted or drawn in the buffer since the last present.
    QRegion unpresented_;
    bool presentRequested_ = false;
    QRegion invalid_;
    QRegion paintClip_;
    bool painting_ = false;
    TCanvas* canvas_ = nullptr;
};

} // namespace formkit
