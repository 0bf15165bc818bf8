// Image.h — a picture control, painted by its parent: unscaled from its top-left, or stretched.
#pragma once

#include "Controls.h"

class TImage : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(TPicture* Picture READ Picture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TImage(TComponent* AOwner);

    TPicture* Picture() const { return picture_; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);

    void Paint(QPainter& painter) override;
    // An unstretched picture's pixels are copied as they are.
    void PaintInto(QImage& buffer, std::span<const QRect> area) override;
    bool Opaque() const override;
    // A named picture is read as part of the face: a blinking part is read while hidden too, so
    // that the face's text does not change at each blink.
    QString FaceName() const override { return AccessibleName(); }

private:
    void PictureChanged();

    TPicture* picture_;
    bool stretch_ = false;
    bool transparent_ = false;
    bool autoSize_ = false;
};
