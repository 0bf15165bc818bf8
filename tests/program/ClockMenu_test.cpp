// The clock window's behaviour, headless: its face answers as caption, a right press opens the
// menu at the pointer (on a monitor left of and above the primary one too), the menu's items,
// choosing with either button or by releasing the opening press, always on top switched in
// place, dragging by any point of the face, and the clock ticking on while the menu is open.
#include "About.h"
#include "Application.h"
#include "Ararm.h"
#include "ClockWin.h"
#include "FormTesting.h"
#include "OffscreenScreens.h"
#include "Printers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The toolkit's global coordinates of the two monitors. The primary one lies to the right of and
// below the second, so points on the second have negative screen coordinates (relative to the
// primary's top-left) while the toolkit's global ones stay positive, as on X11.
const QRect kPrimary(1280, 300, 1024, 768);
// In screen coordinates this monitor runs from x -1280 to -1 and from y -300 to 723.
const QRect kSide(0, 0, 1280, 1024);

// Turns a point relative to the primary monitor into the toolkit's global one: (-400, -1) becomes
// (880, 299), which lies on the side monitor.
QPoint Global(const QPoint& screen)
{
    return kPrimary.topLeft() + screen;
}

// Runs `step` once the menu shows, from inside the menu's own loop. A menu still open 5 s after
// it showed is closed, so that a failing test ends.
class WhenMenuShows {
public:
    // Must be constructed before the call that opens the menu, because that call returns only once
    // the menu is closed. The timer started here keeps firing inside the menu's loop, and that is
    // where the step runs.
    WhenMenuShows(TPopupMenu* menu, std::function<void(QMenu*)> step) : menu_(menu), step_(std::move(step))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start(10);
    }
    bool Ran() const { return ran_; }
    bool TimedOut() const { return timedOut_; }
    // The place the menu had when it was first seen, kept because most steps close the menu before
    // the test can ask for it. It stays a null rectangle if the menu did not show.
    QRect Geometry() const { return geometry_; }

private:
    void Poll()
    {
        QMenu* shown = menu_->ActiveMenu();
        // Polls before the menu is up find nothing to do and simply wait for the next one.
        if (!shown || !shown->isVisible())
            return;
        if (!ran_) {
            // Set before the step runs, since a step may pump events itself and a poll arriving
            // meanwhile must not start it again.
            ran_ = true;
            geometry_ = shown->geometry();
            shownAt_.start();
            step_(shown);
        } else if (shownAt_.elapsed() > 5000) {
            // Remembered so that a test can tell a menu closed by its own step from one that had
            // to be closed here.
            timedOut_ = true;
            shown->close();
        }
    }

    TPopupMenu* menu_;
    std::function<void(QMenu*)> step_;
    QTimer poll_;
    QElapsedTimer shownAt_;
    bool ran_ = false;
    bool timedOut_ = false;
    QRect geometry_;
};

// Compares the full text, including the & that marks the access key. Returns nullptr when no item
// has it.
QAction* ActionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

const QString kArarmCaption = QStringLiteral("ｱﾗｰﾑの設定(&A)");
const QString kStayOnTopCaption = QStringLiteral("最上位表示(&T)");
const QString kAboutCaption = QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&V)...");
const QString kExitCaption = QStringLiteral("終了(&X)");

class ClockMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->CreateForm(Orvane);
        // Puts a counter in front of the real tick handler, so the tests can see the timer firing
        // while a menu or dialog holds the program in its own loop.
        Orvane->Timer1->SetOnTimer(TNotifyEvent([this](TObject* Sender) {
            ++ticks_;
            Orvane->Timer1Timer(Sender);
        }));
        Orvane->Show();
        ASSERT_TRUE(formtest::PumpUntil([] { return Orvane->Widget()->isVisible(); }));
        formtest::Pump(20);
    }
    void TearDown() override
    {
        delete Orvane;
        Orvane = nullptr;
    }

    QWidget* window() const { return Orvane->Widget(); }
    // The clock's window as the window system sees it: input sent to it takes the way real
    // input takes, through modal blocking and mouse grabs.
    QWindow* handle() const { return Orvane->Widget()->windowHandle(); }
    // The cast is unchecked and holds only as long as the form's widget is a FormWindow.
    formkit::FormWindow* formWindow() const { return static_cast<formkit::FormWindow*>(window()); }

    int ticks_ = 0;
};

