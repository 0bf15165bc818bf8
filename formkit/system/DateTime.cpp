// DateTime.cpp — the clock, TDateTime encoding and decoding, and the pattern formatter.
#include "DateTime.h"

#include "Exception.h"
#include "ZoneWatch.h"

#include <QDate>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <mutex>
#include <string_view>

namespace {

constexpr qint64 kMsecsPerDay = 86'400'000;
constexpr qint64 kEpochJulianDay = 2'415'019; // 1899-12-30, day 0
constexpr qint64 kUnixEpochDay = 25'569;      // 1970-01-01
constexpr qint64 kFirstDay = -693'593;        // 0001-01-01
constexpr qint64 kLastDay = 2'958'465;        // 9999-12-31

QString BadValueText()
{
    return QStringLiteral("日付と時刻の値が正しくありません");
}

// A day counted from day 0 as TDateTime counts days, and the milliseconds into it: a decoded
// TDateTime, or a reading of the clock.
struct DayAndTime {
    qint64 day;
    qint64 msec; // 0 .. kMsecsPerDay - 1
};

// The system's clock in the system's zone, worked out without the toolkit's date and time classes:
// a tick reads it several times, and this is all the arithmetic it needs.
class SystemClock {
public:
    // A tick reads the clock several times within one second, and no zone changes its offset within
    // a second. So each thread keeps the local day and time of the second it read last, and asks
    // for the zone's offset, under the lock, only when the second has changed. Without the lock
    // a read takes 50 instructions fewer, 11,000 in 30 s of the idle clock (instructions_bench.py).
    DayAndTime Read()
    {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        thread_local LocalSecond last{-1, 0, 0}; // the system clock is never set before 1970
        if (now.tv_sec != last.second)
            last = Local(now.tv_sec);
        return {last.day, last.msec + now.tv_nsec / 1'000'000};
    }

private:
    static constexpr qint64 kSecondsPerDay = 86'400;

    // A second since the epoch, and the local day and time it begins.
    struct LocalSecond {
        qint64 second;
        qint64 day;
        qint64 msec;
    };

    LocalSecond Local(qint64 second)
    {
        std::unique_lock lock(mutex_);
        const qint64 local = second + offsets_.At(second);
        lock.unlock();
        const qint64 day = local >= 0 ? local / kSecondsPerDay : (local - kSecondsPerDay + 1) / kSecondsPerDay;
        return {second, day + kUnixEpochDay, (local - day * kSecondsPerDay) * 1000};
    }

