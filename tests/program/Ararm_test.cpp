// The settings dialog built from its real description and driven as a user drives it: its
// stored state, its rules for spin buttons, check boxes, paths and browsing, and its endings.
#include "Application.h"
#include "Ararm.h"
#include "ClockWin.h"
#include "FormTesting.h"
#include "Printers.h"
#include "StandIns.h"
#include "Timer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Builds a path two directories above the one named by ULVENNA_TEST_DATA: with /a/b/c it gives
// /a/b/c/../../resources/Stop.bmp, which opens as /a/resources/Stop.bmp. QDir::filePath only joins
// the text, so nothing here tells whether the file exists. With the variable unset the path starts
// from the current directory.
QString ResourceFile(const QString& name)
{
    return QDir(qEnvironmentVariable("ULVENNA_TEST_DATA")).filePath(QStringLiteral("../../resources/") + name);
}

// Gives each test a newly made Ararm1, so ticks, texts, spin maxima and window position never leak
// from one test into the next. The clock form Orvane is made once and left alive for the tests
// that follow. The static helpers work on the global Ararm1 and may therefore be used only between
// SetUp and TearDown.
class SettingsDialog : public ::testing::Test {
protected:
    // As at start-up: the clock is the main form, the dialog a later one.
    static void SetUpTestSuite()
    {
        // Google Test runs this once per suite, and WithFiles inherits it, so it is reached again
        // when that suite starts. The check keeps a second clock from being made over the first.
        if (!Orvane)
            Application->CreateForm(Orvane);
    }

    void SetUp() override
    {
        // CreateForm fills in the global pointer. If it stays null, the fatal assertion keeps the
        // test body from running; TearDown still runs, and deleting a null pointer does nothing.
        Application->CreateForm(Ararm1);
        ASSERT_NE(Ararm1, nullptr);
    }

    void TearDown() override
    {
        // An answerer set by a test may hold references to that test's local variables, which are
        // gone by now. Clearing it keeps a later test from calling into them.
        formtest::SetOpenDialogAnswerer({});
        delete Ararm1;
        // Reset so that the null check in the next SetUp tests what CreateForm did and not a stale
        // pointer.
        Ararm1 = nullptr;
    }

    // Shows the dialog modally, runs `steps` inside its loop, and returns the modal result.
    // Steps that do not end the showing are followed by the close box.
    static int WhileShown(const std::function<void()>& steps)
    {
        // Queued before ShowModal is called, because that call returns only when the showing ends;
        // the zero timer fires inside the modal loop. Capturing by reference is sound since this
        // frame lives as long as ShowModal runs. A fatal assertion in the steps leaves only the
        // steps, so the closing code below is still reached.
        QTimer::singleShot(0, [&] {
            // The offscreen platform activates a window only at its first showing.
            if (!formtest::PumpUntil([] { return Ararm1->Widget()->isActiveWindow(); }, 200))
                QApplication::setActiveWindow(Ararm1->Widget());
            // Focus and key handling depend on the window being active, so a failure here explains
            // later ones. It must not be a fatal assertion: returning from the lambda at this
            // point would skip the close and leave ShowModal waiting for good.
            EXPECT_TRUE(Ararm1->Widget()->isActiveWindow());
            steps();
            // Steps that pressed OK or Cancel have already set a result, and closing again would
            // act on a showing that is ending. With no result yet, the close ends the loop with
            // mrCancel.
            if (Ararm1->ModalResult() == mrNone)
                Ararm1->Widget()->close();
        });
        return Ararm1->ShowModal();
    }