// The expected menu places and negative coordinates in the other tests rest on this layout, so it
// is checked by itself.
TEST(Screens, PrimaryMonitorIsRightOfAndBelowTheSecond)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), kPrimary);
    EXPECT_EQ(formkit::PrimaryOrigin(), kPrimary.topLeft());
}

// A form whose window-system answers are scripted, to see what the clock makes of each.
class ScriptedOrvane : public TOrvane {
public:
    using TOrvane::TOrvane;
    // Notes each message that gets as far as the default handling. With an answer set, that
    // becomes the result and the real handling is skipped; with none, the message goes on to
    // TOrvane.
    void DefaultHandler(TMessage& Message) override
    {
        defaultMessages.append(Message.Msg);
        if (answer)
            Message.Result = *answer;
        else
            TOrvane::DefaultHandler(Message);
    }
    // Empty means that the real default handling answers.
    std::optional<qint32> answer;
    QList<quint32> defaultMessages;
};

TEST(ClockHitTest, ClientAreaTurnsIntoCaptionAndEveryOtherAnswerStays)
{
    auto* form = new ScriptedOrvane(Application);
    // The form is of the test's own class, so it is made and built by hand, and the global is
    // pointed at it for code that goes through Orvane.
    Orvane = form;
    form->Build();
    const struct {
        // Only the first row expects a result that differs from the answer; the rest must come
        // back unchanged, negative values included.
        qint32 answer, expected;
    } cases[] = {
        {HTCLIENT, HTCAPTION},  {HTNOWHERE, HTNOWHERE},       {HTCAPTION, HTCAPTION},
        {-2 /* HTERROR */, -2}, {-1 /* HTTRANSPARENT */, -1}, {3 /* HTSYSMENU */, 3},
        {10 /* HTLEFT */, 10},  {18 /* HTBORDER */, 18},      {20 /* HTCLOSE */, 20},
    };
    for (const auto& c : cases) {
        form->answer = c.answer;
        // Cleared for each case, so that the list compared below holds just this message and shows
        // a second request as an extra entry.
        form->defaultMessages.clear();
        TMessage message{WM_NCHITTEST, 0, PointToLParam(250, 130), 0};
        form->Dispatch(message);
        EXPECT_EQ(message.Result, c.expected) << "default answer " << c.answer;
        EXPECT_EQ(form->defaultMessages, QList<quint32>{WM_NCHITTEST}) << "asked once";
    }
    delete form;
    Orvane = nullptr;
}

TEST(ClockHitTest, OtherMessagesReachTheDefaultHandlingAndTheRightPressDoesNot)
{
    auto* form = new ScriptedOrvane(Application);
    Orvane = form;
    form->Build();
    for (const quint32 id :
         {quint32(WM_NCLBUTTONDOWN), quint32(0x0200) /* WM_MOUSEMOVE */, quint32(0x0010) /* WM_CLOSE */}) {
        // No answer is scripted in this test, so these messages run through the form's real
        // default handling after being noted.
        form->defaultMessages.clear();
        TMessage message{id, 0, 0, 0};
        form->Dispatch(message);
        EXPECT_EQ(form->defaultMessages, QList<quint32>{id}) << "message " << id;
    }
    form->defaultMessages.clear();
    // Has to be waiting before the press is dispatched: Dispatch stays in the menu's loop until
    // something closes the menu.
    WhenMenuShows closing(form->PopupMenu1, [](QMenu* menu) { menu->close(); });
    TMessage press{WM_NCRBUTTONDOWN, HTCAPTION, PointToLParam(250, 130), 0};
    form->Dispatch(press);
    EXPECT_TRUE(closing.Ran()) << "the menu opened";
    EXPECT_TRUE(form->defaultMessages.isEmpty()) << "no default processing after the menu";
    delete form;
    Orvane = nullptr;
}

