// Tests of the sound output engine against a private PulseAudio server with a null sink: how each
// playback ends, what reached the sink, which files open, and losing the server.
#include "Language.h"
#include "Printers.h"
#include "PulseServer.h"
#include "SinkMonitor.h"
#include "WavFiles.h"
#include "WaveOut.h"

#include <gtest/gtest.h>
#include <pulse/def.h>
#include <pulse/error.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

using formkit::WaveOut;

namespace {

// Lengths are worked out from this rate: kRate / 2 frames are half a second, and kRate * 16 bytes
// are four seconds of stereo 16-bit sound at 4 bytes a frame.
constexpr int kRate = PulseServer::Rate;
// An upper bound only: a wait returns as soon as its condition holds, so the full time is spent
// just when something has gone wrong.
constexpr int kEventTimeoutMs = 10000;

using langtest::Text;
using wavtest::Format;
using wavtest::Noise16;
using wavtest::Put16;
using wavtest::Wav;

// The seed fixes the bytes, so a failing run can be repeated. Noise is used because an exact
// search in a recording then cannot match a shifted or repeated stretch by chance.
QByteArray Noise8(int frames, int channels, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray out;
    for (int i = 0; i < frames * channels; ++i)
        out.append(char(random() & 0xff));
    return out;
}

// Unsigned 8-bit samples as the sink's signed 16-bit ones.
QByteArray Widen8(const QByteArray& samples)
{
    QByteArray out;
    // Unsigned 8-bit sound has its silence at 128, so that is taken off before scaling: 0 becomes
    // -32768, 128 becomes 0 and 255 becomes 32512. The mask keeps the low 16 bits of a negative
    // value, so -32768 is written as 0x8000.
    for (char sample : samples)
        Put16(out, uint32_t((int(uint8_t(sample)) - 128) * 256) & 0xffff);
    return out;
}

// How many times sound appears, sample for sample, in a recording of the sink.
int Copies(const QByteArray& recording, const QByteArray& sound)
{
    int copies = 0;
    // Each search resumes behind the previous match, so overlapping matches are not counted. The
    // sound must not be empty, or the position would never advance.
    for (qsizetype at = recording.indexOf(sound); at >= 0; at = recording.indexOf(sound, at + sound.size()))
        ++copies;
    return copies;
}

// A file that cannot be opened gives an empty array, which shows up in the tests as a sound found
// zero times or as a loudness of zero.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In English the audio service's own text; in Japanese ours, for what failed.
QString PulseText(int error, const char* japanese)
{
    return langtest::Japanese() ? QString::fromUtf8(japanese) : QString::fromUtf8(pa_strerror(error));
}

// GoogleTest makes a new fixture for each test, so each has its own folder and server, and a test
// may kill its server without harming the next. A Session lives in the test's body and so is gone
// before the server is.
class WaveOutTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test's body from running. The process is pointed at the
    // server before any engine exists, so no engine can reach the user's own sound server first.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(server_.Start()) << server_.Log().toStdString();
        server_.UseForThisProcess();
    }

    QString Write(const QString& name, const QByteArray& content)
    {
        return wavtest::WriteFile(dir_.filePath(name), content);
    }

    // A stereo 16-bit noise file of the given length.
    QString NoiseFile(const QString& name, int milliseconds, unsigned seed = 1)
    {
        return wavtest::WriteNoise(dir_.filePath(name), milliseconds, seed);
    }

    QString RecordingPath() const { return dir_.filePath(QStringLiteral("monitor.raw")); }

    // Declared before the server, so it is destroyed after it: the folder is still there while the
    // server shuts down.
    QTemporaryDir dir_;
    PulseServer server_;
};

// One engine and the completions it delivered, each checked to arrive from the event loop.
class Session {
public:
    Session() : out(std::make_unique<WaveOut>())
    {
        // A connection to a lambda without a receiver object runs it directly at the emit, which
        // is what lets inCall_ reveal a completion sent from inside a call. The lambda holds this,
        // so a Session must stay where it was made.
        QObject::connect(out.get(), &WaveOut::Completed, [this](int completion) {
            EXPECT_FALSE(inCall_) << "Completed " << completion << " arrived inside the call that caused it";
            events.push_back(completion);
        });
    }

