// Previewing the chime and alarm files from the real settings dialog against a real PulseAudio
// server with a null sink: the eight buttons and edits of both groups at every step, the sound
// reaching the server, and every way a preview can fail.
#include "Application.h"
#include "Ararm.h"
#include "FormTesting.h"
#include "Language.h"
#include "MediaPlayer.h"
#include "OpenFiles.h"
#include "PreviewTesting.h"
#include "Printers.h"
#include "PulseServer.h"
#include "WavFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <utility>

namespace {

using filetest::DescriptorsOn;
using previewtest::Press;
using previewtest::State;

constexpr int kRate = PulseServer::Rate;

// Root reads files whatever their mode. While this lives, the calling thread's effective
// capabilities lack that override, so the thread meets file permissions as any user does; the
// other threads keep theirs.
class WithoutFileOverride {
public:
    WithoutFileOverride()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileOverride()
    {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// Runs an action once, when the widget is disabled: the sound buttons' handlers disable their
// path's edit right after testing the file and before the player opens it.
class OnDisabled : public QObject {
public:
    OnDisabled(QWidget* widget, std::function<void()> action) : widget_(widget), action_(std::move(action))
    {
        widget_->installEventFilter(this);
    }
    ~OnDisabled() override { widget_->removeEventFilter(this); }
    bool Ran() const { return !action_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (action_ && watched == widget_ && event->type() == QEvent::EnabledChange && !widget_->isEnabled())
            std::exchange(action_, nullptr)();
        return false;
    }

private:
    QWidget* widget_;
    std::function<void()> action_;
};

class Preview : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new PulseServer(QStringLiteral("preview_test"));
        server_->UseForThisProcess();
        Application->SetTitle(QStringLiteral("Ulvenna"));
        ASSERT_TRUE(server_->Start()) << server_->Log().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (!server_->IsRunning()) {
            ASSERT_TRUE(server_->Start());
        }
        Application->CreateForm(Ararm1);
        Ararm1->Show();
        ASSERT_TRUE(formtest::PumpUntil([] { return Ararm1->Widget()->isVisible(); }));
    }
    void TearDown() override
    {
        delete Ararm1;
        Ararm1 = nullptr;
        ASSERT_TRUE(formtest::PumpUntil([] { return Streams() == 0; })) << "sound left playing";
    }

    static int Streams() { return previewtest::Streams(*server_); }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        return wavtest::WriteFile(dir_.filePath(name), bytes);
    }
    QString Sound(const QString& name, int milliseconds, unsigned seed = 1)
    {
        return wavtest::WriteNoise(dir_.filePath(name), milliseconds, seed);
    }
    // Both boxes ticked, both paths set: both groups ready.
    void Ready(const QString& chime, const QString& alarm)
    {
        QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
        QTest::mouseClick(Ararm1->ArarmSet1->Widget(), Qt::LeftButton);
        Ararm1->HourSetWav1->SetText(chime);
        Ararm1->ArarmSetWav1->SetText(alarm);
    }

    static PulseServer* server_;
    QTemporaryDir dir_;
    previewtest::Notifications notifications_;
};

PulseServer* Preview::server_ = nullptr;

TEST_F(Preview, ChimePlaysToItsEndAndBothGroupsComeBack)
{
    const QString chime = Sound(QStringLiteral("chime.wav"), 400, 1);
    Ready(chime, Sound(QStringLiteral("alarm.wav"), 400, 2));
    notifications_.Listen();
    ASSERT_EQ(State(), "1110 1110");
    const QString recording = dir_.filePath(QStringLiteral("monitor.raw"));
    ASSERT_TRUE(server_->StartRecording(recording));
    formtest::Pump(300);

    Press(Ararm1->HourSoundBtn1);
    // Returns at once, playing: the chime group plays, the alarm group is held.
    EXPECT_EQ(State(), "0001 1100");
    EXPECT_TRUE(notifications_.Values().isEmpty());
    ASSERT_TRUE(notifications_.WaitFor(1));
    server_->StopRecording();
    EXPECT_EQ(notifications_.Values(), QList<int>{TMediaPlayer::nvSuccessful});
    EXPECT_EQ(State(), "1110 1110");
    // The file's own samples reached the sink.
    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray samples = wavtest::Noise16(kRate * 400 / 1000, 2, 1);
    EXPECT_TRUE(file.readAll().contains(samples.mid(kRate, kRate)));
    // The player keeps the file open after it ended by itself; a second preview opens it anew.
    EXPECT_TRUE(Ararm1->MediaPlayer1->IsOpen());
    Press(Ararm1->HourSoundBtn1);
    EXPECT_EQ(State(), "0001 1100");
    ASSERT_TRUE(notifications_.WaitFor(2));
    EXPECT_EQ(State(), "1110 1110");
}

