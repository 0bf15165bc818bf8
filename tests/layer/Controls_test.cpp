// The settings dialog's kinds of control on their own: edit, check box, spin button, bitmap
// button, file-open dialog and the file test.
#include "Application.h"
#include "BitBtn.h"
#include "Button.h"
#include "CheckBox.h"
#include "Edit.h"
#include "Files.h"
#include "FormTesting.h"
#include "Forms.h"
#include "OpenDialog.h"
#include "Printers.h"
#include "StandIns.h"
#include "UpDown.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The tests build controls on a dialog form that is still hidden, set their properties from code,
// and usually show the form before sending mouse or key events to the real widgets behind the
// controls. What they then check is what a program could read back: texts, event counts, focus,
// rectangles and grabbed pixels. The form is made afresh for each test and deleted after it, so
// controls that a test adds need no clean-up of their own. Properties that depend on one another
// are set in a fixed order, and steps that only happen in the event loop need a pump before they
// can be checked. The last tests use no form and call the filter parser and the file check
// directly.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = new TForm(Application);
        form_->SetBorderStyle(TForm::bsDialog);
        form_->SetBounds(40, 40, 320, 200);
        form_->Font()->SetName(QStringLiteral("ＭＳ Ｐゴシック"));
        form_->Font()->SetHeight(-12);
    }
    // The answerer is global to the process and may capture a test's local variables by reference,
    // so it is cleared here before another test can run into it.
    void TearDown() override
    {
        formtest::SetOpenDialogAnswerer({});
        delete form_;
    }

    // The form is passed to the constructor and is also set as the parent, and the bounds are
    // relative to its client area. It may be called after Show as well: the tests that loop over
    // cases add new controls to a form that is already visible.
    template <class T>
    T* Add(int left, int top, int width, int height)
    {
        auto* control = new T(form_);
        control->SetParent(form_);
        control->SetBounds(left, top, width, height);
        return control;
    }

    // Waits for the window to become active, not merely visible, because Qt reports hasFocus only
    // for widgets of the active window. A failed ASSERT leaves just this helper; the failure is
    // recorded and the calling test continues.
    void Show()
    {
        form_->Show();
        ASSERT_TRUE(formtest::PumpUntil([this] { return form_->Widget()->isActiveWindow(); }));
    }

    TForm* form_ = nullptr;
};

// The count is captured by reference, so the variable has to stay alive for as long as the control
// can raise the event.
TNotifyEvent Counter(int& count)
{
    return TNotifyEvent([&count](TObject*) { ++count; });
}

// A handler disables the focused control and sets the others: the focus stays until it returns,
// then goes to the nearest control in tab order that can take it, the next one first.
TEST_F(Controls, FocusLeavesADisabledControlForTheNearestOneOnceTheHandlerReturns)
{
    // Four buttons in a row at x = 10, 80, 150 and 220. They are created from left to right, so
    // their index is also their place in the tab order.
    std::array<TButton*, 4> buttons{};
    for (int i = 0; i < 4; ++i)
        buttons[i] = Add<TButton>(10 + 70 * i, 10, 60, 24);
    Show();
    // The user has moved the focus with the keyboard.
    form_->Widget()->setAttribute(Qt::WA_KeyboardFocusChange);
    // No button has the index -1, so the check below then expects every button to be without the
    // focus.
    constexpr int none = -1;
    const struct {
        const char* what;
        std::array<bool, 4> enabledAfter; // the second one has the focus
        int expected;
    } cases[] = {
        {"the next one", {true, false, true, true}, 2},
        {"the previous one when the next cannot", {true, false, false, true}, 0},
        {"the nearer one, wherever it is", {false, false, false, true}, 3},
        {"none that can", {false, false, false, false}, none},
        {"itself, enabled again before the handler returned", {true, true, false, false}, 1},
    };
    // The cases share the same four buttons. Each starts by enabling them all, since the case
    // before may have left the second one disabled, and Qt gives no focus to a disabled widget.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (TButton* button : buttons)
            button->SetEnabled(true);
        buttons[1]->Widget()->setFocus();
        ASSERT_TRUE(formtest::PumpUntil([&] { return buttons[1]->Widget()->hasFocus(); }));

        // From here to the pump nothing returns to the event loop, so these lines stand for the
        // body of a handler.
        buttons[1]->SetEnabled(false);
        EXPECT_TRUE(buttons[1]->Widget()->hasFocus()) << "no move while the handler runs";
        // Applies the final states while the move is still pending. In the last case this enables
        // the second button again, so by the time of the pump it can keep the focus and nothing
        // has to move.
        for (int i = 0; i < 4; ++i)
            buttons[i]->SetEnabled(c.enabledAfter[i]);
        // Lets the deferred move run. It must judge the states as they are now, not as they were
        // when the focused button was disabled: in the second case button 2 was still enabled at
        // that moment, yet the focus has to go to button 0.
        formtest::Pump();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(buttons[i]->Widget()->hasFocus(), i == c.expected) << "button " << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(buttons[i]->Enabled(), c.enabledAfter[i]) << "the move enables nothing";
    }
}

// A mouse user's focus moves as the toolkit moves it, at once, to the next control enabled then.
TEST_F(Controls, FocusOfAMouseUserLeavesADisabledControlAtOnce)
{
    std::array<TButton*, 3> buttons{};
    for (int i = 0; i < 3; ++i)
        buttons[i] = Add<TButton>(10 + 70 * i, 10, 60, 24);
    Show();
    buttons[1]->Widget()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(formtest::PumpUntil([&] { return buttons[1]->Widget()->hasFocus(); }));
    // This attribute is what sets this test apart from the one before. Were it on, the user would
    // count as a keyboard user and the move would wait for the event loop.
    ASSERT_FALSE(form_->Widget()->testAttribute(Qt::WA_KeyboardFocusChange));
    // There is deliberately no pump between this and the check, since the focus has to have moved
    // by the time SetEnabled returns.
    buttons[1]->SetEnabled(false);
    EXPECT_TRUE(buttons[2]->Widget()->hasFocus());
}

