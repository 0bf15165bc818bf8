/*
 * Draws the whole face of a push button in place of the widget's own painting. The event filter
 * catches each paint event, PaintButton has the style draw a bare bevel, and the glyph frame and
 * caption go on top. LayOut works out both left edges from the margin, spacing and measured sizes,
 * and GlyphRect and CaptionRect add the vertical centring and the pressed shift. SetKind fills in
 * stock content and remembers that it did, so that a later kind replaces only what is still stock.
 */
#include "BitBtn.h"

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

// Glyph and caption sit inside the button's 2-pixel bevel.
constexpr int kBevel = 2;

QPushButton* PushButton(const TBitBtn* button)
{
    // The cast holds because TButton's constructor makes the widget from QPushButton.
    return static_cast<QPushButton*>(button->Widget());
}

QByteArray StockGlyph(TBitBtn::TBitBtnKind kind)
{
    QFile file(kind == TBitBtn::bkOK ? QStringLiteral(":/formkit/StockOk.bmp")
                                     : QStringLiteral(":/formkit/StockCancel.bmp"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The disabled look of a glyph without a disabled frame. Every drawn pixel (neither see-through
// nor white) turns the shadow colour. The highlight colour goes a pixel below and right of it.
QImage Embossed(const QImage& frame, QRgb seeThrough)
{
    QImage embossed(frame.size(), QImage::Format_ARGB32);
    embossed.fill(Qt::transparent);
    const auto drawn = [&](int x, int y) {
        const QRgb rgb = frame.pixel(x, y) & RGB_MASK;
        // The mask drops alpha, so only the colour counts; the mask's own value is also white.
        return rgb != (seeThrough & RGB_MASK) && rgb != RGB_MASK;
    };
    const QRgb light = ColorToQColor(clBtnHighlight).rgb(), dark = ColorToQColor(clBtnShadow).rgb();
    // Highlights go first so that the shadow pass wins where they meet: with (3,3) and (4,4)
    // drawn, the highlight of the first lands on (4,4) and is then covered. The loops stop one
    // short to keep x + 1 and y + 1 inside the image.
    for (int y = 0; y + 1 < frame.height(); ++y)
        for (int x = 0; x + 1 < frame.width(); ++x)
            if (drawn(x, y))
                embossed.setPixel(x + 1, y + 1, light);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (drawn(x, y))
                embossed.setPixel(x, y, dark);
    return embossed;
}

} // namespace

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), glyph_(new TBitmap(this))
{
    // The face is painted here, not by the widget.
    Widget()->installEventFilter(this);
    connect(glyph_, &TBitmap::Changed, this, [this] {
        stockGlyph_ = false;
        Widget()->update();
    });
}

void TBitBtn::SetKind(TBitBtnKind value)
{
    kind_ = value;
    if (value == bkCustom)
        return;
    SetDefault(value == bkOK);
    SetCancel(value == bkCancel);
    SetModalResult(value == bkOK ? mrOk : mrCancel);
    const QString caption = value == bkOK ? QStringLiteral("OK") : QStringLiteral("ｷｬﾝｾﾙ");
    // A caption still equal to the stock one follows the kind, so "OK" changes with it while
    // "Save" stays.
    if (Caption().isEmpty() || Caption() == stockCaption_) {
        SetCaption(caption);
        stockCaption_ = caption;
    }
    if (glyph_->Empty() || stockGlyph_) {
        glyph_->LoadFromBmp(StockGlyph(value));
        // Set after the load, because the glyph's Changed signal clears this flag.
        stockGlyph_ = true;
        SetNumGlyphs(2);
    }
}

void TBitBtn::SetNumGlyphs(int value)
{
    // The lower bound also keeps GlyphSize from dividing by zero.
    numGlyphs_ = qBound(1, value, 4);
    Widget()->update();
}

void TBitBtn::SetMargin(int value)
{
    margin_ = value;
    Widget()->update();
}

void TBitBtn::SetSpacing(int value)
{
    spacing_ = value;
    Widget()->update();
}

bool TBitBtn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Widget() && event->type() == QEvent::Paint) {
        PaintButton();
        // Returning true keeps the event from the widget, which would otherwise paint its own
        // face.
        return true;
    }
    return TButton::eventFilter(watched, event);
}

