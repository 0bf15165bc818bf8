/*
 * Gives out scripted times through a cursor that moves along a list which can still grow, and
 * separately works out the day number of a calendar date and time.
 */
#include "ClockTesting.h"

#include "Exception.h"

#include <QDate>
#include <QTime>

namespace clocktest {

ScriptedClock::ScriptedClock(QList<QDateTime> readings) : readings_(std::move(readings)) {}

void ScriptedClock::Push(QDateTime reading)
{
    readings_.append(std::move(reading));
}

QDateTime ScriptedClock::Read()
{
    if (readings_.isEmpty())
        throw Exception(QStringLiteral("ScriptedClock: read before any reading was given"));
    ++taken_;
    // The cursor stops at the list's size, so a reading pushed after the last one was repeated is
    // still the next one returned.
    if (next_ < readings_.size())
        return readings_.at(next_++);
    return readings_.last();
}

int ScriptedClock::ReadingsTaken() const
{
    return taken_;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (year < 1 || year > 9999 || !date.isValid() || !time.isValid())
        throw Exception(QStringLiteral("EncodeDateTime: no such date and time"));
    // Whole days from 1899-12-30; before that day the whole part counts back while the fraction
    // still counts forward from midnight.
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    const double fraction = time.msecsSinceStartOfDay() / 86'400'000.0;
    // 1899-12-29 06:00 is day -1 with fraction 0.25 and gives -1.25, not -0.75.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

} // namespace clocktest