// Follows one running count through typing, setting from code, pasting and cutting. Typing counts
// once for each character, while a paste or a cut counts once however many characters it moves.
TEST_F(Controls, EditRaisesOnChangeOnEveryActualChange)
{
    auto* edit = Add<TEdit>(10, 10, 120, 20);
    int changes = 0;
    edit->SetOnChange(Counter(changes));
    Show();
    edit->SetFocus();
    QWidget* widget = edit->Widget();

    QTest::keyClicks(widget, QStringLiteral("ab"));
    EXPECT_EQ(changes, 2);
    edit->SetText(QStringLiteral("ab"));
    EXPECT_EQ(changes, 2) << "setting the text it has is no change";
    edit->SetText(QStringLiteral("abc"));
    EXPECT_EQ(changes, 3);
    QTest::keyClick(widget, Qt::Key_Backspace);
    EXPECT_EQ(changes, 4);
    QApplication::clipboard()->setText(QStringLiteral("/時報.wav"));
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(edit->Text(), QStringLiteral("ab/時報.wav"));
    // Selecting everything leaves the text alone, so of these two keys only the cut raises the
    // count, from 5 to 6.
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(edit->Text(), QString());
    // The edit is already empty, and a null string counts as the same text.
    edit->SetText(QString());
    EXPECT_EQ(changes, 6);
}

// Text set before the edit is first shown (while its form is read) is its text at once, with its
// change events and its length limit, and is what the shown edit holds.
TEST_F(Controls, EditTextSetBeforeItIsShownIsItsTextWhenShown)
{
    auto* edit = Add<TEdit>(10, 10, 120, 20);
    int changes = 0;
    edit->SetOnChange(Counter(changes));
    edit->SetText(QStringLiteral("/時報.wav"));
    EXPECT_EQ(edit->Text(), QStringLiteral("/時報.wav"));
    EXPECT_EQ(changes, 1);
    edit->SetText(QStringLiteral("/時報.wav"));
    EXPECT_EQ(changes, 1) << "setting the text it has is no change";
    // The limit counts characters, not bytes: of \"/時報.wav\" the slash and the two kanji stay.
    // Cutting text that is already there is a change and raises the event.
    edit->SetMaxLength(3);
    EXPECT_EQ(edit->Text(), QStringLiteral("/時報"));
    EXPECT_EQ(changes, 2) << "the limit cuts the text";
    // Text set from code is cut to the limit as well, and the setting and the cutting together
    // raise one event, not two.
    edit->SetText(QStringLiteral("abcd"));
    EXPECT_EQ(edit->Text(), QStringLiteral("abc"));
    EXPECT_EQ(changes, 3);

    Show();
    auto* line = qobject_cast<QLineEdit*>(edit->Widget());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("abc")) << "the shown edit holds the text";
    EXPECT_EQ(changes, 3) << "showing it changes nothing";
    edit->SetFocus();
    // Puts the cursor at the end, so that Backspace takes the \"c\" and leaves room for one
    // character.
    QTest::keyClick(edit->Widget(), Qt::Key_End);
    QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
    // After the Backspace the edit holds \"ab\". The \"x\" fills it up to three and the \"y\" is
    // refused without an event, so the count goes from 3 to 4 for the Backspace and to 5 for the
    // \"x\".
    QTest::keyClicks(edit->Widget(), QStringLiteral("xy"));
    EXPECT_EQ(edit->Text(), QStringLiteral("abx")) << "typing is held to the limit set before";
    EXPECT_EQ(changes, 5);
    edit->SetText(QStringLiteral("z"));
    EXPECT_EQ(line->text(), QStringLiteral("z"));
    EXPECT_EQ(changes, 6);
}

