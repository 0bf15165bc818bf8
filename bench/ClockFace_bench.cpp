// The cost of one tick (two texts on the face's back buffer), called directly and through the
// timer's event. The cost of one full paint of the face (frame, both texts, the colon). All on the
// real form, headless.
#include "Application.h"
#include "ClockWin.h"
#include "Surface.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void ShowClock()
{
    if (!Orvane) {
        Application->CreateForm(Orvane);
        Orvane->Timer1->SetEnabled(false);
        Orvane->Show();
        QApplication::processEvents();
    }
}

void BM_Tick(benchmark::State& state)
{
    ShowClock();
    for (auto _ : state)
        Orvane->Timer1Timer(Orvane->Timer1);
}
BENCHMARK(BM_Tick);

// One tick as the timer runs it. Apart, so that callgrind can count the event's own instructions:
// --toggle-collect on this function and on the handler, TOrvane::Timer1Timer.
[[gnu::noinline]] void RaiseTimerEvent(const TNotifyEvent& onTimer)
{
    onTimer(Orvane->Timer1);
}

// A tick as the timer runs it: the handler called through the timer's event, bound by name.
void BM_TimerEvent(benchmark::State& state)
{
    ShowClock();
    const TNotifyEvent onTimer = Orvane->Timer1->OnTimer();
    for (auto _ : state)
        RaiseTimerEvent(onTimer);
}
BENCHMARK(BM_TimerEvent);

void BM_FullPaint(benchmark::State& state)
{
    ShowClock();
    auto* surface = Orvane->Surface();
    for (auto _ : state) {
        surface->Invalidate(QRect(0, 0, 100, 42));
        surface->repaint();
    }
}
BENCHMARK(BM_FullPaint);

void BM_SetEqualFont(benchmark::State& state)
{
    ShowClock();
    TCanvas* canvas = Orvane->Canvas();
    for (auto _ : state) {
        canvas->Font()->SetName(QStringLiteral("Times New Roman"));
        canvas->Font()->SetHeight(28);
        canvas->Brush()->SetColor(clBtnFace);
    }
}
BENCHMARK(BM_SetEqualFont);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete Orvane;
    Orvane = nullptr;
    return 0;
}
