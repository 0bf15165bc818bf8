// DateTime.h — local time, TDateTime and its formatting, all read from one replaceable clock.
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Days since 1899-12-30 00:00; the fraction is the time of day. Before that day the whole part
// counts back and the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00,
// and -0.5 means the same moment as 0.5. Values run from 0001-01-01 to 9999-12-31.
using TDateTime = double;

struct TSystemTime {
    quint16 wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// One reading of the clock, as fields. wDayOfWeek 0 = Sunday.
void GetLocalTime(TSystemTime& SystemTime);

// One reading of the clock, to the millisecond.
TDateTime Now();

// Pattern letters, in either case: yy yyyy (y..yy two digits, longer four), m mm (month, or minute
// when it follows h/hh), d dd, h hh (always 24-hour), n nn, s ss, z (unpadded) zzz. Text in '..'
// or ".." is copied without its quotes; "am/pm", "a/p", "ampm", longer m and d runs (names) and
// every other character are copied as they are. Raises Exception for a value outside the range.
QString FormatDateTime(const QString& Format, TDateTime DateTime);

namespace formkit {

// Where every reading of the local time comes from.
class LocalClock {
public:
    virtual ~LocalClock() = default;
    // Local date and time, millisecond resolution; its date() and time() are used as they are.
    virtual QDateTime Read() = 0;
};

// nullptr restores the system clock. The clock is not owned and must outlive its use.
void SetLocalClock(LocalClock* clock);

} // namespace formkit
