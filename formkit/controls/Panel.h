// Panel.h — a windowed frame with classic one-pixel bevels and an optional centred caption,
// painting the graphic controls placed on it.
#pragma once

#include "Controls.h"

class TPanel : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TPanelBevel BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(TPanelBevel BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)

public:
    enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
    Q_ENUM(TPanelBevel)

    explicit TPanel(TComponent* AOwner);

    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel value);
    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel value);
    // Pixels of each bevel.
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int value);
    // Pixels of the panel's own colour between the outer and the inner bevel.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    // The area inside both bevels, in the panel's coordinates.
    QRect InnerRect() const;

    void Paint() override;

private:
    // Frames `rect` `width` times, inwards: top and left in one colour, bottom and right in the
    // other, each corner where they meet taking the bottom-right colour.
    void Frame(QRect& rect, TPanelBevel bevel, int width);

    TPanelBevel bevelOuter_ = bvRaised;
    TPanelBevel bevelInner_ = bvNone;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};
