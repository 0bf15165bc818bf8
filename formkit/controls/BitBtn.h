// BitBtn.h — a push button with a picture beside its caption. The stock OK and Cancel kinds bring
// their own picture. Another button has a glyph of its own, with a frame for each state. The
// glyph's lower-left pixel gives the colour that is see-through.
#pragma once

#include "Button.h"

class TBitBtn : public TButton {
    Q_OBJECT
    Q_PROPERTY(TBitBtnKind Kind READ Kind WRITE SetKind)
    Q_PROPERTY(TBitmap* Glyph READ Glyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)

public:
    enum TBitBtnKind { bkCustom, bkOK, bkCancel };
    Q_ENUM(TBitBtnKind)

    explicit TBitBtn(TComponent* AOwner);

    // bkOK and bkCancel give the default or cancel role and the modal result 1 or 2. They also give
    // the stock caption and glyph, unless the button has its own. bkCustom changes nothing.
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind value);
    // The picture: NumGlyphs frames side by side, for enabled, disabled, pressed and held down.
    // Without a disabled frame the disabled look is derived from the first.
    TBitmap* Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int value);
    // Pixels from the left inner edge to the glyph. -1 centres glyph and caption together.
    int Margin() const { return margin_; }
    void SetMargin(int value);
    // Pixels between glyph and caption. -1 centres the caption in the room right of the glyph.
    int Spacing() const { return spacing_; }
    void SetSpacing(int value);

    // Where the glyph's frame and the caption go for the button's present size and font.
    // `pressed` moves both a pixel right and down.
    QRect GlyphRect(bool pressed) const;
    QRect CaptionRect(bool pressed) const;
    // The frame drawn in the present state, its see-through pixels transparent.
    QImage GlyphFrame(bool pressed) const;

protected:
    // Paints the push button itself: the glyph and caption placed by Margin and Spacing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The face as the style draws it for a button without caption, then glyph and caption.
    void PaintButton();
    QSize GlyphSize() const;
    QSize CaptionSize() const;
    // Left edges of glyph and caption, unpressed.
    void LayOut(int& glyphLeft, int& captionLeft) const;

    TBitBtnKind kind_ = bkCustom;
    TBitmap* glyph_;
    int numGlyphs_ = 1;
    int margin_ = -1;
    int spacing_ = 4;
    // What the present kind put there, so that a caption or glyph of the button's own stays.
    QString stockCaption_;
    bool stockGlyph_ = false;
};
