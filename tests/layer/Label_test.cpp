// Labels: sized to their text, wrapped at their width, drawn like a canvas's text on their colour
// or over their parent's background.
#include "Application.h"
#include "FormBuilder.h"
#include "FormTesting.h"
#include "Forms.h"
#include "Label.h"
#include "Panel.h"
#include "Printers.h"
#include "StandIns.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr TColor kFormColor = 0x00336699, kLabelColor = 0x0000FFFF;

class Labels : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = new TForm(Application);
        form_->SetBorderStyle(TForm::bsNone);
        form_->SetBounds(0, 0, 240, 120);
        form_->SetColor(kFormColor);
        form_->Font()->SetName(QStringLiteral("ＭＳ Ｐゴシック"));
        form_->Font()->SetHeight(-12);
        form_->Font()->SetColor(clBlack);
    }
    void TearDown() override { delete form_; }

    TLabel* NewLabel(const QString& caption, int left = 10, int top = 10)
    {
        auto* label = new TLabel(form_);
        label->SetParent(form_);
        label->SetBounds(left, top, 65, 17);
        label->SetCaption(caption);
        return label;
    }
    QImage Shown()
    {
        form_->Show();
        EXPECT_TRUE(formtest::PumpUntil([this] { return form_->Widget()->isVisible(); }));
        formtest::Pump(20);
        return formtest::Grab(form_);
    }

    TForm* form_ = nullptr;
};

