// The version box, built from its real description: what it shows at every showing, how it
// closes, where it opens, and its layout on screens of other text sizes (each run in a child
// process of this program with a screen of its own).
#include "About.h"
#include "Application.h"
#include "Canvas.h"
#include "ClockWin.h"
#include "FormTesting.h"
#include "OffscreenScreens.h"
#include "Printers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The screen this process runs on: "WIDTHxHEIGHT@DPI".
constexpr char kScreenVariable[] = "ULVENNA_ABOUT_SCREEN";
constexpr char kDefaultScreen[] = "1024x768@96";

constexpr QRgb kWhite = 0xFFFFFFFF, kGray = 0xFF808080;

using formkit::MulDiv;

int ScreenDpi()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

// A length of the layout made at 96 pixels per inch, on this screen.
int Scaled(int value)
{
    return MulDiv(value, ScreenDpi(), 96);
}

// The box as the program creates it: after the clock, which is the main form.
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override { Application->CreateForm(AboutBox); }
    void TearDown() override
    {
        delete AboutBox;
        AboutBox = nullptr;
    }

    // Shows the box modally, runs `whileShown` inside its loop once it is on screen, and
    // returns the modal result. `whileShown` must end the showing.
    static int ShowModalAnd(const std::function<void()>& whileShown)
    {
        QTimer::singleShot(0, [whileShown] {
            if (!formtest::PumpUntil([] { return AboutBox->Widget()->isVisible(); })) {
                ADD_FAILURE() << "the box did not show";
                AboutBox->SetModalResult(-1);
                return;
            }
            formtest::Pump(20);
            whileShown();
        });
        return AboutBox->ShowModal();
    }

    // Ends a showing the test has not ended itself, so that a failed check cannot hang the run.
    static void EndShowing()
    {
        if (AboutBox->Modal() && AboutBox->ModalResult() == mrNone)
            AboutBox->SetModalResult(-1);
    }

    static QRect ClientRectOf(TControl* control)
    {
        QRect rect = control->BoundsRect();
        for (TWinControl* parent = control->Parent(); parent && parent != AboutBox; parent = parent->Parent())
            rect.translate(parent->BoundsRect().topLeft());
        return rect;
    }
};

// Checks that depend on the screen; the same tests run again in child processes on other screens.
using AboutBoxOnThisScreen = AboutBoxTest;

TEST_F(AboutBoxTest, LabelsShowTheirTextsAtEveryShowing)
{
    struct Line {
        TLabel* label;
        QString text;
    };
    const Line lines[] = {{AboutBox->ProductName, QStringLiteral("Product Name")},
                          {AboutBox->Version, QStringLiteral("Version")},
                          {AboutBox->Copyright, QStringLiteral("Copyright")},
                          {AboutBox->Comments, QStringLiteral("Comments")}};
    formtest::TextReference text(*AboutBox->Font());
    for (int showing = 1; showing <= 3; ++showing) {
        const int result = ShowModalAnd([&] {
            const QImage shown = formtest::Grab(AboutBox);
            for (const Line& line : lines) {
                EXPECT_EQ(line.label->Caption(), line.text) << "showing " << showing;
                const QRect cell(ClientRectOf(line.label).topLeft(), text.Size(line.text));
                EXPECT_EQ(shown.copy(cell), text.Drawn(line.text, text.Size(line.text), AboutBox->Color()))
                    << line.text.toStdString() << ", showing " << showing;
            }
            AboutBox->OKButton->Click();
        });
        EXPECT_EQ(result, mrOk);
        EXPECT_FALSE(AboutBox->Widget()->isVisible());
    }
}