    // The point is relative to the control, not the dialog. The default suits the edits. Check
    // boxes are clicked at (6, 8), and on a spin button, 15 by 20 pixels, (7, 4) hits the up arrow
    // and (7, 15) the down arrow.
    static void Click(TWinControl* control, QPoint at = QPoint(5, 5))
    {
        QTest::mouseClick(control->Widget(), Qt::LeftButton, {}, at);
    }
    // The key goes to the given control's widget and does not move the focus there first. Tests
    // whose outcome depends on the focus call SetFocus before this.
    static void Key(TWinControl* control, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(control->Widget(), Qt::Key(key), modifiers);
    }
    // Typed a key at a time; characters beyond ASCII come as text, as from an input method.
    static void Type(TWinControl* control, const QString& text)
    {
        for (const QChar c : text) {
            // For "時報.wav" the first two characters take the second branch, as an unknown key
            // carrying text, and ".wav" takes the first. QTest's char overload maps only ASCII
            // characters to keys.
            if (c.unicode() < 0x80)
                QTest::keyClick(control->Widget(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, control->Widget(), Qt::Key_unknown, QString(c), {});
        }
    }
    static QWidget* Focused() { return QApplication::focusWidget(); }

    // Reads the Visible property and returns the buttons in the order hour, minute, second.
    // Comparing the result with a list of one button proves two things at once: that this one is
    // shown and that the other two are hidden.
    static QList<TUpDown*> ShownSpinButtons()
    {
        QList<TUpDown*> shown;
        for (TUpDown* upDown : {Ararm1->HourUpDown1, Ararm1->MinutsUpDown1, Ararm1->SecondUpDown1})
            if (upDown->Visible())
                shown << upDown;
        return shown;
    }

    // Everything a user could see change, as one text to compare across showings.
    static QStringList State()
    {
        // Booleans come out as 1 or 0, so a switched-off empty path edit reads "HourSetWav1 '' 0".
        // Tests look up and replace whole lines in this form, so a change of wording here has to
        // be made there too. The spin buttons' positions are not included, only their visibility
        // and maximum.
        QStringList state;
        // Must stay the first entry: the test of the endings reads the window position with
        // first().
        state << QStringLiteral("at %1,%2").arg(Ararm1->Left()).arg(Ararm1->Top());
        for (TCheckBox* box : {Ararm1->JihoSet1, Ararm1->ArarmSet1})
            state << QStringLiteral("%1 %2 %3").arg(box->Name()).arg(box->Checked()).arg(box->Enabled());
        for (TEdit* edit :
             {Ararm1->HourText1, Ararm1->MinutsText1, Ararm1->SecondText1, Ararm1->HourSetWav1, Ararm1->ArarmSetWav1})
            state << QStringLiteral("%1 '%2' %3").arg(edit->Name(), edit->Text()).arg(edit->Enabled());
        for (TUpDown* upDown : {Ararm1->HourUpDown1, Ararm1->MinutsUpDown1, Ararm1->SecondUpDown1})
            state << QStringLiteral("%1 %2 max %3").arg(upDown->Name()).arg(upDown->Visible()).arg(upDown->Max());
        for (TBitBtn* button : {Ararm1->HourWavBtn1, Ararm1->ArarmWavBtn1, Ararm1->HourSoundBtn1, Ararm1->HourStopBtn1,
                                Ararm1->ArarmSoundBtn1, Ararm1->ArarmStopBtn1})
            state << QStringLiteral("%1 %2").arg(button->Name()).arg(button->Enabled());
        // The name the open dialog holds between openings. A confirmed browse changes it and a
        // cancelled one does not, which a comparison of the edits alone would miss.
        state << QStringLiteral("last file '%1'").arg(Ararm1->OpenDialog1->FileName());
        return state;
    }
};

// Reads properties only and never shows the dialog, so what it sees is the description as loaded,
// before any click or showing could change it.
TEST_F(SettingsDialog, FormIsAsStored)
{
    EXPECT_EQ(Ararm1->Caption(), QStringLiteral("ｱﾗｰﾑの設定"));
    EXPECT_EQ(Ararm1->BorderStyle(), TForm::bsDialog);
    EXPECT_FALSE(Ararm1->Scaled());
    EXPECT_EQ(Ararm1->Font()->Name(), QStringLiteral("ＭＳ Ｐゴシック"));
    // A negative height follows the Windows font convention: it measures the characters
    // themselves, here 12 pixels, without the leading that a positive cell height includes.
    EXPECT_EQ(Ararm1->Font()->Height(), -12);
    EXPECT_EQ(Ararm1->Font()->Charset(), SHIFTJIS_CHARSET);
    EXPECT_EQ(Ararm1->Font()->Color(), clWindowText);
    EXPECT_FALSE(Ararm1->Visible());

    for (TLabel* label : {Ararm1->Label1, Ararm1->Label2}) {
        EXPECT_EQ(label->Caption(), QStringLiteral(":"));
        EXPECT_FALSE(label->ParentFont());
        EXPECT_EQ(label->Font()->Name(), QStringLiteral("Times New Roman"));
        EXPECT_EQ(label->Font()->Height(), -24);
        EXPECT_EQ(label->Font()->Style(), TFont::fsBold);
        EXPECT_EQ(label->Font()->Color(), clBlack);
        EXPECT_EQ(label->Font()->Charset(), ANSI_CHARSET);
    }
    for (TEdit* edit : {Ararm1->HourText1, Ararm1->MinutsText1, Ararm1->SecondText1}) {
        EXPECT_EQ(edit->ImeName(), QStringLiteral("MS-IME97 日本語入力ｼｽﾃﾑ"));
        EXPECT_EQ(edit->MaxLength(), 0);
    }
    for (TEdit* edit : {Ararm1->HourSetWav1, Ararm1->ArarmSetWav1}) {
        EXPECT_EQ(edit->ImeName(), QStringLiteral("日本語 (MS-IME97)"));
        EXPECT_EQ(edit->MaxLength(), 0);
    }
    const std::pair<TUpDown*, TEdit*> spins[] = {{Ararm1->HourUpDown1, Ararm1->HourText1},
                                                 {Ararm1->MinutsUpDown1, Ararm1->MinutsText1},
                                                 {Ararm1->SecondUpDown1, Ararm1->SecondText1}};
    for (const auto& [upDown, edit] : spins) {
        EXPECT_EQ(upDown->Associate(), edit);
        EXPECT_EQ(upDown->Min(), 0);
        // All three start with 23, minutes and seconds included. The 59 arrives only when the
        // minute or second edit is clicked, and the test that tabs into the second edit relies on
        // finding 23 still there.
        EXPECT_EQ(upDown->Max(), 23);
        EXPECT_EQ(upDown->Position(), 0);
        EXPECT_FALSE(upDown->Wrap());
        EXPECT_EQ(upDown->Increment(), 1);
    }
    EXPECT_EQ(Ararm1->OkBtn1->Kind(), TBitBtn::bkOK);
    EXPECT_EQ(Ararm1->CancelBtn2->Kind(), TBitBtn::bkCancel);
    for (TBitBtn* button : {Ararm1->HourWavBtn1, Ararm1->ArarmWavBtn1, Ararm1->HourSoundBtn1, Ararm1->HourStopBtn1,
                            Ararm1->ArarmSoundBtn1, Ararm1->ArarmStopBtn1}) {
        EXPECT_EQ(button->Caption(), QString());
        EXPECT_EQ(button->Margin(), 1);
        EXPECT_EQ(button->Spacing(), 0);
    }

    TMediaPlayer* player = Ararm1->MediaPlayer1;
    EXPECT_EQ(player->DeviceType(), TMediaPlayer::dtWaveAudio);
    EXPECT_EQ(player->VisibleButtons(), TMediaPlayer::TButtonSet());
    EXPECT_EQ(player->EnabledButtons(), TMediaPlayer::TButtonSet());
    EXPECT_EQ(player->ColoredButtons(), TMediaPlayer::TButtonSet());
    EXPECT_FALSE(player->AutoEnable());
    EXPECT_FALSE(player->AutoOpen());
    EXPECT_TRUE(player->AutoRewind());
    EXPECT_FALSE(player->Shareable());
    EXPECT_EQ(player->FileName(), QString());

    TOpenDialog* open = Ararm1->OpenDialog1;
    EXPECT_EQ(open->Filter(), QStringLiteral("Wav file (*.wav)|*.wav"));
    EXPECT_EQ(open->DefaultExt(), QStringLiteral(".wav"));
    EXPECT_EQ(open->Options(), TOpenDialog::TOpenOptions(TOpenDialog::ofHideReadOnly));
    EXPECT_EQ(open->FileEditStyle(), TOpenDialog::fsEdit);
    EXPECT_EQ(open->FileName(), QString());
    EXPECT_EQ(open->Title(), QString());
    EXPECT_EQ(open->InitialDir(), QString());
}

// Made at start-up and not yet opened, the dialog has made none of its edits' widgets: laying out
// their text would load fonts before the clock's first face. Opened, it has them all.
TEST_F(SettingsDialog, EditsAreMadeWhenTheDialogIsFirstShown)
{
    const QList<TEdit*> edits{Ararm1->HourText1, Ararm1->MinutsText1, Ararm1->SecondText1, Ararm1->HourSetWav1,
                              Ararm1->ArarmSetWav1};
    for (TEdit* edit : edits)
        EXPECT_FALSE(edit->HasWidget()) << edit->Name().toStdString();
    WhileShown([&] {
        for (TEdit* edit : edits) {
            // Fatal, so that the next line does not ask for a widget that was never made. It ends
            // the steps at the first edit that fails, and WhileShown then closes the dialog.
            ASSERT_TRUE(edit->HasWidget()) << edit->Name().toStdString();
            EXPECT_TRUE(edit->Widget()->isVisible()) << edit->Name().toStdString();
        }
    });
}

TEST_F(SettingsDialog, ControlsStartAsStored)
{
    // One expected control. The content field means something different by kind: the caption for
    // labels and buttons, the text for edits, the caption plus the tick for check boxes, the
    // position for spin buttons.
    struct Row {
        TControl* control;
        QRect bounds;
        int tabOrder;
        bool enabled, visible;
        QString content;
    };
    TArarm1* f = Ararm1;
    // The bounds show why one spin button is visible at a time. The hour edit, 25 wide at 32, ends
    // at 57, where its spin button begins; that button is 15 wide and reaches 72, across Label1 at
    // 59 and over the start of the minute edit at 68. The minute's button covers Label2 and the
    // start of the second edit in the same way.
    const Row rows[] = {
        {f->Label1, QRect(59, 92, 8, 26), -1, true, true, ":"},
        {f->Label2, QRect(95, 92, 8, 26), -1, true, true, ":"},
        {f->HourText1, QRect(32, 96, 25, 20), 2, true, true, "0"},
        {f->SecondUpDown1, QRect(129, 96, 15, 20), 5, true, false, "0"},
        {f->MinutsText1, QRect(68, 96, 25, 20), 3, true, true, "0"},
        {f->SecondText1, QRect(104, 96, 25, 20), 4, true, true, "0"},
        {f->JihoSet1, QRect(16, 16, 53, 17), 0, true, true, "時報 unticked"},
        {f->ArarmSet1, QRect(16, 72, 57, 17), 1, true, true, "ｱﾗｰﾑ unticked"},
        {f->OkBtn1, QRect(20, 168, 75, 25), 6, true, true, "OK"},
        {f->CancelBtn2, QRect(240, 168, 75, 25), 7, true, true, "ｷｬﾝｾﾙ"},
        {f->HourSetWav1, QRect(40, 36, 193, 20), 8, false, true, ""},
        {f->ArarmSetWav1, QRect(40, 124, 193, 20), 9, false, true, ""},
        {f->HourWavBtn1, QRect(240, 36, 24, 24), 10, false, true, ""},
        {f->ArarmWavBtn1, QRect(240, 124, 24, 24), 11, false, true, ""},
        {f->HourSoundBtn1, QRect(272, 36, 24, 24), 12, false, true, ""},
        {f->HourStopBtn1, QRect(298, 36, 24, 24), 13, false, true, ""},
        {f->ArarmSoundBtn1, QRect(272, 124, 24, 24), 14, false, true, ""},
        {f->ArarmStopBtn1, QRect(298, 124, 24, 24), 15, false, true, ""},
        {f->MediaPlayer1, QRect(220, 64, 29, 30), 16, true, false, ""},
        {f->HourUpDown1, QRect(57, 96, 15, 20), 17, true, false, "0"},
        {f->MinutsUpDown1, QRect(93, 96, 15, 20), 18, true, false, "0"},
    };
    for (const Row& row : rows) {
        const std::string name = row.control->Name().toStdString();
        EXPECT_EQ(row.control->BoundsRect(), row.bounds) << name;
        EXPECT_EQ(row.control->Enabled(), row.enabled) << name;
        EXPECT_EQ(row.control->Visible(), row.visible) << name;
        // Tab orders are compared only for controls that are a TWinControl. The media player is
        // asked through its own type just below, so its 16 is checked whether or not the cast
        // succeeds.
        if (auto* win = qobject_cast<TWinControl*>(row.control)) {
            EXPECT_EQ(win->TabOrder(), row.tabOrder) << name;
        }
        if (row.control == f->MediaPlayer1) {
            EXPECT_EQ(f->MediaPlayer1->TabOrder(), row.tabOrder);
        }
        // Starts from the caption. An edit or a spin button then replaces it, while a check box
        // adds to it, so JihoSet1 ends as "時報 unticked".
        QString content = row.control->Caption();
        if (auto* edit = qobject_cast<TEdit*>(row.control))
            content = edit->Text();
        if (auto* box = qobject_cast<TCheckBox*>(row.control))
            content += box->Checked() ? QStringLiteral(" ticked") : QStringLiteral(" unticked");
        if (auto* upDown = qobject_cast<TUpDown*>(row.control))
            content = QString::number(upDown->Position());
        EXPECT_EQ(content, row.content) << name;
    }

    // Shown, at its place with its client size; the player and the spin buttons stay unseen.
    WhileShown([] {
        EXPECT_EQ(QPoint(Ararm1->Left(), Ararm1->Top()), QPoint(286, 120));
        EXPECT_EQ(QSize(Ararm1->ClientWidth(), Ararm1->ClientHeight()), QSize(329, 203));
        // The size of a top-level QWidget leaves out the window frame, so it has to equal the
        // client size.
        EXPECT_EQ(Ararm1->Widget()->size(), QSize(329, 203));
        EXPECT_TRUE(ShownSpinButtons().isEmpty());
        // The time edits start out enabled although the alarm box is unticked. They follow the box
        // only from the first time it is toggled.
        for (TEdit* edit : {Ararm1->HourText1, Ararm1->MinutsText1, Ararm1->SecondText1})
            EXPECT_TRUE(edit->Widget()->isEnabled());
    });
}

TEST_F(SettingsDialog, TabRunsBoxesTimesOkCancelPathsBrowseThenSoundAndStop)
{
    // Goes once round the tab chain from JihoSet1 and returns the names in the order reached,
    // ending with JihoSet1 itself. With everything enabled there are 15 stops, so the limit of 16
    // allows a full round and still ends the loop if the chain never comes back.
    const auto cycle = [] {
        QStringList names;
        Ararm1->JihoSet1->SetFocus();
        for (int i = 0; i < 16; ++i) {
            QTest::keyClick(Focused(), Qt::Key_Tab);
            // Qt knows only the focused widget, so the control's name is found by searching the
            // form's components for the one that owns that widget.
            for (TComponent* component : Ararm1->Components())
                if (auto* win = qobject_cast<TWinControl*>(component); win && win->Widget() == Focused())
                    names << win->Name();
            if (names.constLast() == QStringLiteral("JihoSet1"))
                break;
        }
        return names;
    };
    WhileShown([&] {
        // The path edits and the six glyph buttons are still disabled and are passed over, which
        // leaves seven stops.
        EXPECT_EQ(cycle(), (QStringList{"ArarmSet1", "HourText1", "MinutsText1", "SecondText1", "OkBtn1", "CancelBtn2",
                                        "JihoSet1"}));
        for (TWinControl* control : {(TWinControl*)Ararm1->HourSetWav1, (TWinControl*)Ararm1->ArarmSetWav1,
                                     (TWinControl*)Ararm1->HourWavBtn1, (TWinControl*)Ararm1->ArarmWavBtn1,
                                     (TWinControl*)Ararm1->HourSoundBtn1, (TWinControl*)Ararm1->HourStopBtn1,
                                     (TWinControl*)Ararm1->ArarmSoundBtn1, (TWinControl*)Ararm1->ArarmStopBtn1})
            control->SetEnabled(true);
        // Calls the click handler directly to bring up the minute's spin button. The second round
        // then shows that even a visible spin button is passed over; in the first round they were
        // all hidden.
        Ararm1->MinutsText1Click(Ararm1->MinutsText1);
        EXPECT_EQ(cycle(), (QStringList{"ArarmSet1", "HourText1", "MinutsText1", "SecondText1", "OkBtn1", "CancelBtn2",
                                        "HourSetWav1", "ArarmSetWav1", "HourWavBtn1", "ArarmWavBtn1", "HourSoundBtn1",
                                        "HourStopBtn1", "ArarmSoundBtn1", "ArarmStopBtn1", "JihoSet1"}))
            << "spin buttons and the player are no tab stops";
    });
}

TEST_F(SettingsDialog, ClickInATimeEditShowsOnlyItsSpinButtonWithItsMaximum)
{
    struct Step {
        TEdit* clicked;
        TUpDown* shown;
        int max;
    };
    // The order goes back and forth so that each button must also be hidden again by another
    // edit's click. The last step repeats the one before it: a second click in the same edit must
    // leave its button shown and not toggle it off.
    TArarm1* f = Ararm1;
    const Step steps[] = {
        {f->MinutsText1, f->MinutsUpDown1, 59}, {f->HourText1, f->HourUpDown1, 23},
        {f->SecondText1, f->SecondUpDown1, 59}, {f->MinutsText1, f->MinutsUpDown1, 59},
        {f->MinutsText1, f->MinutsUpDown1, 59},
    };
    WhileShown([&] {
        for (const Step& step : steps) {
            Click(step.clicked);
            EXPECT_EQ(ShownSpinButtons(), QList<TUpDown*>{step.shown}) << step.clicked->Name().toStdString();
            EXPECT_EQ(step.shown->Max(), step.max);
            EXPECT_EQ(step.shown->Min(), 0);
            EXPECT_TRUE(step.shown->Widget()->isVisible());
        }
        // The maxima stay as the clicks set them.
        EXPECT_EQ(f->HourUpDown1->Max(), 23);
        EXPECT_EQ(f->SecondUpDown1->Max(), 59);
    });
}

TEST_F(SettingsDialog, SpinButtonsStopAtZeroAndAtTheirMaximum)
{
    TArarm1* f = Ararm1;
    // Each loop sends more steps than the range holds: 70 for a maximum of 59, 61 clicks for 59,
    // and 30 for 23. A button that wrapped round or ran on would end on another number; 61
    // wrapping clicks from 0 would leave 1.
    WhileShown([&] {
        Click(f->MinutsText1);
        for (int i = 0; i < 70; ++i)
            Key(f->MinutsText1, Qt::Key_Up);
        EXPECT_EQ(f->MinutsText1->Text(), QStringLiteral("59"));
        Click(f->MinutsUpDown1, QPoint(7, 4));
        EXPECT_EQ(f->MinutsText1->Text(), QStringLiteral("59")) << "the up arrow at the maximum";

        // The hour's button in between does not take the minute's maximum away.
        Click(f->HourText1);
        Click(f->MinutsText1);
        // From 59 this goes to 58, back to 59, and stays there on the second step up. Had the
        // visit to the hour edit reset the minute's maximum to 23, the text could not return to
        // 59.
        Key(f->MinutsText1, Qt::Key_Down);
        Key(f->MinutsText1, Qt::Key_Up);
        Key(f->MinutsText1, Qt::Key_Up);
        EXPECT_EQ(f->MinutsText1->Text(), QStringLiteral("59"));

        Click(f->SecondText1);
        // Both ways of stepping down are tried at 0, first the arrow and then the key.
        Click(f->SecondUpDown1, QPoint(7, 15));
        Key(f->SecondText1, Qt::Key_Down);
        EXPECT_EQ(f->SecondText1->Text(), QStringLiteral("0")) << "stepping down from 0";
        for (int i = 0; i < 61; ++i)
            Click(f->SecondUpDown1, QPoint(7, 4));
        EXPECT_EQ(f->SecondText1->Text(), QStringLiteral("59"));

        Click(f->HourText1);
        for (int i = 0; i < 30; ++i)
            Key(f->HourText1, Qt::Key_Up);
        EXPECT_EQ(f->HourText1->Text(), QStringLiteral("23"));
    });
}

TEST_F(SettingsDialog, TabIntoATimeEditChangesNoSpinButton)
{
    TArarm1* f = Ararm1;
    WhileShown([&] {
        // Gives the chain a known start: one Tab leads from the alarm box to the hour edit, the
        // next to the minute edit.
        f->ArarmSet1->SetFocus();
        Key(f->ArarmSet1, Qt::Key_Tab);
        Key(f->HourText1, Qt::Key_Tab);
        EXPECT_EQ(Focused(), f->MinutsText1->Widget());
        EXPECT_TRUE(ShownSpinButtons().isEmpty());
        Click(f->MinutsText1);
        Key(f->MinutsText1, Qt::Key_Tab);
        EXPECT_EQ(Focused(), f->SecondText1->Widget());
        // The focus has moved to the second edit, yet the minute's button is still the one shown,
        // and the second's maximum is still the stored 23. Only a click changes either.
        EXPECT_EQ(ShownSpinButtons(), QList<TUpDown*>{f->MinutsUpDown1});
        EXPECT_EQ(f->SecondUpDown1->Max(), 23);
    });
}

// Adds a directory of its own for each test, holding two empty files and a folder. Empty files are
// enough because the sound button depends on whether the path names a file, not on what the file
// contains.
class WithFiles : public SettingsDialog {
protected:
    void SetUp() override
    {
        SettingsDialog::SetUp();
        ASSERT_TRUE(dir_.isValid());
        for (const QString& name : {QStringLiteral("chime.wav"), QStringLiteral("時報.wav")}) {
            QFile file(dir_.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A directory with a .wav ending, so that a rule that looked only at the ending, or only
        // at whether the path exists, would be caught.
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("folder.wav")));
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Removes the directory and its contents when the fixture is destroyed, after TearDown has
    // deleted the dialog. Since each test has its own, deleting chime.wav in one does not disturb
    // another.
    QTemporaryDir dir_;
};

TEST_F(WithFiles, ChimeBoxSetsItsPathAndBrowseButtonAndNothingElse)
{
    TArarm1* f = Ararm1;
    WhileShown([&] {
        const QStringList before = State();
        Click(f->JihoSet1, QPoint(6, 8));
        EXPECT_TRUE(f->JihoSet1->Checked());
        EXPECT_TRUE(f->HourSetWav1->Enabled());
        EXPECT_TRUE(f->HourWavBtn1->Enabled());
        EXPECT_FALSE(f->HourSoundBtn1->Enabled()) << "no file named yet";
        EXPECT_FALSE(f->HourStopBtn1->Enabled());
        f->HourSetWav1->SetFocus();
        Type(f->HourSetWav1, Path("chime.wav"));
        EXPECT_TRUE(f->HourSoundBtn1->Enabled());

        // Unticked by the keyboard: the path and browse go off, the sound button stays on.
        f->JihoSet1->SetFocus();
        Key(f->JihoSet1, Qt::Key_Space);
        EXPECT_FALSE(f->JihoSet1->Checked());
        EXPECT_FALSE(f->HourSetWav1->Enabled());
        EXPECT_FALSE(f->HourWavBtn1->Enabled());
        EXPECT_TRUE(f->HourSoundBtn1->Enabled());
        EXPECT_FALSE(f->HourStopBtn1->Enabled());
        // Two differences are expected after ticking, typing and unticking: the path text stays
        // and the sound button stays on. Those two lines are put back to their first form, and
        // everything else, from the window position to the last file name, must then equal the
        // state before.
        QStringList after = State();
        after.replace(after.indexOf(QStringLiteral("HourSetWav1 '%1' 0").arg(Path("chime.wav"))),
                      QStringLiteral("HourSetWav1 '' 0"));
        after.replace(after.indexOf(QStringLiteral("HourSoundBtn1 1")), QStringLiteral("HourSoundBtn1 0"));
        EXPECT_EQ(after, before) << "the alarm's controls are not touched";
    });
}

TEST_F(WithFiles, AlarmBoxSetsTimesPathAndBrowseButtonAndNothingElse)
{
    TArarm1* f = Ararm1;
    const QList<TWinControl*> five = {f->HourText1, f->MinutsText1, f->SecondText1, f->ArarmSetWav1, f->ArarmWavBtn1};
    WhileShown([&] {
        // Clicked before the alarm box is touched, so that a spin button is visible when the box
        // later switches its edit off.
        Click(f->SecondText1);
        f->ArarmSet1->SetFocus();
        Key(f->ArarmSet1, Qt::Key_Space);
        // Three of the five, the time edits, were enabled from the start; the path edit and the
        // browse button are switched on by this tick. Unticking below has to switch off all five.
        for (TWinControl* control : five)
            EXPECT_TRUE(control->Enabled()) << control->Name().toStdString();
        // Text set by the program passes through the same file test as typed text, so the sound
        // button comes on here without a keystroke.
        f->ArarmSetWav1->SetText(Path("時報.wav"));
        EXPECT_TRUE(f->ArarmSoundBtn1->Enabled());

        Click(f->ArarmSet1, QPoint(6, 8));
        EXPECT_FALSE(f->ArarmSet1->Checked());
        for (TWinControl* control : five)
            EXPECT_FALSE(control->Enabled()) << control->Name().toStdString();
        // The visible spin button stays, and still works, though its edit is off.
        EXPECT_EQ(ShownSpinButtons(), QList<TUpDown*>{f->SecondUpDown1});
        EXPECT_TRUE(f->SecondUpDown1->Enabled());
        Click(f->SecondUpDown1, QPoint(7, 4));
        // The step from 0 to 1 is written into the edit even though the edit is disabled.
        EXPECT_EQ(f->SecondText1->Text(), QStringLiteral("1"));
        EXPECT_TRUE(f->ArarmSoundBtn1->Enabled());
        EXPECT_FALSE(f->ArarmStopBtn1->Enabled());
        EXPECT_TRUE(f->Label1->Enabled() && f->Label1->Visible());
        EXPECT_FALSE(f->HourSetWav1->Enabled());
        EXPECT_FALSE(f->HourWavBtn1->Enabled());
    });
}

TEST_F(WithFiles, SoundButtonFollowsThePathKeystrokeByKeystroke)
{
    TArarm1* f = Ararm1;
    struct Group {
        TCheckBox* box;
        TEdit* path;
        TBitBtn* sound;
        TBitBtn* otherSound;
    };
    const Group groups[] = {{f->JihoSet1, f->HourSetWav1, f->HourSoundBtn1, f->ArarmSoundBtn1},
                            {f->ArarmSet1, f->ArarmSetWav1, f->ArarmSoundBtn1, f->HourSoundBtn1}};
    WhileShown([&] {
        for (const Group& g : groups) {
            const std::string name = g.path->Name().toStdString();
            // Remembered instead of assumed to be off: the first group ends with its sound button
            // on, so in the second group's round the other button starts enabled.
            const bool otherSound = g.otherSound->Enabled();
            Click(g.box, QPoint(6, 8));
            g.path->SetFocus();
            const QString file = Path("chime.wav");
            const QString typed = file + QStringLiteral("x");
            // Collects the text after each key that leaves the button on. The typed path ends in
            // "chime.wavx", so the only entry should be the one ending in "chime.wav". Shorter
            // beginnings such as the parent directories do exist, but they are not files and must
            // not appear.
            QString enabledAt;
            for (const QChar c : typed) {
                Type(g.path, QString(c));
                if (g.sound->Enabled())
                    enabledAt += g.path->Text() + QLatin1Char('|');
            }
            EXPECT_EQ(enabledAt, file + QLatin1Char('|')) << name << ": on exactly while the text names the file";
            Key(g.path, Qt::Key_Backspace);
            EXPECT_TRUE(g.sound->Enabled()) << name;
            EXPECT_EQ(g.otherSound->Enabled(), otherSound) << name << ": the other group's button is not touched";

            // Selecting everything first lets the first typed character replace the old path, so
            // no separate deletion is needed.
            Key(g.path, Qt::Key_A, Qt::ControlModifier);
            Type(g.path, Path("folder.wav"));
            EXPECT_FALSE(g.sound->Enabled()) << name << ": a directory";
            Key(g.path, Qt::Key_A, Qt::ControlModifier);
            Type(g.path, Path("時報.wav"));
            EXPECT_TRUE(g.sound->Enabled()) << name << ": a Japanese name";
            Key(g.path, Qt::Key_A, Qt::ControlModifier);
            Key(g.path, Qt::Key_Delete);
            EXPECT_EQ(g.path->Text(), QString());
            EXPECT_FALSE(g.sound->Enabled()) << name << ": emptied";

            // The rule reads nothing but the text: not the box, not the edit's own state.
            Click(g.box, QPoint(6, 8));
            EXPECT_FALSE(g.path->Enabled());
            g.path->SetText(file);
            EXPECT_TRUE(g.sound->Enabled()) << name;
        }
    });
}

TEST_F(WithFiles, BrowseFillsThePathThroughTheOneSharedDialog)
{
    TArarm1* f = Ararm1;
    QStringList offered;
    // What the open dialog is to answer next: no value stands for Cancel, a string for a confirmed
    // name. The answerer holds it by reference, so each step sets it just before pressing a browse
    // button.
    std::optional<QString> answer;
    formtest::SetOpenDialogAnswerer([&](const QString& initialName) {
        offered << initialName;
        return answer;
    });
    WhileShown([&] {
        Click(f->JihoSet1, QPoint(6, 8));
        Click(f->ArarmSet1, QPoint(6, 8));

        const QStringList before = State();
        answer = std::nullopt;
        Click(f->HourWavBtn1, QPoint(12, 12));
        EXPECT_EQ(State(), before) << "a cancel changes nothing";

        answer = Path("chime.wav");
        Click(f->HourWavBtn1, QPoint(12, 12));
        EXPECT_EQ(f->HourSetWav1->Text(), Path("chime.wav"));
        EXPECT_TRUE(f->HourSoundBtn1->Enabled());

        // The alarm's button opens the same dialog, with the chime's file as its first name.
        answer = Path("new.wav");
        Click(f->ArarmWavBtn1, QPoint(12, 12));
        EXPECT_EQ(f->ArarmSetWav1->Text(), Path("new.wav"));
        EXPECT_FALSE(f->ArarmSoundBtn1->Enabled()) << "a confirmed name need not exist";

        // The name the edit already holds, confirmed again, is no change: the sound button is
        // not tested again, though the file has gone meanwhile.
        ASSERT_TRUE(QFile::remove(Path("chime.wav")));
        answer = Path("chime.wav");
        Click(f->HourWavBtn1, QPoint(12, 12));
        EXPECT_TRUE(f->HourSoundBtn1->Enabled());
        answer = Path("時報.wav");
        Key(f->HourWavBtn1, Qt::Key_Space);
        EXPECT_EQ(f->HourSetWav1->Text(), Path("時報.wav"));
        EXPECT_TRUE(f->HourSoundBtn1->Enabled());
    });
    // One entry per opening, in order. The first two are empty because the cancelled opening
    // stored no name. After that each opening is offered the name confirmed in the one before,
    // whichever button opened it: the chime's button is offered new.wav, which the alarm's button
    // had chosen.
    EXPECT_EQ(offered, (QStringList{QString(), QString(), Path("chime.wav"), Path("new.wav"), Path("chime.wav")}));
}

TEST_F(WithFiles, EveryEndingHidesTheDialogAndKeepsEverything)
{
    TArarm1* f = Ararm1;
    struct Ending {
        const char* what;
        std::function<void()> end;
        int result;
    };
    // Focus on the control, then the key.
    const auto pressOn = [](TWinControl* control, int key) {
        // Captured by value because the returned function runs later, inside a showing, when the
        // parameters of pressOn no longer exist.
        return [control, key] {
            control->SetFocus();
            Key(control, key);
        };
    };
    // Enter acts as OK from an edit or a check box but presses Cancel when Cancel has the focus.
    // Space presses the focused button, and Esc cancels even on the OK button. Both Enter keys
    // appear, Key_Return and the keypad's Key_Enter. The path edit can take the focus because the
    // state prepared below leaves the chime box ticked.
    const Ending endings[] = {
        {"OK clicked", [f] { Click(f->OkBtn1, QPoint(30, 12)); }, mrOk},
        {"Cancel clicked", [f] { Click(f->CancelBtn2, QPoint(30, 12)); }, mrCancel},
        {"Esc in a time edit", pressOn(f->HourText1, Qt::Key_Escape), mrCancel},
        {"Esc on the OK button", pressOn(f->OkBtn1, Qt::Key_Escape), mrCancel},
        {"Enter in a path edit", pressOn(f->HourSetWav1, Qt::Key_Return), mrOk},
        {"Enter on a check box", pressOn(f->ArarmSet1, Qt::Key_Enter), mrOk},
        {"Enter on the Cancel button", pressOn(f->CancelBtn2, Qt::Key_Return), mrCancel},
        {"Space on the Cancel button", pressOn(f->CancelBtn2, Qt::Key_Space), mrCancel},
        {"Space on the OK button", pressOn(f->OkBtn1, Qt::Key_Space), mrOk},
        {"the close box", [f] { f->Widget()->close(); }, mrCancel},
    };
    formtest::SetOpenDialogAnswerer([this](const QString&) { return Path("時報.wav"); });

    // A state unlike the stored one, and the window moved by the user.
    WhileShown([&] {
        Click(f->JihoSet1, QPoint(6, 8));
        Click(f->HourWavBtn1, QPoint(12, 12));
        // Ticking and unticking returns the box to its stored state but leaves the time edits
        // disabled, a combination the description does not start with.
        Click(f->ArarmSet1, QPoint(6, 8));
        Click(f->ArarmSet1, QPoint(6, 8));
        Click(f->MinutsText1);
        Click(f->HourText1);
        f->SecondText1->SetText(QStringLiteral("42"));
        f->Widget()->move(f->Widget()->pos() + QPoint(30, 20));
    });
    const QStringList kept = State();
    // The stored place 286,120 plus the move of 30,20. This shows that a move of the window
    // reaches Left and Top and outlasts the showing; without it, the comparisons below would say
    // nothing about position.
    ASSERT_EQ(kept.first(), QStringLiteral("at 316,140"));

    for (const Ending& ending : endings) {
        QStringList shown;
        const int result = WhileShown([&] {
            // Taken before the ending runs, so a reset made on opening and a change made on
            // closing are reported apart.
            shown = State();
            ending.end();
        });
        EXPECT_EQ(result, ending.result) << ending.what;
        // The form's own property and the Qt widget are checked separately, since one could say
        // hidden while the other is still on the screen.
        EXPECT_FALSE(f->Visible()) << ending.what;
        EXPECT_FALSE(f->Widget()->isVisible()) << ending.what;
        EXPECT_EQ(shown, kept) << ending.what << ": at the showing";
        EXPECT_EQ(State(), kept) << ending.what << ": after it";
    }
}

TEST_F(SettingsDialog, ModalShowingBlocksTheClockWhileTimersAndPaintsGoOn)
{
    // The clock must be really visible first, because a hidden widget gets no paint events and the
    // wait for its repaint would run out.
    Orvane->Show();
    ASSERT_TRUE(formtest::PumpUntil([] { return Orvane->Widget()->isVisible(); }));
    TTimer timer(nullptr);
    int ticks = 0;
    timer.SetInterval(20);
    timer.SetOnTimer(TNotifyEvent([&](TObject*) { ++ticks; }));
    WhileShown([&] {
        EXPECT_EQ(QApplication::activeModalWidget(), Ararm1->Widget());
        EXPECT_TRUE(Ararm1->Modal());
        EXPECT_TRUE(formtest::PumpUntil([&] { return ticks >= 3; }));
        auto* face = Orvane->Surface();
        Orvane->Invalidate();
        // The area has to be pending before events are pumped. Finding it empty afterwards then
        // proves that a paint took place inside the modal loop, and not that Invalidate did
        // nothing.
        EXPECT_FALSE(face->InvalidArea().isEmpty());
        EXPECT_TRUE(formtest::PumpUntil([&] { return face->InvalidArea().isEmpty(); })) << "the clock is painted";
        // The dialog is already being shown, so a second modal showing is refused with an
        // exception instead of starting a nested loop.
        EXPECT_THROW(Ararm1->ShowModal(), EInvalidOperation);
    });
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The clock is shared with later tests, so it is put back to hidden.
    Orvane->Hide();
}

TEST_F(SettingsDialog, AnyTextInTheTimeEditsIsKeptAndNeverRead)
{
    TArarm1* f = Ararm1;
    formtest::ErrorBoxWatcher boxes;
    // Each would trouble a conversion to a number in its own way: letters, twenty nines that
    // exceed 64 bits, a negative value, full-width digits with a trailing character, and 5000
    // digits, which also show that a MaxLength of 0 sets no limit.
    const QString texts[] = {QStringLiteral("abc"), QStringLiteral("99999999999999999999"), QStringLiteral("-1"),
                             QStringLiteral("１２時"), QString(5000, QLatin1Char('7'))};
    WhileShown([&] {
        for (TEdit* edit : {f->HourText1, f->MinutsText1, f->SecondText1}) {
            for (const QString& text : texts) {
                Click(edit);
                Key(edit, Qt::Key_A, Qt::ControlModifier);
                // Pasting brings in each text as one change, which keeps 5000 characters quick and
                // allows full-width ones without key codes.
                QApplication::clipboard()->setText(text);
                Key(edit, Qt::Key_V, Qt::ControlModifier);
                EXPECT_EQ(edit->Text(), text);
            }
        }
        Click(f->OkBtn1, QPoint(30, 12));
    });
    WhileShown([&] {
        // The fifth text was pasted last into each edit, so it is the one that must survive both
        // OK and the new showing.
        for (TEdit* edit : {f->HourText1, f->MinutsText1, f->SecondText1})
            EXPECT_EQ(edit->Text(), texts[4]);
    });
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(WithFiles, PathsOfAnyKindNeverBreakTheFileTest)
{
    TArarm1* f = Ararm1;
    formtest::ErrorBoxWatcher boxes;
    // The cases are a name far too long for a file system, 400 characters of three UTF-8 bytes
    // each, the name of a real file followed by a null character, bytes that are not valid UTF-8,
    // half of a surrogate pair, and white space alone. The third would wrongly match chime.wav if
    // the text were cut at the null.
    const QString paths[] = {
        QLatin1Char('/') + QString(200000, QLatin1Char('a')),
        Path(QString(400, QChar(u'ｱ'))),
        Path("chime.wav") + QChar(u'\0'),
        Path(QString::fromUtf8("\xff\xfe\x80.wav")),
        Path(QString(QChar(0xDC00)) + QStringLiteral(".wav")),
        QStringLiteral("\t \n"),
    };
    WhileShown([&] {
        Click(f->JihoSet1, QPoint(6, 8));
        for (const QString& path : paths) {
            // Each round starts from a path that turns the button on. Without this, the button
            // would stay off from the round before and the check after the paste would prove
            // nothing.
            f->HourSetWav1->SetText(Path("chime.wav"));
            ASSERT_TRUE(f->HourSoundBtn1->Enabled());
            Key(f->HourSetWav1, Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(path);
            Key(f->HourSetWav1, Qt::Key_V, Qt::ControlModifier);
            EXPECT_FALSE(f->HourSoundBtn1->Enabled()) << path.left(40).toStdString();
        }
    });
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

// The glyph buttons as the dialog shows them: the description's bitmaps, the frame for the
// button's state, the see-through colour of each picture.
TEST_F(SettingsDialog, GlyphButtonsShowTheirFramesPixelForPixel)
{
    TArarm1* f = Ararm1;
    // One expected glyph. The file is null for OK and Cancel, whose picture is not compared with a
    // resource. The frames lie side by side in a single bitmap, and the see-through colour is that
    // of its bottom left pixel.
    struct Button {
        TBitBtn* button;
        const char* file;
        int frames;
        QRgb seeThrough;
    };
    const Button buttons[] = {
        {f->HourWavBtn1, "Folder.bmp", 2, qRgb(128, 0, 128)},
        {f->ArarmWavBtn1, "Folder.bmp", 2, qRgb(128, 0, 128)},
        {f->HourSoundBtn1, "Speaker.bmp", 2, qRgb(128, 128, 0)},
        {f->ArarmSoundBtn1, "Speaker.bmp", 2, qRgb(128, 128, 0)},
        {f->HourStopBtn1, "Stop.bmp", 1, qRgb(255, 255, 255)},
        {f->ArarmStopBtn1, "Stop.bmp", 1, qRgb(255, 255, 255)},
        {f->OkBtn1, nullptr, 2, qRgb(128, 128, 0)},
        {f->CancelBtn2, nullptr, 2, qRgb(128, 128, 0)},
    };
    // Compares three things for each button: the bitmap with its resource file, the frame with the
    // matching part of the bitmap, and the grabbed screen with the frame. A failure therefore
    // shows at which stage a picture went wrong.
    const auto check = [&](const char* state) {
        const QImage shot = formtest::Grab(f);
        for (const Button& b : buttons) {
            const std::string name = b.button->Name().toStdString() + " " + state;
            const QImage& glyph = b.button->Glyph()->Image();
            if (b.file) {
                // Converted because QImage compares images of different formats as unequal. A file
                // that cannot be read gives a null image, which fails the comparison.
                EXPECT_EQ(glyph,
                          QImage(ResourceFile(QString::fromLatin1(b.file))).convertToFormat(QImage::Format_RGB32))
                    << name;
            }
            EXPECT_EQ(b.button->NumGlyphs(), b.frames) << name;
            EXPECT_EQ(glyph.pixel(0, glyph.height() - 1), b.seeThrough) << name;
            // GlyphRect counts from the button's corner and the grab covers the whole form, so the
            // button's place is added: HourWavBtn1 at (240, 36) with its glyph at (3, 4) gives
            // (243, 40).
            const QRect at = b.button->GlyphRect(false).translated(b.button->BoundsRect().topLeft());
            if (b.file) {
                EXPECT_EQ(at.topLeft() - b.button->BoundsRect().topLeft(), QPoint(3, 4)) << name;
            }
            const QImage frame = b.button->GlyphFrame(false);
            int mismatches = 0, drawn = 0;
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb pixel = frame.pixel(x, y);
                    // Where the frame is transparent the button's face shows, whose exact colour
                    // is not tested; it is only wrong for the see-through colour itself to appear.
                    // All other pixels must match exactly.
                    if (qAlpha(pixel) == 0) {
                        mismatches += shot.pixel(at.topLeft() + QPoint(x, y)) == b.seeThrough;
                        continue;
                    }
                    ++drawn;
                    mismatches += shot.pixel(at.topLeft() + QPoint(x, y)) != pixel;
                }
            }
            // A frame that was transparent throughout could pass with no mismatches, so a minimum
            // of drawn pixels is required.
            EXPECT_GT(drawn, 20) << name;
            EXPECT_EQ(mismatches, 0) << name;
            // The frame is the picture's own: the first while enabled, the second while disabled.
            if (b.frames == 2 || b.button->Enabled()) {
                // If a frame were 16 wide, pixel (3, 5) of a disabled button would be read from
                // (19, 5) of the bitmap.
                const int offset = b.button->Enabled() ? 0 : frame.width();
                int wrong = 0;
                for (int y = 0; y < frame.height(); ++y) {
                    for (int x = 0; x < frame.width(); ++x) {
                        const QRgb source = glyph.pixel(offset + x, y);
                        // A see-through source pixel must have become 0, which is fully
                        // transparent; any other must be copied unchanged.
                        wrong += frame.pixel(x, y) != (source == b.seeThrough ? 0u : source);
                    }
                }
                EXPECT_EQ(wrong, 0) << name;
            }
        }
    };
    WhileShown([&] {
        formtest::Pump(20);
        // The label describes the six glyph buttons with files; OK and Cancel are enabled in both
        // passes and show their first frame each time.
        check("disabled");
        for (TBitBtn* button :
             {f->HourWavBtn1, f->ArarmWavBtn1, f->HourSoundBtn1, f->HourStopBtn1, f->ArarmSoundBtn1, f->ArarmStopBtn1})
            button->SetEnabled(true);
        // Lets the repaints caused by enabling the buttons happen before the next grab.
        formtest::Pump(20);
        check("enabled");
    });
}

} // namespace
