// Tests of the date and time functions and the replaceable clock.
#include "ClockTesting.h"
#include "DateTime.h"
#include "Exception.h"
#include "Printers.h"
#include "ZoneWatch.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

using clocktest::EncodeDateTime;
using clocktest::ScriptedClock;

namespace {

QString Stamp(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value);
}

QString QtStamp(const QDate& date, const QTime& time)
{
    return date.toString(u"yyyy-MM-dd") + u' ' + time.toString(u"hh:mm:ss.zzz");
}

// Puts TZ back as it was when a test that changes it ends.
class TzRestored {
public:
    TzRestored() : saved_(qgetenv("TZ")), wasSet_(qEnvironmentVariableIsSet("TZ")) {}
    ~TzRestored()
    {
        if (wasSet_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
    }
    TzRestored(const TzRestored&) = delete;
    TzRestored& operator=(const TzRestored&) = delete;

private:
    QByteArray saved_;
    bool wasSet_;
};

// Installs a clock for one test and puts the system clock back afterwards.
class ClockInstalled {
public:
    explicit ClockInstalled(formkit::LocalClock& clock) { formkit::SetLocalClock(&clock); }
    ~ClockInstalled() { formkit::SetLocalClock(nullptr); }
    ClockInstalled(const ClockInstalled&) = delete;
    ClockInstalled& operator=(const ClockInstalled&) = delete;
};

QDateTime At(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

TEST(FormatDateTime, PatternTable)
{
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 7, 8, 9, 4);
    const TDateTime evening = EncodeDateTime(2024, 6, 15, 21, 30, 0, 0);
    struct Case {
        const char* what;
        TDateTime value;
        QString format;
        QString expected;
    };
    const Case cases[] = {
        {"midnight, two digits", EncodeDateTime(2024, 6, 15, 0, 0, 0, 0), "hh:nn:ss", "00:00:00"},
        {"midnight, one digit", EncodeDateTime(2024, 6, 15, 0, 0, 0, 0), "h:n:s.z", "0:0:0.0"},
        {"last millisecond of a day", EncodeDateTime(2024, 6, 15, 23, 59, 59, 999), "hh:nn:ss.zzz", "23:59:59.999"},
        {"noon as a bare fraction", 0.5, "hh:nn", "12:00"},
        {"10:00 from EncodeDateTime", EncodeDateTime(2024, 6, 15, 10, 0, 0, 0), "hh:nn:ss.zzz", "10:00:00.000"},
        {"10:00 as a computed fraction", 45458 + 10.0 / 24, "hh:nn:ss.zzz", "10:00:00.000"},
        {"almost a whole day rounds into the next", 0.999999999, "yyyy-mm-dd hh:nn:ss.zzz", "1899-12-31 00:00:00.000"},
        {"half a millisecond before midnight carries", 45458 + (86'399'999.6 / 86'400'000), "yyyy-mm-dd hh:nn:ss.zzz",
         "2024-06-16 00:00:00.000"},
        {"padded fields", morning, "yyyy/mm/dd hh:nn:ss.zzz", "2024/03/05 07:08:09.004"},
        {"unpadded fields", morning, "yy/m/d h:n:s.z", "24/3/5 7:8:9.4"},
        {"short and long year runs", EncodeDateTime(5, 1, 1, 0, 0, 0, 0), "y|yy|yyy|yyyy", "05|05|0005|0005"},
        {"long runs of h n s z", morning, "hhh nnn sss zzzz", "07 08 09 004"},
        {"letters in upper case", morning, "YYYY-MM-DD HH:NN:SS.ZZZ", "2024-03-05 07:08:09.004"},
        {"m alone is the month", morning, "mm", "03"},
        {"mm right after hh is the minute", morning, "hhmm", "0708"},
        {"m after h across separators", morning, "hh:mm h-m", "07:08 7-8"},
        {"m after h across a quoted literal", morning, "hh'時'mm", "07時08"},
        {"month before, minute after the hour", morning, "mm/dd hh:mm", "03/05 07:08"},
        {"m after n is the month again", morning, "hh:nn mm", "07:08 03"},
        {"month and day names are copied", morning, "mmm mmmm ddd dddd ddddd", "mmm mmmm ddd dddd ddddd"},
        {"mmm after hh is not a minute", morning, "hh mmm", "07 mmm"},
        {"single-quoted literal", morning, "'hh:nn'", "hh:nn"},
        {"double-quoted literal", morning, "\"yyyy\"", "yyyy"},
        {"literal between fields", morning, "hh' h 'nn", "07 h 08"},
        {"one kind of quote inside the other", morning, "'say \"hi\"'", "say \"hi\""},
        {"empty quotes", morning, "hh''nn", "0708"},
        {"an unclosed quote runs to the end", morning, "hh 'nn", "07 nn"},
        {"other characters as they are", morning, "hh:nn/ss-zzz .,t c", "07:08/09-004 .,t c"},
        {"Japanese text around the fields", morning, "hh時nn分ss秒", "07時08分09秒"},
        {"am/pm markers are kept, hours stay 24-hour", evening, "hh:nn am/pm|h a/p|hAMPM", "21:30 am/pm|21 a/p|21AMPM"},
        {"a lone a is a character", evening, "a hh", "a 21"},
        {"empty pattern", morning, "", ""},
        {"before day 0 the fraction counts forward", -1.25, "yyyy-mm-dd hh:nn", "1899-12-29 06:00"},
        {"-0.5 is the same moment as 0.5", -0.5, "yyyy-mm-dd hh:nn", "1899-12-30 12:00"},
        {"almost a whole day before day 0", -1.9999999999, "yyyy-mm-dd hh:nn:ss.zzz", "1899-12-30 00:00:00.000"},
        {"first day", -693'593.5, "yyyy-mm-dd hh:nn", "0001-01-01 12:00"},
        {"last millisecond", EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), "yyyy-mm-dd hh:nn:ss.zzz",
         "9999-12-31 23:59:59.999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.what << ", pattern " << c.format.toStdString();
}

// A text formatted lately is given again only for the same format and a value that prints the
// same: the steps run in order on one thread, each right after the one before, so that a text kept
// from one step would show in the next where it is wrong.
TEST(FormatDateTime, TextsGivenAgainFollowTheValueAndTheFormat)
{
    const auto at = [](int day, int hour, int minute, int second, int msec) {
        return EncodeDateTime(2024, 6, day, hour, minute, second, msec);
    };
    struct Step {
        const char* what;
        QString format;
        TDateTime value;
        QString expected;
    };
    const Step steps[] = {
        {"a minute's last millisecond", "nn", at(15, 10, 5, 59, 999), "05"},
        {"the next minute's first", "nn", at(15, 10, 6, 0, 0), "06"},
        {"an hour's last millisecond", "hh", at(15, 10, 59, 59, 999), "10"},
        {"the next hour's first", "hh", at(15, 11, 0, 0, 0), "11"},
        {"the hour of another day", "hh", at(16, 11, 0, 0, 0), "11"},
        {"a second's last millisecond", "ss", at(16, 11, 0, 1, 999), "01"},
        {"the next second's first", "ss", at(16, 11, 0, 2, 0), "02"},
        {"a later second", "s", at(16, 11, 0, 5, 0), "5"},
        {"the second before it", "s", at(16, 11, 0, 4, 999), "4"},
        {"a millisecond", "zzz", at(16, 11, 0, 2, 1), "001"},
        {"the next millisecond", "zzz", at(16, 11, 0, 2, 2), "002"},
        {"a day", "dd", at(16, 23, 59, 59, 999), "16"},
        {"the next day", "dd", at(17, 0, 0, 0, 0), "17"},
        {"m alone, the month", "mm", at(17, 0, 5, 0, 0), "06"},
        {"m after h, the minute", "hh:mm", at(17, 0, 5, 0, 0), "00:05"},
        {"m after h, the next minute", "hh:mm", at(17, 0, 6, 0, 0), "00:06"},
        {"m alone in the next minute", "mm", at(17, 0, 6, 0, 0), "06"},
        {"five formats in turn: one", "h", at(17, 9, 8, 7, 6), "9"},
        {"two", "n", at(17, 9, 8, 7, 6), "8"},
        {"three", "s", at(17, 9, 8, 7, 6), "7"},
        {"four", "z", at(17, 9, 8, 7, 6), "6"},
        {"five", "d", at(17, 9, 8, 7, 6), "17"},
        {"one again", "h", at(17, 9, 8, 7, 6), "9"},
        {"two again, in the next minute", "n", at(17, 9, 9, 0, 0), "9"},
        {"text alone", "'x'", at(17, 9, 9, 0, 0), "x"},
        {"other text alone", "'y'", at(17, 9, 9, 0, 0), "y"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(FormatDateTime(s.format, s.value), s.expected) << s.what;

    QString changing("hh");
    EXPECT_EQ(FormatDateTime(changing, at(17, 9, 8, 0, 0)), "09");
    changing.replace(0, 2, QStringLiteral("nn"));
    EXPECT_EQ(FormatDateTime(changing, at(17, 9, 8, 0, 0)), "08") << "the format's string changed in place";

    for (int round = 0; round < 2; ++round) {
        const QString empty = FormatDateTime(QString(""), at(17, 9, 9, 0, 0));
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_FALSE(empty.isNull()) << "an empty text is a string, round " << round;
    }
}

// Every minute of a day, and the millisecond before it, on dates after and before day 0, both
// from EncodeDateTime and from the fraction a program computes in floating point.
TEST(FormatDateTime, HourAndMinuteAtEveryMinuteAgreeWithQTime)
{
    for (const QDate& date : {QDate(2024, 6, 15), QDate(1899, 12, 30), QDate(1850, 7, 1)}) {
        const TDateTime day = EncodeDateTime(date.year(), date.month(), date.day(), 0, 0, 0, 0);
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const QTime time(minute / 60, minute % 60);
            const double fraction = minute / 1440.0;
            for (TDateTime value :
                 {EncodeDateTime(date.year(), date.month(), date.day(), minute / 60, minute % 60, 0, 0),
                  day >= 0 ? day + fraction : day - fraction}) {
                ASSERT_EQ(FormatDateTime("hh", value), time.toString(u"hh")) << QtStamp(date, time).toStdString();
                ASSERT_EQ(FormatDateTime("nn", value), time.toString(u"mm")) << QtStamp(date, time).toStdString();
            }
            const QDateTime before = QDateTime(date, time).addMSecs(-1);
            const TDateTime beforeValue
                = EncodeDateTime(before.date().year(), before.date().month(), before.date().day(), before.time().hour(),
                                 before.time().minute(), before.time().second(), before.time().msec());
            ASSERT_EQ(Stamp(beforeValue), QtStamp(before.date(), before.time()));
        }
    }
}

TEST(FormatDateTime, RaisesForValuesOutsideTheRange)
{
    const TDateTime values[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e300,
        -1e300,
        2'958'466.0,           // 10000-01-01
        2'958'465.999'999'999, // rounds up into 10000-01-01
        -693'594.0,            // 0000-12-31
    };
    for (TDateTime value : values)
        EXPECT_THROW(FormatDateTime("hh", value), Exception) << value;
}

// The tests' own TDateTime values, which the checks of the formatter rest on.
TEST(EncodeDateTime, KnownDayNumbers)
{
    struct Case {
        int year, month, day, hour, minute;
        TDateTime expected;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0.0},   {1899, 12, 30, 12, 0, 0.5},  {1899, 12, 31, 0, 0, 1.0},
        {1900, 1, 1, 0, 0, 2.0},     {1900, 3, 1, 0, 0, 61.0},    {2000, 1, 1, 0, 0, 36'526.0},
        {1899, 12, 29, 6, 0, -1.25}, {1, 1, 1, 0, 0, -693'593.0}, {9999, 12, 31, 0, 0, 2'958'465.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, 0, 0), c.expected)
            << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute;
}

TEST(EncodeDateTime, RoundTripsThroughFormatting)
{
    const QDate dates[]
        = {QDate(1, 1, 1),     QDate(1600, 2, 29), QDate(1899, 12, 29), QDate(1899, 12, 30), QDate(1899, 12, 31),
           QDate(1900, 2, 28), QDate(1900, 3, 1),  QDate(2000, 2, 29),  QDate(2038, 1, 19),  QDate(9999, 12, 31)};
    std::vector<int> msecs; // a stride through the day that hits every digit, and the last millisecond
    for (int msec = 0; msec < 86'400'000; msec += 7919)
        msecs.push_back(msec);
    msecs.push_back(86'399'999);
    for (const QDate& date : dates) {
        for (int msec : msecs) {
            const QTime time = QTime::fromMSecsSinceStartOfDay(msec);
            const TDateTime value = EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                                   time.second(), time.msec());
            ASSERT_EQ(Stamp(value), QtStamp(date, time));
        }
    }
}

TEST(EncodeDateTime, RaisesForDatesAndTimesThatDoNotExist)
{
    struct Case {
        int year, month, day, hour, minute, second, msec;
    };
    const Case cases[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0},   {2024, 13, 1, 0, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0, 0},  {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0},   {2024, 1, 1, 24, 0, 0, 0},
        {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, 0, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_THROW(EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.msec), Exception)
            << c.year << '-' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute << ':' << c.second << '.'
            << c.msec;
}

// A tick reads the clock three times; each read takes the next reading, whichever function reads.
TEST(LocalClock, TickTakesTheScriptedReadingsInOrder)
{
    ScriptedClock clock(
        {At(2024, 6, 15, 9, 59, 59, 990), At(2024, 6, 15, 9, 59, 59, 995), At(2024, 6, 15, 10, 0, 0, 1)});
    ClockInstalled installed(clock);

    TSystemTime st{};
    GetLocalTime(st);
    const QString hour = FormatDateTime("hh", Now());
    const QString minute = FormatDateTime("nn", Now());

    EXPECT_EQ(st.wSecond, 59);
    EXPECT_EQ(st.wMilliseconds, 990);
    EXPECT_EQ(hour, "09");
    EXPECT_EQ(minute, "00");
    EXPECT_EQ(clock.ReadingsTaken(), 3);

    // Used up: the last reading again, still counted; a pushed reading comes next.
    EXPECT_EQ(Stamp(Now()), "2024-06-15 10:00:00.001");
    GetLocalTime(st);
    EXPECT_EQ(st.wMilliseconds, 1);
    clock.Push(At(2024, 6, 15, 10, 0, 0, 500));
    EXPECT_EQ(Stamp(Now()), "2024-06-15 10:00:00.500");
    EXPECT_EQ(clock.ReadingsTaken(), 6);
}

TEST(LocalClock, GetLocalTimeGivesEveryField)
{
    struct Case {
        QDateTime reading;
        TSystemTime expected;
    };
    const Case cases[] = {
        {At(2024, 6, 16, 0, 0, 0, 0), {2024, 6, 0, 16, 0, 0, 0, 0}}, // a Sunday
        {At(2024, 6, 15, 13, 4, 5, 6), {2024, 6, 6, 15, 13, 4, 5, 6}},
        {At(2024, 6, 17, 9, 30, 0, 0), {2024, 6, 1, 17, 9, 30, 0, 0}},
        {At(2000, 2, 29, 23, 59, 59, 999), {2000, 2, 2, 29, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        ScriptedClock clock({c.reading});
        ClockInstalled installed(clock);
        TSystemTime st{};
        GetLocalTime(st);
        const TSystemTime& e = c.expected;
        const std::string at = c.reading.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(st.wYear, e.wYear) << at;
        EXPECT_EQ(st.wMonth, e.wMonth) << at;
        EXPECT_EQ(st.wDayOfWeek, e.wDayOfWeek) << at;
        EXPECT_EQ(st.wDay, e.wDay) << at;
        EXPECT_EQ(st.wHour, e.wHour) << at;
        EXPECT_EQ(st.wMinute, e.wMinute) << at;
        EXPECT_EQ(st.wSecond, e.wSecond) << at;
        EXPECT_EQ(st.wMilliseconds, e.wMilliseconds) << at;
        EXPECT_EQ(Stamp(Now()), c.reading.toString(u"yyyy-MM-dd hh:mm:ss.zzz")) << at;
    }
}

TEST(LocalClock, ReadingsThatAreNoTimeRaise)
{
    ScriptedClock empty;
    {
        ClockInstalled installed(empty);
        EXPECT_THROW(Now(), Exception);
        EXPECT_EQ(empty.ReadingsTaken(), 0);
    }
    ScriptedClock invalid({QDateTime()});
    ClockInstalled installed(invalid);
    TSystemTime st{};
    EXPECT_THROW(GetLocalTime(st), Exception);
    EXPECT_THROW(Now(), Exception);
}

TEST(LocalClock, NullPutsTheSystemClockBack)
{
    ScriptedClock clock({At(2001, 1, 1, 0, 0, 0, 0)});
    formkit::SetLocalClock(&clock);
    formkit::SetLocalClock(nullptr);

    const auto system = [] {
        const QDateTime t = QDateTime::currentDateTime();
        return EncodeDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                              t.time().second(), t.time().msec());
    };
    // Retried only if the local time itself went back meanwhile (a clock change).
    bool between = false;
    for (int attempt = 0; attempt < 3 && !between; ++attempt) {
        const TDateTime before = system();
        const TDateTime now = Now();
        const TDateTime after = system();
        between = before <= now && now <= after;
    }
    EXPECT_TRUE(between);
    EXPECT_EQ(clock.ReadingsTaken(), 0);
}

// The system clock looks the zone up once a second: a change of the zone shows from the next second.
TEST(LocalClock, SystemClockFollowsAChangeOfTheZone)
{
    const TzRestored restored;
    const auto utcNow = [] {
        const QDateTime t = QDateTime::currentDateTimeUtc();
        return EncodeDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                              t.time().second(), t.time().msec());
    };
    for (const auto& [zone, hours] :
         std::vector<std::pair<const char*, int>>{{"UTC0", 0}, {"JST-9", 9}, {"EST5", -5}, {"UTC0", 0}}) {
        qputenv("TZ", zone);
        // Past the next change of the second.
        const qint64 second = QDateTime::currentMSecsSinceEpoch() / 1000;
        while (QDateTime::currentMSecsSinceEpoch() / 1000 == second)
            QThread::msleep(5);
        const double ahead = (Now() - utcNow()) * 24;
        EXPECT_NEAR(ahead, hours, 1.0 / 3600) << zone;
    }
}

// The second of the system's real-time clock, read as the clock under test reads it. time() reads
// a coarser copy, which may still give the second before for a millisecond or so after it ended:
// a reading taken then would be compared with the wrong second.
time_t SystemSecond()
{
    return time_t(QDateTime::currentMSecsSinceEpoch() / 1000);
}

// Returns once the system clock's second has changed: a zone set before it shows from then on.
void WaitForTheNextSecond()
{
    const time_t set = SystemSecond();
    while (SystemSecond() == set)
        QThread::msleep(5);
}

// The system clock's fields are the C library's local time in each zone (half hours too), from the
// second after the zone was set, read within one second.
TEST(LocalClock, SystemClockGivesTheLocalFields)
{
    const TzRestored restored;
    for (const char* zone : {"UTC0", "JST-9", "EST5", "IST-5:30", "NPT-5:45", "HST10"}) {
        qputenv("TZ", zone);
        tzset();
        WaitForTheNextSecond();
        TSystemTime st{};
        time_t before = 0, after = 0;
        do {
            before = SystemSecond();
            GetLocalTime(st);
            after = SystemSecond();
        } while (before != after);
        tm local{};
        ASSERT_TRUE(localtime_r(&before, &local)) << zone;
        EXPECT_EQ(st.wYear, local.tm_year + 1900) << zone;
        EXPECT_EQ(st.wMonth, local.tm_mon + 1) << zone;
        EXPECT_EQ(st.wDay, local.tm_mday) << zone;
        EXPECT_EQ(st.wDayOfWeek, local.tm_wday) << zone;
        EXPECT_EQ(st.wHour, local.tm_hour) << zone;
        EXPECT_EQ(st.wMinute, local.tm_min) << zone;
        EXPECT_EQ(st.wSecond, local.tm_sec) << zone;
    }
    tzset();
}

// A zone whose offset changes within a minute, at a second a few seconds from now: summer time
// (one hour ahead of UTC) begins there, or ends. Every reading of the system clock around it gives
// the C library's local time of that second, before and after the change.
TEST(LocalClock, SystemClockTakesUpAChangeOfOffsetWithinAMinute)
{
    const TzRestored restored;
    formkit::SetLocalClock(nullptr);
    // A POSIX rule's day (counted from 0 on 1 January) and time of day of a second, in a zone that
    // many seconds ahead of UTC.
    const auto ruleTime = [](time_t at, int ahead) {
        const time_t local = at + ahead;
        tm t{};
        gmtime_r(&local, &t);
        char text[32];
        std::snprintf(text, sizeof text, "%d/%02d:%02d:%02d", t.tm_yday, t.tm_hour, t.tm_min, t.tm_sec);
        return std::make_pair(t.tm_yday, std::string(text));
    };
    for (const bool begins : {true, false}) {
        time_t change = SystemSecond() + 3;
        while (change % 60 < 5 || change % 60 > 55)
            ++change;
        // The other change of the year lies half a year away from this one.
        const auto [day, at] = ruleTime(change, begins ? 0 : 3600);
        const std::string other = std::to_string((day + 180) % 365) + "/0";
        const std::string zone = "AAA0BBB-1," + (begins ? at + "," + other : other + "," + at);
        qputenv("TZ", zone.c_str());
        tzset();
        // A change of the zone shows from the next second.
        WaitForTheNextSecond();
        int compared = 0;
        while (SystemSecond() <= change + 1) {
            TSystemTime st{};
            const time_t before = SystemSecond();
            GetLocalTime(st);
            if (SystemSecond() == before) {
                tm local{};
                ASSERT_TRUE(localtime_r(&before, &local)) << zone;
                EXPECT_EQ(std::make_tuple(st.wHour, st.wMinute, st.wSecond),
                          std::make_tuple(local.tm_hour, local.tm_min, local.tm_sec))
                    << zone << " at " << before - change << " s from the change";
                ++compared;
            }
            QThread::msleep(50);
        }
        EXPECT_GT(compared, 0);
        // The rule says what it is meant to: an hour more or less after the change than before it.
        tm justBefore{}, justAfter{};
        const time_t beforeChange = change - 1;
        localtime_r(&beforeChange, &justBefore);
        localtime_r(&change, &justAfter);
        EXPECT_EQ(justAfter.tm_gmtoff - justBefore.tm_gmtoff, begins ? 3600 : -3600) << zone;
    }
    tzset();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The zone watch answers yes after every change by which the C library's tzset would read another
// zone: a link to another file put in place as zone managers do it, the file rewritten in place or
// replaced, the link removed and made again, TZ set, changed and unset; and no otherwise.
TEST(ZoneWatch, TellsEveryChangeTzsetWouldTakeUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    const QByteArray link = root + "/localtime";
    const auto write = [](const QByteArray& path, const char* text) {
        FILE* f = std::fopen(path.constData(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    write(root + "/A", "zone A");
    write(root + "/B", "zone B");
    ASSERT_EQ(symlink("A", link.constData()), 0);

    const TzRestored restored;
    qunsetenv("TZ");
    formkit::ZoneWatch watch(link);
    EXPECT_TRUE(watch.MayHaveChanged()) << "the first question";
    EXPECT_FALSE(watch.MayHaveChanged()) << "nothing changed";

    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a link to B renamed over the link",
         [&] {
             ASSERT_EQ(symlink("B", (root + "/new").constData()), 0);
             ASSERT_EQ(std::rename((root + "/new").constData(), link.constData()), 0);
         }},
        {"B rewritten in place", [&] { write(root + "/B", "zone B, new rules"); }},
        {"B replaced by another file",
         [&] {
             write(root + "/B.new", "zone B again");
             ASSERT_EQ(std::rename((root + "/B.new").constData(), (root + "/B").constData()), 0);
         }},
        {"B, the new file, rewritten in place", [&] { write(root + "/B", "zone B once more"); }},
        {"the link removed", [&] { ASSERT_EQ(unlink(link.constData()), 0); }},
        {"the link made again", [&] { ASSERT_EQ(symlink("A", link.constData()), 0); }},
        {"TZ set", [] { qputenv("TZ", "JST-9"); }},
        {"TZ changed", [] { qputenv("TZ", "EST5"); }},
        {"TZ unset", [] { qunsetenv("TZ"); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_TRUE(watch.MayHaveChanged()) << what;
        EXPECT_FALSE(watch.MayHaveChanged()) << "asked again after: " << what;
    }
    write(root + "/A.unrelated", "another file beside the link");
    EXPECT_FALSE(watch.MayHaveChanged()) << "a file of another name in the folder";
}

// TZ is followed through every way the environment changes, and only TZ: variables set, taken out
// before it and added until the environment's array moves, TZ handed over by putenv and that very
// string rewritten afterwards, its value or its name.
TEST(ZoneWatch, FollowsTzThroughEveryChangeOfTheEnvironment)
{
    const TzRestored restored;
    qunsetenv("TZ");
    formkit::ZoneWatch watch;
    EXPECT_TRUE(watch.MayHaveChanged()) << "the first question";
    EXPECT_FALSE(watch.MayHaveChanged()) << "nothing changed";

    static char handedOver[16] = "TZ=EST5";
    const std::vector<std::tuple<const char*, std::function<void()>, bool>> changes{
        {"another variable set", [] { setenv("ZONE_TEST_BEFORE", "1", 1); }, false},
        {"TZ set, after it", [] { setenv("TZ", "JST-9", 1); }, true},
        {"the variable before TZ taken out", [] { unsetenv("ZONE_TEST_BEFORE"); }, false},
        {"TZ set to what it is", [] { setenv("TZ", "JST-9", 1); }, false},
        {"enough variables added to move the array",
         [] {
             for (int i = 0; i < 200; ++i)
                 setenv(("ZONE_TEST_" + std::to_string(i)).c_str(), "1", 1);
         },
         false},
        {"TZ handed over by putenv", [] { putenv(handedOver); }, true},
        {"that string rewritten", [] { std::strcpy(handedOver, "TZ=CET-1"); }, true},
        {"that string renamed", [] { std::strcpy(handedOver, "TX=CET-1"); }, true},
        {"TZ set anew", [] { setenv("TZ", "JST-9", 1); }, true},
        {"the added variables taken out",
         [] {
             for (int i = 0; i < 200; ++i)
                 unsetenv(("ZONE_TEST_" + std::to_string(i)).c_str());
         },
         false},
        {"TZ unset", [] { unsetenv("TZ"); }, true},
    };
    for (const auto& [what, change, changed] : changes) {
        change();
        EXPECT_EQ(watch.MayHaveChanged(), changed) << what;
        EXPECT_FALSE(watch.MayHaveChanged()) << "asked again after: " << what;
    }
}

// Where the folder of the zone file cannot be watched, every question answers yes: tzset looks.
TEST(ZoneWatch, WithoutAWatchAlwaysAnswersYes)
{
    const TzRestored restored;
    qunsetenv("TZ");
    formkit::ZoneWatch watch("/no such folder/localtime");
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_TRUE(watch.MayHaveChanged());
}

// The offsets are the C library's at every second asked for, whichever second was asked before:
// one kept for the seconds after it must end before a change of the zone's rules or of TZ. The
// zone's summer time (an hour ahead of UTC) begins at a known second, or ends there.
TEST(ZoneOffsets, KeptOffsetsNeverHideAChange)
{
    const TzRestored restored;
    tm start{};
    start.tm_year = 2030 - 1900;
    start.tm_mon = 2; // 1 March, day 60 of a year without 29 February
    start.tm_mday = 1;
    start.tm_hour = 12;
    start.tm_sec = 30;
    const qint64 change = timegm(&start);
    struct Case {
        const char* what;
        std::vector<std::pair<qint64, int>> questions; // seconds from the change, and the offset expected
    };
    const Case cases[] = {
        {"the first second of the change after a full minute", {{-60, 0}, {-1, 0}, {0, 3600}, {1, 3600}}},
        {"the change as the last of the next 59 seconds", {{-59, 0}, {-1, 0}, {0, 3600}}},
        {"the change within the next 59 seconds", {{-30, 0}, {-2, 0}, {0, 3600}, {59, 3600}}},
        {"every second across the change", {{-2, 0}, {-1, 0}, {0, 3600}, {1, 3600}}},
        {"asked after, then before", {{10, 3600}, {-5, 0}, {-1, 0}, {11, 3600}}},
        {"a minute apart on either side", {{-120, 0}, {-61, 0}, {-60, 0}, {60, 3600}}},
    };
    for (const bool begins : {true, false}) {
        // Summer time begins on day 60 at 12:00:30 UTC, or ends then (12:00:30 local standard time
        // is the same second), and does the other half a year away.
        const char* zone = begins ? "AAA0BBB-1,J60/12:00:30,J240/0" : "AAA0BBB-1,J240/0,J60/13:00:30";
        qputenv("TZ", zone);
        for (const Case& c : cases) {
            formkit::ZoneOffsets offsets;
            for (const auto& [from, summer] : c.questions) {
                const int expected = begins ? summer : 3600 - summer;
                EXPECT_EQ(offsets.At(change + from), expected) << zone << ", " << c.what << ", at " << from << " s";
            }
        }
        // The rule says what it is meant to.
        const time_t before = time_t(change - 1), after = time_t(change);
        tm local{};
        ASSERT_TRUE(localtime_r(&before, &local));
        EXPECT_EQ(local.tm_gmtoff, begins ? 0 : 3600) << zone;
        ASSERT_TRUE(localtime_r(&after, &local));
        EXPECT_EQ(local.tm_gmtoff, begins ? 3600 : 0) << zone;
    }

    // TZ changed between two seconds of one kept offset.
    qputenv("TZ", "UTC0");
    formkit::ZoneOffsets offsets;
    EXPECT_EQ(offsets.At(change - 100), 0);
    qputenv("TZ", "JST-9");
    EXPECT_EQ(offsets.At(change - 99), 9 * 3600);
}
