// What the layer's accessible interfaces give a screen reader, headless: a window's face made of
// the texts its canvas drew and its named pictures, forgotten when painted over; graphic controls
// as children of their window; the items of an open pop-up menu with their check marks, chosen
// through the press action; spin buttons with their position; edits as one run of text, and with a
// spin button attached as spin fields. (The events need a screen reader on the bus: the system test
// hears them.)
#include "Accessibility.h"
#include "Application.h"
#include "Edit.h"
#include "FormTesting.h"
#include "Forms.h"
#include "Image.h"
#include "Label.h"
#include "Menus.h"
#include "Printers.h"
#include "UpDown.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Gives each test one borderless 100 by 42 form whose paint handler calls a function the test
// supplies. A test adds its controls first, then calls Show, and from there drives the window
// through Repaint or by drawing on the canvas directly. The helpers look the window and its face
// up again on every call, so a test sees the tree as it stands at that moment.
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = new TForm(Application);
        form_->SetBorderStyle(TForm::bsNone);
        form_->SetCaption(QStringLiteral("Face"));
        form_->SetBounds(0, 0, 100, 42);
        form_->Canvas()->Font()->SetName(QStringLiteral("Times New Roman"));
        form_->Canvas()->Font()->SetHeight(28);
        // The handler looks paint_ up at each paint instead of copying it, so Show can put in
        // another function after the handler is set.
        form_->SetOnPaint(TNotifyEvent([this](TObject*) { paint_(); }));
    }
    void TearDown() override { delete form_; }

    // Stores the function before showing the form, so the first paint already uses it. Whatever it
    // captures by reference must outlive every later pump of events. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void Show(std::function<void()> paint)
    {
        paint_ = std::move(paint);
        form_->Show();
        ASSERT_TRUE(formtest::PumpUntil([this] { return form_->Widget()->isVisible(); }));
        formtest::Pump(20);
    }
    // Paints the whole window again, as an expose does.
    void Repaint()
    {
        form_->Invalidate();
        formtest::Pump(20);
    }

    QAccessibleInterface* Window() const { return QAccessible::queryAccessibleInterface(form_->Widget()); }
    // Finds the face by the identity of its object, not by role or position, and returns null
    // while the window has no such child.
    QAccessibleInterface* Face() const
    {
        QAccessibleInterface* window = Window();
        for (int i = 0; i < window->childCount(); ++i) {
            // The face is the record of the texts the window shows.
            if (window->child(i)->object() == static_cast<formkit::Surface*>(form_->Widget())->Texts())
                return window->child(i);
        }
        return nullptr;
    }
    // A missing face reads as an empty string, so a comparison with expected text fails instead of
    // dereferencing null.
    QString FaceName() const { return Face() ? Face()->text(QAccessible::Name) : QString(); }

    // Makes a 4 by 12 picture with its top at 15. With an empty name it adds nothing to what the
    // face reads.
    TImage* NewPicture(int left, const QString& name)
    {
        auto* image = new TImage(form_);
        image->SetParent(form_);
        image->SetBounds(left, 15, 4, 12);
        image->SetAccessibleName(name);
        return image;
    }

    TForm* form_ = nullptr;
    // Starts as an empty lambda, not an empty std::function, because calling the latter throws.
    std::function<void()> paint_ = [] {};
};