TEST_F(Preview, StopReturnsItsGroupAtOnceAndTheHeldGroupWithTheEvent)
{
    Ready(Sound(QStringLiteral("chime.wav"), 400), Sound(QStringLiteral("alarm.wav"), 3000));
    notifications_.Listen();
    Press(Ararm1->ArarmSoundBtn1);
    EXPECT_EQ(State(), "1100 0001");
    formtest::Pump(200);
    Press(Ararm1->ArarmStopBtn1);
    // Stopped at once; the held chime group waits for the cut-off playback's own event.
    EXPECT_EQ(State(), "1100 1110");
    EXPECT_FALSE(Ararm1->MediaPlayer1->IsOpen());
    ASSERT_TRUE(notifications_.WaitFor(1));
    EXPECT_EQ(notifications_.Values(), QList<int>{TMediaPlayer::nvAborted});
    EXPECT_EQ(State(), "1110 1110");
}

TEST_F(Preview, PreviewEndsWithItsGroupEnabledWhateverTheBoxes)
{
    // Paths set with both boxes clear: only the sound buttons follow the files.
    Ararm1->HourSetWav1->SetText(Sound(QStringLiteral("chime.wav"), 300));
    Ararm1->ArarmSetWav1->SetText(Sound(QStringLiteral("alarm.wav"), 300));
    notifications_.Listen();
    ASSERT_EQ(State(), "0010 0010");
    Press(Ararm1->HourSoundBtn1);
    EXPECT_EQ(State(), "0001 0000");
    ASSERT_TRUE(notifications_.WaitFor(1));
    EXPECT_EQ(State(), "1110 1110");
    EXPECT_FALSE(Ararm1->JihoSet1->Checked());
    EXPECT_FALSE(Ararm1->ArarmSet1->Checked());
}

TEST_F(Preview, LateEventOfACutOffPlaybackPutsBothGroupsBack)
{
    const QString alarm = Sound(QStringLiteral("alarm.wav"), 3000, 5);
    Ready(Sound(QStringLiteral("chime.wav"), 3000, 4), QString());
    notifications_.Listen();
    Press(Ararm1->HourSoundBtn1);
    ASSERT_EQ(State(), "0001 1100");
    // While the chime plays, the alarm path is set to a file, and its sound button pressed.
    Ararm1->ArarmSetWav1->SetText(alarm);
    ASSERT_EQ(State(), "0001 1110");
    Press(Ararm1->ArarmSoundBtn1);
    EXPECT_EQ(State(), "0000 0001");
    // The chime playback cut off by the new open reports, and both groups look ready while the
    // alarm still sounds.
    ASSERT_TRUE(notifications_.WaitFor(1));
    EXPECT_EQ(notifications_.Values(), QList<int>{TMediaPlayer::nvAborted});
    EXPECT_EQ(State(), "1110 1110");
    EXPECT_EQ(Streams(), 1);
}

TEST_F(Preview, MissingFilesPlayNothingAndChangeNothing)
{
    const QString chime = Sound(QStringLiteral("chime.wav"), 300);
    const QString alarm = Sound(QStringLiteral("alarm.wav"), 300);
    Ready(chime, alarm);
    notifications_.Listen();
    // Gone between the path change and the click; then a directory of the same name.
    ASSERT_TRUE(QFile::remove(chime));
    Press(Ararm1->HourSoundBtn1);
    EXPECT_EQ(State(), "1110 1110");
    ASSERT_TRUE(QDir().mkdir(chime));
    Press(Ararm1->HourSoundBtn1);
    EXPECT_EQ(State(), "1110 1110");
    formtest::Pump(200);
    EXPECT_EQ(Streams(), 0);
    EXPECT_TRUE(notifications_.Values().isEmpty());
    EXPECT_FALSE(Ararm1->MediaPlayer1->IsOpen());
}