    // Runs one engine call; no completion may be delivered while it runs.
    template <typename F>
    auto Call(F&& call)
    {
        // Only calls made through here are checked for early completions; tests that use out
        // directly leave the flag false.
        inCall_ = true;
        // The flag is cleared by a destructor because that runs after the call's result has been
        // computed, on every way out, and lets the same code serve calls that return nothing, such
        // as Close.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{inCall_};
        return call(*out);
    }

    // The count is the total since the session began, not the number of new events: after one
    // completion, waiting for the next means passing 2. A count of 0 returns at once.
    bool WaitForEvents(size_t count)
    {
        return QTest::qWaitFor([&] { return events.size() >= count; }, kEventTimeoutMs);
    }

    // A pointer, so that a test can destroy the engine while the list of events lives on to show
    // what the destruction reported.
    std::unique_ptr<WaveOut> out;
    std::vector<int> events;

private:
    bool inCall_ = false;
};

// --- How each playback ends ------------------------------------------------------------------

struct CompletionCase {
    const char* name;
    // Only sets the playback going; completions may still be due when it returns, and the test's
    // loop waits for them.
    std::function<void(Session&)> act;
    std::vector<int> expected;
};

// Each case gets its own session, runs its steps, then has its whole list of completions compared
// in order, so a missing, extra or misplaced one fails. The engine must also leave no stream on
// the server after Close.
TEST_F(WaveOutTest, EachPlaybackReportsHowItEndedOnceAndFromTheEventLoop)
{
    // The lengths go with the waits below: 100 ms falls inside the 300 ms sound and 200 ms inside
    // the 1000 ms one, so those steps act in the middle of a playback.
    const QString shortFile = NoiseFile(QStringLiteral("short.wav"), 300);
    const QString longFile = NoiseFile(QStringLiteral("long.wav"), 1000, 2);
    // A failed ASSERT leaves only this lambda, not the case that called it, so the case's later
    // steps still run.
    const auto open = [](Session& s, const QString& path) {
        ASSERT_EQ(s.Call([&](WaveOut& out) { return out.Open(path); }), QString());
    };
    const auto play
        = [](Session& s, bool notify) { EXPECT_TRUE(s.Call([&](WaveOut& out) { return out.Play(notify); })); };
    const std::vector<CompletionCase> cases = {
        {"end of the file",
         [&](Session& s) {
             open(s, shortFile);
             play(s, true);
         },
         {WaveOut::Successful}},
        {"a second play after the end replays it",
         [&](Session& s) {
             open(s, shortFile);
             play(s, true);
             ASSERT_TRUE(s.WaitForEvents(1));
             play(s, true);
         },
         {WaveOut::Successful, WaveOut::Successful}},
        {"stop",
         [&](Session& s) {
             open(s, longFile);
             play(s, true);
             QTest::qWait(200);
             EXPECT_TRUE(s.Call([](WaveOut& out) { return out.Stop(); }));
         },
         {WaveOut::Aborted}},
        {"play after stop",
         [&](Session& s) {
             open(s, shortFile);
             play(s, true);
             QTest::qWait(100);
             EXPECT_TRUE(s.Call([](WaveOut& out) { return out.Stop(); }));
             play(s, true);
         },
         {WaveOut::Aborted, WaveOut::Successful}},
        {"stop after the end adds nothing",
         [&](Session& s) {
             open(s, shortFile);
             play(s, true);
             ASSERT_TRUE(s.WaitForEvents(1));
             // Stop returns true because the file is still open, but no playback is left to end,
             // so no second completion is expected.
             EXPECT_TRUE(s.Call([](WaveOut& out) { return out.Stop(); }));
         },
         {WaveOut::Successful}},
        {"play during play supersedes, the new one plays to the end",
         [&](Session& s) {
             open(s, shortFile);
             play(s, true);
             QTest::qWait(100);
             play(s, true);
         },
         {WaveOut::Superseded, WaveOut::Successful}},
        {"play at once after play, while its stream is still being made",
         [&](Session& s) {
             open(s, shortFile);
             play(s, true);
             ASSERT_TRUE(s.WaitForEvents(1));
             // Nothing runs the event loop between these two calls, so the second meets a playback
             // that has only just been requested. That one must still be reported, as Superseded.
             play(s, true);
             play(s, true);
         },
         {WaveOut::Successful, WaveOut::Superseded, WaveOut::Successful}},
        {"a silent play supersedes",
         [&](Session& s) {
             open(s, longFile);
             play(s, true);
             QTest::qWait(100);
             // The playback cut off had asked for a notice and gets it; the new one had not, so
             // its own end must add nothing.
             play(s, false);
         },
         {WaveOut::Superseded}},
        {"without notify",
         [&](Session& s) {
             open(s, shortFile);
             play(s, false);
         },
         {}},
        {"open of another file during play",
         [&](Session& s) {
             open(s, longFile);
             play(s, true);
             QTest::qWait(200);
             // Opening a file ends the playback of the previous one as Stop would. The new file is
             // not played, so Aborted is the only completion.
             open(s, shortFile);
         },
         {WaveOut::Aborted}},
        {"close during play",
         [&](Session& s) {
             open(s, longFile);
             play(s, true);
             QTest::qWait(200);
             s.Call([](WaveOut& out) { out.Close(); });
             EXPECT_FALSE(s.out->IsOpen());
         },
         {WaveOut::Aborted}},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        c.act(s);
        // Not an ASSERT, so that after a timeout the comparison below still prints which
        // completions did arrive.
        EXPECT_TRUE(s.WaitForEvents(c.expected.size()));
        QTest::qWait(1200); // longer than what is left of any sound: late or extra events show
        EXPECT_EQ(s.events, c.expected);
        // Every stream the engine made is gone once it closes: none was left behind on the server.
        s.out->Close();
        // SinkInputs gives an optional, and an empty optional does not equal an empty list, so a
        // query that failed is not mistaken for a server without streams.
        EXPECT_EQ(server_.SinkInputs(), QStringList());
    }
}