// An edit's widget is made only when the edit is about to be seen or MakeWidgetNow asks for it; by
// then the edit may have been given anything. Each chain of changes is made to an edit of a hidden
// form, whose widget comes when the form is shown, and to one whose widget was made as soon as the
// edit was: shown, the two are alike, in their window's stacking and tab order too.
TEST_F(Controls, EditMadeWhenFirstShownIsLikeOneMadeAtOnce)
{
    // Each chain runs on both edits of both windows, after Loaded and before Show. A new property
    // of the edit that has to survive the late making of its widget belongs here, together with a
    // comparison further down.
    const QList<std::pair<const char*, std::function<void(TEdit*)>>> chains{
        {"text and length",
         [](TEdit* e) {
             e->SetText(QStringLiteral("/時報.wav"));
             e->SetMaxLength(3);
         }},
        {"colour, disabled",
         [](TEdit* e) {
             e->SetColor(0x0000FF);
             e->SetEnabled(false);
         }},
        {"name, no tab stop",
         [](TEdit* e) {
             e->SetAccessibleName(QStringLiteral("アラームの時"));
             e->SetTabStop(false);
         }},
        {"own font",
         [](TEdit* e) {
             e->Font()->SetHeight(-16);
             e->Font()->SetStyle(TFont::fsBold);
         }},
        {"moved, hidden",
         [](TEdit* e) {
             // Both edits of a window get these same bounds, which does no harm because each is
             // compared only with its counterpart in the other window.
             e->SetBounds(30, 70, 60, 24);
             e->SetVisible(false);
         }},
        {"hidden, shown",
         [](TEdit* e) {
             e->SetVisible(false);
             e->SetVisible(true);
         }},
    };
    for (const auto& [what, steps] : chains) {
        SCOPED_TRACE(what);
        struct Window {
            TForm* form;
            TEdit* first;
            TButton* button;
            TEdit* last;
        };
        // first (tab order 2), a button (0), last (1): stacked in that order, tabbed button, last, first.
        auto make = [&](bool atOnce) {
            auto* form = new TForm(Application);
            // The two windows stand side by side, from x = 40 to 240 and from 400 to 600, so
            // neither covers the other.
            form->SetBounds(atOnce ? 400 : 40, 40, 200, 120);
            form->Font()->SetName(QStringLiteral("ＭＳ Ｐゴシック"));
            form->Font()->SetHeight(-12);
            Window w{form, new TEdit(form), nullptr, nullptr};
            // The widget is made before the edit even has a parent, so the parent, bounds, tab
            // order and everything set later must reach a widget that already exists.
            if (atOnce)
                w.first->MakeWidgetNow();
            w.first->SetParent(form);
            w.first->SetBounds(10, 10, 120, 20);
            w.first->SetTabOrder(2);
            w.button = new TButton(form);
            w.button->SetParent(form);
            w.button->SetBounds(140, 10, 50, 20);
            w.button->SetTabOrder(0);
            w.last = new TEdit(form);
            if (atOnce)
                w.last->MakeWidgetNow();
            w.last->SetParent(form);
            w.last->SetBounds(10, 40, 120, 20);
            w.last->SetTabOrder(1);
            form->Loaded();
            steps(w.first);
            steps(w.last);
            // Guards the premise of the comparison: nothing done so far may have made the late
            // edit's widget. Otherwise both windows would hold early widgets and would match
            // without proving anything.
            EXPECT_EQ(w.first->HasWidget(), atOnce);
            EXPECT_EQ(w.last->HasWidget(), atOnce);
            form->Show();
            EXPECT_TRUE(formtest::PumpUntil([form] { return form->Widget()->isVisible(); }));
            return w;
        };
        const Window put = make(false), once = make(true);
        for (auto [a, b] : {std::pair(put.first, once.first), std::pair(put.last, once.last)}) {
            // Showing the form makes no widget for an edit that is hidden, as in the \"moved,
            // hidden\" chain, so here it is asked for explicitly. The twin's widget has existed
            // from the start.
            auto* x = qobject_cast<QLineEdit*>(a->MakeWidgetNow());
            auto* y = qobject_cast<QLineEdit*>(b->Widget());
            ASSERT_TRUE(x && y);
            EXPECT_EQ(x->parentWidget(), a->Parent()->Widget());
            EXPECT_EQ(x->text(), y->text());
            EXPECT_EQ(x->maxLength(), y->maxLength());
            EXPECT_EQ(x->palette().color(QPalette::Active, QPalette::Base),
                      y->palette().color(QPalette::Active, QPalette::Base));
            EXPECT_EQ(x->font(), y->font());
            EXPECT_EQ(x->isEnabled(), y->isEnabled());
            EXPECT_EQ(x->accessibleName(), y->accessibleName());
            EXPECT_EQ(x->focusPolicy(), y->focusPolicy());
            EXPECT_EQ(x->geometry(), y->geometry());
            EXPECT_EQ(x->isVisible(), y->isVisible());
        }
        for (const Window& w : {put, once}) {
            // Qt lists child widgets in stacking order and puts a new child on top. An edit whose
            // widget comes late therefore has to be moved back below the siblings that were added
            // after it.
            const QList<QWidget*> stacked = w.form->Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            EXPECT_EQ(stacked, (QList<QWidget*>{w.first->Widget(), w.button->Widget(), w.last->Widget()}));
            // The focus chain, from the button round to it again, through the edits Tab stops at.
            auto stops = [](QList<QWidget*> widgets) {
                // The \"no tab stop\" chain takes both edits out of tabbing. The filter is applied
                // to the expected list too, so for that chain both sides shrink to the button
                // alone.
                widgets.removeIf([](QWidget* widget) { return widget->focusPolicy() == Qt::NoFocus; });
                return widgets;
            };
            QList<QWidget*> tabbed{w.button->Widget()};
            const QList<QWidget*> edits = stops({w.first->Widget(), w.last->Widget()});
            // The focus chain is a ring that also runs through widgets of no interest here, such
            // as the window itself. The walk keeps only the edits and ends when it is back at the
            // button.
            for (QWidget* next = tabbed[0]->nextInFocusChain(); next != tabbed[0]; next = next->nextInFocusChain())
                if (edits.contains(next))
                    tabbed.append(next);
            // The tab order 0, 1, 2 gives button, last, first, which differs from the stacking
            // order, so one cannot pass for the other.
            EXPECT_EQ(tabbed, stops({w.button->Widget(), w.last->Widget(), w.first->Widget()}));
        }
        delete put.form;
        delete once.form;
    }
}

// Made before its form is shown, the widget comes whole: parented, placed, with the text and the
// arrow keys of its spin button once shown.
TEST_F(Controls, EditWidgetAskedForEarlyIsComplete)
{
    auto* edit = Add<TEdit>(10, 10, 25, 20);
    auto* upDown = Add<TUpDown>(0, 0, 15, 20);
    upDown->SetMax(59);
    // Associating alone must not bring the edit's widget into being, so the link to its arrow keys
    // has to be completed when the widget is made.
    upDown->SetAssociate(edit);
    EXPECT_FALSE(edit->HasWidget()) << "the spin button waits for the edit's widget";
    QWidget* line = edit->MakeWidgetNow();
    EXPECT_EQ(line->parentWidget(), form_->Widget());
    EXPECT_EQ(line->geometry(), QRect(10, 10, 25, 20));
    Show();
    EXPECT_TRUE(line->isVisible());
    // No text was ever set here: the \"0\" is the spin button's position, written into the edit.
    EXPECT_EQ(qobject_cast<QLineEdit*>(line)->text(), QStringLiteral("0"));
    edit->SetFocus();
    QTest::keyClick(line, Qt::Key_Up);
    EXPECT_EQ(edit->Text(), QStringLiteral("1"));
}