TEST_F(Preview, FileDeletedDuringPlaybackLeavesItsGroupToItsStopButton)
{
    const QString chime = Sound(QStringLiteral("chime.wav"), 500);
    Ready(chime, Sound(QStringLiteral("alarm.wav"), 300));
    notifications_.Listen();
    Press(Ararm1->HourSoundBtn1);
    ASSERT_TRUE(QFile::remove(chime));
    ASSERT_TRUE(notifications_.WaitFor(1));
    EXPECT_EQ(State(), "0001 1110");
    Press(Ararm1->HourStopBtn1);
    EXPECT_EQ(State(), "1110 1110");
}

TEST_F(Preview, FilesTheAudioSystemCannotOpenGiveOneErrorBoxEach)
{
    const QByteArray pcm = wavtest::Noise16(kRate / 10, 2, 9);
    const QByteArray good = wavtest::Wav({}, pcm);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text.wav", "This is not a sound.\n"},
        {"empty.wav", QByteArray()},
        {"header-only.wav", good.left(12)},
        {"cut-header.wav", good.left(30)},
        {"no-channels.wav", wavtest::Wav({.channels = 0}, pcm)},
        {"no-rate.wav", wavtest::Wav({.rate = 0}, pcm)},
        {"unknown-encoding.wav", wavtest::Wav({.tag = 0x1234}, pcm)},
        // Encodings the decoder knows by name but cannot decode.
        {"64-bit-integers.wav", wavtest::Wav({.bits = 64}, pcm)},
        {"half-floats.wav", wavtest::Wav({.tag = 3, .bits = 16}, pcm)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delete Ararm1;
        Application->CreateForm(Ararm1);
        Ararm1->Show();
        const QString path = Write(QString::fromLatin1(c.name), c.bytes);
        Ready(path, Sound(QStringLiteral("alarm.wav"), 200));
        formtest::ErrorBoxWatcher boxes;
        Press(Ararm1->HourSoundBtn1);
        ASSERT_TRUE(formtest::PumpUntil([&] { return !boxes.Texts().isEmpty(); }));
        formtest::Pump(50);
        ASSERT_EQ(boxes.Texts().size(), 1);
        const QString text = boxes.Texts().first();
        std::printf("%s: %s\n", c.name, text.toUtf8().constData());
        EXPECT_GT(text.size(), 5);
        EXPECT_TRUE(text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1String(".."))) << text.toStdString();
        // One language: no Latin letters in Japanese, nothing but ASCII in English.
        if (langtest::Japanese()) {
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\\x{20}-\\x{7e}]")))) << text.toStdString();
        }
        EXPECT_EQ(boxes.Captions().first(), QStringLiteral("Ulvenna"));
        // Left as the click set it, with no file open; the stop button then reports that.
        EXPECT_EQ(State(), "0001 1100");
        EXPECT_FALSE(Ararm1->MediaPlayer1->IsOpen());
        EXPECT_EQ(DescriptorsOn(path), 0) << "the file is left open";
        for (int press = 0; press < 2; ++press) {
            Press(Ararm1->HourStopBtn1);
            ASSERT_TRUE(formtest::PumpUntil([&] { return boxes.Texts().size() == 2 + press; }));
            EXPECT_EQ(boxes.Texts().last(), QStringLiteral("MCI ﾃﾞﾊﾞｲｽがありません."));
            EXPECT_EQ(State(), "0001 1100");
        }
        // The box rules still bring the group back: clear and tick the chime box, retype the path.
        QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
        QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
        EXPECT_EQ(State(), "1101 1100");
    }
    EXPECT_EQ(Streams(), 0);
}