TEST_F(ClockMenu, EveryPointOfTheFaceIsCaptionAndPointsOutsideAreNowhere)
{
    // The face covers client x 0 to 99 and y 0 to 41, so the cases take both extreme corners, and
    // 100, 42 and -1 as the first positions beyond each edge.
    const QPoint topLeft = Orvane->ClientToScreen(QPoint(0, 0));
    ASSERT_EQ(topLeft, QPoint(239, 118));
    const struct {
        QPoint client;
        qint32 expected;
    } cases[] = {
        {{0, 0}, HTCAPTION},
        {{99, 41}, HTCAPTION},
        {{49, 20}, HTCAPTION} /* colon */,
        {{25, 20}, HTCAPTION} /* a digit */,
        {{100, 20}, HTNOWHERE},
        {{50, 42}, HTNOWHERE},
        {{-1, 20}, HTNOWHERE},
        {{50, -1}, HTNOWHERE},
    };
    for (const auto& c : cases) {
        const QPoint screen = topLeft + c.client;
        // Hit test points travel in screen coordinates, so the client point is moved by the
        // window's corner first: (99, 41) is sent as (338, 159).
        TMessage message{WM_NCHITTEST, 0, PointToLParam(screen.x(), screen.y()), 0};
        Orvane->Dispatch(message);
        EXPECT_EQ(message.Result, c.expected) << "client point " << c.client.x() << ", " << c.client.y();
    }
}

TEST_F(ClockMenu, RightPressOpensTheMenuWithItsTopLeftAtThePoint)
{
    // Screen points, packed as the window system packs them: each coordinate a signed 16 bits.
    // Each lies where the whole menu fits on the point's monitor, which would otherwise move
    // the menu onto it.
    const QPoint points[] = {{300, 200}, {0, 0}, {700, 400}, {-400, -1}, {-1000, -250}, {-1270, -290}, {-300, 500}};
    for (const QPoint& point : points) {
        WhenMenuShows closing(Orvane->PopupMenu1, [](QMenu* menu) { menu->close(); });
        // A negative coordinate must survive the packing into 16 bits: -400 is carried as 0xFE70
        // and has to be read back with its sign, or the menu would open far to the right.
        TMessage message{WM_NCRBUTTONDOWN, HTCAPTION, PointToLParam(point.x(), point.y()), 0};
        Orvane->Dispatch(message);
        ASSERT_TRUE(closing.Ran()) << "menu at " << point.x() << ", " << point.y();
        // The menu reports toolkit coordinates, so the expected point is converted too: (-1270,
        // -290) should give (10, 10).
        EXPECT_EQ(closing.Geometry().topLeft(), Global(point)) << "menu at " << point.x() << ", " << point.y();
        EXPECT_EQ(Orvane->PopupMenu1->ActiveMenu(), nullptr) << "Popup returns once the menu is closed";
    }
}

