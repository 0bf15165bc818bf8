#include "Label.h"

#include "Canvas.h"

#include <QPainter>
#include <QTextBoundaryFinder>

// The label draws its text through a canvas of its own, onto an image of its size. So its text is
// measured and placed exactly as a form's canvas would place it.
class TLabel::Target : public formkit::CanvasTarget {
public:
    QImage image;
    QImage& CanvasImage() override { return image; }
    QRegion CanvasClip() const override { return QRegion(image.rect()); }
    void CanvasChanged(const QRect&) override {}
};

TLabel::TLabel(TComponent* AOwner)
    : TGraphicControl(AOwner), target_(std::make_unique<Target>()), canvas_(new TCanvas(target_.get(), this))
{
    canvas_->Brush()->SetStyle(TBrush::bsClear);
    canvas_->Font()->Assign(*Font());
    SetParentColor(true);
    SetBounds(0, 0, 65, 17);
    AdjustBounds();
}

TLabel::~TLabel() = default;

void TLabel::SetAutoSize(bool value)
{
    if (autoSize_ == value)
        return;
    // A size put off is measured by the rules before this change, as it would have been at once.
    TakeDeferredSize();
    autoSize_ = value;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool value)
{
    if (wordWrap_ == value)
        return;
    TakeDeferredSize();
    wordWrap_ = value;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool value)
{
    if (transparent_ == value)
        return;
    transparent_ = value;
    Invalidate();
}

void TLabel::SetAlignment(TAlignment value)
{
    if (alignment_ == value)
        return;
    TakeDeferredSize();
    alignment_ = value;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout value)
{
    if (layout_ == value)
        return;
    layout_ = value;
    Invalidate();
}

void TLabel::SetCaption(const QString& value)
{
    if (value == Caption())
        return;
    TGraphicControl::SetCaption(value);
    AdjustBounds();
}

void TLabel::SetBounds(int left, int top, int width, int height)
{
    // Compared with the width it has now: a size put off is taken first, at the old wrapping width.
    TakeDeferredSize();
    const bool widthChanged = width != Width();
    wrapWidth_ = width;
    TGraphicControl::SetBounds(left, top, width, height);
    // A wrapping label given another width breaks its lines anew, and its height follows.
    if (widthChanged && wordWrap_)
        AdjustBounds();
}