TEST_F(Preview, HeaderThatPromisesMoreDataPlaysWhatIsThere)
{
    const QByteArray pcm = wavtest::Noise16(kRate / 5, 2, 11);
    Ready(Write(QStringLiteral("short.wav"), wavtest::Wav({}, pcm, 100u * 1024 * 1024)), QString());
    notifications_.Listen();
    formtest::ErrorBoxWatcher boxes;
    Press(Ararm1->HourSoundBtn1);
    ASSERT_TRUE(notifications_.WaitFor(1));
    EXPECT_EQ(notifications_.Values(), QList<int>{TMediaPlayer::nvSuccessful});
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(Preview, DataCutShortPlaysTheWholeFramesThatAreThere)
{
    const QByteArray pcm = wavtest::Noise16(kRate / 5, 2, 21);
    const QByteArray pcm24 = wavtest::Noise16(kRate / 5 * 3, 1, 22); // 24-bit stereo frames of noise
    const QByteArray wholeFrames = pcm.left(pcm.size() - 4);
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray heard; // what must reach the sink, when it can be compared bit for bit
    } cases[] = {
        {"cut-in-a-frame.wav", wavtest::Wav({}, pcm.left(pcm.size() - 3), pcm.size()), wholeFrames.right(8000)},
        {"cut-in-a-sample.wav", wavtest::Wav({.bits = 24}, pcm24.left(pcm24.size() - 1), pcm24.size()), {}},
        {"cut-before-the-first-frame.wav", wavtest::Wav({}, pcm.left(2), pcm.size()), {}},
    };
    QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
    notifications_.Listen();
    formtest::ErrorBoxWatcher boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notifications_.Clear();
        Ararm1->HourSetWav1->SetText(Write(QString::fromLatin1(c.name), c.bytes));
        ASSERT_EQ(State(), "1110 0000");
        const QString recording = dir_.filePath(QStringLiteral("monitor.raw"));
        ASSERT_TRUE(server_->StartRecording(recording));
        formtest::Pump(300);
        Press(Ararm1->HourSoundBtn1);
        ASSERT_TRUE(notifications_.WaitFor(1));
        formtest::Pump(200);
        server_->StopRecording();
        EXPECT_EQ(notifications_.Values(), QList<int>{TMediaPlayer::nvSuccessful});
        EXPECT_EQ(Ararm1->MediaPlayer1->ErrorMessage(), QString());
        EXPECT_EQ(State(), "1110 0000");
        if (!c.heard.isEmpty()) {
            QFile file(recording);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains(c.heard)) << "the last whole frames did not reach the sink";
        }
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
}

// A file that passes the sound button's file test and then fails the open: it vanishes, turns
// into something else or becomes unreadable in between.
struct OpenFault {
    const char* name;
    std::function<void(const QString& path)> apply;
    bool asUser;          // opened without root's override of file permissions
    const char* text;     // the error box's text in English
    const char* japanese; // and in Japanese
};

class PreviewFault : public Preview, public ::testing::WithParamInterface<OpenFault> {};