TEST_F(Labels, AutoSizeTakesTheSizeOfTheText)
{
    formtest::TextReference text(*form_->Font());
    const int line = text.LineHeight();
    ASSERT_GT(line, 0);
    struct Case {
        QString caption;
        QSize size;
    };
    const Case cases[] = {
        {QStringLiteral("Product Name"), QSize(text.Width(QStringLiteral("Product Name")), line)},
        {QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), QSize(text.Width(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報")), line)},
        // An empty caption keeps the room of one space, so the label can still be seen and hit.
        {QString(), QSize(text.Width(QStringLiteral(" ")), line)},
        // Line ends start new lines; the widest line gives the width.
        {QStringLiteral("a\r\nwide line\nb"), QSize(text.Width(QStringLiteral("wide line")), 3 * line)},
    };
    for (const Case& c : cases) {
        TLabel* label = NewLabel(c.caption.isEmpty() ? QStringLiteral("x") : QStringLiteral("y"));
        label->SetCaption(c.caption);
        EXPECT_EQ(label->BoundsRect(), QRect(QPoint(10, 10), c.size)) << c.caption.toStdString();
        delete label;
    }

    TLabel* fixed = NewLabel(QStringLiteral("Version"));
    fixed->SetAutoSize(false);
    fixed->SetBounds(10, 10, 30, 40);
    fixed->SetCaption(QStringLiteral("Copyright"));
    EXPECT_EQ(fixed->BoundsRect(), QRect(10, 10, 30, 40));
}

TEST_F(Labels, AutoSizeFollowsTheFont)
{
    TLabel* label = NewLabel(QStringLiteral("Comments"));
    form_->Font()->SetHeight(-24);
    formtest::TextReference text(*form_->Font());
    EXPECT_EQ(label->Width(), text.Width(QStringLiteral("Comments")));
    EXPECT_EQ(label->Height(), text.LineHeight());
}

TEST_F(Labels, RightAlignedLabelKeepsItsRightEdge)
{
    TLabel* label = NewLabel(QStringLiteral("OK"));
    label->SetAlignment(TLabel::taRightJustify);
    const int right = label->Left() + label->Width();
    label->SetCaption(QStringLiteral("Product Name"));
    EXPECT_EQ(label->Left() + label->Width(), right);
}

TEST_F(Labels, WordWrapBreaksAtTheWidth)
{
    formtest::TextReference text(*form_->Font());
    struct Case {
        QString caption;
        QString widthOf; // the label is given the width of this text
        QStringList lines;
    };
    const Case cases[] = {
        {QStringLiteral("one two three"), QStringLiteral("one two"), {"one two", "three"}},
        {QStringLiteral("one two three"), QStringLiteral("one two three"), {"one two three"}},
        // A word wider than the label is not cut: it stands alone on its line, and the label
        // widens to show it whole.
        {QStringLiteral("a verylongword b"), QStringLiteral("a"), {"a", "verylongword", "b"}},
        {QStringLiteral("Comments"), QStringLiteral("Comm"), {"Comments"}},
        // Japanese text breaks between its characters.
        {QStringLiteral("時報時報時報"), QStringLiteral("時報"), {"時報", "時報", "時報"}},
        // Spaces at a break take no room; line ends still break; an empty line stays a line.
        {QStringLiteral("one   two"), QStringLiteral("one"), {"one", "two"}},
        {QStringLiteral("one\n\ntwo"), QStringLiteral("one two"), {"one", "", "two"}},
        // CR LF is one line end, a lone CR another.
        {QStringLiteral("one\r\n\rtwo\rthree"), QStringLiteral("three"), {"one", "", "two", "three"}},
    };
    for (const Case& c : cases) {
        TLabel* label = NewLabel(QString());
        label->SetWordWrap(true);
        label->SetBounds(10, 10, text.Width(c.widthOf), 17);
        label->SetCaption(c.caption);
        int width = text.Width(c.widthOf);
        for (const QString& line : c.lines)
            width = qMax(width, text.Width(line));
        EXPECT_EQ(label->Lines(), c.lines) << c.caption.toStdString();
        EXPECT_EQ(label->Width(), width) << c.caption.toStdString();
        EXPECT_EQ(label->Height(), int(c.lines.size()) * text.LineHeight()) << c.caption.toStdString();
        delete label;
    }
}

TEST_F(Labels, StoredWidthIsTheWrappingWidthWhateverTheOrderOfProperties)
{
    // A description stores the width first, then the caption, then WordWrap: the caption alone
    // would stretch the label to one long line; the wrap must still use the stored width.
    formtest::TextReference text(*form_->Font());
    const int width = text.Width(QStringLiteral("one two"));
    TLabel* label = NewLabel(QString());
    label->SetBounds(10, 10, width, 13);
    label->SetCaption(QStringLiteral("one two three"));
    label->SetWordWrap(true);
    EXPECT_EQ(label->Width(), width);
    EXPECT_EQ(label->Lines(), QStringList({"one two", "three"}));
}

TEST_F(Labels, DrawsTheTextLikeACanvasOnItsColourOrOverTheBackground)
{
    formtest::TextReference text(*form_->Font());
    TLabel* opaque = NewLabel(QStringLiteral("Version"), 10, 10);
    opaque->SetParentColor(false);
    opaque->SetColor(kLabelColor);
    TLabel* clear = NewLabel(QStringLiteral("Version"), 10, 40);
    clear->SetTransparent(true);
    TLabel* right = NewLabel(QStringLiteral("OK"), 10, 70);
    right->SetAutoSize(false);
    right->SetBounds(10, 70, 60, 20);
    right->SetAlignment(TLabel::taRightJustify);
    right->SetLayout(TLabel::tlBottom);
    const QImage shown = Shown();

    const QSize size = opaque->BoundsRect().size();
    EXPECT_EQ(shown.copy(opaque->BoundsRect()), text.Drawn(QStringLiteral("Version"), size, kLabelColor));
    EXPECT_EQ(shown.copy(clear->BoundsRect()), text.Drawn(QStringLiteral("Version"), size, kFormColor));
    const int okWidth = text.Width(QStringLiteral("OK"));
    EXPECT_EQ(shown.copy(right->BoundsRect()),
              text.Drawn(QStringLiteral("OK"), QSize(60, 20), kFormColor, 60 - okWidth, 20 - text.LineHeight()));
}

// Off the screen a label's bounds read as its text's size, taken before it shows; on the screen it
// takes that size at once. Each chain of changes must leave both where the other is.
TEST_F(Labels, SizesAlikeOffAndOnTheScreen)
{
    formtest::TextReference text(*form_->Font());
    const int wrapWidth = text.Width(QStringLiteral("one two"));
    const std::function<void(TLabel*)> steps[] = {
        [](TLabel* label) { label->SetCaption(QStringLiteral("Product Name")); },
        [](TLabel* label) { label->Font()->SetHeight(-17); },
        [](TLabel* label) {
            label->SetAlignment(TLabel::taRightJustify);
            label->SetCaption(QStringLiteral("OK"));
        },
        [](TLabel* label) { label->SetCaption(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報")); },
        // Scaled by a factor that rounds: the right edge kept must be the one of the text's size.
        [](TLabel* label) { label->ChangeScale(7, 5); },
        [wrapWidth](TLabel* label) {
            label->SetWordWrap(true);
            label->SetBounds(label->Left(), label->Top(), wrapWidth, 13);
            label->SetCaption(QStringLiteral("one two three"));
        },
        [](TLabel* label) { label->ChangeScale(5, 7); },
        // A wrapping label given a new width breaks its lines anew and takes their height.
        [wrapWidth](TLabel* label) { label->SetBounds(20, 10, 2 * wrapWidth, 5); },
        [](TLabel* label) { label->SetWidth(3); },
        // Sizing switched off keeps the size the last caption gave.
        [](TLabel* label) {
            label->SetWordWrap(false);
            label->SetCaption(QStringLiteral("Copyright"));
            label->SetAutoSize(false);
        },
    };
    auto* onScreen = new TForm(Application);
    onScreen->SetBorderStyle(TForm::bsNone);
    onScreen->SetBounds(300, 0, 240, 120);
    onScreen->Font()->Assign(*form_->Font());
    onScreen->Show();
    ASSERT_TRUE(formtest::PumpUntil([onScreen] { return onScreen->Widget()->isVisible(); }));
    for (size_t count = 1; count <= std::size(steps); ++count) {
        TLabel* off = NewLabel(QStringLiteral("Version"), 31, 10);
        auto* on = new TLabel(onScreen);
        on->SetParent(onScreen);
        on->SetBounds(31, 10, 65, 17);
        on->SetCaption(QStringLiteral("Version"));
        for (size_t i = 0; i < count; ++i) {
            steps[i](off);
            steps[i](on);
        }
        EXPECT_EQ(off->BoundsRect(), on->BoundsRect()) << "after " << count << " steps";
        EXPECT_EQ(off->Lines(), on->Lines()) << "after " << count << " steps";
        delete off;
        delete on;
    }
    delete onScreen;
}

// A size put off while the window was hidden is taken before the window first paints: the label
// is drawn whole at the size of its present text, in the form and in a panel shown later.
TEST_F(Labels, PutOffSizeIsTakenBeforeTheFirstPaint)
{
    formtest::TextReference text(*form_->Font());
    TLabel* label = NewLabel(QStringLiteral("OK"), 10, 10);
    label->SetParentColor(false);
    label->SetColor(kLabelColor);
    label->SetCaption(QStringLiteral("Product Name"));
    auto* panel = new TPanel(form_);
    panel->SetParent(form_);
    panel->SetBevelOuter(TPanel::bvNone);
    panel->SetBounds(0, 60, 240, 60);
    panel->SetVisible(false);
    auto* inPanel = new TLabel(form_);
    inPanel->SetParent(panel);
    inPanel->SetBounds(10, 10, 65, 17);
    inPanel->SetParentColor(false);
    inPanel->SetColor(kLabelColor);
    inPanel->SetCaption(QStringLiteral("Comments"));

    const QImage shown = Shown();
    const QSize size(text.Width(QStringLiteral("Product Name")), text.LineHeight());
    EXPECT_EQ(shown.copy(QRect(QPoint(10, 10), size)), text.Drawn(QStringLiteral("Product Name"), size, kLabelColor));
    EXPECT_EQ(shown.pixel(10 + size.width(), 10), ColorToQColor(kFormColor).rgb());

    inPanel->SetCaption(QStringLiteral("Comments and more"));
    panel->SetVisible(true);
    formtest::Pump(20);
    const QSize panelSize(text.Width(QStringLiteral("Comments and more")), text.LineHeight());
    EXPECT_EQ(formtest::Grab(form_).copy(QRect(QPoint(10, 70), panelSize)),
              text.Drawn(QStringLiteral("Comments and more"), panelSize, kLabelColor));
}

// A label that leaves a shown window, however it leaves, leaves the window's own colour behind.
TEST_F(Labels, AreaALabelLeavesShowsTheWindowAgain)
{
    struct Case {
        const char* how;
        // Makes the label leave; returns it when it still exists.
        TLabel* (*leave)(TLabel*);
    };
    const Case cases[] = {
        {"hidden",
         [](TLabel* label) {
             label->SetVisible(false);
             return label;
         }},
        {"taken out of its parent",
         [](TLabel* label) {
             label->SetParent(nullptr);
             return label;
         }},
        {"deleted",
         [](TLabel* label) {
             delete label;
             return static_cast<TLabel*>(nullptr);
         }},
    };
    const QRgb formColour = ColorToQColor(kFormColor).rgb();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TLabel* label = NewLabel(QStringLiteral("Version"), 10, 10);
        label->SetParentColor(false);
        label->SetColor(kLabelColor);
        const QRect area = label->BoundsRect();
        ASSERT_EQ(Shown().pixel(area.topLeft()), ColorToQColor(kLabelColor).rgb());
        TLabel* left = c.leave(label);
        formtest::Pump(20);
        const QImage shown = formtest::Grab(form_);
        EXPECT_EQ(shown.pixel(area.topLeft()), formColour);
        EXPECT_EQ(shown.pixel(area.bottomRight()), formColour);
        delete left;
    }
}

TEST_F(Labels, ParentColourByDefault)
{
    TLabel* label = NewLabel(QStringLiteral("Version"));
    EXPECT_TRUE(label->ParentColor());
    EXPECT_EQ(label->Color(), kFormColor);
    form_->SetColor(clWhite);
    EXPECT_EQ(label->Color(), clWhite);
}

TEST_F(Labels, ReadFromADescription)
{
    formtest::SetFormDescription(QStringLiteral("TForm"), QByteArray(R"(object LabelForm: TForm
  Left = 0
  Top = 0
  BorderStyle = bsNone
  ClientHeight = 50
  ClientWidth = 100
  Font.Height = -12
  Font.Name = 'Times New Roman'
  Scaled = False
  object Title: TLabel
    Left = 4
    Top = 6
    Width = 5
    Height = 5
    Caption = 'Title'
    Alignment = taCenter
    Layout = tlCenter
    Transparent = True
    WordWrap = True
  end
end
)"));
    auto* form = new TForm(Application);
    form->Build();
    formtest::SetFormDescription(QStringLiteral("TForm"), QByteArray());
    auto* label = qobject_cast<TLabel*>(form->FindComponent(QStringLiteral("Title")));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Parent(), form);
    EXPECT_EQ(label->Alignment(), TLabel::taCenter);
    EXPECT_EQ(label->Layout(), TLabel::tlCenter);
    EXPECT_TRUE(label->Transparent());
    // Too narrow for its one word: it widens to show the word whole.
    EXPECT_EQ(label->Width(), formtest::TextReference(*label->Font()).Width(QStringLiteral("Title")));
    EXPECT_EQ(label->Lines(), QStringList({"Title"}));
    delete form;
}

} // namespace