TEST_F(ClockMenu, RightPressOnTheWindowOpensTheMenuAtThePointerOnEitherMonitor)
{
    // On the primary monitor where it starts, and moved onto the other one.
    for (const QPoint& place : {QPoint(239, 118), QPoint(-1100, -250)}) {
        // SetBounds takes coordinates relative to the primary monitor, so (-1100, -250) puts the
        // window at (180, 50) in the toolkit's global ones.
        Orvane->SetBounds(place.x(), place.y(), 100, 42);
        formtest::Pump(20);
        ASSERT_EQ(window()->pos(), Global(place));
        for (const QPoint& client : {QPoint(49, 20), QPoint(3, 38)}) {
            // Esc closes the menu without choosing, so the four rounds leave the items as they
            // were.
            WhenMenuShows closing(Orvane->PopupMenu1, [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
            QTest::mousePress(handle(), Qt::RightButton, {}, client);
            ASSERT_TRUE(closing.Ran());
            EXPECT_EQ(closing.Geometry().topLeft(), window()->mapToGlobal(client));
            // Ends the press once the menu is gone, so that the next round starts with no button
            // held.
            QTest::mouseRelease(handle(), Qt::RightButton, {}, client);
        }
    }
    EXPECT_FALSE(Orvane->StayOnTop->Checked()) << "Esc chose nothing";
}

TEST_F(ClockMenu, ItemsCaptionsAccessKeysAndOrder)
{
    // Compares the item objects themselves, separators included, so a swapped pair fails even
    // where the captions would look alike.
    const QList<TMenuItem*> items
        = {Orvane->ArarmDialog1, Orvane->StayOnTop, Orvane->N2, Orvane->About1, Orvane->N1, Orvane->Exit1};
    EXPECT_EQ(Orvane->PopupMenu1->Items()->Items(), items);
    EXPECT_EQ(Orvane->PopupMenu(), Orvane->PopupMenu1);

    const struct {
        QString text;
        bool separator;
        QKeySequence accessKey;
    } expected[] = {
        {kArarmCaption, false, QKeySequence(Qt::ALT | Qt::Key_A)},
        {kStayOnTopCaption, false, QKeySequence(Qt::ALT | Qt::Key_T)},
        {QString(), true, {}},
        {kAboutCaption, false, QKeySequence(Qt::ALT | Qt::Key_V)},
        {QString(), true, {}},
        {kExitCaption, false, QKeySequence(Qt::ALT | Qt::Key_X)},
    };
    QList<QAction*> actions;
    WhenMenuShows reading(Orvane->PopupMenu1, [&](QMenu* menu) {
        actions = menu->actions();
        // Bounded by both lengths, so a menu with too many or too few items cannot run past either
        // list. The difference in number is reported after the menu has closed.
        for (qsizetype i = 0; i < actions.size() && i < qsizetype(std::size(expected)); ++i) {
            const auto& e = expected[i];
            EXPECT_EQ(actions[i]->isSeparator(), e.separator) << "item " << i;
            if (e.separator)
                continue;
            EXPECT_EQ(actions[i]->text(), e.text) << "item " << i;
            // The access key is worked out from the caption: the & before T in the text yields
            // Alt+T.
            EXPECT_EQ(QKeySequence::mnemonic(actions[i]->text()), e.accessKey) << "item " << i;
            EXPECT_TRUE(actions[i]->isEnabled()) << "item " << i;
            EXPECT_TRUE(actions[i]->icon().isNull()) << "item " << i << " shows no check mark";
        }
        menu->close();
    });
    Orvane->PopupMenu1->Popup(100, 100);
    ASSERT_TRUE(reading.Ran());
    // Only the number of actions is used here. The pointers are not followed, as the menu that
    // owned them is closed.
    EXPECT_EQ(actions.size(), qsizetype(std::size(expected)));
}

TEST_F(ClockMenu, MenuShowsEachItemsStateAsItIsWhenItOpens)
{
    // The three changes are made on the items while no menu is open, and the menu opened
    // afterwards must show them all.
    Orvane->Exit1->SetShortCut(scCtrl | 'Q');
    Orvane->About1->SetEnabled(false);
    Orvane->N1->SetVisible(false);
    QStringList texts;
    QList<bool> enabled;
    WhenMenuShows reading(Orvane->PopupMenu1, [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            // Separators are written as a dash, so one list shows both the order and the hidden
            // second separator: five entries are left of six.
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            enabled << action->isEnabled();
        }
        menu->close();
    });
    Orvane->PopupMenu1->Popup(100, 100);
    // The shortcut's text follows the caption after a tab, which the toolkit shows as a column of
    // its own.
    EXPECT_EQ(texts, (QStringList{kArarmCaption, kStayOnTopCaption, QStringLiteral("-"), kAboutCaption,
                                  kExitCaption + QStringLiteral("\tCtrl+Q")}));
    EXPECT_EQ(enabled, (QList<bool>{true, true, true, false, true}));
}

TEST(ShortCuts, ShownAsMenusShowThem)
{
    const struct {
        // A key code with the modifier flags added by OR. The modifiers are written in the order
        // Shift, Ctrl, Alt whatever the order in the expression, and an unknown key gives an empty
        // text with no modifier left over.
        int shortCut;
        const char* text;
    } cases[] = {
        {0, ""},
        {scCtrl | 'S', "Ctrl+S"},
        {scShift | 0x79, "Shift+F10"},
        {0x2E, "Del"},
        {scShift | scCtrl | scAlt | 0x2D, "Shift+Ctrl+Alt+Ins"},
        {scAlt | '0', "Alt+0"},
        {0x70, "F1"},
        {0x87, "F24"},
        {0x1B, "Esc"},
        {scCtrl | 0x07, ""} /* no such key */,
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortCutToText(c.shortCut), QString::fromLatin1(c.text)) << c.shortCut;
}

TEST_F(ClockMenu, AccessKeyEitherButtonOrReleaseOfTheOpeningPressChooses)
{
    // Each way of choosing "always on top" switches it; Esc, a plain right click and a click
    // beside the menu change nothing.
    const struct {
        const char* how;
        std::function<void(QMenu*)> step;
        bool chooses;
    } ways[] = {
        {"access key T", [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_T); }, true},
        {"left click",
         [](QMenu* menu) {
             // The place to click is asked from the open menu, so it does not depend on the font
             // or the item height.
             QTest::mouseClick(menu, Qt::LeftButton, {},
                               menu->actionGeometry(ActionNamed(menu, kStayOnTopCaption)).center());
         },
         true},
        {"right click",
         [](QMenu* menu) {
             QTest::mouseClick(menu, Qt::RightButton, {},
                               menu->actionGeometry(ActionNamed(menu, kStayOnTopCaption)).center());
         },
         true},
        {"Esc", [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }, false},
        {"click beside the menu", [](QMenu* menu) { QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(-30, -30)); },
         false},
    };
    for (const auto& way : ways) {
        // Read anew for each way because the state carries over: the three choosing ways take it
        // from off to on, off and on again, and the last two must leave it on.
        const bool before = Orvane->StayOnTop->Checked();
        WhenMenuShows choosing(Orvane->PopupMenu1, way.step);
        Orvane->PopupMenu1->Popup(400, 300);
        ASSERT_TRUE(choosing.Ran()) << way.how;
        // A way that left the menu open would have it closed by the helper after 5 s and could
        // still look right in the check below.
        EXPECT_FALSE(choosing.TimedOut()) << way.how << " closed the menu";
        EXPECT_EQ(Orvane->StayOnTop->Checked(), way.chooses ? !before : before) << way.how;
    }
}

