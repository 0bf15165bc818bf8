// The sound preview from the real settings dialog against a private PulseAudio server. It measures
// how long a sound click takes to return, and how long after a file's end the completion event
// arrives. At the sink: when the file's first frame reaches it after the click, and how long after
// its last frame has played the completion event comes. And the resident memory while previewing
// a 10-minute file against a 1-second one.
//   Preview_bench [seconds] [plays]   how long to sample memory during each preview (default 10),
//                                     how many plays to time at the sink (default 15)
#include "Application.h"
#include "Ararm.h"
#include "MediaPlayer.h"
#include "PreviewTesting.h"
#include "ProcessStatus.h"
#include "PulseServer.h"
#include "SinkMonitor.h"
#include "WavFiles.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString WriteSound(const QTemporaryDir& dir, const QString& name, int seconds)
{
    return wavtest::WriteRepeated(dir.filePath(name), {}, wavtest::Noise16(PulseServer::Rate, 2, 7), seconds);
}

struct Range {
    double min, median, max;
};

Range Spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? Range{0, 0, 0} : Range{values.front(), values[values.size() / 2], values.back()};
}

void PrintSpread(const char* what, const std::vector<double>& values)
{
    const Range r = Spread(values);
    std::printf("%-52s min %7.1f  median %7.1f  max %7.1f ms over %zu plays\n", what, r.min, r.median, r.max,
                values.size());
}

// Runs the event loop until done() holds or timeoutMs passes, asking every pollMs.
void RunUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 1)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(pollMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

// Sound clicks measured at the sink's monitor, all on CLOCK_MONOTONIC. The first is the program's
// first sound, which loads the sound module; it is shown apart from the plays after it. "Reached
// the sink" is the moment the monitor handed the file's first frame to us. The null sink puts on
// its monitor what it takes from its streams, when it takes it. "Played" is the sink's own clock.
// What the sink has taken it plays after its latency, which the monitor reports
// (tests/support/SinkMonitor.cpp). A null sink has no device, so that clock is all there is to go by.
void TimingAtTheSink(const PulseServer& server, const QTemporaryDir& dir, int plays)
{
    SinkMonitor monitor(server);
    if (!monitor.Start()) {
        std::printf("no monitor: %s\n", qPrintable(monitor.Error()));
        return;
    }
    constexpr qsizetype kMark = 256 * 4; // 256 frames of noise are found nowhere else
    int64_t eventAt = 0;
    int events = 0;
    Ararm1->MediaPlayer1->SetOnNotify(TNotifyEvent([&](TObject* sender) {
        eventAt = SinkMonitor::Now();
        ++events;
        Ararm1->MediaPlayer1Notify(sender);
    }));
    std::vector<double> returns, firstArrived, firstPlayed, ownShare, afterArrived, afterPlayed, lastHeld;
    for (int i = 0; i <= plays; ++i) {
        // The sink takes sound in blocks on a clock of its own. The click and the file's end fall
        // anywhere in a block only if neither the pause nor the length is a multiple of the block.
        const int milliseconds = 700 + 37 * i % 300;
        const QByteArray samples = wavtest::Noise16(PulseServer::Rate * milliseconds / 1000, 2, 100 + i);
        const QString path = dir.filePath(QStringLiteral("timed-%1.wav").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wavtest::Wav({}, samples)) < 0) {
            std::printf("cannot write %s\n", qPrintable(path));
            return;
        }
        file.close();
        const QByteArray head = samples.left(kMark);
        const QByteArray tail = samples.right(kMark);
        Ararm1->HourSetWav1->SetText(path);
        formtest::Pump(150 + 29 * i % 50);
        const qsizetype from = monitor.Samples().size();
        const int before = events;
        const int64_t clickAt = SinkMonitor::Now();
        Ararm1->HourSoundBtn1Click(Ararm1->HourSoundBtn1);
        returns.push_back(double(SinkMonitor::Now() - clickAt) / 1000);
        RunUntil([&] { return events > before; }, 10000);
        if (events == before) {
            std::printf("no completion event within 10 s\n");
            return;
        }
        // The tail may still be on its way to us when the event comes.
        const int64_t waitFrom = SinkMonitor::Now();
        QByteArray heard;
        qsizetype start = -1, end = -1;
        RunUntil(
            [&] {
                heard = monitor.Samples();
                start = heard.indexOf(head, from);
                end = start < 0 ? -1 : heard.indexOf(tail, start);
                return end >= 0 || SinkMonitor::Now() - waitFrom > 3000000;
            },
            4000, 10);
        const std::optional<SinkMonitor::Moments> first = monitor.At(start);
        const std::optional<SinkMonitor::Moments> last = monitor.At(end + kMark - 4);
        if (!first || !last) {
            std::printf("the file was not found whole on the monitor\n");
            return;
        }
        // The silence the sink had taken before the click must play first. A sink that cannot
        // take back what it took starts the file no earlier than the end of that.
        const std::optional<SinkMonitor::Moments> held = monitor.At(from - 4);
        const int64_t sinkFreeAt = held ? std::max(clickAt, held->played) : clickAt;
        firstArrived.push_back(double(first->arrived - clickAt) / 1000);
        ownShare.push_back(double(first->played - sinkFreeAt) / 1000);
        firstPlayed.push_back(double(first->played - clickAt) / 1000);
        afterArrived.push_back(double(eventAt - last->arrived) / 1000);
        afterPlayed.push_back(double(eventAt - last->played) / 1000);
        lastHeld.push_back(double(last->played - last->arrived) / 1000);
    }
    std::printf("at the sink's monitor, the program's first click (loads the sound module):\n");
    std::printf("  returns %.1f ms, first frame on the monitor %.1f ms, played (sink's clock) %.1f ms after it\n",
                returns.front(), firstArrived.front(), firstPlayed.front());
    for (auto* values : {&returns, &firstArrived, &firstPlayed, &ownShare, &afterArrived, &afterPlayed, &lastHeld})
        values->erase(values->begin());
    std::printf("at the sink's monitor, the clicks after it:\n");
    PrintSpread("  click returns", returns);
    PrintSpread("  click to the first frame on the monitor", firstArrived);
    PrintSpread("  click to the first frame played (sink's clock)", firstPlayed);
    PrintSpread("  the same, from when the sink was free", ownShare);
    PrintSpread("  last frame on the monitor to the completion event", afterArrived);
    PrintSpread("  last frame played (sink's clock) to the event", afterPlayed);
    PrintSpread("  last frame held by the sink before it played", lastHeld);
}

} // namespace