TEST_F(Accessibility, FaceReadsTheTextsAndNamedPicturesLeftToRightBlinkingOrNot)
{
    TImage* colon = NewPicture(48, QStringLiteral(":"));
    NewPicture(2, QString());
    // The right-hand text is drawn first on purpose: the order read must come from the positions.
    // "10" at 17, the colon at 48 and "00" at 59 give "10:00", and the unnamed picture at 2 is
    // left out.
    Show([this] {
        form_->Canvas()->TextOut(59, 7, QStringLiteral("00"));
        form_->Canvas()->TextOut(17, 7, QStringLiteral("10"));
    });
    ASSERT_NE(Face(), nullptr);
    EXPECT_EQ(Window()->role(), QAccessible::Window);
    EXPECT_EQ(Window()->text(QAccessible::Name), QStringLiteral("Face"));
    EXPECT_EQ(Face()->role(), QAccessible::StatusBar);
    EXPECT_EQ(Face()->parent()->object(), form_->Widget());
    EXPECT_EQ(FaceName(), QStringLiteral("10:00"));
    QAccessibleTextInterface* text = Face()->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("10:00"));
    // Hiding the colon is what a blink does. The name must stay "10:00", or a reader would hear a
    // change at each blink.
    colon->SetVisible(false);
    Repaint();
    EXPECT_EQ(FaceName(), QStringLiteral("10:00"));
    // Pictures are read in the face, not as children of their own.
    for (int i = 0; i < Window()->childCount(); ++i)
        EXPECT_NE(Window()->child(i)->role(), QAccessible::Graphic);
}

