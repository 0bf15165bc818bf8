// The clock tick's reading cost: Now() and its formatting, as the tick calls them (its formats are
// literals, which make no string at run time).
#include "ClockTesting.h"
#include "DateTime.h"

#include <benchmark/benchmark.h>

namespace {

// What the tick does for the hour digits, on the system clock.
void BM_NowAndFormatHour(benchmark::State& state)
{
    for (auto _ : state) {
        QString hour = FormatDateTime(QStringLiteral("hh"), Now());
        benchmark::DoNotOptimize(hour);
    }
}
BENCHMARK(BM_NowAndFormatHour);

// The two parts on their own: reading the system clock, and formatting a fixed value.
void BM_Now(benchmark::State& state)
{
    for (auto _ : state) {
        TDateTime now = Now();
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_Now);

void BM_FormatHour(benchmark::State& state)
{
    const TDateTime value = clocktest::EncodeDateTime(2024, 6, 15, 9, 59, 59, 995);
    for (auto _ : state) {
        QString hour = FormatDateTime(QStringLiteral("hh"), value);
        benchmark::DoNotOptimize(hour);
    }
}
BENCHMARK(BM_FormatHour);

// A whole tick's readings: GetLocalTime once, then Now() formatted with "hh" and with "nn".
void BM_TickReadings(benchmark::State& state)
{
    for (auto _ : state) {
        TSystemTime st;
        GetLocalTime(st);
        QString hour = FormatDateTime(QStringLiteral("hh"), Now());
        QString minute = FormatDateTime(QStringLiteral("nn"), Now());
        benchmark::DoNotOptimize(st);
        benchmark::DoNotOptimize(hour);
        benchmark::DoNotOptimize(minute);
    }
}
BENCHMARK(BM_TickReadings);

} // namespace

BENCHMARK_MAIN();