int main(int argc, char** argv)
{
    const int sampleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int plays = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PulseServer server(QStringLiteral("preview_bench"));
    server.UseForThisProcess();
    if (!server.Start()) {
        std::fprintf(stderr, "no audio server: %s\n", qPrintable(server.Log()));
        return 1;
    }
    TApplication application;
    Application->CreateForm(Ararm1);
    QTemporaryDir dir;
    const QString shortFile = WriteSound(dir, QStringLiteral("one-second.wav"), 1);
    const QString longFile = WriteSound(dir, QStringLiteral("ten-minutes.wav"), 600);

    // First, while the program has played no sound.
    TimingAtTheSink(server, dir, plays);

    previewtest::Notifications notifications;
    notifications.Listen();
    QElapsedTimer clock;
    clock.start();

    // The click: file test, button states, Open (closing the last file) and Play.
    Ararm1->HourSetWav1->SetText(shortFile);
    std::vector<double> clicks, lags;
    for (int i = 0; i < 20; ++i) {
        const qsizetype before = notifications.Values().size();
        const qint64 start = clock.nsecsElapsed();
        Ararm1->HourSoundBtn1Click(Ararm1->HourSoundBtn1);
        const qint64 returned = clock.nsecsElapsed();
        clicks.push_back((returned - start) / 1e3);
        if (i % 4 == 0) {
            // Played to its end: the event's distance from the file's nominal end.
            notifications.WaitFor(before + 1, 5000);
            lags.push_back((clock.nsecsElapsed() - returned) / 1e6 - 1000.0);
        } else {
            Ararm1->HourStopBtn1Click(Ararm1->HourStopBtn1);
            notifications.WaitFor(before + 1, 5000);
        }
    }
    std::printf("sound click returns: median %.0f us (min %.0f, max %.0f) over %zu clicks\n", Median(clicks),
                *std::min_element(clicks.begin(), clicks.end()), *std::max_element(clicks.begin(), clicks.end()),
                clicks.size());
    std::printf("file's end to completion event: median %.0f ms over %zu plays\n", Median(lags), lags.size());

    for (const QString& path : {shortFile, longFile}) {
        Ararm1->HourSetWav1->SetText(path);
        const long before = benchtest::StatusKilobytes("VmRSS:");
        long peak = before;
        Ararm1->HourSoundBtn1Click(Ararm1->HourSoundBtn1);
        for (int i = 0; i < sampleSeconds * 10; ++i) {
            formtest::Pump(100);
            peak = std::max(peak, benchtest::StatusKilobytes("VmRSS:"));
        }
        if (Ararm1->MediaPlayer1->IsOpen())
            Ararm1->HourStopBtn1Click(Ararm1->HourStopBtn1);
        formtest::Pump(200);
        std::printf("%-16s resident before %ld kB, highest while previewing %ld kB (+%ld kB) over %d s\n",
                    qPrintable(QFileInfo(path).fileName()), before, peak, peak - before, sampleSeconds);
    }
    delete Ararm1;
    Ararm1 = nullptr;
    return 0;
}