// --- What reached the sink ------------------------------------------------------------------

struct SinkCase {
    const char* name;
    QByteArray file;  // the file as written
    QByteArray heard; // what the sink must have played, sample for sample
};

TEST_F(WaveOutTest, TheFileReachesTheSinkExactlyAndTheEndIsReportedAfterItWasHeard)
{
    const QByteArray stereo = Noise16(kRate / 2, 2, 3);
    const QByteArray eightBit = Noise8(kRate / 2, 2, 4);
    const std::vector<SinkCase> cases = {
        {"16-bit", Wav({}, stereo), stereo},
        {"8-bit", Wav({.bits = 8}, eightBit), Widen8(eightBit)},
    };
    for (const SinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.out->Open(Write(QStringLiteral("sink.wav"), c.file)), QString());
        ASSERT_TRUE(server_.StartRecording(RecordingPath()));
        // Gives the recorder time to start taking sound; otherwise the first samples could be
        // missing and the exact search would find nothing.
        QTest::qWait(300);
        // Stopping the recording the moment the end is reported: a report that came before the
        // sound had finished would cut the file's tail off the recording.
        QObject::connect(s.out.get(), &WaveOut::Completed, [&] { server_.StopRecording(); });
        s.out->Play(true);
        ASSERT_TRUE(s.WaitForEvents(1));
        EXPECT_EQ(s.events, std::vector<int>{WaveOut::Successful});
        // Exactly one copy: 0 would mean that samples were lost or altered on the way, 2 that the
        // file was played twice.
        EXPECT_EQ(Copies(ReadAll(RecordingPath()), c.heard), 1);
    }
}

// The sink the engine plays to: the null sink itself, which holds a few tens of milliseconds
// after it has taken a frame, or a tunnel into it, which holds some 200 ms more, as a network or
// Bluetooth sink does. The end must not be reported before the last frame has played.
struct EndSink {
    const char* name;
    bool tunnel;
};

void PrintTo(const EndSink& sink, std::ostream* out)
{
    *out << sink.name;
}

class WaveOutEnd : public WaveOutTest, public ::testing::WithParamInterface<EndSink> {
protected:
    void TearDown() override { qunsetenv("PULSE_SINK"); }
};

// How far the time the monitor says a frame played may lie after the report of the end: it reads
// the sink's clock interpolated between the server's timing reports, and the tunnel's latency is
// an estimate. A right end came up to 18 ms after the last frame played, by this reading; an end
// that did not wait for the sink to play out came 97 to 157 ms before it through the tunnel.
constexpr int64_t kPlayedSlackUsec = 60 * 1000;