TEST_F(ClockMenu, PressDragReleaseChoosesAndAPlainRightClickLeavesTheMenuOpen)
{
    const QPoint press(30, 20);
    bool openAfterPlainClick = false;
    WhenMenuShows clicking(Orvane->PopupMenu1, [&](QMenu* menu) {
        // The button goes up at the very point where it went down. The point is carried over
        // through global coordinates, since the press was given in the clock's and the release in
        // the menu's.
        QTest::mouseRelease(menu, Qt::RightButton, {}, menu->mapFromGlobal(window()->mapToGlobal(press)));
        // Gives the menu time to close, so that finding it still open means something.
        formtest::Pump(50);
        openAfterPlainClick = menu->isVisible();
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    QTest::mousePress(handle(), Qt::RightButton, {}, press);
    ASSERT_TRUE(clicking.Ran());
    EXPECT_TRUE(openAfterPlainClick);
    EXPECT_FALSE(Orvane->StayOnTop->Checked());

    WhenMenuShows dragging(Orvane->PopupMenu1, [&](QMenu* menu) {
        const QPoint item = menu->actionGeometry(ActionNamed(menu, kStayOnTopCaption)).center();
        // Two moves, the first 12 pixels above the item's centre, let the menu see the pointer
        // travel before the button is released.
        QTest::mouseMove(menu, item - QPoint(0, 12));
        QTest::mouseMove(menu, item);
        QTest::mouseRelease(menu, Qt::RightButton, {}, item);
    });
    // The opening press goes to the clock, but its release is sent to the menu by the step above,
    // as when a user holds the button down.
    QTest::mousePress(handle(), Qt::RightButton, {}, press);
    ASSERT_TRUE(dragging.Ran());
    EXPECT_FALSE(dragging.TimedOut()) << "the release over the item closed the menu";
    EXPECT_TRUE(Orvane->StayOnTop->Checked());
}

TEST_F(ClockMenu, StayOnTopTwiceSwitchesInPlaceAndBack)
{
    // Changing the flags with QWidget's own setWindowFlags hides the window. The identity,
    // visibility and geometry are therefore compared after each switch.
    const WId id = window()->winId();
    const QRect geometry = window()->geometry();
    const struct {
        bool checked;
        TForm::TFormStyle style;
    } expected[] = {{true, TForm::fsStayOnTop}, {false, TForm::fsNormal}};
    for (const auto& e : expected) {
        Orvane->StayOnTopClick(Orvane->StayOnTop);
        formtest::Pump(20);
        EXPECT_EQ(Orvane->StayOnTop->Checked(), e.checked);
        EXPECT_EQ(Orvane->FormStyle(), e.style);
        // The hint is checked on the native window as well as on the widget below, since the two
        // keep their flags separately and could disagree.
        EXPECT_EQ(window()->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), e.checked);
        EXPECT_EQ(window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), e.checked);
        EXPECT_TRUE(window()->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window()->winId(), id) << "the same window, not a new one";
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(window()->geometry(), geometry);
    }
    // A checked item shows its check mark the next time the menu opens.
    Orvane->StayOnTopClick(Orvane->StayOnTop);
    // Starts as false and becomes true only when the item is found with an icon, so a missing item
    // fails too.
    bool marked = false, othersPlain = true;
    WhenMenuShows reading(Orvane->PopupMenu1, [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->text() == kStayOnTopCaption)
                marked = !action->icon().isNull();
            else if (!action->isSeparator())
                othersPlain = othersPlain && action->icon().isNull();
        }
        menu->close();
    });
    Orvane->PopupMenu1->Popup(100, 100);
    EXPECT_TRUE(marked);
    EXPECT_TRUE(othersPlain);
}

