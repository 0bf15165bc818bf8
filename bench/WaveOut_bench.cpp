// WaveOut_bench.cpp — figures for the sound preview against a private PulseAudio server. How long
// Play takes to return. How late after a file's end Completed arrives. How much memory a long file
// costs while it plays. Prints the figures; asserts nothing.
//
//   WaveOut_bench [seconds]   seconds of each file to play while memory is sampled (default 5)

#include "WaveOut.h"

// The memory figures, the private server and the WAV files of the tests, from the test support
// library.
#include "ProcessStatus.h"
#include "PulseServer.h"
#include "WavFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using formkit::WaveOut;

// A stereo 16-bit WAV of a quiet ramp, half a second over and over.
QString WriteRamp(const QString& path, int halfSeconds)
{
    QByteArray piece;
    for (int frame = 0; frame < PulseServer::Rate / 2; ++frame) {
        wavtest::Put16(piece, frame % 64);
        wavtest::Put16(piece, frame % 64);
    }
    return wavtest::WriteRepeated(path, {}, piece, halfSeconds);
}

// Lets the peak (VmHWM) count from now on.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void Spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until Completed arrives or timeoutMs passes; the moment it came, in ns
// on clock, or -1.
qint64 WaitForCompleted(WaveOut& out, const QElapsedTimer& clock, int timeoutMs)
{
    QEventLoop loop;
    qint64 at = -1;
    const auto connection = QObject::connect(&out, &WaveOut::Completed, &loop, [&] {
        at = clock.nsecsElapsed();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return at;
}

struct Figures {
    double median, min, max;
};

Figures Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

void Print(const char* what, const Figures& f, const char* unit)
{
    std::printf("%-46s median %8.3f  min %8.3f  max %8.3f %s\n", what, f.median, f.min, f.max, unit);
}

void PlayReturnTimes(WaveOut& out, const QString& path)
{
    std::vector<double> ready, fresh;
    for (int i = 0; i < 30; ++i) {
        out.Open(path);
        QElapsedTimer clock;
        clock.start();
        out.Play(false); // the stream made by Open
        ready.push_back(double(clock.nsecsElapsed()) / 1000.0);
        Spin(20);
        clock.restart();
        out.Play(false); // supersedes it and makes a new stream
        fresh.push_back(double(clock.nsecsElapsed()) / 1000.0);
        Spin(20);
    }
    out.Close();
    Print("Play returns, first play after Open", Summarise(ready), "us");
    Print("Play returns, superseding a playback", Summarise(fresh), "us");
}

void CompletionLateness(WaveOut& out, const QString& path, int milliseconds)
{
    std::vector<double> late;
    out.Open(path);
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        out.Play(true);
        const qint64 at = WaitForCompleted(out, clock, milliseconds + 5000);
        if (at < 0) {
            std::printf("no Completed within %d ms\n", milliseconds + 5000);
            return;
        }
        late.push_back(double(at) / 1e6 - milliseconds);
    }
    out.Close();
    Print("Completed after the file's nominal end", Summarise(late), "ms");
}

void MemoryWhilePlaying(WaveOut& out, const QString& path, const char* what, int seconds)
{
    ResetPeak();
    const long before = benchtest::StatusKilobytes("VmRSS:");
    const QString error = out.Open(path);
    if (!error.isEmpty()) {
        std::printf("%s: %s\n", what, qPrintable(error));
        return;
    }
    out.Play(false);
    long sampled = before;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) {
        Spin(50);
        sampled = std::max(sampled, benchtest::StatusKilobytes("VmRSS:"));
    }
    out.Close();
    std::printf("%-46s RSS before %6ld kB, highest sampled %6ld kB, peak (VmHWM) %6ld kB\n", what, before, sampled,
                benchtest::StatusKilobytes("VmHWM:"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    PulseServer server(QStringLiteral("bench"));
    if (!server.Start()) {
        std::fprintf(stderr, "the private PulseAudio server did not start:\n%s\n", qPrintable(server.Log()));
        return 1;
    }
    server.UseForThisProcess();

    QTemporaryDir dir;
    const QString halfSecond = WriteRamp(dir.filePath(QStringLiteral("half.wav")), 1);
    const QString oneSecond = WriteRamp(dir.filePath(QStringLiteral("one.wav")), 2);
    const QString tenMinutes = WriteRamp(dir.filePath(QStringLiteral("ten.wav")), 1200);

    WaveOut out;
    QElapsedTimer openClock;
    openClock.start();
    out.Open(oneSecond);
    std::printf("%-46s %8.3f ms (loads the sound module, connects to the server)\n", "first Open",
                double(openClock.nsecsElapsed()) / 1e6);
    out.Close();

    PlayReturnTimes(out, oneSecond);
    CompletionLateness(out, halfSecond, 500);
    MemoryWhilePlaying(out, oneSecond, "1-second file", seconds);
    MemoryWhilePlaying(out, tenMinutes, "10-minute file", seconds);
    return 0;
}