    std::mutex mutex_;
    formkit::ZoneOffsets offsets_;
};

std::atomic<formkit::LocalClock*> g_clock{nullptr};

DayAndTime ReadClock()
{
    static SystemClock system;
    formkit::LocalClock* clock = g_clock.load(std::memory_order_acquire);
    if (!clock)
        return system.Read();
    const QDateTime reading = clock->Read();
    if (!reading.isValid())
        throw Exception(QStringLiteral("時計から正しい時刻を読めません"));
    return {reading.date().toJulianDay() - kEpochJulianDay, reading.time().msecsSinceStartOfDay()};
}

// The whole part counts days from day 0, the fraction always counts forward from midnight.
TDateTime Compose(qint64 day, qint64 msecOfDay)
{
    const double fraction = double(msecOfDay) / double(kMsecsPerDay);
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

// Rounds the fraction to the nearest millisecond. So values built from hours and minutes in
// floating point (10:00 is 0.41666...) decode to the time they were built from, not the
// millisecond before. A fraction that rounds up to a whole day carries into the next day.
DayAndTime Decompose(TDateTime value)
{
    if (!(value > double(kFirstDay - 1) && value < double(kLastDay + 1))) // also false for NaN
        throw Exception(BadValueText());
    const qint64 whole = qint64(value); // toward zero, as the whole part counts
    const double msec = std::fabs(value - double(whole)) * double(kMsecsPerDay);
    // Halves round up, as llround would; its call cost 27 instructions a text, 4,100 in 30 s of the
    // idle clock (instructions_bench.py).
    DayAndTime result{whole, qint64(msec)};
    if (msec - double(result.msec) >= 0.5)
        ++result.msec;
    if (result.msec >= kMsecsPerDay) {
        result.msec -= kMsecsPerDay;
        ++result.day;
    }
    if (result.day < kFirstDay || result.day > kLastDay)
        throw Exception(BadValueText());
    return result;
}

// A formatted text is written here and copied into a string once. A tick formats two short texts,
// and appending to a string calls into the toolkit for every character. Counted by callgrind
// (instructions_bench.py), a format of "hh" took 410 instructions so, 660 appended to a string.
// No pattern character gives more than three characters of text ("z" gives up to "999"), so
// the room is made once and written through a pointer, without a call per piece.
using FormattedText = QVarLengthArray<char16_t, 64>;

// Writes a value of 0 .. 9999 with at least minDigits digits (at most 4); returns the end.
char16_t* WriteNumber(char16_t* to, int value, int minDigits)
{
    const int digits = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
    char16_t* const end = to + std::max(digits, minDigits);
    for (char16_t* at = end; at != to; value /= 10)
        *--at = char16_t(u'0' + value % 10);
    return end;
}

// The letters that print a field of the date or time.
bool IsFieldLetter(char16_t c)
{
    switch (c) {
    case u'y':
    case u'm':
    case u'd':
    case u'h':
    case u'n':
    case u's':
    case u'z':
        return true;
    default:
        return false;
    }
}

char16_t Lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Length of the am/pm marker the format starts with, or 0. The clock shows 24-hour time, so a marker
// is kept as text rather than split into its letters (whose 'm' would otherwise print the month).
qsizetype MarkerLength(QStringView format)
{
    static constexpr QStringView kMarkers[] = {u"am/pm", u"ampm", u"a/p"};
    for (QStringView marker : kMarkers) {
        if (format.startsWith(marker, Qt::CaseInsensitive))
            return marker.size();
    }
    return 0;
}

// The fields of a day and time; the calendar date is worked out only when asked for.
class Fields {
public:
    explicit Fields(const DayAndTime& dt) : dt_(dt) {}

    int Hour() const { return int(dt_.msec / 3'600'000); }
    int Minute() const { return int(dt_.msec / 60'000 % 60); }
    int Second() const { return int(dt_.msec / 1000 % 60); }
    int Msec() const { return int(dt_.msec % 1000); }
    int Year() { return DecodeDate().year_; }
    int Month() { return DecodeDate().month_; }
    int Day() { return DecodeDate().day_; }
    int DayOfWeek() const { return int(std::chrono::weekday{Days()}.c_encoding()); } // Sunday 0 .. Saturday 6

private:
    std::chrono::sys_days Days() const { return std::chrono::sys_days{std::chrono::days{dt_.day - kUnixEpochDay}}; }
    Fields& DecodeDate()
    {
        if (year_ == 0) { // years start at 1, so 0 means not decoded yet
            const std::chrono::year_month_day date{Days()};
            year_ = int(date.year());
            month_ = int(unsigned(date.month()));
            day_ = int(unsigned(date.day()));
        }
        return *this;
    }

    DayAndTime dt_;
    int year_ = 0, month_ = 0, day_ = 0;
};

// The text of a value in a format, and the length of time in which every value gives that text:
// that of the finest field the format prints, or a day.
QString FormatText(QStringView format, const DayAndTime& value, qint64& unit)
{
    Fields fields(value);
    unit = kMsecsPerDay;
    char16_t lastToken = 0; // the last pattern letter printed as a number; literals leave it
    const char16_t* const text = format.utf16();
    const qsizetype size = format.size();
    FormattedText out(3 * size);
    char16_t* to = out.data();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = text[i];
        if (c == u'\'' || c == u'"') {
            const char16_t* const close = std::find(text + i + 1, text + size, c); // unclosed: to the end
            to = std::copy(text + i + 1, close, to);
            i = close - text + 1;
            continue;
        }
        const char16_t letter = Lower(c);
        if (letter == u'a') {
            const qsizetype marker = std::max(MarkerLength(format.mid(i)), qsizetype(1));
            to = std::copy_n(text + i, marker, to);
            i += marker;
            continue;
        }
        if (!IsFieldLetter(letter)) {
            *to++ = c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < size && Lower(text[i + run]) == letter)
            ++run;
        const int width = run >= 2 ? 2 : 1;
        bool printed = true;
        switch (letter) {
        case u'y':
            to = run <= 2 ? WriteNumber(to, fields.Year() % 100, 2) : WriteNumber(to, fields.Year(), 4);
            break;
        case u'm':
            if (run > 2)
                printed = false; // month names are not provided
            else if (lastToken == u'h') {
                to = WriteNumber(to, fields.Minute(), width);
                unit = std::min<qint64>(unit, 60'000);
            } else
                to = WriteNumber(to, fields.Month(), width);
            break;
        case u'd':
            if (run > 2)
                printed = false; // day names and the locale's date forms are not provided
            else
                to = WriteNumber(to, fields.Day(), width);
            break;
        case u'h':
            to = WriteNumber(to, fields.Hour(), width);
            unit = std::min<qint64>(unit, 3'600'000);
            break;
        case u'n':
            to = WriteNumber(to, fields.Minute(), width);
            unit = std::min<qint64>(unit, 60'000);
            break;
        case u's':
            to = WriteNumber(to, fields.Second(), width);
            unit = std::min<qint64>(unit, 1000);
            break;
        case u'z':
            to = WriteNumber(to, fields.Msec(), run >= 3 ? 3 : 1);
            unit = 1;
            break;
        }
        if (printed)
            lastToken = letter;
        else
            to = std::copy_n(text + i, run, to);
        i += run;
    }
    return QStringView(out.data(), to - out.data()).toString();
}

// A text formatted lately, its format, and the day and milliseconds in which it holds.
struct Formatted {
    QString format;
    qint64 day = 0;
    qint64 from = 0, until = 0; // none at first
    QString text;
};

} // namespace

void GetLocalTime(TSystemTime& SystemTime)
{
    Fields fields(ReadClock());
    SystemTime.wYear = quint16(fields.Year());
    SystemTime.wMonth = quint16(fields.Month());
    SystemTime.wDayOfWeek = quint16(fields.DayOfWeek());
    SystemTime.wDay = quint16(fields.Day());
    SystemTime.wHour = quint16(fields.Hour());
    SystemTime.wMinute = quint16(fields.Minute());
    SystemTime.wSecond = quint16(fields.Second());
    SystemTime.wMilliseconds = quint16(fields.Msec());
}

TDateTime Now()
{
    const DayAndTime reading = ReadClock();
    return Compose(reading.day, reading.msec);
}

// The texts formatted last are given again, as shared strings, for the same format and a value
// in the time in which their text holds. A clock formats the same few texts all minute; a new
// string allocates and frees, and the format is read again. Given again, not read again and then
// compared, a text took 121 instructions fewer, 18,600 in 30 s of the idle clock
// (instructions_bench.py). The formats are compared character by character: the toolkit's
// comparison cost 70 instructions a text.
QString FormatDateTime(const QString& Format, TDateTime DateTime)
{
    const DayAndTime value = Decompose(DateTime);
    thread_local std::array<Formatted, 4> recent;
    thread_local size_t next = 0;
    for (const Formatted& known : recent) {
        if (known.day == value.day && value.msec >= known.from && value.msec < known.until
            && known.format.size() == Format.size()
            && std::equal(Format.constBegin(), Format.constEnd(), known.format.constBegin()))
            return known.text;
    }
    Formatted& made = recent[next++ % recent.size()];
    qint64 unit = 0;
    made.text = FormatText(Format, value, unit);
    made.format = Format;
    made.day = value.day;
    made.from = value.msec - value.msec % unit;
    made.until = made.from + unit;
    return made.text;
}

namespace formkit {

void SetLocalClock(LocalClock* clock)
{
    g_clock.store(clock, std::memory_order_release);
}

} // namespace formkit
