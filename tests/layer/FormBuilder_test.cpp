// Building forms from descriptions: components by class name, properties by name, events bound to
// handlers, members filled; and every way a description can be wrong, with its message.
#include "Application.h"
#include "FormBuilder.h"
#include "FormTesting.h"
#include "Forms.h"
#include "Image.h"
#include "Printers.h"
#include "StandIns.h"
#include "Timer.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

// Feeds textual form descriptions to the builder and checks the TProbe form that comes out, or the
// exact error text. The fixture registers a description under the class name TProbe and then has
// Application create the form, so the text must be set before the build starts. One good
// description serves as the base: the first test builds it as it stands, and the error cases each
// build a copy with one piece replaced. TProbe supplies what the description refers to by name:
// two members exposed as properties and two invokable handlers. The last test stands apart and
// checks how a timer reports that it got no system timer.
class TProbe : public TForm {
    Q_OBJECT
    Q_PROPERTY(TTimer* Timer1 MEMBER Timer1)
    Q_PROPERTY(TImage* Picture1 MEMBER Picture1)

public:
    // Null until a build stores the component of the same name here. A description without that
    // component is refused, as the Picture2 case shows for the member below.
    TTimer* Timer1 = nullptr;
    TImage* Picture1 = nullptr;
    int created = 0;
    // Has to be set between construction and Build(), since the handler reads it during the build.
    bool failInCreate = false;

    Q_INVOKABLE void FormCreate(TObject*)
    {
        // Counted before the throw, so a failing handler still shows that it ran, and ran once.
        ++created;
        if (failInCreate)
            throw Exception(QStringLiteral("作成に失敗しました"));
    }
    Q_INVOKABLE void Timer1Timer(TObject*) {}

    explicit TProbe(TComponent* Owner) : TForm(Owner) {}
};

namespace {

const char* const kGood = R"(object Probe: TProbe
  Left = 10
  Top = 20
  BorderStyle = bsDialog
  Caption = 'Probe'
  ClientHeight = 50
  ClientWidth = 80
  Color = clWindow
  Font.Height = -12
  Font.Name = 'Times New Roman'
  Font.Style = [fsBold, fsItalic]
  OnCreate = FormCreate
  object Timer1: TTimer
    Interval = 250
    OnTimer = Timer1Timer
  end
  object Picture1: TImage
    Left = 3
    Top = 4
    Width = 5
    Height = 6
    Visible = False
  end
end
)";

// Replaces every occurrence of the text and leaves the copy unchanged when there is none; an error
// case would then build and be reported as "built despite". Leading spaces keep a match to one
// line: "    Left = 3" with four spaces finds the picture's line, not the form's "  Left = 10".
QByteArray Replace(const char* from, const char* to)
{
    return QByteArray(kGood).replace(from, to);
}

class FormBuilder : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The registered description outlives the fixture, so it is emptied here to keep it from
        // later tests that create a TProbe.
        formtest::SetFormDescription(QStringLiteral("TProbe"), {});
        delete probe;
    }
    void Build(const QByteArray& text)
    {
        formtest::SetFormDescription(QStringLiteral("TProbe"), text);
        Application->CreateForm(probe);
    }
    TProbe* probe = nullptr;
};

TEST_F(FormBuilder, BuildsComponentsPropertiesEventsAndMembers)
{
    Build(kGood);
    // Stops the test here on null, as the lines below dereference the form.
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->Name(), QStringLiteral("Probe"));
    EXPECT_EQ(probe->Caption(), QStringLiteral("Probe"));
    EXPECT_EQ(probe->BorderStyle(), TForm::bsDialog);
    EXPECT_EQ(probe->ClientWidth(), 80);
    EXPECT_EQ(probe->ClientHeight(), 50);
    EXPECT_EQ(probe->Color(), clWindow);
    EXPECT_EQ(probe->Font()->Height(), -12);
    EXPECT_EQ(probe->Font()->Style(), TFont::fsBold | TFont::fsItalic);
    EXPECT_EQ(probe->created, 1);
    ASSERT_NE(probe->Timer1, nullptr);
    EXPECT_EQ(probe->Timer1->Interval(), 250);
    EXPECT_TRUE(bool(probe->Timer1->OnTimer()));
    ASSERT_NE(probe->Picture1, nullptr);
    // QRect takes left, top, width and height, the order in which the description gives 3, 4, 5
    // and 6.
    EXPECT_EQ(probe->Picture1->BoundsRect(), QRect(3, 4, 5, 6));
    EXPECT_FALSE(probe->Picture1->Visible());
    EXPECT_EQ(probe->Picture1->Parent(), probe);
    // The description has no Visible line for the form itself, and building alone does not show
    // it.
    EXPECT_FALSE(probe->Visible());
}