TEST_P(WaveOutEnd, TheEndIsReportedOnlyAfterTheSinkHasPlayedTheLastFrame)
{
    SinkMonitor monitor(server_);
    ASSERT_TRUE(monitor.Start()) << monitor.Error().toStdString();
    if (GetParam().tunnel) {
        ASSERT_TRUE(server_.AddTunnel(QStringLiteral("tunnel"))) << server_.Log().toStdString();
        qputenv("PULSE_SINK", "tunnel"); // the engine's streams play there
    }
    // The sink takes sound in blocks; lengths that are no multiple of a block end the file at
    // different places in its last block.
    for (const int milliseconds : {250, 333, 517}) {
        SCOPED_TRACE(milliseconds);
        const QByteArray sound = Noise16(kRate * milliseconds / 1000, 2, unsigned(milliseconds));
        Session s;
        ASSERT_EQ(s.out->Open(Write(QStringLiteral("end.wav"), Wav({}, sound))), QString());
        int64_t reportedAt = 0;
        QObject::connect(s.out.get(), &WaveOut::Completed, [&] { reportedAt = SinkMonitor::Now(); });
        const qsizetype from = monitor.Samples().size();
        s.out->Play(true);
        ASSERT_TRUE(s.WaitForEvents(1));
        EXPECT_EQ(s.events, std::vector<int>{WaveOut::Successful});
        // The last frame may still be on its way to us; when it came is what counts.
        const QByteArray last = sound.right(256 * 4);
        qsizetype at = -1;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (at = monitor.Samples().indexOf(last, from)) >= 0; }, kEventTimeoutMs));
        const std::optional<SinkMonitor::Moments> taken = monitor.At(at + last.size() - 4);
        ASSERT_TRUE(taken.has_value());
        EXPECT_LE(taken->arrived, reportedAt) << "the end was reported before the sink took the last frame";
        EXPECT_LE(taken->played, reportedAt + kPlayedSlackUsec)
            << "the end was reported " << (taken->played - reportedAt) / 1000 << " ms before the last frame played";
    }
}

INSTANTIATE_TEST_SUITE_P(Sinks, WaveOutEnd,
                         ::testing::Values(EndSink{"NullSink", false}, EndSink{"TunnelIntoIt", true}),
                         [](const ::testing::TestParamInfo<EndSink>& sink) { return std::string(sink.param.name); });