void TBitBtn::PaintButton()
{
    QPushButton* button = PushButton(this);
    QStylePainter painter(button);
    QStyleOptionButton option;
    // The option's text and icon stay empty, so the style adds no caption of its own.
    option.initFrom(button);
    option.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
    option.state |= button->isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const bool pressed = button->isDown();
    const QImage frame = GlyphFrame(pressed);
    if (!frame.isNull())
        painter.drawImage(GlyphRect(pressed).topLeft(), frame);
    if (Caption().isEmpty())
        return;
    painter.setFont(button->font());
    painter.setPen(Enabled() ? ColorToQColor(Font()->Color())
                             : button->palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(CaptionRect(pressed), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, Caption());
}

QSize TBitBtn::GlyphSize() const
{
    if (glyph_->Empty())
        return QSize(0, 0);
    // Integer division drops leftover columns: a strip 33 wide with 2 frames gives frames of 16.
    return QSize(glyph_->Width() / numGlyphs_, glyph_->Height());
}

QSize TBitBtn::CaptionSize() const
{
    if (Caption().isEmpty())
        return QSize(0, 0);
    // Measured with the same mnemonic flag as the drawing, so the "&" of an access key takes no
    // width.
    return QFontMetrics(Widget()->font()).size(Qt::TextShowMnemonic, Caption());
}

void TBitBtn::LayOut(int& glyphLeft, int& captionLeft) const
{
    const int room = Width() - 2 * kBevel;
    const int glyphWidth = GlyphSize().width(), captionWidth = CaptionSize().width();
    const bool both = glyphWidth > 0 && captionWidth > 0;
    // With only a glyph or only a caption there is no gap, so the single item is centred without
    // an offset.
    int margin = margin_, spacing = both ? spacing_ : 0;
    if (margin < 0 && spacing < 0) {
        // Both open: the free room is split into three equal parts. For a width of 75, a glyph of
        // 16 and a caption of 20, room is 71 and each part 35 / 3 = 11, which puts the glyph at 13
        // and the caption at 40.
        margin = (room - glyphWidth - captionWidth) / (both ? 3 : 2);
        spacing = both ? margin : 0;
    } else if (margin < 0) {
        // Only the margin open: with the same sizes and a spacing of 4, it is 31 / 2 = 15, so the
        // glyph starts at 17 and the caption at 37.
        margin = (room - glyphWidth - spacing - captionWidth) / 2;
    } else if (spacing < 0) {
        spacing = (room - margin - glyphWidth - captionWidth) / 2;
    }
    glyphLeft = kBevel + margin;
    captionLeft = glyphLeft + glyphWidth + spacing;
}

QRect TBitBtn::GlyphRect(bool pressed) const
{
    int glyphLeft = 0, captionLeft = 0;
    LayOut(glyphLeft, captionLeft);
    const QSize size = GlyphSize();
    // For a height of 25 and a glyph 16 high, the top is 2 + (21 - 16) / 2 = 4.
    const int top = kBevel + (Height() - 2 * kBevel - size.height()) / 2;
    return QRect(QPoint(glyphLeft, top), size).translated(pressed ? QPoint(1, 1) : QPoint());
}

QRect TBitBtn::CaptionRect(bool pressed) const
{
    int glyphLeft = 0, captionLeft = 0;
    LayOut(glyphLeft, captionLeft);
    const QSize size = CaptionSize();
    const int top = kBevel + (Height() - 2 * kBevel - size.height()) / 2;
    return QRect(QPoint(captionLeft, top), size).translated(pressed ? QPoint(1, 1) : QPoint());
}

QImage TBitBtn::GlyphFrame(bool pressed) const
{
    if (glyph_->Empty())
        return {};
    const QImage& image = glyph_->Image();
    // Read from the whole strip, so the first frame's corner sets the see-through colour for every
    // frame. The check for an empty glyph must come first, as there would be no pixel to read.
    const QRgb seeThrough = image.pixel(0, image.height() - 1);
    const QSize size = GlyphSize();
    const auto frame = [&](int index) {
        QImage copy = image.copy(QRect(QPoint(index * size.width(), 0), size)).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < copy.height(); ++y)
            for (int x = 0; x < copy.width(); ++x)
                if (copy.pixel(x, y) == seeThrough)
                    copy.setPixel(x, y, qRgba(0, 0, 0, 0));
        return copy;
    };
    // Disabled goes before pressed. A strip of one frame has no disabled picture, so the embossed
    // look is made from the first.
    if (!Enabled())
        return numGlyphs_ >= 2 ? frame(1) : Embossed(image.copy(QRect(QPoint(0, 0), size)), seeThrough);
    if (pressed && numGlyphs_ >= 3)
        return frame(2);
    return frame(0);
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TBitBtn::staticMetaObject, formkit::Make<TBitBtn>);

} // namespace