TEST_F(Controls, EditClickComesFromTheLeftMouseButtonOnly)
{
    auto* first = Add<TEdit>(10, 10, 120, 20);
    auto* second = Add<TEdit>(10, 40, 120, 20);
    int clicks = 0;
    second->SetOnClick(Counter(clicks));
    Show();
    first->SetFocus();

    QTest::keyClick(first->Widget(), Qt::Key_Tab);
    EXPECT_TRUE(second->Focused());
    EXPECT_EQ(clicks, 0) << "Tab into the edit is no click";
    QTest::mouseClick(second->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(second->Widget(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // Pressed inside and released outside, as when the pointer is dragged away.
    QTest::mousePress(second->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    // The point is relative to the edit, which is 20 pixels high, so y = 60 lies well below it.
    QTest::mouseRelease(second->Widget(), Qt::LeftButton, {}, QPoint(5, 60));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Controls, EditHasNoLengthLimitUnlessGivenOne)
{
    auto* edit = Add<TEdit>(10, 10, 120, 20);
    Show();
    // The slash and 100000 letters make 100001 characters. That is far above the 32767 a QLineEdit
    // accepts by default, so the limit has to be lifted explicitly for the text to come through
    // whole.
    const QString longPath = QLatin1Char('/') + QString(100000, QLatin1Char('a'));
    edit->SetText(longPath);
    EXPECT_EQ(edit->Text(), longPath);
    edit->SetFocus();
    QTest::keyClick(edit->Widget(), Qt::Key_End);
    QTest::keyClick(edit->Widget(), Qt::Key_B);
    EXPECT_EQ(edit->Text().size(), longPath.size() + 1);

    edit->SetText(QString());
    edit->SetMaxLength(3);
    QTest::keyClicks(edit->Widget(), QStringLiteral("abcd"));
    EXPECT_EQ(edit->Text(), QStringLiteral("abc"));
    // Zero means no limit, not an empty edit: \"abc\" stays and can be typed on to \"abcde\".
    edit->SetMaxLength(0);
    QTest::keyClicks(edit->Widget(), QStringLiteral("de"));
    EXPECT_EQ(edit->Text(), QStringLiteral("abcde"));
}

TEST_F(Controls, CheckBoxClickFollowsTheToggle)
{
    auto* box = Add<TCheckBox>(10, 10, 80, 17);
    box->SetCaption(QStringLiteral("時報"));
    QList<bool> seen;
    // The handler reads the state at the moment of the event. If the click came before the toggle,
    // the first entry would be false.
    box->SetOnClick(TNotifyEvent([&](TObject*) { seen << box->Checked(); }));
    Show();
    box->SetFocus();

    QTest::mouseClick(box->Widget(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(seen, (QList<bool>{true}));
    QTest::keyClick(box->Widget(), Qt::Key_Space);
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    box->SetChecked(false);
    EXPECT_EQ(seen, (QList<bool>{true, false})) << "an unchanged tick is no toggle";
    // A tick changed from code raises the click just as the user's own does, so handlers must
    // expect calls that no mouse or key caused.
    box->SetChecked(true);
    EXPECT_EQ(seen, (QList<bool>{true, false, true}));
}

TEST_F(Controls, UpDownStepsFromTheNumberInTheEdit)
{
    struct Case {
        const char* what;
        int min, max;
        bool wrap;
        QString text;
        int position;
        int steps; // positive: up, negative: down
        QString expected;
    };
    // The number in the edit takes precedence over the stored position, which serves only when the
    // text is no number. So \"99\" in 0 to 23 counts as 23 and steps down to 22, and \"-7\" counts
    // as 0 and steps up to 1 although the position is 9, while \"abc\" steps from the position 5
    // to 6.
    const Case cases[] = {
        {"up from the text", 0, 59, false, "10", 0, +1, "11"},
        {"stops at the maximum", 0, 59, false, "58", 0, +3, "59"},
        {"stops at the minimum", 0, 59, false, "1", 0, -3, "0"},
        {"wraps past the maximum", 0, 59, true, "59", 0, +1, "0"},
        {"wraps past the minimum", 0, 59, true, "0", 0, -1, "59"},
        {"a text that is no number steps from the position", 0, 23, false, "abc", 5, +1, "6"},
        {"an empty text steps from the position", 0, 23, false, "", 5, -1, "4"},
        {"a number above the range counts as the maximum", 0, 23, false, "99", 0, -1, "22"},
        {"a number below the range counts as the minimum", 0, 23, false, "-7", 9, +1, "1"},
        {"up goes towards Max when Max is the smaller end", 10, 0, false, "5", 0, +1, "4"},
        {"negative positions", -5, 5, false, "-1", 0, -2, "-3"},
        {"thousands separators written", 0, 5000, false, "999", 0, +1, "1,000"},
        {"thousands separators read", 0, 5000, false, "1,000", 0, -1, "999"},
    };
    auto* edit = Add<TEdit>(10, 10, 40, 20);
    for (const Case& c : cases) {
        auto* upDown = Add<TUpDown>(0, 0, 15, 20);
        upDown->SetMin(c.min);
        upDown->SetMax(c.max);
        upDown->SetWrap(c.wrap);
        upDown->SetPosition(c.position);
        // Associating writes the position into the edit, so the case's text has to be set after it
        // or it would be overwritten.
        upDown->SetAssociate(edit);
        edit->SetText(c.text);
        for (int i = 0; i < qAbs(c.steps); ++i)
            c.steps > 0 ? upDown->StepUp() : upDown->StepDown();
        EXPECT_EQ(edit->Text(), c.expected) << c.what;
        // The position must follow the text. It is a plain number, so the thousands separator is
        // removed first: \"1,000\" is compared as 1000.
        EXPECT_EQ(QString::number(upDown->Position()), QString(c.expected).remove(QLatin1Char(','))) << c.what;
        // The cases share one edit, so each spin button has to be gone before the next one is
        // associated with it.
        delete upDown;
    }
}

// Values outside 16 bits wrap round and are not clamped: 40000 becomes -25536 and 70000 becomes
// 4464. That position lies above the wrapped maximum and is still kept, so the setter does not
// pull it into the range.
TEST_F(Controls, UpDownRangeAndPositionAreSixteenBitSigned)
{
    auto* upDown = Add<TUpDown>(0, 0, 15, 20);
    upDown->SetMax(40000);
    upDown->SetMin(-32768);
    upDown->SetPosition(70000);
    EXPECT_EQ(upDown->Max(), 40000 - 65536);
    EXPECT_EQ(upDown->Min(), -32768);
    EXPECT_EQ(upDown->Position(), 70000 - 65536);
}

// The spin button gives up its own place and height: its left edge is 32 + 25 = 57 and its height
// becomes the edit's 20 instead of 30, while its width of 15 stays. The edit keeps its bounds, but
// its text gives way to the position.
TEST_F(Controls, UpDownSitsAtTheEditsRightEdgeAndWritesItsPosition)
{
    auto* edit = Add<TEdit>(32, 96, 25, 20);
    edit->SetText(QStringLiteral("x"));
    auto* upDown = Add<TUpDown>(0, 0, 15, 30);
    upDown->SetPosition(7);
    upDown->SetAssociate(edit);
    EXPECT_EQ(upDown->BoundsRect(), QRect(57, 96, 15, 20));
    EXPECT_EQ(edit->Text(), QStringLiteral("7"));
    EXPECT_EQ(edit->BoundsRect(), QRect(32, 96, 25, 20));
}

TEST_F(Controls, UpDownStepsByMouseAndByArrowKeysWhileShown)
{
    auto* edit = Add<TEdit>(10, 10, 25, 20);
    auto* upDown = Add<TUpDown>(0, 0, 15, 20);
    upDown->SetMax(59);
    upDown->SetAssociate(edit);
    Show();
    edit->SetFocus();
    QWidget* spin = upDown->Widget();

    // The button is 20 pixels high, so y = 3 falls on the upper arrow and y = 16 on the lower one.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(7, 3));
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(edit->Text(), QStringLiteral("2"));
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(7, 16));
    EXPECT_EQ(edit->Text(), QStringLiteral("1"));
    QTest::keyClick(edit->Widget(), Qt::Key_Up);
    QTest::keyClick(edit->Widget(), Qt::Key_Up);
    EXPECT_EQ(edit->Text(), QStringLiteral("3"));
    QTest::keyClick(edit->Widget(), Qt::Key_Down);
    EXPECT_EQ(edit->Text(), QStringLiteral("2"));

    // Held down, the arrow repeats until it is let go.
    QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(7, 3));
    // The text stands at 2, so reaching 6 takes four steps from a single press; the press alone
    // could not do it.
    EXPECT_TRUE(formtest::PumpUntil([&] { return edit->Text() == QStringLiteral("6"); }));
    QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(7, 3));
    // Read after the release, so the check asks only that no step follows, whatever number the
    // repeat had reached.
    const QString released = edit->Text();
    formtest::Pump(300);
    EXPECT_EQ(edit->Text(), released);

    // The key goes to the edit, which is still visible and focused. It is the spin button's state
    // that has to stop the step.
    upDown->SetVisible(false);
    QTest::keyClick(edit->Widget(), Qt::Key_Up);
    EXPECT_EQ(edit->Text(), released) << "a hidden spin button does not step";
    upDown->SetVisible(true);
    upDown->SetEnabled(false);
    QTest::keyClick(edit->Widget(), Qt::Key_Up);
    EXPECT_EQ(edit->Text(), released) << "a disabled spin button does not step";
}

TEST_F(Controls, BitBtnStockKinds)
{
    struct Case {
        TBitBtn::TBitBtnKind kind;
        QString caption;
        const char* glyph;
        int modalResult;
        bool isDefault, isCancel;
    };
    const Case cases[] = {
        {TBitBtn::bkOK, QStringLiteral("OK"), ":/formkit/StockOk.bmp", mrOk, true, false},
        {TBitBtn::bkCancel, QStringLiteral("ｷｬﾝｾﾙ"), ":/formkit/StockCancel.bmp", mrCancel, false, true},
    };
    for (const Case& c : cases) {
        auto* button = Add<TBitBtn>(10, 10, 75, 25);
        button->SetKind(c.kind);
        EXPECT_EQ(button->Caption(), c.caption);
        EXPECT_EQ(button->ModalResult(), c.modalResult);
        EXPECT_EQ(button->Default(), c.isDefault);
        EXPECT_EQ(button->Cancel(), c.isCancel);
        EXPECT_EQ(button->NumGlyphs(), 2);
        // QImage's comparison takes the pixel format into account, so the stock picture is
        // converted to the format the glyph holds.
        EXPECT_EQ(button->Glyph()->Image(), QImage(QString::fromLatin1(c.glyph)).convertToFormat(QImage::Format_RGB32));

        // A caption and a glyph of the button's own, stored before the kind, stay.
        auto* own = Add<TBitBtn>(10, 40, 75, 25);
        own->SetCaption(QStringLiteral("&Yes"));
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "BMP");
        // The glyph is loaded from BMP bytes in memory, and both it and the caption are set before
        // the kind. SetKind may fill in only what is missing, but it sets the modal result in any
        // case.
        own->Glyph()->LoadFromBmp(bmp);
        own->SetKind(c.kind);
        EXPECT_EQ(own->Caption(), QStringLiteral("&Yes"));
        EXPECT_EQ(own->Glyph()->Image(), picture);
        EXPECT_EQ(own->ModalResult(), c.modalResult);
        delete button;
        delete own;
    }
}

TEST_F(Controls, BitBtnSetsTheModalResultBeforeItsClickHandler)
{
    auto* ok = Add<TBitBtn>(10, 10, 75, 25);
    ok->SetKind(TBitBtn::bkOK);
    int seen = -1;
    ok->SetOnClick(TNotifyEvent([&](TObject*) { seen = form_->ModalResult(); }));
    // ShowModal does not return until the dialog is closed, so the click has to be queued
    // beforehand; it then runs inside the modal loop.
    QTimer::singleShot(0, [&] { QTest::mouseClick(ok->Widget(), Qt::LeftButton, {}, QPoint(30, 12)); });
    EXPECT_EQ(form_->ShowModal(), mrOk);
    EXPECT_EQ(seen, mrOk);
    EXPECT_FALSE(form_->Visible());
}

// A two-frame glyph of its own: distinct colours in each frame, white among them, and the
// see-through colour (the lower-left pixel's) also inside the picture.
QByteArray TestGlyph(int frames)
{
    const QRgb seeThrough = qRgb(128, 0, 128);
    // The frames lie side by side, 16 pixels wide each, so the second one starts at x = 16.
    QImage image(16 * frames, 16, QImage::Format_RGB32);
    image.fill(seeThrough);
    QPainter painter(&image);
    painter.fillRect(2, 3, 10, 9, QColor(0, 0, 0));
    // White and see-through patches inside the black block tell the two apart: an enabled button
    // draws the white and leaves the other clear, while the embossed form treats both as not
    // drawn.
    painter.fillRect(4, 5, 3, 3, QColor(255, 255, 255));
    painter.fillRect(8, 6, 2, 2, QColor(seeThrough));
    // The red block ends at (14, 14), so the lower-left pixel, which defines the see-through
    // colour, keeps the fill.
    painter.fillRect(12, 12, 3, 3, QColor(255, 0, 0));
    if (frames == 2) {
        painter.fillRect(16 + 1, 1, 12, 12, QColor(128, 128, 128));
        painter.fillRect(16 + 3, 3, 2, 2, QColor(255, 255, 255));
    }
    painter.end();
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // The handful of colours fits in an indexed palette without loss, so the pixels can still be
    // compared exactly after loading.
    image.convertToFormat(QImage::Format_Indexed8).save(&buffer, "BMP");
    return bmp;
}

TEST_F(Controls, BitBtnDrawsItsGlyphFramePixelForPixel)
{
    struct Case {
        const char* what;
        int frames;
        bool enabled;
        int margin;
        QPoint glyphAt;
    };
    // The inner edge is 2 pixels in, so a margin of 1 puts the glyph at x = 3. Vertically, and for
    // margin -1 horizontally as well, it is centred: (24 - 16) / 2 = 4.
    const Case cases[] = {
        {"enabled, margin 1: one pixel in from the inner edge", 2, true, 1, QPoint(3, 4)},
        {"disabled: the second frame", 2, false, 1, QPoint(3, 4)},
        {"single frame, disabled: derived from the first", 1, false, 1, QPoint(3, 4)},
        {"margin -1: centred", 2, true, -1, QPoint(4, 4)},
    };
    for (const Case& c : cases) {
        // The glyph button and a twin without glyph: outside the glyph's drawn pixels they match.
        auto* button = Add<TBitBtn>(10, 10, 24, 24);
        auto* twin = Add<TBitBtn>(50, 10, 24, 24);
        button->Glyph()->LoadFromBmp(TestGlyph(c.frames));
        button->SetNumGlyphs(c.frames);
        button->SetMargin(c.margin);
        button->SetSpacing(0);
        button->SetEnabled(c.enabled);
        twin->SetEnabled(c.enabled);
        // Neither takes the focus, whose frame would tell them apart.
        button->SetTabStop(false);
        twin->SetTabStop(false);
        Show();
        formtest::Pump(20);
        const QImage shot = formtest::Grab(form_);
        // The rectangles are those the button and its twin were given on the form, so a pixel has
        // the same coordinates in both copies.
        const QImage face = shot.copy(50, 10, 24, 24), drawn = shot.copy(10, 10, 24, 24);

        EXPECT_EQ(button->GlyphRect(false), QRect(c.glyphAt, QSize(16, 16))) << c.what;
        const QImage frame = button->GlyphFrame(false);
        const QImage source = button->Glyph()->Image();
        int mismatches = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const QPoint inFrame = QPoint(x, y) - c.glyphAt;
                // The bounds check has to come first, because the loop covers the whole 24 by 24
                // button and the frame is only 16 by 16. An alpha of 0 marks a pixel where the
                // button's face shows through.
                const bool glyphPixel = frame.rect().contains(inFrame) && qAlpha(frame.pixel(inFrame)) != 0;
                const QRgb expected = glyphPixel ? frame.pixel(inFrame) : face.pixel(x, y);
                // The grabbed pixels are opaque, so the alpha is forced on before comparing.
                // Mismatches are counted rather than reported one by one, which gives a single
                // failure for each case.
                mismatches += drawn.pixel(x, y) != (expected | 0xFF000000u);
            }
        }
        EXPECT_EQ(mismatches, 0) << c.what;

        // What the frame holds: the first or second frame with the see-through colour cleared,
        // or the first one embossed.
        const QRgb seeThrough = source.pixel(0, 15);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                QRgb expected;
                if (c.frames == 1 && !c.enabled) {
                    // Embossing paints the drawn pixels in the shadow colour and repeats them in
                    // the highlight colour one pixel down and to the right, where the first layer
                    // leaves room. The black block ends at x = 11, so (12, 4) is highlight because
                    // (11, 3) is drawn, whereas (5, 6) stays clear because it and (4, 5) are both
                    // white.
                    const auto isDrawn = [&](int sx, int sy) {
                        // Only the coordinates less one are looked up besides the pixel itself, so
                        // they can fall below zero but never past the far edges.
                        if (sx < 0 || sy < 0)
                            return false;
                        const QRgb rgb = source.pixel(sx, sy);
                        return rgb != seeThrough && rgb != qRgb(255, 255, 255);
                    };
                    expected = isDrawn(x, y)           ? ColorToQColor(clBtnShadow).rgb()
                               : isDrawn(x - 1, y - 1) ? ColorToQColor(clBtnHighlight).rgb()
                                                       : 0;
                } else {
                    // A disabled button with two frames takes its pixels from the second, 16
                    // pixels to the right in the source.
                    const QRgb rgb = source.pixel(x + (c.enabled ? 0 : 16), y);
                    expected = rgb == seeThrough ? 0 : rgb;
                }
                ASSERT_EQ(frame.pixel(x, y), expected) << c.what << " at " << x << "," << y;
            }
        }
        delete button;
        delete twin;
    }
}