TEST_F(WaveOutTest, FloatFilesArePlayedAsFloats)
{
    // A slow full-scale sine: read as integers, such a file would come out silent.
    QByteArray samples;
    for (int i = 0; i < kRate / 4; ++i) {
        const float value = 0.9f * float(std::sin(2 * std::numbers::pi * 441.0 * i / kRate));
        for (int channel = 0; channel < 2; ++channel)
            samples.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    Session s;
    ASSERT_EQ(s.out->Open(Write(QStringLiteral("float.wav"), Wav({.tag = 3, .bits = 32}, samples))), QString());
    ASSERT_TRUE(server_.StartRecording(RecordingPath()));
    QTest::qWait(300);
    s.out->Play(true);
    ASSERT_TRUE(s.WaitForEvents(1));
    server_.StopRecording();
    const QByteArray recording = ReadAll(RecordingPath());
    const auto* heard = reinterpret_cast<const int16_t*>(recording.constData());
    int loudest = 0;
    // Samples are widened to int before abs, as -32768 has no positive counterpart in 16 bits. An
    // empty recording leaves the loudest at 0 and fails the check below.
    for (qsizetype i = 0; i < recording.size() / 2; ++i)
        loudest = std::max(loudest, std::abs(int(heard[i])));
    // The conversion from float may round, so the peak is compared instead of each sample: about
    // 29490, give or take 328.
    EXPECT_NEAR(loudest, 0.9 * 32767, 0.01 * 32767);
}

TEST_F(WaveOutTest, AFinishedFileStaysOpenAndPlaysAgainFromItsStart)
{
    const QByteArray sound = Noise16(kRate / 4, 2, 5);
    Session s;
    ASSERT_EQ(s.out->Open(Write(QStringLiteral("again.wav"), Wav({}, sound))), QString());
    ASSERT_TRUE(server_.StartRecording(RecordingPath()));
    QTest::qWait(300);
    s.out->Play(true);
    ASSERT_TRUE(s.WaitForEvents(1));
    EXPECT_TRUE(s.out->IsOpen());
    s.out->Play(true);
    ASSERT_TRUE(s.WaitForEvents(2));
    QTest::qWait(100);
    server_.StopRecording();
    // Two whole copies show that the second playback began at the first sample and that neither
    // lost its end.
    EXPECT_EQ(Copies(ReadAll(RecordingPath()), sound), 2);
}

TEST_F(WaveOutTest, StopEndsTheSoundOnTheServerAndKeepsTheFileOpen)
{
    Session s;
    ASSERT_EQ(s.out->Open(NoiseFile(QStringLiteral("long.wav"), 2000)), QString());
    s.out->Play(true);
    QTest::qWait(200);
    // A failed query counts as no streams here, so it fails the check instead of passing it.
    EXPECT_EQ(server_.SinkInputs().value_or(QStringList()).size(), 1);
    s.out->Stop();
    // Asked directly after Stop, with no wait: the stream must be gone by then, not merely silent
    // or about to end.
    EXPECT_EQ(server_.SinkInputs(), QStringList());
    EXPECT_TRUE(s.out->IsOpen());
}

// --- Which files open ------------------------------------------------------------------------

struct OpenCase {
    const char* name;
    std::function<QString()> make; // makes the file, returns the path to open
    QString error;                 // "" when the file opens and plays to its end, in the test's language
};

TEST_F(WaveOutTest, OpenReportsTheAudioSystemsTextAndLeavesNoFileOpen)
{
    const QByteArray tenth = Noise16(kRate / 10, 2, 6);
    const auto file = [this](const char* name, const QByteArray& content) {
        return [this, name, content] { return Write(QString::fromLatin1(name), content); };
    };
    const std::vector<OpenCase> cases = {
        {"a text file", file("text.wav", "just some words\n"),
         Text("Format not recognised.", "ﾌｧｲﾙの形式を認識できません")},
        {"an empty file", file("empty.wav", ""), Text("Format not recognised.", "ﾌｧｲﾙの形式を認識できません")},
        {"a header only, promising four seconds", file("header.wav", Wav({}, {}, kRate * 16)), QString()},
        {"a header cut in the format chunk", file("cut20.wav", Wav({}, tenth).left(20)),
         Text("Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk.", "ﾌｧｲﾙが壊れているか、再生できない形式です")},
        {"a header cut before the data chunk", file("cut36.wav", Wav({}, tenth).left(36)),
         Text("Error in WAV file. No 'data' chunk marker.", "ﾌｧｲﾙが壊れているか、再生できない形式です")},
        {"a declared size far beyond the data", file("beyond.wav", Wav({}, tenth, 1u << 30)), QString()},
        {"zero channels", file("mute.wav", Wav({.channels = 0}, tenth)),
         Text("Channel count is zero.", "ﾌｧｲﾙが壊れているか、再生できない形式です")},
        {"more channels than the service takes", file("many.wav", Wav({.channels = 33}, Noise16(100, 33, 7))),
         Text("The audio service cannot play 33 channels (1 to 32 can be played).",
              "再生できるのは 1 から 32 ﾁｬﾝﾈﾙまでで、33 ﾁｬﾝﾈﾙの音は再生できません")},
        {"a sample rate beyond the service", file("fast.wav", Wav({.rate = 1000000}, tenth)),
         Text("The audio service cannot play a sample rate of 1000000 Hz (up to 384000 Hz can be played).",
              "再生できるｻﾝﾌﾟﾘﾝｸﾞ周波数は 384000 Hz までで、1000000 Hz の音は再生できません")},
        {"an unknown encoding", file("codec.wav", Wav({.tag = 0x9999}, tenth)),
         Text("Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk.", "ﾌｧｲﾙが壊れているか、再生できない形式です")},
        {"a directory", [this] { return dir_.path(); }, Text("Format not recognised.", "ﾌｧｲﾙの形式を認識できません")},
        {"a missing file", [this] { return dir_.filePath(QStringLiteral("none.wav")); },
         Text("The file cannot be opened: No such file or directory.", "ﾌｧｲﾙが見つかりません")},
        {"a path through a file", [this] { return Write(QStringLiteral("plain"), "x") + QStringLiteral("/a.wav"); },
         Text("The file cannot be opened: Not a directory.", "ﾌｧｲﾙが見つかりません")},
        // Opening a pipe with no writer would block forever.
        {"a named pipe",
         [this] {
             const QString path = dir_.filePath(QStringLiteral("pipe.wav"));
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             return path;
         },
         Text("Not a sound file: a device, pipe or socket cannot be played.",
              "ﾃﾞﾊﾞｲｽ、ﾊﾟｲﾌﾟ、ｿｹｯﾄはｻｳﾝﾄﾞﾌｧｲﾙとして再生できません")},
        {"a device", [] { return QStringLiteral("/dev/null"); },
         Text("Not a sound file: a device, pipe or socket cannot be played.",
              "ﾃﾞﾊﾞｲｽ、ﾊﾟｲﾌﾟ、ｿｹｯﾄはｻｳﾝﾄﾞﾌｧｲﾙとして再生できません")},
    };
    const QString good = Write(QStringLiteral("good.wav"), Wav({}, tenth));
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_EQ(s.out->Open(good), QString());
        EXPECT_EQ(s.out->Open(c.make()), c.error);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(s.out->Play(true));
            EXPECT_TRUE(s.WaitForEvents(1));
            EXPECT_EQ(s.events, std::vector<int>{WaveOut::Successful});
        } else {
            EXPECT_FALSE(s.out->IsOpen());
            EXPECT_FALSE(s.out->Play(true));
            EXPECT_FALSE(s.out->Stop());
            QTest::qWait(50);
            EXPECT_EQ(s.events, std::vector<int>{});
        }
    }
}

