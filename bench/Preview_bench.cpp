// The sound preview from the real settings dialog against a private PulseAudio server: how long a
// sound click takes to return, how long after a file's end the completion event arrives, and the
// resident memory while previewing a 10-minute file against a 1-second one.
//   Preview_bench [seconds]   how long to sample memory during each preview (default 10)
#include "Application.h"
#include "Ararm.h"
#include "MediaPlayer.h"
#include "PulseServer.h"
#include "WavFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long StatusKilobytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString WriteSound(const QTemporaryDir& dir, const QString& name, int seconds)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray second = wavtest::Noise16(PulseServer::Rate, 2, 7);
    file.write(wavtest::Wav({}, QByteArray(), uint32_t(second.size()) * uint32_t(seconds)));
    for (int i = 0; i < seconds; ++i)
        file.write(second);
    return path;
}

void Pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    const int sampleSeconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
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

    int events = 0;
    qint64 eventAt = 0;
    QElapsedTimer clock;
    clock.start();
    Ararm1->MediaPlayer1->SetOnNotify(TNotifyEvent([&](TObject* sender) {
        ++events;
        eventAt = clock.nsecsElapsed();
        Ararm1->MediaPlayer1Notify(sender);
    }));

    // The click: file test, button states, Open (closing the last file) and Play.
    Ararm1->HourSetWav1->SetText(shortFile);
    std::vector<double> clicks, lags;
    for (int i = 0; i < 20; ++i) {
        const int before = events;
        const qint64 start = clock.nsecsElapsed();
        Ararm1->HourSoundBtn1Click(Ararm1->HourSoundBtn1);
        const qint64 returned = clock.nsecsElapsed();
        clicks.push_back((returned - start) / 1e3);
        if (i % 4 == 0) {
            // Played to its end: the event's distance from the file's nominal end.
            while (events == before && clock.nsecsElapsed() - start < qint64(5e9))
                QApplication::processEvents(QEventLoop::AllEvents, 1);
            lags.push_back((eventAt - returned) / 1e6 - 1000.0);
        } else {
            Ararm1->HourStopBtn1Click(Ararm1->HourStopBtn1);
            while (events == before && clock.nsecsElapsed() - start < qint64(5e9))
                QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    std::printf("sound click returns: median %.0f us (min %.0f, max %.0f) over %zu clicks\n", Median(clicks),
                *std::min_element(clicks.begin(), clicks.end()), *std::max_element(clicks.begin(), clicks.end()),
                clicks.size());
    std::printf("file's end to completion event: median %.0f ms over %zu plays\n", Median(lags), lags.size());

    for (const QString& path : {shortFile, longFile}) {
        Ararm1->HourSetWav1->SetText(path);
        const long before = StatusKilobytes("VmRSS:");
        long peak = before;
        Ararm1->HourSoundBtn1Click(Ararm1->HourSoundBtn1);
        for (int i = 0; i < sampleSeconds * 10; ++i) {
            Pump(100);
            peak = std::max(peak, StatusKilobytes("VmRSS:"));
        }
        if (Ararm1->MediaPlayer1->IsOpen())
            Ararm1->HourStopBtn1Click(Ararm1->HourStopBtn1);
        Pump(200);
        std::printf("%-16s resident before %ld kB, highest while previewing %ld kB (+%ld kB) over %d s\n",
                    qPrintable(QFileInfo(path).fileName()), before, peak, peak - before, sampleSeconds);
    }
    delete Ararm1;
    Ararm1 = nullptr;
    return 0;
}