TEST_F(Controls, BitBtnGlyphMovesWhilePressed)
{
    auto* button = Add<TBitBtn>(10, 10, 24, 24);
    button->Glyph()->LoadFromBmp(TestGlyph(2));
    button->SetNumGlyphs(2);
    button->SetMargin(1);
    Show();
    QTest::mousePress(button->Widget(), Qt::LeftButton, {}, QPoint(12, 12));
    formtest::Pump(20);
    // The picture has to be taken while the mouse button is still down; the release follows only
    // afterwards.
    const QImage pressed = formtest::Grab(form_).copy(10, 10, 24, 24);
    QTest::mouseRelease(button->Widget(), Qt::LeftButton, {}, QPoint(12, 12));
    // Pressing moves the glyph one pixel right and down, from (3, 4) to (4, 5).
    EXPECT_EQ(button->GlyphRect(true), QRect(4, 5, 16, 16));
    // The black block of the first frame, from (2, 3), is now at (4 + 2, 5 + 3).
    EXPECT_EQ(pressed.pixel(6, 8), qRgb(0, 0, 0));
    EXPECT_EQ(pressed.pixel(4 + 12, 5 + 12), qRgb(255, 0, 0));
}

TEST_F(Controls, BitBtnCaptionFollowsTheGlyphAfterTheSpacing)
{
    auto* button = Add<TBitBtn>(10, 10, 75, 25);
    button->SetKind(TBitBtn::bkOK);
    const QRect glyph = button->GlyphRect(false), caption = button->CaptionRect(false);
    // QRect's right() is the last column inside the rectangle, hence the + 1. The 4 is the spacing
    // a button has when none is set.
    EXPECT_EQ(caption.left(), glyph.right() + 1 + 4);
    // Glyph, spacing and caption centred together between the inner edges.
    const int leftRoom = glyph.left() - 2, rightRoom = (75 - 2) - (caption.right() + 1);
    // When the space left over is odd, the two sides cannot be equal, so one pixel of difference
    // is allowed.
    EXPECT_LE(qAbs(leftRoom - rightRoom), 1);
    // Between the inner edges there are 25 - 4 = 21 rows for a glyph of 18, so it starts at 2 + 3
    // / 2 = 3 in whole numbers.
    EXPECT_EQ(glyph.top(), 2 + (21 - 18) / 2);
}

