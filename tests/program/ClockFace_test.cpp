// The clock face drawn by the real form from its real description: the frame's pixels, the two
// text cells, and the colon that follows the seconds.
#include "Application.h"
#include "ClockTesting.h"
#include "ClockWin.h"
#include "DateTime.h"
#include "FormTesting.h"
#include "Printers.h"
#include "Surface.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF, kGray = 0xFF808080, kSilver = 0xFFC0C0C0, kBlack = 0xFF000000;
constexpr QRgb kInsetDark = qRgb(88, 122, 177), kInsetLight = qRgb(180, 195, 220);
// Covers x 48 to 51 and y 15 to 26, both ends included, which is why the loops over it run with <=
// up to right() and bottom().
const QRect kColon(48, 15, 4, 12);

// The readings made here share one fixed date, so the tests differ only in the time of day.
QDateTime At(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 12, 18), QTime(h, m, s, ms));
}

// The frame as drawn by the paint handler's lines, pixel by pixel.
QRgb FrameColor(int x, int y)
{
    // The ranges in this function do not overlap, so a pixel matches at most one test and their
    // order does not matter. The corners depend on the exact limits: (0, 41) is white because the
    // bottom gray line starts at x 1, and (99, 0) is gray because the top white line ends at x 98.
    if ((x == 0 && y >= 1 && y <= 41) || (y == 0 && x <= 98))
        return kWhite;
    if ((x == 99 && y <= 40) || (y == 41 && x >= 1))
        return kGray;
    if ((x == 5 && y >= 6 && y <= 35) || (y == 5 && x >= 5 && x <= 93))
        return kGray;
    if ((x == 6 && y >= 7 && y <= 34) || (y == 6 && x >= 6 && x <= 92))
        return kInsetDark;
    // On the inset, (5, 36) and (94, 5) are white because the gray lines stop at y 35 and at x 93.
    if ((y == 36 && x >= 5 && x <= 93) || (x == 94 && y >= 5 && y <= 36))
        return kWhite;
    if ((y == 35 && x >= 6 && x <= 92) || (x == 93 && y >= 6 && y <= 35))
        return kInsetLight;
    return kSilver;
}

// The colon bitmap: two 4 x 4 dots with silver corners.
QRgb ColonColor(int x, int y)
{
    // Sorts a line of the bitmap: 1 is the top or bottom of a dot (y 0, 3, 8, 11), 2 the gap (4 to
    // 7) and 0 the solid middle (1, 2, 9, 10). The remainder by 8 lets the second dot reuse the
    // lines of the first.
    const int row = y % 8 == 0 || y % 8 == 3 ? 1 : (y >= 4 && y <= 7 ? 2 : 0);
    if (row == 2)
        return kSilver;
    if (row == 1)
        return x == 0 || x == 3 ? kSilver : kBlack;
    return kBlack;
}

QImage Cell(const QString& text)
{
    // One font and size serve both the hour and the minute, so a cell can be compared as a whole
    // image.
    return formtest::TextCell(QStringLiteral("Times New Roman"), 28, text);
}

class ClockFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the form exists, so that its readings come from the script from the start.
        // TearDown takes the clock away again because clock_ dies with the fixture.
        formkit::SetLocalClock(&clock_);
        // A global that outlives the form. Left at an earlier test's second, it would decide
        // whether the first tick here sees a change.
        LastSecond = 0;
        Application->CreateForm(Orvane);
        // The tests drive every tick themselves.
        Orvane->Timer1->SetEnabled(false);
        // Counts the paint and notes the area it is clipped to, then lets FormPaint do the real
        // drawing, so the pixels stay those of the form's own handler.
        Orvane->SetOnPaint(TNotifyEvent([this](TObject* sender) {
            ++paints_;
            paintAreas_.append(surface()->CanvasClip());
            Orvane->FormPaint(sender);
        }));
    }
    void TearDown() override
    {
        // The form goes before the scripted clock is removed, so that it has no chance to read
        // another clock.
        delete Orvane;
        Orvane = nullptr;
        formkit::SetLocalClock(nullptr);
        // Some tests change the palette of the whole application, which would otherwise colour the
        // cells of later ones.
        QApplication::setPalette(QPalette());
    }

    formkit::Surface* surface() const { return Orvane->Surface(); }

    // Shows the clock and lets it paint once, reading `reading` for its tick.
    void ShowAt(const QDateTime& reading)
    {
        // A tick takes three readings: for the colon, the hour and the minute. The paint runs such
        // a tick, so they must be queued before Show.
        Script({reading, reading, reading});
        Orvane->Show();
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(formtest::PumpUntil([this] { return paints_ > 0 && surface()->InvalidArea().isEmpty(); }));
        formtest::Pump(20);
    }
    void Script(const QList<QDateTime>& readings)
    {
        for (const QDateTime& reading : readings)
            clock_.Push(reading);
    }
    // Calls the handler directly in place of the timer, so Colon1 and LastSecond can be checked as
    // soon as it returns. Pixels that depend on a paint need events pumped first.
    void Tick(const QList<QDateTime>& readings)
    {
        Script(readings);
        Orvane->Timer1Timer(Orvane->Timer1);
    }
    QImage Face() { return formtest::Grab(Orvane); }

    static void ExpectCell(const QImage& face, int x, const QString& text)
    {
        const QImage cell = Cell(text);
        // Without a picture to compare with, the check below would say nothing about the face.
        ASSERT_FALSE(cell.isNull());
        EXPECT_EQ(face.copy(x, 7, cell.width(), cell.height()), cell)
            << "cell at x " << x << " should show " << text.toStdString();
    }

    clocktest::ScriptedClock clock_;
    int paints_ = 0;
    // One entry for each paint, in the order they ran. Tests that read it clear it together with
    // paints_.
    QList<QRegion> paintAreas_;
};

