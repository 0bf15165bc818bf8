// WaveOpen_fuzz.cpp — libFuzzer entry for the media player's open path: any file contents, opened and
// closed by a real WaveOut against a private PulseAudio server with a null sink.
//
// Open decodes the header, connects, makes the stream and has the first buffer of the file decoded
// into it before it returns. So each input runs the whole way a user's file goes up to the first
// sound. Every input must end in success or a text, with nothing left open. It must leave the
// player able to open a good file. Anything else aborts, which libFuzzer reports with the input.
//
// libsndfile comes from the system, without coverage, so the fuzzer would see only our few branches
// and keep hardly any input. Instead, what libsndfile made of each input is given to libFuzzer as
// extra coverage: its error text, or the container, encoding, channels, rate and length it found.
// Inputs that reach new kinds of file are so kept and mutated further.
#include "OpenFiles.h"
#include "PulseServer.h"
#include "WavFiles.h"
#include "WaveOut.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sndfile.h>
#include <unistd.h>

#include <bit>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using filetest::DescriptorsOn;

// Members end in reverse: the player, the folder, the server, the application object.
struct Harness {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<PulseServer> server;
    QTemporaryDir dir;
    QString inputPath;
    QString goodPath;
    QByteArray inputLocal;
    std::unique_ptr<formkit::WaveOut> player;
};

Harness* harness = nullptr;

// Our own messages go here: -close_fd_mask=2 silences the decoders' chatter on stderr.
FILE* report = stderr;

[[noreturn]] void Finding(const char* what, const QString& detail = {})
{
    std::fprintf(report, "WaveOpen_fuzz: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
    std::fflush(report);
    std::abort();
}

// Counters libFuzzer reads after each input beside its own coverage, and clears before the next.
constexpr size_t kOutcomeCounters = 1 << 12;
[[gnu::used, gnu::section("__libfuzzer_extra_counters")]] uint8_t outcomeCounters[kOutcomeCounters];

void Mark(const QByteArray& feature)
{
    outcomeCounters[qHash(feature) % kOutcomeCounters] = 1;
}

int Bucket(int64_t value)
{
    return value <= 0 ? int(value == 0) - 1 : std::bit_width(uint64_t(value));
}

// What libsndfile makes of the file, as a handful of features.
void MarkOutcome(const QByteArray& path, const QString& openText)
{
    Mark("open:" + openText.toUtf8());
    SF_INFO info{};
    SNDFILE* file = sf_open(path.constData(), SFM_READ, &info);
    if (!file) {
        Mark(QByteArray("sf_open:") + sf_strerror(nullptr));
        return;
    }
    const QByteArray format = "format:" + QByteArray::number(info.format, 16);
    Mark(format);
    Mark(format + " channels:" + QByteArray::number(Bucket(info.channels))
         + " rate:" + QByteArray::number(Bucket(info.samplerate)));
    Mark(format + " frames:" + QByteArray::number(Bucket(info.frames))
         + " seekable:" + QByteArray::number(info.seekable));
    sf_close(file);
}

bool WriteFile(const QString& path, const char* data, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data, size) == size;
}

// One Open and Close of path with the checks every file must pass; the text Open gave.
QString OpenAndClose(formkit::WaveOut& player, const QString& path)
{
    const QString error = player.Open(path);
    if (error.isEmpty() != player.IsOpen())
        Finding(error.isEmpty() ? "Open succeeded but no file is open" : "Open failed but left the file open", error);
    if (!error.isEmpty() && error.trimmed().isEmpty())
        Finding("Open failed with a blank text");
    if (!error.isEmpty() && DescriptorsOn(path) > 0)
        Finding("Open failed but the file is still held open", error);
    player.Close();
    if (player.IsOpen())
        Finding("Close left the file open");
    if (DescriptorsOn(path) > 0)
        Finding("Close left a descriptor of the file open");
    return error;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (const int copy = ::dup(STDERR_FILENO); copy >= 0)
        if (FILE* stream = ::fdopen(copy, "w"))
            report = stream;
    harness = new Harness;
    harness->app = std::make_unique<QCoreApplication>(*argc, *argv);
    harness->server = std::make_unique<PulseServer>(QStringLiteral("ulvenna_fuzz"));
    if (!harness->server->Start())
        Finding("the private PulseAudio server did not start", harness->server->Log());
    harness->server->UseForThisProcess();
    if (!harness->dir.isValid())
        Finding("no temporary folder");
    // The player's files are .wav; libsndfile goes by the contents, and by the name only for raw kinds.
    harness->inputPath = harness->dir.filePath(QStringLiteral("input.wav"));
    harness->inputLocal = QFile::encodeName(harness->inputPath);
    harness->goodPath = harness->dir.filePath(QStringLiteral("good.wav"));
    // A canonical 16-bit mono WAV of a few frames of silence.
    const QByteArray good = wavtest::Wav({.channels = 1, .rate = 8000}, QByteArray(64, '\0'));
    if (!WriteFile(harness->goodPath, good.constData(), good.size()))
        Finding("cannot write the good file");
    harness->player = std::make_unique<formkit::WaveOut>();
    const QString error = harness->player->Open(harness->goodPath);
    if (!error.isEmpty())
        Finding("a good file does not open before fuzzing", error);
    harness->player->Close();
    // At the end of a run: the player first, then the server, then the folders.
    std::atexit([] {
        delete harness;
        harness = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = *harness;
    if (!WriteFile(h.inputPath, reinterpret_cast<const char*>(data), qint64(size)))
        Finding("cannot write the input file");
    MarkOutcome(h.inputLocal, OpenAndClose(*h.player, h.inputPath));
    // Whatever the input did, the same player must still open a good file.
    const QString after = OpenAndClose(*h.player, h.goodPath);
    if (!after.isEmpty())
        Finding("after this input a good file no longer opens", after);
    return 0;
}
