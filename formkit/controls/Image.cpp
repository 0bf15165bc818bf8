/*
 * Shows a bitmap either stretched to the control's bounds or pixel for pixel from its top-left
 * corner. A change in the picture arrives through its Changed signal at PictureChanged, which
 * refits the bounds under AutoSize and repaints. Stretched painting goes through the base class's
 * PaintInto, while unstretched pixels are copied straight into the buffer.
 */
#include "Image.h"

#include "Pixels.h"

#include <QPainter>

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), picture_(new TPicture(this))
{
    SetBounds(0, 0, 105, 105);
    connect(picture_, &TPicture::Changed, this, &TImage::PictureChanged);
}

void TImage::SetStretch(bool value)
{
    if (stretch_ == value)
        return;
    stretch_ = value;
    Invalidate();
}

void TImage::SetTransparent(bool value)
{
    if (transparent_ == value)
        return;
    transparent_ = value;
    Invalidate();
}

void TImage::SetAutoSize(bool value)
{
    autoSize_ = value;
    PictureChanged();
}

void TImage::PictureChanged()
{
    // An empty bitmap leaves the bounds as they are, so the control does not collapse to nothing.
    if (autoSize_ && !picture_->Bitmap()->Empty())
        SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
    Invalidate();
}

bool TImage::Opaque() const
{
    if (transparent_ || picture_->Bitmap()->Empty())
        return false;
    // Unstretched, the picture must cover both dimensions: one 100 wide in a 105-wide control
    // leaves 5 columns unpainted.
    return stretch_ || (picture_->Width() >= Width() && picture_->Height() >= Height());
}

void TImage::PaintInto(QImage& buffer, std::span<const QRect> area)
{
    if (stretch_) {
        TGraphicControl::PaintInto(buffer, area);
        return;
    }
    const QImage& image = picture_->Bitmap()->Image();
    // Paint draws at (0, 0), but this copy needs the control's position.
    if (!image.isNull())
        formkit::CopyPixels(&buffer, image, area, BoundsRect().topLeft());
}

void TImage::Paint(QPainter& painter)
{
    const QImage& image = picture_->Bitmap()->Image();
    if (image.isNull())
        return;
    if (stretch_) {
        // Hard pixels, as the window system stretches a bitmap.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, Width(), Height()), image);
    } else {
        painter.drawImage(0, 0, image);
    }
}

namespace {

// Form descriptions name the class. A screen reader reads a named picture as part of the face.
const formkit::ClassRegistration registration(TImage::staticMetaObject, formkit::Make<TImage>, formkit::NoAccessible);

} // namespace