TEST_F(ClockFace, WindowIsOneHundredByFortyTwoAtTheStoredPlace)
{
    ShowAt(At(12, 34, 0));
    EXPECT_EQ(Orvane->ClientWidth(), 100);
    EXPECT_EQ(Orvane->ClientHeight(), 42);
    EXPECT_EQ(Orvane->Widget()->size(), QSize(100, 42));
    EXPECT_EQ(Orvane->Left(), 239);
    EXPECT_EQ(Orvane->Top(), 118);
    EXPECT_EQ(Orvane->Widget()->windowTitle(), QStringLiteral("Ulvenna"));
    EXPECT_TRUE(Orvane->Widget()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(ClockFace, FramePixelsAreExactlyTheDrawnLines)
{
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
    // Set before the form shows, so that its first paint already takes the cells' background from
    // it.
    QApplication::setPalette(palette);
    ShowAt(At(12, 34, 0));
    const QImage face = Face();
    ASSERT_EQ(face.size(), QSize(100, 42));
    const int hourWidth = Cell(QStringLiteral("12")).width();
    const int minuteWidth = Cell(QStringLiteral("34")).width();
    const QRect hourCell(17, 7, hourWidth, 28), minuteCell(59, 7, minuteWidth, 28);
    int checked = 0;
    for (int y = 0; y < 42; ++y) {
        for (int x = 0; x < 100; ++x) {
            const QPoint p(x, y);
            // The digits are left out here and compared as whole cells at the end.
            if (hourCell.contains(p) || minuteCell.contains(p))
                continue;
            // ColonColor works in the bitmap's own coordinates, so (48, 15) on the face is its (0,
            // 0).
            const QRgb expected = kColon.contains(p) ? ColonColor(x - 48, y - 15) : FrameColor(x, y);
            ASSERT_EQ(face.pixel(x, y), expected) << "pixel " << x << ", " << y;
            ++checked;
        }
    }
    // Guards against cells so wide that they hide the frame from the loop: 4200 - 1680 leaves
    // 2520, so the two widths must add up to less than 60.
    EXPECT_GT(checked, 100 * 42 - 2 * 28 * 30);
    ExpectCell(face, 17, QStringLiteral("12"));
    ExpectCell(face, 59, QStringLiteral("34"));
}

TEST_F(ClockFace, ButtonFaceThatIsNotSilverShowsTheCellsAsRectangles)
{
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(0, 128, 255));
    QApplication::setPalette(palette);
    ShowAt(At(10, 10, 0));
    const QImage face = Face();
    // Rows 7 and 34 are the first and last of a cell 28 pixels high.
    for (const QPoint corner : {QPoint(17, 7), QPoint(17, 34), QPoint(59, 7), QPoint(59, 34)})
        EXPECT_EQ(face.pixel(corner), qRgb(0, 128, 255)) << corner.x() << "," << corner.y();
    EXPECT_EQ(face.pixel(16, 7), kSilver);
    EXPECT_EQ(face.pixel(58, 20), kSilver);
    EXPECT_EQ(face.pixel(17, 6), kInsetDark);
}

TEST_F(ClockFace, FirstTickAtSecondZeroKeepsTheColonAndAsksForNoPaint)
{
    ShowAt(At(8, 0, 0));
    const int paints = paints_;
    // Half a second later is still second 0, which equals LastSecond, so the tick finds nothing to
    // change in the colon.
    Tick({At(8, 0, 0, 500), At(8, 0, 0, 500), At(8, 0, 0, 500)});
    EXPECT_TRUE(Orvane->Colon1->Visible());
    EXPECT_EQ(LastSecond, 0);
    EXPECT_TRUE(surface()->InvalidArea().isEmpty());
    formtest::Pump(30);
    EXPECT_EQ(paints_, paints);
}

TEST_F(ClockFace, FirstTickAtAnOddSecondHidesTheColonAndPaintsOnlyItsRectangle)
{
    ShowAt(At(8, 0, 0));
    paints_ = 0;
    paintAreas_.clear();
    Tick({At(8, 0, 7), At(8, 0, 7), At(8, 0, 7)});
    EXPECT_FALSE(Orvane->Colon1->Visible());
    EXPECT_EQ(LastSecond, 7);
    // Waits for the expected paint, then pumps on so that an unwanted second one would be counted.
    ASSERT_TRUE(formtest::PumpUntil([this] { return paints_ == 1; }));
    formtest::Pump(30);
    EXPECT_EQ(paints_, 1);
    ASSERT_EQ(paintAreas_.size(), 1);
    EXPECT_EQ(paintAreas_[0], QRegion(kColon));
    const QImage face = Face();
    for (int y = kColon.top(); y <= kColon.bottom(); ++y)
        for (int x = kColon.left(); x <= kColon.right(); ++x)
            ASSERT_EQ(face.pixel(x, y), kSilver) << x << "," << y;
    // The nested tick found the second unchanged.
    EXPECT_FALSE(Orvane->Colon1->Visible());
}

// Going from second 10 to 12 is a change that must leave the colon shown, which a plain on and off
// toggle would get wrong.
TEST_F(ClockFace, ColonFollowsTheParityOfEachNewSecond)
{
    ShowAt(At(8, 0, 0));
    struct Step {
        int second;
        bool visible;
    };
    // Two ticks in one second, a skipped second of the same parity, then the blink.
    const Step steps[] = {{10, true}, {10, true}, {12, true}, {13, false}, {13, false}, {14, true}, {15, false}};
    for (const Step& step : steps) {
        Tick({At(8, 0, step.second), At(8, 0, step.second), At(8, 0, step.second)});
        EXPECT_EQ(Orvane->Colon1->Visible(), step.visible) << "second " << step.second;
        EXPECT_EQ(LastSecond, step.second);
        formtest::Pump(10);
    }
}

TEST_F(ClockFace, BothTextsAreRedrawnOnEveryTick)
{
    ShowAt(At(21, 45, 0));
    // Spoil both cells; a tick within the same second draws them again.
    Orvane->Canvas()->Brush()->SetColor(clRed);
    // Spans x 17 to 86, both cells and the colon between them.
    Orvane->Canvas()->FillRect(QRect(17, 7, 70, 28));
    Tick({At(21, 45, 0, 400), At(21, 45, 0, 400), At(21, 45, 0, 400)});
    formtest::Pump(20);
    const QImage face = Face();
    ExpectCell(face, 17, QStringLiteral("21"));
    ExpectCell(face, 59, QStringLiteral("45"));
}

// The hour turns between the readings, so the face shows 09:00, a time that none of the three had.
TEST_F(ClockFace, EachTextHasItsOwnReading)
{
    ShowAt(At(9, 58, 0));
    // Reading A decides the colon, B the hour, C the minute.
    Tick({At(9, 59, 59, 990), At(9, 59, 59, 995), At(10, 0, 0, 1)});
    EXPECT_FALSE(Orvane->Colon1->Visible());
    EXPECT_EQ(LastSecond, 59);
    const QImage face = Face();
    ExpectCell(face, 17, QStringLiteral("09"));
    ExpectCell(face, 59, QStringLiteral("00"));
}

TEST_F(ClockFace, HoursAreOfTheTwentyFourHourDay)
{
    ShowAt(At(0, 0, 0));
    const struct {
        QTime time;
        const char* hour;
        const char* minute;
    } cases[] = {{QTime(0, 0, 0), "00", "00"},
                 {QTime(0, 5, 0), "00", "05"},
                 {QTime(12, 0, 0), "12", "00"},
                 {QTime(13, 7, 0), "13", "07"},
                 {QTime(23, 59, 58), "23", "59"}};
    for (const auto& c : cases) {
        const QDateTime reading(QDate(2026, 12, 18), c.time);
        Tick({reading, reading, reading});
        formtest::Pump(10);
        const QImage face = Face();
        ExpectCell(face, 17, QString::fromLatin1(c.hour));
        ExpectCell(face, 59, QString::fromLatin1(c.minute));
    }
}

TEST_F(ClockFace, PaintRequestInsideTheVisibleColonDoesNotRunThePaintHandler)
{
    ShowAt(At(8, 0, 0));
    ASSERT_TRUE(Orvane->Colon1->Visible());
    paints_ = 0;
    surface()->Invalidate(QRect(49, 16, 2, 5));
    // When nothing should run there is no event to wait for, so a fixed time is pumped.
    formtest::Pump(40);
    EXPECT_EQ(paints_, 0);
    const QImage face = Face();
    EXPECT_EQ(face.pixel(49, 16), kBlack);
    EXPECT_EQ(face.pixel(48, 15), kSilver);
}

TEST_F(ClockFace, UncoveringRepaintsAroundTheColonAndLeavesItAsItIs)
{
    ShowAt(At(8, 0, 0));
    paints_ = 0;
    paintAreas_.clear();
    // The paint itself runs a tick. Readings within second 0 keep that tick from changing the
    // colon.
    Script({At(8, 0, 0, 600), At(8, 0, 0, 600), At(8, 0, 0, 600)});
    surface()->Invalidate(QRect(0, 0, 100, 42));
    ASSERT_TRUE(formtest::PumpUntil([this] { return paints_ == 1; }));
    formtest::Pump(30);
    EXPECT_EQ(paints_, 1);
    // The handler's area has a hole where the visible colon is, so its drawing cannot touch the
    // image there.
    EXPECT_EQ(paintAreas_[0], QRegion(0, 0, 100, 42) - QRegion(kColon));
    EXPECT_TRUE(Orvane->Colon1->Visible());
    const QImage face = Face();
    for (int y = kColon.top(); y <= kColon.bottom(); ++y)
        for (int x = kColon.left(); x <= kColon.right(); ++x)
            ASSERT_EQ(face.pixel(x, y), ColonColor(x - 48, y - 15)) << x << "," << y;
}

TEST_F(ClockFace, ShowingTheColonDrawsOnlyTheImage)
{
    ShowAt(At(8, 0, 0));
    Tick({At(8, 0, 1), At(8, 0, 1), At(8, 0, 1)});
    // Hiding the colon at second 1 asks for a paint of its own. It must be over before the counter
    // is reset, or it would be counted against the showing.
    ASSERT_TRUE(formtest::PumpUntil([this] { return surface()->InvalidArea().isEmpty(); }));
    formtest::Pump(20);
    paints_ = 0;
    Tick({At(8, 0, 2), At(8, 0, 2), At(8, 0, 2)});
    EXPECT_TRUE(Orvane->Colon1->Visible());
    formtest::Pump(40);
    EXPECT_EQ(paints_, 0);
    EXPECT_EQ(Face().pixel(49, 16), kBlack);
}

} // namespace