TEST_F(ClockMenu, LeftDragFromAnyPointOfTheFaceMovesTheWindowByTheDragsDistance)
{
    const struct {
        const char* where;
        QPoint client;
        QPoint distance;
    } drags[] = {
        {"a digit", {25, 20}, {37, 23}},        {"the colon", {49, 20}, {-60, 15}},
        {"the frame", {0, 20}, {12, -40}},      {"the frame's corner", {99, 41}, {3, 1}},
        {"the inset", {94, 36}, {-1500, -380}}, // onto the other monitor
    };
    for (const auto& drag : drags) {
        const QPoint start = window()->pos();
        const QPoint left(Orvane->Left(), Orvane->Top());
        // Fixed in global coordinates before the window moves, because the same client point means
        // another place after each step.
        const QPoint pressAt = window()->mapToGlobal(drag.client);
        QTest::mousePress(handle(), Qt::LeftButton, {}, drag.client);
        EXPECT_TRUE(formWindow()->Moving()) << drag.where;
        // The window follows the pointer, so the client position is worked out again for each
        // move. Quarters of an odd distance are rounded, 37 giving 9 first, but the fourth step is
        // the whole distance, so no error is left.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(handle(), window()->mapFromGlobal(pressAt + drag.distance * step / 4));
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, window()->mapFromGlobal(pressAt + drag.distance));
        formtest::Pump(10);
        EXPECT_FALSE(formWindow()->Moving()) << drag.where;
        EXPECT_EQ(window()->pos(), start + drag.distance) << drag.where;
        // Each drag starts where the last one ended. The first four add up to (-8, -1), so the
        // fifth goes from (231, 117) to (-1269, -263), on the side monitor.
        EXPECT_EQ(QPoint(Orvane->Left(), Orvane->Top()), left + drag.distance) << drag.where;
        EXPECT_EQ(window()->size(), QSize(100, 42)) << drag.where;
    }
}

TEST_F(ClockMenu, ClickWithoutMotionLeavesTheWindowAndEndsTheMove)
{
    const QPoint start = window()->pos();
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(49, 20));
    formtest::Pump(10);
    // A move that outlived its click would make the window follow the bare pointer, which the
    // second half of the test tries.
    EXPECT_FALSE(formWindow()->Moving());
    EXPECT_EQ(window()->pos(), start);
    // Moving the bare pointer afterwards moves nothing.
    QTest::mouseMove(handle(), QPoint(70, 30));
    formtest::Pump(10);
    EXPECT_EQ(window()->pos(), start);
}

