#include "Surface.h"

#include <QPaintEvent>
#include <QPainter>

namespace formkit {

Surface::Surface(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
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
        const QRegion area = invalid_;
        invalid_ = QRegion();
        if (painter_)
            painter_->PaintSurface(*this, area);
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, buffer_);
}

} // namespace formkit
