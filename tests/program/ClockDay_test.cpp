// A whole day of ticks, two a second, through the real clock form with its paints, and a clock
// that jumps backwards and forwards: the colon follows the seconds' parity at every tick, and both
// texts are right at every minute.
#include "Application.h"
#include "ClockTesting.h"
#include "ClockWin.h"
#include "DateTime.h"
#include "FormTesting.h"
#include "Surface.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

long ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

class ClockDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        formkit::SetLocalClock(&clock_);
        LastSecond = 0;
        clock_.Push(QDateTime(QDate(2026, 12, 18), QTime(0, 0, 0)));
        Application->CreateForm(Orvane);
        Orvane->Timer1->SetEnabled(false);
        Orvane->Show();
        ASSERT_TRUE(formtest::PumpUntil(
            [this] { return surface()->InvalidArea().isEmpty() && Orvane->Widget()->isVisible(); }));
    }
    void TearDown() override
    {
        delete Orvane;
        Orvane = nullptr;
        formkit::SetLocalClock(nullptr);
    }
    formkit::Surface* surface() const { return Orvane->Surface(); }

    // One tick reading `at` three times, then whatever paint it asked for.
    void TickAt(const QDateTime& at)
    {
        clock_.Push(at);
        Orvane->Timer1Timer(Orvane->Timer1);
        if (!surface()->InvalidArea().isEmpty())
            surface()->repaint();
    }
    ::testing::AssertionResult ShowsTime(const QDateTime& at)
    {
        const QImage face = surface()->BackBuffer();
        const QString hour = at.time().toString(QStringLiteral("HH")),
                      minute = at.time().toString(QStringLiteral("mm"));
        const QImage hourCell = formtest::TextCell(QStringLiteral("Times New Roman"), 28, hour);
        const QImage minuteCell = formtest::TextCell(QStringLiteral("Times New Roman"), 28, minute);
        if (face.copy(17, 7, hourCell.width(), 28) != hourCell)
            return ::testing::AssertionFailure()
                   << "hour cell is not " << hour.toStdString() << " at " << at.toString().toStdString();
        if (face.copy(59, 7, minuteCell.width(), 28) != minuteCell)
            return ::testing::AssertionFailure()
                   << "minute cell is not " << minute.toStdString() << " at " << at.toString().toStdString();
        const bool shown = face.pixel(49, 16) == 0xFF000000u;
        if (shown != (at.time().second() % 2 == 0) || Orvane->Colon1->Visible() != shown)
            return ::testing::AssertionFailure() << "colon wrong at " << at.toString().toStdString();
        return ::testing::AssertionSuccess();
    }

    clocktest::ScriptedClock clock_;
};

TEST_F(ClockDay, TwentyFourHoursOfTicks)
{
    const QDateTime start(QDate(2026, 12, 18), QTime(0, 0, 0));
    const long before = ResidentKilobytes();
    int wrongColon = 0;
    for (int half = 0; half < 2 * 86400; ++half) {
        const QDateTime at = start.addMSecs(qint64(half) * 500 + 7);
        TickAt(at);
        const bool even = at.time().second() % 2 == 0;
        if (Orvane->Colon1->Visible() != even)
            ++wrongColon;
        // Every minute boundary, and the last tick of every minute, shows exactly that time.
        const int s = at.time().second();
        if ((s == 0 || s == 59) && at.time().msec() < 500) {
            ASSERT_TRUE(ShowsTime(at));
        }
        if (half % 2000 == 0)
            QApplication::processEvents();
    }
    EXPECT_EQ(wrongColon, 0);
    EXPECT_EQ(clock_.ReadingsTaken() >= 3 * 2 * 86400, true);
    const long after = ResidentKilobytes();
    RecordProperty("rss_kb_before", int(before));
    RecordProperty("rss_kb_after", int(after));
    std::printf("resident memory before the day: %ld kB, after: %ld kB\n", before, after);
}

TEST_F(ClockDay, ClockSetBackwardsAndForwardsIsRightByTheNextTick)
{
    const QDate day(2026, 3, 29);
    // The user sets the clock, and daylight saving moves it by an hour either way.
    const QDateTime steps[] = {
        QDateTime(day, QTime(1, 59, 58)),
        QDateTime(day, QTime(3, 0, 0)), // forwards an hour
        QDateTime(day, QTime(3, 0, 1)),
        QDateTime(day, QTime(2, 0, 1)), // back an hour, same second
        QDateTime(day, QTime(2, 0, 2)),
        QDateTime(day, QTime(23, 59, 59)), // forwards most of a day
        QDateTime(day.addDays(1), QTime(0, 0, 0)),
        QDateTime(day.addDays(-400), QTime(12, 34, 13)),
        QDateTime(day.addDays(3650), QTime(7, 7, 7)),
        QDateTime(day, QTime(0, 0, 0)),
    };
    for (const QDateTime& at : steps) {
        TickAt(at);
        EXPECT_TRUE(ShowsTime(at));
    }
}

} // namespace
