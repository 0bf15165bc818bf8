// The sound preview from the real settings dialog against a private PulseAudio server: how long a
// sound click takes to return, how long after a file's end the completion event arrives, and the
// resident memory while previewing a 10-minute file against a 1-second one.
//   Preview_bench [seconds]   how long to sample memory during each preview (default 10)
#include "Application.h"
#include "Ararm.h"
#include "MediaPlayer.h"
#include "PreviewTesting.h"
#include "ProcessStatus.h"
#include "PulseServer.h"
#include "WavFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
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