TEST_F(Accessibility, TextsPaintedOverAreForgotten)
{
    // Each case starts from "12" drawn at (17, 7) and names what is still readable after one more
    // drawing. Filled areas and texts that overlap it remove it. An outline or a line does not,
    // even though the line at y 20 crosses the digits.
    const struct {
        const char* what;
        std::function<void(TCanvas*)> over;
        QString left;
    } cases[] = {
        {"a text over part of it", [](TCanvas* c) { c->TextOut(30, 10, QStringLiteral("9")); }, QStringLiteral("9")},
        {"a fill", [](TCanvas* c) { c->FillRect(QRect(20, 20, 4, 4)); }, QString()},
        {"a filled rectangle", [](TCanvas* c) { c->Rectangle(0, 0, 100, 42); }, QString()},
        {"a hollow rectangle",
         [](TCanvas* c) {
             c->Brush()->SetStyle(TBrush::bsClear);
             c->Rectangle(0, 0, 100, 42);
         },
         QStringLiteral("12")},
        {"a line", [](TCanvas* c) { c->MoveTo(0, 20), c->LineTo(99, 20); }, QStringLiteral("12")},
        {"a text beside it", [](TCanvas* c) { c->TextOut(70, 7, QStringLiteral("x")); }, QStringLiteral("12x")},
    };
    // The form's own paint draws no text, so each Repaint below clears the record and the next
    // case starts from nothing.
    Show([] {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCanvas* canvas = form_->Canvas();
        // The hollow rectangle case leaves the brush clear, so it is made solid again before each
        // case.
        canvas->Brush()->SetStyle(TBrush::bsSolid);
        canvas->TextOut(17, 7, QStringLiteral("12"));
        c.over(canvas);
        EXPECT_EQ(formkit::FaceText(static_cast<formkit::Surface*>(form_->Widget())), c.left);
        // The window's own background painted over everything.
        Repaint();
        EXPECT_EQ(formkit::FaceText(static_cast<formkit::Surface*>(form_->Widget())), QString());
    }
}

// A paint clipped to a part without text (the colon's, at a blink) fills the whole face and
// draws the texts again, but the clip leaves their pixels as they were: they stay readable.
TEST_F(Accessibility, PaintClippedAwayFromTheTextsKeepsThem)
{
    // Unclipped, the rectangle would wipe both texts and the two TextOut calls would record them
    // again. Under the clip neither may alter the record.
    Show([this] {
        TCanvas* canvas = form_->Canvas();
        canvas->Brush()->SetStyle(TBrush::bsSolid);
        canvas->Rectangle(0, 0, 100, 42);
        canvas->TextOut(17, 7, QStringLiteral("10"));
        canvas->TextOut(59, 7, QStringLiteral("00"));
    });
    ASSERT_EQ(FaceName(), QStringLiteral("1000"));
    // This strip spans x 48 to 51, between the texts that begin at 17 and 59.
    form_->InvalidateRect(QRect(48, 15, 4, 12));
    formtest::Pump(20);
    EXPECT_EQ(FaceName(), QStringLiteral("1000"));
}

// The face's value counts the changes of what it shows, so that a screen reader hears each one;
// a repaint of the same text is no change.
TEST_F(Accessibility, FaceValueCountsTheChangesOfItsText)
{
    QString shown = QStringLiteral("10");
    // The text is captured by reference, so assigning to it and repainting is enough to change
    // what the face shows.
    Show([this, &shown] { form_->Canvas()->TextOut(17, 7, shown); });
    ASSERT_NE(Face(), nullptr);
    QAccessibleValueInterface* value = Face()->valueInterface();
    ASSERT_NE(value, nullptr);
    // The text already on show when counting begins is not itself a change, so the count starts at
    // 0.
    EXPECT_EQ(value->currentValue(), QVariant(0));
    EXPECT_EQ(value->minimumValue(), QVariant(0));
    struct Step {
        const char* text;
        int value;
    };
    // Every repaint clears the window and draws the text again, yet only a different result
    // counts: 10 keeps 0, 11 gives 1, 11 again stays at 1, and 12 gives 2.
    for (const Step& step : {Step{"10", 0}, Step{"11", 1}, Step{"11", 1}, Step{"12", 2}}) {
        SCOPED_TRACE(step.text);
        shown = QString::fromLatin1(step.text);
        Repaint();
        EXPECT_EQ(FaceName(), shown);
        EXPECT_EQ(value->currentValue(), QVariant(step.value));
    }
    // It is read, not set.
    value->setCurrentValue(7);
    EXPECT_EQ(value->currentValue(), QVariant(2));
}

TEST_F(Accessibility, FaceComesWithTheFirstText)
{
    Show([] {});
    EXPECT_EQ(Face(), nullptr);
    // Drawn straight on the canvas, outside any paint: the record is made by the drawing itself,
    // not by the paint event.
    form_->Canvas()->TextOut(17, 7, QStringLiteral("10"));
    EXPECT_EQ(FaceName(), QStringLiteral("10"));
}

TEST_F(Accessibility, LabelsAreChildrenOfTheirWindowAndControlsTakeTheirNames)
{
    auto* label = new TLabel(form_);
    label->SetParent(form_);
    label->SetBounds(5, 5, 40, 13);
    label->SetCaption(QStringLiteral("Version"));
    auto* edit = new TEdit(form_);
    edit->SetParent(form_);
    edit->SetAccessibleName(QStringLiteral("アラームの時"));
    auto* upDown = new TUpDown(form_);
    upDown->SetParent(form_);
    upDown->SetAccessibleName(QStringLiteral("アラームの時"));
    upDown->SetMax(23);
    upDown->SetPosition(7);
    // Nothing is drawn on the form's own canvas, so no face joins the three children counted
    // below.
    Show([] {});
    QList<QAccessibleInterface*> children;
    for (int i = 0; i < Window()->childCount(); ++i)
        children.append(Window()->child(i));
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children[0]->object(), label);
    EXPECT_EQ(children[0]->role(), QAccessible::StaticText);
    EXPECT_EQ(children[0]->text(QAccessible::Name), QStringLiteral("Version"));
    EXPECT_EQ(children[0]->parent(), Window());
    EXPECT_EQ(Window()->indexOfChild(children[0]), 0);
    // The interface fetched before the label was hidden must report the new state, so the state is
    // read live.
    label->SetVisible(false);
    EXPECT_TRUE(children[0]->state().invisible);
    EXPECT_EQ(children[1]->role(), QAccessible::EditableText);
    EXPECT_EQ(children[1]->text(QAccessible::Name), QStringLiteral("アラームの時"));
    QAccessibleInterface* spin = children[2];
    EXPECT_EQ(spin->role(), QAccessible::SpinBox);
    EXPECT_EQ(spin->text(QAccessible::Name), QStringLiteral("アラームの時"));
    ASSERT_NE(spin->valueInterface(), nullptr);
    EXPECT_EQ(spin->valueInterface()->currentValue().toInt(), 7);
    EXPECT_EQ(spin->valueInterface()->maximumValue().toInt(), 23);
    // The edit has the same accessible name but was never made the spin button's associate, so
    // setting the value moves the position and leaves the edit's text empty.
    spin->valueInterface()->setCurrentValue(12);
    EXPECT_EQ(upDown->Position(), 12);
    EXPECT_EQ(edit->Text(), QString()) << "not the associate";
}