TEST_P(PreviewFault, OneErrorBoxNoFileLeftOpenAndTheGroupComesBackByTheRules)
{
    const OpenFault& fault = GetParam();
    if (fault.asUser) {
        // Whether this process, its override dropped, is refused a file of mode 000.
        const QString probe = Write(QStringLiteral("probe.wav"), "x");
        ASSERT_EQ(::chmod(QFile::encodeName(probe).constData(), 0), 0);
        WithoutFileOverride user;
        QFile file(probe);
        if (file.open(QIODevice::ReadOnly)) {
            GTEST_SKIP() << "this process reads files of mode 000 even without the override capability "
                            "(it may not change its capabilities), so no file can be made unreadable to it";
        }
    }
    const QString chime = Sound(QStringLiteral("chime.wav"), 300, 31);
    Ready(chime, Sound(QStringLiteral("alarm.wav"), 300, 32));
    notifications_.Listen();
    ASSERT_EQ(State(), "1110 1110");
    formtest::ErrorBoxWatcher boxes;
    {
        std::optional<WithoutFileOverride> user;
        if (fault.asUser)
            user.emplace();
        OnDisabled between(Ararm1->HourSetWav1->Widget(), [&] { fault.apply(chime); });
        Press(Ararm1->HourSoundBtn1);
        ASSERT_TRUE(between.Ran());
        ASSERT_TRUE(formtest::PumpUntil([&] { return !boxes.Texts().isEmpty(); }));
    }
    formtest::Pump(50);
    EXPECT_EQ(boxes.Texts(), QStringList{langtest::Text(fault.text, fault.japanese)});
    EXPECT_EQ(boxes.Captions(), QStringList{QStringLiteral("Ulvenna")});
    EXPECT_TRUE(boxes.AllCritical());
    EXPECT_EQ(DescriptorsOn(chime), 0) << "the file is left open";
    EXPECT_FALSE(Ararm1->MediaPlayer1->IsOpen());
    EXPECT_EQ(State(), "0001 1100");
    EXPECT_EQ(Streams(), 0);

    // The stop button has no file to stop and says so; the box and the path bring the group back.
    Press(Ararm1->HourStopBtn1);
    ASSERT_TRUE(formtest::PumpUntil([&] { return boxes.Texts().size() == 2; }));
    EXPECT_EQ(boxes.Texts().last(), QStringLiteral("MCI ﾃﾞﾊﾞｲｽがありません."));
    QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
    QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
    EXPECT_EQ(State(), "1101 1100");
    QFile::setPermissions(chime, QFile::ReadOwner | QFile::WriteOwner);
    QDir(chime).removeRecursively();
    QFile::remove(chime);
    Sound(QStringLiteral("chime.wav"), 300, 33);
    Ararm1->HourSetWav1->SetText(QString());
    Ararm1->HourSetWav1->SetText(chime);
    EXPECT_EQ(State(), "1111 1100");
    Press(Ararm1->HourSoundBtn1);
    EXPECT_EQ(State(), "0001 1100");
    ASSERT_TRUE(notifications_.WaitFor(1));
    EXPECT_EQ(notifications_.Values(), QList<int>{TMediaPlayer::nvSuccessful});
    EXPECT_EQ(State(), "1110 1110");
    EXPECT_EQ(boxes.Texts().size(), 2);
}

const OpenFault kOpenFaults[] = {
    {"Removed", [](const QString& path) { QFile::remove(path); }, false,
     "The file cannot be opened: No such file or directory.", "ﾌｧｲﾙが見つかりません."},
    {"ReplacedByADirectory",
     [](const QString& path) {
         QFile::remove(path);
         QDir().mkdir(path);
     },
     false, "Format not recognised.", "ﾌｧｲﾙの形式を認識できません."},
    {"ReplacedByANamedPipe",
     [](const QString& path) {
         QFile::remove(path);
         ::mkfifo(QFile::encodeName(path).constData(), 0600);
     },
     false, "Not a sound file: a device, pipe or socket cannot be played.",
     "ﾃﾞﾊﾞｲｽ、ﾊﾟｲﾌﾟ、ｿｹｯﾄはｻｳﾝﾄﾞﾌｧｲﾙとして再生できません."},
    {"MadeUnreadable", [](const QString& path) { ::chmod(QFile::encodeName(path).constData(), 0); }, true,
     "The file cannot be opened: Permission denied.", "ﾌｧｲﾙを読む権限がありません."},
};

INSTANTIATE_TEST_SUITE_P(BetweenFileTestAndOpen, PreviewFault, ::testing::ValuesIn(kOpenFaults),
                         [](const ::testing::TestParamInfo<OpenFault>& row) { return std::string(row.param.name); });

TEST_F(Preview, ClosingTheDialogLeavesThePreviewPlayingAndExitEndsIt)
{
    Ready(Sound(QStringLiteral("chime.wav"), 400), Sound(QStringLiteral("alarm.wav"), 300));
    notifications_.Listen();
    Press(Ararm1->HourSoundBtn1);
    Ararm1->Hide();
    ASSERT_TRUE(notifications_.WaitFor(1));
    EXPECT_EQ(State(), "1110 1110");
    Press(Ararm1->ArarmSoundBtn1);
    ASSERT_TRUE(formtest::PumpUntil([] { return Streams() == 1; }));
    // The program ends with the dialog: its player closes and the sound stops.
    delete Ararm1;
    Ararm1 = nullptr;
    EXPECT_TRUE(formtest::PumpUntil([] { return Streams() == 0; }, 3000));
}

} // namespace