QLineEdit* FileNameEdit(QFileDialog* dialog)
{
    // This is the object name that Qt's own file dialog gives its name field. A native desktop
    // dialog has no such child, so the lookup relies on the Qt dialog being used.
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QFileDialog* OpenFileDialog()
{
    // The dialog is created inside Execute and never handed out, so it is looked for among the
    // top-level windows. Hidden ones are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

TEST_F(Controls, OpenDialogAsksTheDesktopDialogAndOffersTheLastName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto* open = new TOpenDialog(form_);
    open->SetFilter(QStringLiteral("Wav file (*.wav)|*.wav"));
    open->SetDefaultExt(QStringLiteral(".wav"));
    open->SetInitialDir(dir.path());
    Show();

    // A name that names no file yet is confirmed, and completed with the default extension.
    QStringList filters;
    // Execute blocks until the dialog closes, so the user's part is queued first and then waits
    // inside the dialog's own loop for it to appear.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(formtest::PumpUntil([&] { return (dialog = OpenFileDialog()) != nullptr; }));
        filters = dialog->nameFilters();
        QTest::keyClicks(FileNameEdit(dialog), QStringLiteral("chime"));
        QTest::keyClick(FileNameEdit(dialog), Qt::Key_Return);
    });
    EXPECT_TRUE(open->Execute());
    EXPECT_EQ(open->FileName(), dir.filePath(QStringLiteral("chime.wav")));
    EXPECT_EQ(filters, QStringList{QStringLiteral("Wav file (*.wav)")});

    // Opened again, it offers that name; cancelled, it keeps it.
    QString offered;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(formtest::PumpUntil([&] { return (dialog = OpenFileDialog()) != nullptr; }));
        // The field may hold just the file name, so it is joined to the dialog's directory. If it
        // holds a full path, filePath returns that unchanged.
        offered = QDir(dialog->directory()).filePath(FileNameEdit(dialog)->text());
        dialog->reject();
    });
    EXPECT_FALSE(open->Execute());
    EXPECT_EQ(offered, dir.filePath(QStringLiteral("chime.wav")));
    EXPECT_EQ(open->FileName(), dir.filePath(QStringLiteral("chime.wav")));
}

