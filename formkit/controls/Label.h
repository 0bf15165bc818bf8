// Label.h — a text label that its parent paints. The label takes the size of its text, and wraps
// the text at its width if asked. It is drawn on its own colour or on whatever lies below it.
#pragma once

#include "Controls.h"

#include <memory>

class TCanvas;

class TLabel : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout)

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    enum TTextLayout { tlTop, tlCenter, tlBottom };
    Q_ENUM(TTextLayout)

    explicit TLabel(TComponent* AOwner);
    ~TLabel() override;

    // On: the label takes the size of its text (with WordWrap, its height, and the width of a
    // word wider than the label).
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    // On: the text is broken into lines that fit the label's width.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    // On: only the text is drawn, over what the parent painted below it.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value);

    // The lines the caption is drawn in, as laid out for the present width and font.
    QStringList Lines() const;

    void SetCaption(const QString& value) override;
    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    // Scaled bounds, then the size of the text at the scaled font.
    void ChangeScale(int M, int D) override;
    void Paint(QPainter& painter) override;
    bool Opaque() const override { return !transparent_; }

protected:
    void FontChanged() override;
    void EnabledChanged() override;
    // With AutoSize, the size of the text.
    QRect SizedBounds() const override;

private:
    class Target;
    // The caption's lines, broken to fit `width` when wrapping.
    QStringList LayOut(int width) const;
    int LineHeight() const;
    int TextWidth(const QString& text) const;
    // With AutoSize, takes the size of the text: at once on the screen, else before it shows.
    void AdjustBounds();

    std::unique_ptr<Target> target_;
    TCanvas* canvas_;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    bool transparent_ = false;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    // The width last given from outside. Wrapping breaks the text at it, whatever width the label
    // had taken before to fit an unwrapped caption.
    int wrapWidth_ = 0;
};
