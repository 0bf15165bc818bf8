// Surface.h — the widget of a windowed control that paints through a back buffer: the invalid area
// is painted by the control (background, then its own painting, then its graphic controls), and
// drawing at any other time goes to the buffer and is flushed to the screen.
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
    // The area to paint at the next paint event.
    void Invalidate(const QRegion& area);
    QRegion InvalidArea() const { return invalid_; }
    bool Painting() const { return painting_; }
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
    void PaintCycle(const QRegion& area);

    TWinControl* control_;
    QImage buffer_;
    QRegion invalid_;
    QRegion paintClip_;
    bool painting_ = false;
    TCanvas* canvas_ = nullptr;
};

} // namespace formkit