TEST_F(ClockMenu, ClockTicksWhileTheMenuIsOpen)
{
    int ticksWhileOpen = 0;
    WhenMenuShows waiting(Orvane->PopupMenu1, [&](QMenu* menu) {
        const int before = ticks_;
        // The 4 s limit is shorter than the 5 s after which the helper closes the menu, so a
        // stopped clock shows up as too few ticks.
        formtest::PumpUntil([&] { return ticks_ >= before + 2; }, 4000);
        ticksWhileOpen = ticks_ - before;
        menu->close();
    });
    Orvane->PopupMenu1->Popup(200, 200);
    ASSERT_TRUE(waiting.Ran());
    EXPECT_GE(ticksWhileOpen, 2);
}

// Runs `step` once `form` shows modally, from inside its modal loop; ends the showing if it is
// still on 5 s after it began.
class WhenModal {
public:
    // Like the menu helper, this has to exist before the dialog is shown, because the showing
    // returns only when the dialog has ended.
    WhenModal(TForm* form, std::function<void()> step) : form_(form), step_(std::move(step))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
        poll_.start(10);
    }
    bool Ran() const { return ran_; }
    bool TimedOut() const { return timedOut_; }

private:
    void Poll()
    {
        // Both are needed: a dialog can be marked modal a moment before its window is up, and the
        // step sends input that wants a visible window.
        if (!form_->Modal() || !form_->Widget()->isVisible())
            return;
        if (!ran_) {
            ran_ = true;
            shownAt_.start();
            step_();
        } else if (shownAt_.elapsed() > 5000) {
            timedOut_ = true;
            // Ends the modal loop through its result, so that a dialog its step failed to close
            // does not hang the run.
            form_->SetModalResult(mrCancel);
        }
    }

    TForm* form_;
    std::function<void()> step_;
    QTimer poll_;
    QElapsedTimer shownAt_;
    bool ran_ = false;
    bool timedOut_ = false;
};

class ClockDialogs : public ClockMenu {
protected:
    void SetUp() override
    {
        // The base comes first because it creates the clock form, whose menu opens the dialogs
        // made below.
        ClockMenu::SetUp();
        Application->CreateForm(AboutBox);
        Application->CreateForm(Ararm1);
    }
    void TearDown() override
    {
        // Undone in reverse order, with the clock form deleted last by the base.
        delete Ararm1;
        Ararm1 = nullptr;
        delete AboutBox;
        AboutBox = nullptr;
        ClockMenu::TearDown();
    }

    // Chooses the item with `accessKey` from the menu, and while the dialog that it shows is
    // open: presses both buttons on the clock, lets the clock tick twice, then closes the
    // dialog with `close`.
    void ShowFromMenu(TForm* dialog, Qt::Key accessKey, const std::function<void()>& close)
    {
        WhenMenuShows choosing(Orvane->PopupMenu1, [&](QMenu* menu) { QTest::keyClick(menu, accessKey); });
        // Both helpers wait at once: the first presses the key inside the menu, which shows the
        // dialog, and the second then acts inside the dialog's loop. Neither could be set up
        // later, as Popup does not return in between.
        WhenModal inDialog(dialog, [&] {
            const QPoint start = window()->pos();
            // Sent to the native window, as real input is, so that the toolkit's modal blocking
            // gets the chance to stop it.
            QTest::mousePress(handle(), Qt::RightButton, {}, QPoint(30, 20));
            QTest::mouseRelease(handle(), Qt::RightButton, {}, QPoint(30, 20));
            menuOpenedDuringDialog_ = Orvane->PopupMenu1->ActiveMenu() != nullptr;
            QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(49, 20));
            QTest::mouseMove(handle(), QPoint(90, 40));
            QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(90, 40));
            // Counts a move that has begun as well as one that has shifted the window.
            movedDuringDialog_ = window()->pos() != start || formWindow()->Moving();
            const int before = ticks_;
            formtest::PumpUntil([&] { return ticks_ >= before + 2; }, 4000);
            ticksDuringDialog_ = ticks_ - before;
            // Asks the form and the toolkit, since a dialog could call itself modal while another
            // window, or none, blocks the input.
            shownModally_ = dialog->Modal() && QGuiApplication::modalWindow() == dialog->Widget()->windowHandle();
            // Comes last, because the checks before it need the dialog still open.
            close();
        });
        Orvane->PopupMenu1->Popup(300, 200);
        ASSERT_TRUE(choosing.Ran());
        ASSERT_TRUE(inDialog.Ran()) << "the dialog showed from the menu";
        EXPECT_FALSE(inDialog.TimedOut()) << "the dialog closed";
    }

    // These start with the values that fail, so a step that did not run cannot pass for a blocked
    // clock.
    bool menuOpenedDuringDialog_ = true;
    bool movedDuringDialog_ = true;
    bool shownModally_ = false;
    int ticksDuringDialog_ = 0;
};