TEST_F(Accessibility, EditsAreReadAsOneRunOfTextAndWithASpinButtonAsSpinFields)
{
    auto* path = new TEdit(form_);
    path->SetParent(form_);
    path->SetBounds(0, 0, 80, 20);
    path->SetText(QStringLiteral("/tmp/todelete2.wav"));
    auto* hour = new TEdit(form_);
    hour->SetParent(form_);
    hour->SetBounds(0, 20, 25, 20);
    auto* upDown = new TUpDown(form_);
    upDown->SetParent(form_);
    upDown->SetMax(23);
    // Association is what turns the hour edit into a spin field; the path edit has none and
    // therefore offers no value interface.
    upDown->SetAssociate(hour);
    Show([] {});
    QAccessibleInterface* pathEdit = QAccessible::queryAccessibleInterface(path->Widget());
    QAccessibleInterface* hourEdit = QAccessible::queryAccessibleInterface(hour->Widget());
    ASSERT_NE(pathEdit, nullptr);
    ASSERT_NE(hourEdit, nullptr);

    EXPECT_EQ(pathEdit->role(), QAccessible::EditableText);
    EXPECT_EQ(pathEdit->valueInterface(), nullptr);
    QAccessibleTextInterface* text = pathEdit->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("/tmp/todelete2.wav"));
    // Every offset lies in one run of attributes over the whole text.
    for (int offset : {0, 9, 17}) {
        int start = -1, end = -1;
        text->attributes(offset, &start, &end);
        EXPECT_EQ(std::pair(start, end), std::pair(0, 18)) << "at " << offset;
    }
    static_cast<QLineEdit*>(path->Widget())->selectAll();
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(0, 18));
    // The end offset is exclusive here too: 5 to 9 selects the four characters "tode" that follow
    // "/tmp/".
    text->setSelection(0, 5, 9);
    EXPECT_EQ(static_cast<QLineEdit*>(path->Widget())->selectedText(), QStringLiteral("tode"));
    pathEdit->editableTextInterface()->replaceText(0, 4, QStringLiteral("/var"));
    EXPECT_EQ(path->Text(), QStringLiteral("/var/todelete2.wav"));

    // The hour edit with its spin button is a spin field whose value is the spin button's position.
    EXPECT_EQ(hourEdit->role(), QAccessible::SpinBox);
    ASSERT_NE(hourEdit->valueInterface(), nullptr);
    EXPECT_EQ(hourEdit->valueInterface()->maximumValue().toInt(), 23);
    // One step up from 0 gives 1, seen both as the field's value and as its text. Setting 12
    // through the field then goes the other way, to the spin button's position and back into the
    // edit.
    upDown->StepUp();
    EXPECT_EQ(hourEdit->valueInterface()->currentValue().toInt(), 1);
    EXPECT_EQ(hourEdit->textInterface()->text(0, 1), QStringLiteral("1"));
    hourEdit->valueInterface()->setCurrentValue(12);
    EXPECT_EQ(upDown->Position(), 12);
    EXPECT_EQ(hour->Text(), QStringLiteral("12"));
}

