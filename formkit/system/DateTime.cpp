// DateTime.cpp — the clock, TDateTime encoding and decoding, and the pattern formatter.
#include "DateTime.h"

#include "Exception.h"
#include "ZoneWatch.h"

#include <QDate>
#include <QTime>
#include <QVarLengthArray>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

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

// The zone's offset from UTC at a second since the epoch, as the C library reads the zone
// (localtime_r converts). The toolkit's own local-time conversion costs several times more (two
// reads, a search with mktime).
int ZoneOffset(qint64 second)
{
    const time_t t = time_t(second);
    tm local{};
    if (!localtime_r(&t, &local))
        return QDateTime::fromMSecsSinceEpoch(second * 1000).offsetFromUtc();
    return int(local.tm_gmtoff);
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
    // The zone's offset is looked up once a second. A tick reads the clock several times within one
    // second, and no zone changes its offset within a second. Whether the zone may have changed is
    // asked then too. Only then does tzset take up a changed TZ or zone file: without TZ it would
    // read the status of the zone file, the costliest part of a tick.
    // The second and its offset are also kept in one word, read without the lock: locking cost 50
    // instructions a read, 11,000 in 30 s of the idle clock (instructions_bench.py).
    DayAndTime Read()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 second = FloorDivide(now, 1000);
        const qint64 known = known_.load(std::memory_order_acquire);
        const int offset = known != kUnknown && known >> kOffsetBits == second ? OffsetOf(known) : Offset(second);
        const qint64 local = now + qint64(offset) * 1000;
        const qint64 day = FloorDivide(local, kMsecsPerDay);
        return {day + kUnixEpochDay, local - day * kMsecsPerDay};
    }

private:
    // An offset from UTC takes 18 bits with its sign (at most a day of seconds); the second the rest.
    static constexpr int kOffsetBits = 20;
    static constexpr qint64 kUnknown = std::numeric_limits<qint64>::min();

    static qint64 FloorDivide(qint64 value, qint64 by) { return value >= 0 ? value / by : (value - by + 1) / by; }
    static int OffsetOf(qint64 known)
    {
        const qint64 field = known & ((qint64(1) << kOffsetBits) - 1);
        return int(field >= qint64(1) << (kOffsetBits - 1) ? field - (qint64(1) << kOffsetBits) : field);
    }

    int Offset(qint64 second)
    {
        std::lock_guard lock(mutex_);
        if (zone_.MayHaveChanged())
            tzset();
        const int offset = ZoneOffset(second);
        known_.store(second * (qint64(1) << kOffsetBits) + (offset & ((1 << kOffsetBits) - 1)),
                     std::memory_order_release);
        return offset;
    }

    std::mutex mutex_;
    formkit::ZoneWatch zone_;
    std::atomic<qint64> known_{kUnknown};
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
    if (!std::isfinite(value) || value <= double(kFirstDay - 1) || value >= double(kLastDay + 1))
        throw Exception(BadValueText());
    const double whole = std::trunc(value);
    DayAndTime result{qint64(whole), qint64(std::llround(std::fabs(value - whole) * double(kMsecsPerDay)))};
    if (result.msec >= kMsecsPerDay) {
        result.msec -= kMsecsPerDay;
        ++result.day;
    }
    if (result.day < kFirstDay || result.day > kLastDay)
        throw Exception(BadValueText());
    return result;
}

// A formatted text is built here and copied into a string once. A tick formats two short texts, and
// appending to a string calls into the toolkit for every character. Counted by callgrind
// (instructions_bench.py), a format of "hh" took 410 instructions so, 660 appended to a string.
using FormattedText = QVarLengthArray<char16_t, 32>;

// The texts formatted last, given again as shared strings when formatted again. A clock formats
// the same few texts all minute; a new string allocates and frees. Shared, the idle clock's ticks
// took 23,000 fewer instructions in 30 s, 150 a text (instructions_bench.py).
QString SharedText(const FormattedText& out)
{
    thread_local std::array<QString, 4> recent;
    thread_local size_t next = 0;
    const QStringView text(out.constData(), out.size());
    for (const QString& known : recent) {
        if (!known.isNull() && known == text)
            return known;
    }
    QString& made = recent[next++ % recent.size()];
    made = text.toString();
    return made;
}

void Append(FormattedText& out, QStringView text)
{
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

void AppendNumber(FormattedText& out, int value, int minDigits)
{
    char16_t digits[8];
    int count = 0;
    do {
        digits[count++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 8);
    for (int pad = count; pad < minDigits; ++pad)
        out.append(u'0');
    while (count > 0)
        out.append(digits[--count]);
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

// Length of the am/pm marker starting at i, or 0. The clock shows 24-hour time, so a marker is
// kept as text rather than split into its letters (whose 'm' would otherwise print the month).
qsizetype MarkerLength(const QString& format, qsizetype i)
{
    for (QStringView marker : {QStringView(u"am/pm"), QStringView(u"ampm"), QStringView(u"a/p")}) {
        if (QStringView(format).mid(i).startsWith(marker, Qt::CaseInsensitive))
            return marker.size();
    }
    return 0;
}

// The fields of a day and time; the calendar date is worked out only when asked for.
class Fields {
public:
    explicit Fields(TDateTime value) : dt_(Decompose(value)) {}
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

QString FormatDateTime(const QString& Format, TDateTime DateTime)
{
    Fields fields(DateTime);
    FormattedText out;
    char16_t lastToken = 0; // the last pattern letter printed as a number; literals leave it
    const qsizetype size = Format.size();
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = Format.at(i).unicode();
        if (c == u'\'' || c == u'"') {
            qsizetype close = Format.indexOf(QChar(c), i + 1);
            if (close < 0)
                close = size; // an unclosed quote runs to the end
            Append(out, QStringView(Format).mid(i + 1, close - i - 1));
            i = close + 1;
            continue;
        }
        const char16_t letter = Lower(c);
        if (letter == u'a') {
            const qsizetype marker = MarkerLength(Format, i);
            Append(out, QStringView(Format).mid(i, marker ? marker : 1));
            i += marker ? marker : 1;
            continue;
        }
        if (!IsFieldLetter(letter)) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < size && Lower(Format.at(i + run).unicode()) == letter)
            ++run;
        const int width = run >= 2 ? 2 : 1;
        bool printed = true;
        switch (letter) {
        case u'y':
            if (run <= 2)
                AppendNumber(out, fields.Year() % 100, 2);
            else
                AppendNumber(out, fields.Year(), 4);
            break;
        case u'm':
            if (run > 2)
                printed = false; // month names are not provided
            else if (lastToken == u'h')
                AppendNumber(out, fields.Minute(), width);
            else
                AppendNumber(out, fields.Month(), width);
            break;
        case u'd':
            if (run > 2)
                printed = false; // day names and the locale's date forms are not provided
            else
                AppendNumber(out, fields.Day(), width);
            break;
        case u'h':
            AppendNumber(out, fields.Hour(), width);
            break;
        case u'n':
            AppendNumber(out, fields.Minute(), width);
            break;
        case u's':
            AppendNumber(out, fields.Second(), width);
            break;
        case u'z':
            AppendNumber(out, fields.Msec(), run >= 3 ? 3 : 1);
            break;
        }
        if (printed)
            lastToken = letter;
        else
            Append(out, QStringView(Format).mid(i, run));
        i += run;
    }
    return SharedText(out);
}

namespace formkit {

void SetLocalClock(LocalClock* clock)
{
    g_clock.store(clock, std::memory_order_release);
}

} // namespace formkit
