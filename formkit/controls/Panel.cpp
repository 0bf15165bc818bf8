/*
 * Draws a panel by shrinking one rectangle from the control's full size: outer bevel, border,
 * inner bevel, then the caption centred in what is left. Frame narrows the rectangle it is given,
 * so the order of calls in Paint sets the layout, and InnerRect must add up the same insets. A
 * setter asks for a repaint only when its value really changes.
 */
#include "Panel.h"

#include "Surface.h"

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner, new formkit::Surface(nullptr))
{
    SetTabStop(false);
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TPanelBevel value)
{
    if (bevelOuter_ == value)
        return;
    bevelOuter_ = value;
    Invalidate();
}

void TPanel::SetBevelInner(TPanelBevel value)
{
    if (bevelInner_ == value)
        return;
    bevelInner_ = value;
    Invalidate();
}

void TPanel::SetBevelWidth(int value)
{
    value = qMax(1, value);
    if (bevelWidth_ == value)
        return;
    bevelWidth_ = value;
    Invalidate();
}

void TPanel::SetBorderWidth(int value)
{
    value = qMax(0, value);
    if (borderWidth_ == value)
        return;
    borderWidth_ = value;
    Invalidate();
}

QRect TPanel::InnerRect() const
{
    const int outer = bevelOuter_ == bvNone ? 0 : bevelWidth_;
    const int inner = bevelInner_ == bvNone ? 0 : bevelWidth_;
    // With the defaults (raised outer bevel of 1, no border, no inner bevel) the inset is 1, so a
    // 185 by 41 panel leaves 183 by 39 at (1, 1).
    const int inset = outer + borderWidth_ + inner;
    return QRect(QPoint(0, 0), BoundsRect().size()).adjusted(inset, inset, -inset, -inset);
}

void TPanel::Frame(QRect& rect, TPanelBevel bevel, int width)
{
    if (bevel == bvNone)
        return;
    TCanvas* canvas = Surface()->Canvas();
    // A space is a band of the panel's own colour, which the background has already painted.
    if (bevel != bvSpace) {
        const TColor topLeft = bevel == bvRaised ? clWhite : clGray;
        const TColor bottomRight = bevel == bvRaised ? clGray : clWhite;
        QRect ring = rect;
        for (int i = 0; i < width && ring.width() > 0 && ring.height() > 0; ++i) {
            canvas->Brush()->SetColor(topLeft);
            canvas->FillRect(QRect(ring.left(), ring.top(), 1, ring.height() - 1));
            canvas->FillRect(QRect(ring.left(), ring.top(), ring.width() - 1, 1));
            canvas->Brush()->SetColor(bottomRight);
            canvas->FillRect(QRect(ring.right(), ring.top(), 1, ring.height()));
            canvas->FillRect(QRect(ring.left(), ring.bottom(), ring.width(), 1));
            ring.adjust(1, 1, -1, -1);
        }
    }
    // The full width comes off for bvSpace too, and even when the ring ran out of room, which
    // keeps this in step with InnerRect.
    rect.adjust(width, width, -width, -width);
}

void TPanel::Paint()
{
    TCanvas* canvas = Surface()->Canvas();
    // FillRect draws nothing with a clear brush, and a caption leaves the brush clear after the
    // previous paint.
    canvas->Brush()->SetStyle(TBrush::bsSolid);
    QRect rect(QPoint(0, 0), BoundsRect().size());
    Frame(rect, bevelOuter_, bevelWidth_);
    rect.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    Frame(rect, bevelInner_, bevelWidth_);
    if (Caption().isEmpty())
        return;
    // The caption, centred in the area inside the bevels.
    canvas->Font()->Assign(*Font());
    canvas->Brush()->SetStyle(TBrush::bsClear);
    const int width = canvas->TextWidth(Caption());
    const int height = canvas->TextHeight(Caption());
    // A caption wider than the area gets a negative offset and overhangs both sides about equally.
    canvas->TextOut(rect.left() + (rect.width() - width) / 2, rect.top() + (rect.height() - height) / 2, Caption());
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TPanel::staticMetaObject, formkit::Make<TPanel>);

} // namespace