TEST_F(AboutBoxTest, EnterAndOkCloseWithOneTheCloseBoxWithTwoEscNothing)
{
    struct Case {
        const char* action;
        std::function<void()> act;
        int result;
    };
    QWidget* ok = AboutBox->OKButton->Widget();
    const Case cases[] = {
        {"click on OK", [ok] { QTest::mouseClick(ok, Qt::LeftButton); }, mrOk},
        {"Space on the focused OK", [ok] { QTest::keyClick(ok, Qt::Key_Space); }, mrOk},
        {"Enter on the focused OK", [ok] { QTest::keyClick(ok, Qt::Key_Return); }, mrOk},
        {"Enter with nothing focused",
         [] {
             if (QWidget* focused = QApplication::focusWidget())
                 focused->clearFocus();
             QTest::keyClick(AboutBox->Widget(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         mrOk},
        {"the close box",
         [] {
             QCloseEvent close;
             QApplication::sendEvent(AboutBox->Widget(), &close);
         },
         mrCancel},
    };
    for (const Case& c : cases) {
        const int result = ShowModalAnd([&] {
            c.act();
            formtest::Pump(20);
            EndShowing();
        });
        EXPECT_EQ(result, c.result) << c.action;
    }

    bool openAfterEsc = false;
    const int result = ShowModalAnd([&] {
        QTest::keyClick(ok, Qt::Key_Escape);
        QTest::keyClick(AboutBox->Widget(), Qt::Key_Escape);
        formtest::Pump(50);
        openAfterEsc = AboutBox->Widget()->isVisible() && AboutBox->ModalResult() == mrNone;
        AboutBox->OKButton->Click();
    });
    EXPECT_TRUE(openAfterEsc);
    EXPECT_EQ(result, mrOk);
}

TEST_F(AboutBoxOnThisScreen, PanelBevelsLoweredOutsideRaisedInside)
{
    QImage shown;
    ShowModalAnd([&] {
        shown = formtest::Grab(AboutBox);
        AboutBox->OKButton->Click();
    });
    const QRect panel = AboutBox->Panel1->BoundsRect();
    const QRgb face = ColorToQColor(clBtnFace).rgb();
    // Each ring: top and left in one colour, bottom and right in the other, which also takes
    // the top-right and bottom-left corners.
    struct Ring {
        QRect rect;
        QRgb topLeft, bottomRight;
        const char* name;
    };
    const Ring rings[]
        = {{panel, kGray, kWhite, "outer, lowered"}, {panel.adjusted(1, 1, -1, -1), kWhite, kGray, "inner, raised"}};
    for (const Ring& ring : rings) {
        const QRect r = ring.rect;
        int wrong = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            for (int y : {r.top(), r.bottom()}) {
                const QRgb expected = y == r.top() && x < r.right() ? ring.topLeft : ring.bottomRight;
                if (shown.pixel(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << ring.name << " at " << x << "," << y;
            }
        }
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x : {r.left(), r.right()}) {
                const QRgb expected = x == r.left() && y < r.bottom() ? ring.topLeft : ring.bottomRight;
                if (shown.pixel(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << ring.name << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0) << ring.name;
    }
    // Inside the bevels and around the panel: the form's colour, which the panel takes.
    const QRect inside = panel.adjusted(2, 2, -2, -2);
    for (const QPoint& p :
         {inside.topLeft(), inside.bottomRight(), QPoint(inside.right(), inside.top()),
          QPoint(inside.left(), inside.bottom()), panel.topLeft() - QPoint(1, 1), panel.bottomRight() + QPoint(1, 1)})
        EXPECT_EQ(shown.pixel(p), face) << p.x() << "," << p.y();
}

TEST_F(AboutBoxOnThisScreen, PictureIsSixteenColoursStretchedIntoItsBox)
{
    const QByteArray data = AboutBox->ProgramIcon->Picture()->Bitmap()->Data();
    ASSERT_GE(data.size(), 4 + 54);
    const char* info = data.constData() + 4 + 14;
    EXPECT_EQ(qFromLittleEndian<qint32>(info + 4), 64);
    EXPECT_EQ(qFromLittleEndian<qint32>(info + 8), 56);
    EXPECT_EQ(qFromLittleEndian<quint16>(info + 14), 4);  // bits per pixel
    EXPECT_EQ(qFromLittleEndian<quint32>(info + 16), 0u); // uncompressed

    QImage shown;
    ShowModalAnd([&] {
        shown = formtest::Grab(AboutBox);
        AboutBox->OKButton->Click();
    });
    const QImage& picture = AboutBox->ProgramIcon->Picture()->Bitmap()->Image();
    const QRect box = ClientRectOf(AboutBox->ProgramIcon);
    ASSERT_EQ(box.size(), QSize(Scaled(65), Scaled(57)));
    // Stretched: the picture's corners are the box's corners.
    EXPECT_EQ(shown.pixel(box.topLeft()), picture.pixel(0, 0));
    EXPECT_EQ(shown.pixel(box.topRight()), picture.pixel(63, 0));
    EXPECT_EQ(shown.pixel(box.bottomLeft()), picture.pixel(0, 55));
    EXPECT_EQ(shown.pixel(box.bottomRight()), picture.pixel(63, 55));
}

TEST_F(AboutBoxOnThisScreen, LayoutScaledTogether)
{
    SCOPED_TRACE("screen " + qEnvironmentVariable(kScreenVariable, kDefaultScreen).toStdString());
    EXPECT_EQ(AboutBox->ClientWidth(), Scaled(298));
    EXPECT_EQ(AboutBox->ClientHeight(), Scaled(213));
    EXPECT_EQ(AboutBox->Font()->Height(), Scaled(-12));
    EXPECT_EQ(AboutBox->Panel1->BoundsRect(), QRect(Scaled(8), Scaled(8), Scaled(281), Scaled(161)));
    EXPECT_EQ(AboutBox->ProgramIcon->BoundsRect(), QRect(Scaled(8), Scaled(8), Scaled(65), Scaled(57)));
    EXPECT_EQ(AboutBox->OKButton->BoundsRect(), QRect(Scaled(111), Scaled(180), Scaled(75), Scaled(25)));

    // Labels keep their places and take the size of their text in the scaled font.
    formtest::TextReference text(*AboutBox->Font());
    struct Line {
        TLabel* label;
        QPoint at;
        int wrapWidth; // a wrapping label keeps its scaled width, or widens to its text
    };
    const Line lines[] = {{AboutBox->ProductName, {88, 16}, 0},
                          {AboutBox->Version, {88, 40}, 0},
                          {AboutBox->Copyright, {8, 80}, 0},
                          {AboutBox->Comments, {8, 104}, 49}};
    const QRect inner = AboutBox->Panel1->InnerRect();
    for (const Line& line : lines) {
        const QString caption = line.label->Caption();
        EXPECT_EQ(line.label->Font()->Height(), Scaled(-12)) << caption.toStdString();
        const QSize size = text.Size(caption);
        EXPECT_EQ(line.label->BoundsRect(), QRect(Scaled(line.at.x()), Scaled(line.at.y()),
                                                  qMax(size.width(), Scaled(line.wrapWidth)), size.height()))
            << caption.toStdString();
        EXPECT_TRUE(inner.contains(line.label->BoundsRect())) << caption.toStdString();
        EXPECT_EQ(line.label->Lines(), QStringList(caption));
    }
    // The arrangement: the two upper lines right of the picture, the lower two below it, the
    // button centred under the panel.
    EXPECT_GT(AboutBox->ProductName->Left(), AboutBox->ProgramIcon->BoundsRect().right());
    EXPECT_GT(AboutBox->Copyright->Top(), AboutBox->ProgramIcon->BoundsRect().bottom());
    EXPECT_LT(AboutBox->Version->Top(), AboutBox->ProgramIcon->BoundsRect().bottom());
    const QRect panel = AboutBox->Panel1->BoundsRect(), button = AboutBox->OKButton->BoundsRect();
    EXPECT_GT(button.top(), panel.bottom());
    EXPECT_LE(std::abs((button.left() + button.right()) - (panel.left() + panel.right())), 2);
    EXPECT_LE(button.bottom(), AboutBox->ClientHeight());
}

TEST_F(AboutBoxOnThisScreen, FirstShowingCentredAMovedBoxReopensWhereLeftOnTheScreen)
{
    SCOPED_TRACE("screen " + qEnvironmentVariable(kScreenVariable, kDefaultScreen).toStdString());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QPoint centred, moved, reopened, second, third;
    ShowModalAnd([&] {
        // The window with its frame, centred, and never above or left of the screen.
        const QRect frame = AboutBox->Widget()->frameGeometry();
        centred = QPoint(qMax(0, (area.width() - frame.width()) / 2), qMax(0, (area.height() - frame.height()) / 2));
        EXPECT_EQ(frame.topLeft(), area.topLeft() + centred);
        EXPECT_EQ(QPoint(AboutBox->Left(), AboutBox->Top()), centred);
        // The user drags it elsewhere; the window system moves the window.
        moved = centred + QPoint(37, 23);
        // Shown again, it comes back wholly on the screen: where it was left, or where the screen
        // is smaller than the box, with its top-left corner at the screen's.
        reopened = QPoint(frame.width() > area.width() ? 0 : moved.x(), frame.height() > area.height() ? 0 : moved.y());
        AboutBox->Widget()->move(area.topLeft() + moved);
        formtest::PumpUntil([&] { return AboutBox->Left() == moved.x(); }, 2000);
        AboutBox->OKButton->Click();
    });
    ShowModalAnd([&] {
        second = QPoint(AboutBox->Left(), AboutBox->Top());
        EXPECT_EQ(AboutBox->Widget()->frameGeometry().topLeft(), area.topLeft() + reopened);
        QCloseEvent close;
        QApplication::sendEvent(AboutBox->Widget(), &close);
    });
    ShowModalAnd([&] {
        third = QPoint(AboutBox->Left(), AboutBox->Top());
        AboutBox->OKButton->Click();
    });
    EXPECT_EQ(second, reopened);
    EXPECT_EQ(third, reopened);
    // Hidden again, the box still knows its client size.
    EXPECT_EQ(QSize(AboutBox->ClientWidth(), AboutBox->ClientHeight()), QSize(Scaled(298), Scaled(213)));
}

TEST(AboutBoxOnOtherScreens, SameChecksAtOtherTextSizesAndOnASmallScreen)
{
    if (qEnvironmentVariableIsSet(kScreenVariable))
        GTEST_SKIP() << "a child run checks its own screen only";
    const char* screens[] = {"1024x768@120", "1920x1080@144", "1920x1200@192", "800x600@72",
                             // Smaller than the box: it opens at the top-left corner, not above or left of it.
                             "200x150@96"};
    for (const char* screen : screens) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kScreenVariable), QString::fromLatin1(screen));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AboutBoxOnThisScreen.*")});
        ASSERT_TRUE(child.waitForFinished(120000)) << screen;
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << screen;
        EXPECT_EQ(child.exitCode(), 0) << screen << ":\n" << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ]") && !output.contains("Running 0 tests")) << screen << ":\n"
                                                                                            << output.toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const QString screen = qEnvironmentVariable(kScreenVariable, QString::fromLatin1(kDefaultScreen));
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(R"(^(\d+)x(\d+)@(\d+)$)")).match(screen);
    if (!match.hasMatch()) {
        fprintf(stderr, "%s: not WIDTHxHEIGHT@DPI: %s\n", kScreenVariable, qPrintable(screen));
        return 2;
    }
    formtest::OffscreenScreens screens;
    if (!screens.Use({{QStringLiteral("test"), QRect(0, 0, match.captured(1).toInt(), match.captured(2).toInt()),
                       match.captured(3).toInt()}}))
        return 2;
    TApplication application;
    Application->CreateForm(Orvane);
    const int result = RUN_ALL_TESTS();
    delete Orvane;
    Orvane = nullptr;
    return result;
}