TEST_F(Controls, OpenDialogAnswererStandsInForTheUser)
{
    auto* open = new TOpenDialog(form_);
    QStringList offered;
    // The answerer captures this by reference, so assigning to it later changes the next reply. An
    // empty optional stands for cancelling.
    std::optional<QString> answer = QStringLiteral("/tmp/a.wav");
    formtest::SetOpenDialogAnswerer([&](const QString& initialName) {
        offered << initialName;
        return answer;
    });
    EXPECT_TRUE(open->Execute());
    EXPECT_EQ(open->FileName(), QStringLiteral("/tmp/a.wav"));
    answer = std::nullopt;
    EXPECT_FALSE(open->Execute());
    EXPECT_EQ(open->FileName(), QStringLiteral("/tmp/a.wav"));
    // The answerer is offered the current file name: nothing at first, then the name accepted the
    // first time.
    EXPECT_EQ(offered, (QStringList{QString(), QStringLiteral("/tmp/a.wav")}));
}

TEST(OpenDialogFilter, PairsBecomeDesktopFilters)
{
    struct Case {
        QString filter;
        QStringList expected;
    };
    // The text is a run of description and pattern pairs divided by bars. A pattern already
    // present in the description is not added again, semicolons between patterns become spaces,
    // and a description with no pattern after it yields no filter.
    const Case cases[] = {
        {QStringLiteral("Wav file (*.wav)|*.wav"), {QStringLiteral("Wav file (*.wav)")}},
        {QStringLiteral("Sounds|*.wav;*.aif"), {QStringLiteral("Sounds (*.wav *.aif)")}},
        {QStringLiteral("Wave (*.wav)|*.wav|All (*.*)|*.*"),
         {QStringLiteral("Wave (*.wav)"), QStringLiteral("All (*.*)")}},
        {QStringLiteral("A description without a pattern"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TOpenDialog::NameFilters(c.filter), c.expected) << c.filter.toStdString();
}

TEST(FileExistence, OnlyExistingFilesThatAreNoDirectories)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("chime.wav"));
    const QString japanese = dir.filePath(QStringLiteral("時報ｱﾗｰﾑ.wav"));
    for (const QString& path : {file, japanese}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The directory has a name like a sound file's, so the extension cannot decide the result.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sounds.wav")));
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.wav"))));
    // A symbolic link can be made to a target that does not exist, and the check must follow the
    // link rather than accept the link itself.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.wav")), dir.filePath(QStringLiteral("dangling.wav"))));

    struct Case {
        const char* what;
        QString path;
        bool expected;
    };
    // Several paths would succeed or misbehave if handed on carelessly. A C string ends at the
    // NUL, so that path would be read as the existing chime.wav. The 300 kanji take 3 bytes each
    // in UTF-8, 900 in all, where Linux file systems commonly allow 255 for a name.
    const Case cases[] = {
        {"a file", file, true},
        {"a file with a Japanese name", japanese, true},
        {"a link to a file", dir.filePath(QStringLiteral("link.wav")), true},
        {"a relative path", QDir::current().relativeFilePath(file), true},
        {"a directory", dir.filePath(QStringLiteral("sounds.wav")), false},
        {"the directory of the file", dir.path(), false},
        {"a missing file", dir.filePath(QStringLiteral("gone.wav")), false},
        {"a link to a missing file", dir.filePath(QStringLiteral("dangling.wav")), false},
        {"the empty text", QString(), false},
        {"a file name with a slash after it", file + QLatin1Char('/'), false},
        {"an existing file's path followed by a NUL and more", file + QChar(u'\0') + QStringLiteral("x"), false},
        {"a path of 100000 characters", QLatin1Char('/') + QString(100000, QLatin1Char('a')), false},
        {"a component longer than a name may be", dir.filePath(QString(300, QChar(u'時'))), false},
        {"half of a surrogate pair", dir.filePath(QString(QChar(0xD800))), false},
        {"bytes that are no UTF-8, read as text", dir.filePath(QString::fromUtf8("\xff\xfe.wav")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(c.path), c.expected) << c.what;

    // A file whose name on disk is no UTF-8 is found exactly when its name survives as text.
    const QByteArray rawName = QFile::encodeName(dir.path()) + "/\xff\xfe.wav";
    // The file is made with the system call because QFile takes its name as text, which cannot be
    // relied on to carry these bytes.
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString asText = QFile::decodeName(rawName);
    // Whether the bytes survive decoding depends on the platform's file name encoding, so the
    // expected value is worked out and not fixed. If decoding replaces them, encoding gives other
    // bytes, which name no file here.
    EXPECT_EQ(FileExists(asText), QFile::encodeName(asText) == rawName);
    ::unlink(rawName.constData());
}

} // namespace