TEST_F(Accessibility, OpenMenuIsAChildOfItsWindowWithItemsChosenThroughTheirAction)
{
    auto* popup = new TPopupMenu(form_);
    form_->SetPopupMenu(popup);
    auto* settings = new TMenuItem(form_);
    settings->SetCaption(QStringLiteral("ｱﾗｰﾑの設定(&A)"));
    auto* onTop = new TMenuItem(form_);
    onTop->SetCaption(QStringLiteral("最上位表示(&T)"));
    onTop->SetChecked(true);
    // The shortcut is separate from the access key marked in the caption: the first is read as
    // Ctrl+T, the second as Alt+T.
    onTop->SetShortCut(scCtrl | 'T');
    popup->ReadChild(settings);
    popup->ReadChild(onTop);
    int settingsClicks = 0, onTopClicks = 0;
    settings->SetOnClick(TNotifyEvent([&](TObject*) { ++settingsClicks; }));
    onTop->SetOnClick(TNotifyEvent([&](TObject*) {
        ++onTopClicks;
        EXPECT_EQ(popup->ActiveMenu(), nullptr) << "runs once the menu has closed";
    }));
    Show([] {});

    struct Item {
        QString name, key, shortCut;
        bool checked;
    };
    QList<Item> items;
    bool inWindow = false;
    // Set before Popup is called, because the menu can be examined only while it is open and the
    // results are checked once Popup returns. A failed ASSERT leaves only this lambda, with the
    // menu still open; the later timer then closes it.
    QTimer::singleShot(50, [&] {
        QMenu* shown = popup->ActiveMenu();
        ASSERT_NE(shown, nullptr);
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(shown);
        // Parent and child must agree in both directions. The answer is kept in a variable because
        // a closed menu is no longer in the tree.
        inWindow = Window()->indexOfChild(menu) >= 0 && menu->parent() == Window();
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface* item = menu->child(i);
            QAccessibleActionInterface* action = item->actionInterface();
            ASSERT_NE(action, nullptr);
            items.append({item->text(QAccessible::Name),
                          action->keyBindingsForAction(QAccessibleActionInterface::pressAction()).value(0),
                          item->text(QAccessible::Accelerator), bool(item->state().checked)});
        }
        // Pressing the second item closes the menu, so it comes after everything has been copied
        // out of the items.
        menu->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });
    QTimer::singleShot(3000, [&] {
        if (popup->ActiveMenu())
            popup->ActiveMenu()->close();
    });
    popup->Popup(10, 10);
    EXPECT_TRUE(inWindow);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].name, QStringLiteral("ｱﾗｰﾑの設定(A)"));
    EXPECT_EQ(items[0].key, QStringLiteral("Alt+A"));
    EXPECT_FALSE(items[0].checked);
    EXPECT_EQ(items[1].name, QStringLiteral("最上位表示(T)"));
    EXPECT_EQ(items[1].key, QStringLiteral("Alt+T"));
    EXPECT_EQ(items[1].shortCut, QStringLiteral("Ctrl+T"));
    EXPECT_TRUE(items[1].checked);
    EXPECT_EQ(onTopClicks, 1);
    EXPECT_EQ(settingsClicks, 0);
    for (int i = 0; i < Window()->childCount(); ++i)
        EXPECT_NE(Window()->child(i)->role(), QAccessible::PopupMenu) << "closed menus leave the tree";
}

TEST(AccessKeyMarks, AreTakenOutOfCaptions)
{
    // A single mark is dropped and a doubled one stands for a literal ampersand. In "&&&A" the
    // first two give "&" and the third marks the A, leaving "&A". A mark at the very end has no
    // letter to mark and stays.
    const struct {
        const char* caption;
        const char* read;
    } cases[] = {
        {"終了(&X)", "終了(X)"}, {"&OK", "OK"}, {"A && B", "A & B"}, {"&&&A", "&A"}, {"end&", "end&"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formkit::WithoutAccessKeyMarks(QString::fromUtf8(c.caption)), QString::fromUtf8(c.read)) << c.caption;
}

} // namespace
