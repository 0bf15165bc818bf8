/*
 * Keeps a control's picture in a memory image and copies it to the window on paint events.
 * Invalidate collects stale areas; the next paint event has PaintCycle redraw them in the image,
 * then copies the event's region to the screen. Canvas drawing at other times changes the image
 * directly and only schedules a copy; painting_ tells CanvasClip and CanvasChanged which case
 * applies.
 */
#include "Surface.h"

#include "Controls.h"

#include <QPaintEvent>
#include <QPainter>

namespace formkit {

Surface::Surface(TWinControl* control, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), control_(control)
{
    // Every pixel comes from the buffer: Qt need not clear anything first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

TCanvas* Surface::Canvas()
{
    if (!canvas_)
        canvas_ = new TCanvas(this, this);
    return canvas_;
}

void Surface::Invalidate(const QRegion& area)
{
    const QRegion clipped = area & QRegion(rect());
    if (clipped.isEmpty())
        return;
    invalid_ += clipped;
    update(clipped);
}

QRegion Surface::CanvasClip() const
{
    // Inside a paint the canvas may touch only the area being painted; at other times the
    // whole window, which the window system would clip to its visible part.
    return painting_ ? paintClip_ : QRegion(buffer_.rect());
}

void Surface::CanvasChanged(const QRect& rect)
{
    if (!painting_)
        update(rect & buffer_.rect());
}

void Surface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (buffer_.size() == size())
        return;
    // At least 1x1, because QPainter cannot draw on a null image; the old pixels are carried over
    // from the top left corner.
    QImage buffer(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer.fill(Qt::black);
    if (!buffer_.isNull()) {
        QPainter painter(&buffer);
        painter.drawImage(0, 0, buffer_);
    }
    buffer_ = buffer;
    Invalidate(rect());
}

void Surface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Invalidate(rect());
}

void Surface::paintEvent(QPaintEvent* event)
{
    if (!invalid_.isEmpty()) {
        // The pending area is emptied before painting, so that an Invalidate made while the
        // control paints is kept for another paint event.
        const QRegion area = invalid_;
        invalid_ = QRegion();
        PaintCycle(area);
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, buffer_);
}

void Surface::PaintCycle(const QRegion& area)
{
    const QList<TGraphicControl*> graphics = control_->GraphicControls();
    QRegion rest = area;
    for (TGraphicControl* graphic : graphics) {
        if (graphic->Visible() && graphic->Opaque())
            rest -= graphic->BoundsRect();
    }
    // Visible opaque graphic controls have been taken out of rest; when they cover the whole area,
    // the background and the control's own Paint are skipped.
    if (!rest.isEmpty()) {
        {
            // This painter must end before Paint runs: a QImage takes one painter at a time, and
            // the canvas targets the same buffer.
            QPainter painter(&buffer_);
            painter.setClipRegion(rest);
            control_->PaintBackground(painter);
        }
        if (canvas_)
            canvas_->Erased(rest);
        paintClip_ = rest;
        painting_ = true;
        control_->Paint();
        painting_ = false;
        paintClip_ = QRegion();
    }
    QPainter painter(&buffer_);
    for (TGraphicControl* graphic : graphics) {
        const QRect bounds = graphic->BoundsRect();
        if (!graphic->Visible() || !area.intersects(bounds))
            continue;
        painter.save();
        painter.setClipRegion(area & bounds);
        painter.translate(bounds.topLeft());
        graphic->Paint(painter);
        painter.restore();
    }
}

} // namespace formkit