// Uses no fixture and therefore starts no server: without a file these calls have to answer by
// themselves. Being refused is told by the return value alone and leaves LastError empty.
TEST(WaveOutWithoutFile, PlayAndStopSayNotOpenAndCloseDoesNothing)
{
    WaveOut out;
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Play(true));
    EXPECT_FALSE(out.Stop());
    out.Close();
    EXPECT_EQ(out.LastError(), QString());
}

// --- Losing the server -----------------------------------------------------------------------

TEST_F(WaveOutTest, WithoutAServerOpenFailsAndTheNextOpenFindsOneStartedLater)
{
    PulseServer later(QStringLiteral("later"));
    later.UseForThisProcess();
    const QString file = NoiseFile(QStringLiteral("short.wav"), 200);
    Session s;
    EXPECT_EQ(s.out->Open(file), PulseText(PA_ERR_CONNECTIONREFUSED, "ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません"));
    EXPECT_FALSE(s.out->IsOpen());
    ASSERT_TRUE(later.Start()) << later.Log().toStdString();
    ASSERT_EQ(s.out->Open(file), QString());
    s.out->Play(true);
    ASSERT_TRUE(s.WaitForEvents(1));
    EXPECT_EQ(s.events, std::vector<int>{WaveOut::Successful});
}

TEST_F(WaveOutTest, AServerKilledMidPlayIsAFailureAndARestartedOneIsUsedByTheNextOpen)
{
    const QString file = NoiseFile(QStringLiteral("long.wav"), 1000);
    Session s;
    ASSERT_EQ(s.out->Open(file), QString());
    s.out->Play(true);
    QTest::qWait(200);
    server_.Kill();
    ASSERT_TRUE(s.WaitForEvents(1));
    EXPECT_EQ(s.events, std::vector<int>{WaveOut::Failure});
    EXPECT_EQ(s.out->LastError(), PulseText(PA_ERR_CONNECTIONTERMINATED, "ｻｳﾝﾄﾞｻｰﾊﾞｰとの通信に失敗しました"));

    // With the server gone, Play still only records the failure.
    EXPECT_TRUE(s.out->Play(true));
    ASSERT_TRUE(s.WaitForEvents(2));
    EXPECT_EQ(s.events.back(), WaveOut::Failure);
    EXPECT_TRUE(s.out->Stop());

    ASSERT_TRUE(server_.Start()) << server_.Log().toStdString();
    ASSERT_EQ(s.out->Open(file), QString());
    s.out->Play(true);
    ASSERT_TRUE(s.WaitForEvents(3));
    EXPECT_EQ(s.events.back(), WaveOut::Successful);
}

TEST_F(WaveOutTest, DestroyingTheEngineMidPlayEndsTheSound)
{
    auto s = std::make_unique<Session>();
    ASSERT_EQ(s->out->Open(NoiseFile(QStringLiteral("long.wav"), 3000)), QString());
    s->out->Play(true);
    QTest::qWait(300);
    ASSERT_EQ(server_.SinkInputs().value_or(QStringList()).size(), 1);
    // Destroys the engine but keeps the session, whose list would still record a completion sent
    // during or after the destruction.
    s->out.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_.SinkInputs() == QStringList(); }, kEventTimeoutMs));
    QTest::qWait(100);
    // Unlike Close during a playback, which reports Aborted, destroying the engine reports
    // nothing.
    EXPECT_EQ(s->events, std::vector<int>{});
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before the tests run, since completions arrive through its
    // event loop and the waits run that loop; hence a main of its own.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