void TLabel::Loaded()
{
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TLabel::ChangeScale(int M, int D)
{
    // The width to wrap at scales, not the width the label may have widened to.
    const int wrapWidth = formkit::MulDiv(wrapWidth_, M, D);
    TGraphicControl::ChangeScale(M, D);
    wrapWidth_ = wrapWidth;
    AdjustBounds();
}

void TLabel::FontChanged()
{
    canvas_->Font()->Assign(*Font());
    AdjustBounds();
    Invalidate();
}

void TLabel::EnabledChanged()
{
    Invalidate();
}

int TLabel::LineHeight() const
{
    return canvas_->TextHeight(QString());
}

int TLabel::TextWidth(const QString& text) const
{
    return canvas_->TextWidth(text);
}

QStringList TLabel::Lines() const
{
    return LayOut(wordWrap_ ? wrapWidth_ : Width());
}

namespace {

// Spaces at the end of a broken line take no room.
QString TrimEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

} // namespace

QStringList TLabel::LayOut(int width) const
{
    // A caption's lines end in CR LF, CR or LF. Not split with a regular expression: compiling
    // one at start-up brings about 0.5 MB of the regular-expression library into memory for this
    // alone.
    QString text = Caption();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList paragraphs = text.split(u'\n');
    if (!wordWrap_)
        return paragraphs;
    QStringList lines;
    for (const QString& paragraph : paragraphs) {
        // Break where a line may break (after spaces, between Japanese characters), as many
        // pieces to a line as fit; a piece wider than the label stands alone on its line.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, paragraph);
        qsizetype start = 0, fitting = 0;
        while (breaks.toNextBoundary() > 0) {
            const qsizetype end = breaks.position();
            if (TextWidth(TrimEnd(paragraph.mid(start, end - start))) <= width || fitting == start) {
                fitting = end;
                continue;
            }
            lines.append(TrimEnd(paragraph.mid(start, fitting - start)));
            start = fitting;
            fitting = end;
            if (TextWidth(TrimEnd(paragraph.mid(start, end - start))) > width) {
                lines.append(TrimEnd(paragraph.mid(start, end - start)));
                start = fitting;
            }
        }
        if (start < paragraph.size() || paragraph.isEmpty())
            lines.append(TrimEnd(paragraph.mid(start)));
    }
    return lines;
}

void TLabel::AdjustBounds()
{
    // While its description is read a label sizes itself once, in Loaded, not for each property.
    if (!autoSize_ || Loading())
        return;
    DeferSizing();
    // Measuring text loads the font: a label off the screen (a dialog not yet opened) takes its
    // size in the pass before its window shows.
    if (ParentShowing())
        TakeDeferredSize();
}

QRect TLabel::SizedBounds() const
{
    const QRect taken = TakenBounds();
    if (!autoSize_ || Loading())
        return taken;
    const QStringList lines = LayOut(wordWrap_ ? wrapWidth_ : taken.width());
    // A wrapping label keeps its width unless a word alone is wider: it widens to show it whole.
    int width = wordWrap_ ? wrapWidth_ : 0;
    for (const QString& line : lines)
        width = qMax(width, TextWidth(line));
    // An empty caption still takes the room of one space.
    if (!wordWrap_ && Caption().isEmpty())
        width = TextWidth(QStringLiteral(" "));
    const int height = int(lines.size()) * LineHeight();
    // A right-aligned label keeps its right edge.
    const int left = alignment_ == taRightJustify && !wordWrap_ ? taken.right() + 1 - width : taken.x();
    return QRect(left, taken.y(), width, height);
}

void TLabel::Paint(QPainter& painter)
{
    if (Width() <= 0 || Height() <= 0)
        return;
    QImage& image = target_->image;
    const auto* below = dynamic_cast<const QImage*>(painter.device());
    if (transparent_ && below) {
        // The text goes over what the parent has painted, as if drawn there directly.
        image = below->copy(painter.transform().mapRect(QRect(0, 0, Width(), Height())));
    } else {
        image = QImage(Width(), Height(), QImage::Format_ARGB32_Premultiplied);
        image.fill(transparent_ ? QColor(Qt::transparent) : ColorToQColor(Color()));
    }

    const QStringList lines = Lines();
    const int lineHeight = LineHeight();
    const int textHeight = int(lines.size()) * lineHeight;
    int top = 0;
    if (layout_ == tlCenter)
        top = (Height() - textHeight) / 2;
    else if (layout_ == tlBottom)
        top = Height() - textHeight;

    auto drawLines = [&](int dx, int dy, TColor color) {
        canvas_->Font()->SetColor(color);
        int y = top + dy;
        for (const QString& line : lines) {
            int x = 0;
            if (alignment_ == taRightJustify)
                x = Width() - TextWidth(line);
            else if (alignment_ == taCenter)
                x = (Width() - TextWidth(line)) / 2;
            canvas_->TextOut(x + dx, y, line);
            y += lineHeight;
        }
    };
    if (Enabled()) {
        drawLines(0, 0, Font()->Color());
    } else {
        // Disabled text: engraved, a light copy one pixel down and right under a shadowed one.
        drawLines(1, 1, clBtnHighlight);
        drawLines(0, 0, clBtnShadow);
        canvas_->Font()->SetColor(Font()->Color());
    }
    painter.drawImage(0, 0, image);
}

namespace {

// Form descriptions name the class.
const formkit::ClassRegistration registration(TLabel::staticMetaObject, formkit::Make<TLabel>);

} // namespace