TEST_F(ClockDialogs, SettingsDialogShowsModallyTheClockTakesNoInputAndTicksOn)
{
    ShowFromMenu(Ararm1, Qt::Key_A, [] { QTest::mouseClick(Ararm1->CancelBtn2->Widget(), Qt::LeftButton); });
    EXPECT_TRUE(shownModally_);
    EXPECT_FALSE(menuOpenedDuringDialog_);
    EXPECT_FALSE(movedDuringDialog_);
    EXPECT_GE(ticksDuringDialog_, 2);
    EXPECT_FALSE(Ararm1->Widget()->isVisible()) << "hidden again, not destroyed";
    // The same dialog, its controls as they were left, shows again.
    Ararm1->JihoSet1->SetChecked(true);
    // Read inside the second showing, to prove that the check mark set between the showings is
    // what the user would see.
    bool keptState = false;
    ShowFromMenu(Ararm1, Qt::Key_A, [&] {
        keptState = Ararm1->JihoSet1->Checked();
        // Uses Close this time, so both the button and closing the window are shown to end the
        // dialog.
        Ararm1->Close();
    });
    EXPECT_TRUE(keptState);
    EXPECT_FALSE(AboutBox->Widget()->isVisible()) << "the other dialog stayed hidden";
}

TEST_F(ClockDialogs, VersionBoxShowsModallyTheClockTakesNoInputAndTicksOn)
{
    ShowFromMenu(AboutBox, Qt::Key_V, [] { QTest::mouseClick(AboutBox->OKButton->Widget(), Qt::LeftButton); });
    EXPECT_TRUE(shownModally_);
    EXPECT_FALSE(menuOpenedDuringDialog_);
    EXPECT_FALSE(movedDuringDialog_);
    EXPECT_GE(ticksDuringDialog_, 2);
    EXPECT_FALSE(AboutBox->Widget()->isVisible()) << "hidden again, not destroyed";
    EXPECT_EQ(Orvane->PopupMenu1->ActiveMenu(), nullptr);
    // The clock takes input again: a right press opens its menu.
    WhenMenuShows closing(Orvane->PopupMenu1, [](QMenu* menu) { menu->close(); });
    // Returns only after the helper has closed the menu, so Ran can be checked at once.
    QTest::mousePress(handle(), Qt::RightButton, {}, QPoint(30, 20));
    EXPECT_TRUE(closing.Ran());
    QTest::mouseRelease(handle(), Qt::RightButton, {}, QPoint(30, 20));
    // And each showing shows the same box again.
    ShowFromMenu(AboutBox, Qt::Key_V, [] { AboutBox->Close(); });
    EXPECT_FALSE(AboutBox->Widget()->isVisible());
}

} // namespace

int main(int argc, char** argv)
{
    // Before the toolkit starts: the monitor layout of the offscreen platform. The screen whose
    // name sorts first is the primary one.
    formtest::OffscreenScreens screens;
    // Without the two monitors the positions mean nothing, so the program stops with its own exit
    // code before any test runs.
    if (!screens.Use({{QStringLiteral("1-primary"), kPrimary}, {QStringLiteral("2-side"), kSide}}))
        return 2;
    ::testing::InitGoogleTest(&argc, argv);
    // Created after the layout is set and kept until the tests are over, since the forms are made
    // through it.
    TApplication application;
    return RUN_ALL_TESTS();
}