TEST_F(FormBuilder, WrongDescriptionsNameTheFormTheComponentAndTheProperty)
{
    // Each case spoils one spot of the good text and gives the whole message, compared character
    // for character. Nested properties are named by their full path, such as Probe.Font.Style.
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {Replace("    Interval = 250", "    Intervall = 250"),
         "Error reading form Probe: property Timer1.Intervall does not exist"},
        {Replace("  Font.Style", "  Font.Fnord"), "Error reading form Probe: property Probe.Font.Fnord does not exist"},
        {Replace("  Caption = 'Probe'", "  Caption.Text = 'Probe'"),
         "Error reading form Probe: property Probe.Caption.Text does not exist"},
        {Replace("Picture1: TImage", "Picture1: TFnord"),
         "Error reading form Probe: class TFnord of component Picture1 is not known"},
        {Replace("OnTimer = Timer1Timer", "OnTimer = Timer2Timer"),
         "Error reading form Probe: Timer1.OnTimer names the handler Timer2Timer, which the form does not have"},
        {Replace("  OnCreate = FormCreate", "  PopupMenu = PopupMenu9"),
         "Error reading form Probe: Probe.PopupMenu names the component PopupMenu9, which the form does not have"},
        {Replace("  OnCreate = FormCreate", "  PopupMenu = Timer1"),
         "Error reading form Probe: Probe.PopupMenu: component Timer1 is a TTimer where a TPopupMenu is needed"},
        {Replace("object Picture1: TImage", "object Picture2: TImage"),
         "Error reading form Probe: the form has no component Picture1 for its member of that name"},
        {Replace("object Picture1: TImage", "object Timer1: TImage"),
         "Error reading form Probe: a component named Timer1 already exists"},
        {Replace("    Left = 3", "    Left = 'three'"),
         "Error reading form Probe: invalid value for property Picture1.Left"},
        {Replace("    Visible = False", "    Visible = Maybe"),
         "Error reading form Probe: invalid value for property Picture1.Visible"},
        {Replace("bsDialog", "bsFnord"), "Error reading form Probe: invalid value for property Probe.BorderStyle"},
        {Replace("[fsBold, fsItalic]", "[fsBold, fsFnord]"),
         "Error reading form Probe: invalid value for property Probe.Font.Style"},
        {Replace("  Color = clWindow", "  Color = clFnord"),
         "Error reading form Probe: invalid value for property Probe.Color"},
        {Replace("    Visible = False", "    Picture.Data = {01}"),
         "Error reading form Probe: property Picture1.Picture.Data: picture data too short"},
        {Replace("object Probe: TProbe", "object Probe: TOther"),
         "Error reading form Probe: the description is of class TOther, not TProbe"},
    };
    for (const auto& c : cases) {
        try {
            Build(c.text);
            ADD_FAILURE() << "built despite: " << c.message;
        } catch (const EReadError& error) {
            EXPECT_EQ(error.Message.toStdString(), std::string(c.message));
        }
        EXPECT_EQ(probe, nullptr) << "the variable is null again after a failed build";
        // Deletes a form that was built against expectation, so that the next case starts from
        // null again; after the expected failure this does nothing.
        delete probe;
        probe = nullptr;
    }
}

TEST_F(FormBuilder, FailureInTheCreationHandlerIsShownAndTheFormStillExists)
{
    // Goes around the fixture's Build(), because the flag must be set on the form before its
    // description is read. The fixture's pointer stays null, so this test deletes the form itself.
    formtest::SetFormDescription(QStringLiteral("TProbe"), kGood);
    // Must exist before the build to see the box that the failure brings up.
    formtest::ErrorBoxWatcher boxes;
    // The handler fails; the failure reaches the error box, not the caller.
    TProbe* form = new TProbe(Application);
    form->failInCreate = true;
    form->Build();
    EXPECT_EQ(form->created, 1);
    formtest::Pump(50);
    // The box adds a full stop: the text thrown by the handler has none.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("作成に失敗しました.")});
    EXPECT_EQ(boxes.Captions().value(0), Application->Title());
    EXPECT_TRUE(boxes.AllCritical());
    delete form;
}

TEST(Timer, NoTimerFromTheSystemIsTheTimerError)
{
    // A thread without an event loop can get no timer: the failure the clock's creation reports.
    std::string message;
    std::thread worker([&message] {
        TTimer timer(nullptr);
        // Switched off first, so that giving it a handler does not yet ask for a system timer and
        // the request falls inside the try below. An exception leaving the thread's function would
        // end the whole program.
        timer.SetEnabled(false);
        timer.SetOnTimer(TNotifyEvent([](TObject*) {}));
        try {
            timer.SetEnabled(true);
        } catch (const EOutOfResources& error) {
            message = error.Message.toStdString();
        }
    });
    // The join also makes the worker's write to the message visible here. Had nothing been thrown,
    // the message would be empty and the comparison would fail.
    worker.join();
    EXPECT_EQ(message, "ﾀｲﾏｰを取得できません");
}

} // namespace

#include "FormBuilder_test.moc"
