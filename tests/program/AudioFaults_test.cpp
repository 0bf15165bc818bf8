// Faults of the audio service met from the real settings dialog, with a PulseAudio server of the
// test's own that comes and goes: none when the program starts, killed during a preview,
// restarted between previews. The program is never restarted.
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
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

using filetest::DescriptorsOn;
using previewtest::Press;
using previewtest::State;

// The audio service's own text in English; ours in Japanese.
const QString kRefused = langtest::Text("Connection refused.", "ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません.");

class AudioFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The address is fixed before the server exists, so the program is pointed at a server
        // that is not there yet.
        server_ = std::make_unique<PulseServer>(QStringLiteral("faults_test"));
        server_->UseForThisProcess();
        Application->SetTitle(QStringLiteral("Ulvenna"));
        Application->CreateForm(Ararm1);
        Ararm1->Show();
        ASSERT_TRUE(formtest::PumpUntil([] { return Ararm1->Widget()->isVisible(); }));
        chime_ = Sound(QStringLiteral("chime.wav"), 300, 1);
        alarm_ = Sound(QStringLiteral("alarm.wav"), 300, 2);
        QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
        QTest::mouseClick(Ararm1->ArarmSet1->Widget(), Qt::LeftButton);
        Ararm1->HourSetWav1->SetText(chime_);
        Ararm1->ArarmSetWav1->SetText(alarm_);
        notifications_.Listen();
        ASSERT_EQ(State(), "1110 1110");
    }
    void TearDown() override
    {
        delete Ararm1;
        Ararm1 = nullptr;
        if (server_->IsRunning()) {
            EXPECT_TRUE(formtest::PumpUntil([this] { return Streams() == 0; })) << "sound left playing";
        }
        server_.reset();
    }

    QString Sound(const QString& name, int milliseconds, unsigned seed)
    {
        return wavtest::WriteNoise(dir_.filePath(name), milliseconds, seed);
    }
    int Streams() const { return previewtest::Streams(*server_); }
    // A preview that failed to open leaves the chime group held; clearing and ticking its box and
    // typing its path again bring it back, as they would for a person.
    void BringTheChimeGroupBack()
    {
        QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
        QTest::mouseClick(Ararm1->JihoSet1->Widget(), Qt::LeftButton);
        Ararm1->HourSetWav1->SetText(QString());
        Ararm1->HourSetWav1->SetText(chime_);
        ASSERT_EQ(State(), "1111 1100");
    }
    // Presses the chime's sound button and waits for the preview to play to its end.
    void PreviewPlaysToItsEnd()
    {
        notifications_.Clear();
        Press(Ararm1->HourSoundBtn1);
        ASSERT_EQ(State(), "0001 1100");
        EXPECT_TRUE(formtest::PumpUntil([this] { return Streams() == 1; })) << "no sound reached the server";
        ASSERT_TRUE(notifications_.WaitFor(1));
        EXPECT_EQ(notifications_.Values(), QList<int>{TMediaPlayer::nvSuccessful});
        EXPECT_EQ(State(), "1110 1110");
    }
    // Presses the chime's sound button with no server to play to: one box with the service's text.
    void PreviewIsRefused(formtest::ErrorBoxWatcher& boxes)
    {
        const qsizetype before = boxes.Texts().size();
        Press(Ararm1->HourSoundBtn1);
        ASSERT_TRUE(formtest::PumpUntil([&] { return boxes.Texts().size() > before; }));
        formtest::Pump(50);
        ASSERT_EQ(boxes.Texts().size(), before + 1);
        EXPECT_EQ(boxes.Texts().last(), kRefused);
        EXPECT_EQ(boxes.Captions().last(), QStringLiteral("Ulvenna"));
        EXPECT_FALSE(Ararm1->MediaPlayer1->IsOpen());
        EXPECT_EQ(DescriptorsOn(chime_), 0) << "the file is left open";
        EXPECT_EQ(State(), "0001 1100");
    }

    std::unique_ptr<PulseServer> server_;
    QTemporaryDir dir_;
    QString chime_;
    QString alarm_;
    previewtest::Notifications notifications_;
};

TEST_F(AudioFaults, NoServerAtStartGivesTheServicesTextAndAServerStartedLaterIsFound)
{
    formtest::ErrorBoxWatcher boxes;
    PreviewIsRefused(boxes);
    EXPECT_TRUE(notifications_.Values().isEmpty());
    // Still none: asked again, the same answer.
    BringTheChimeGroupBack();
    PreviewIsRefused(boxes);

    ASSERT_TRUE(server_->Start()) << server_->Log().toStdString();
    BringTheChimeGroupBack();
    PreviewPlaysToItsEnd();
    EXPECT_TRUE(boxes.AllCritical());
    EXPECT_EQ(boxes.Texts().size(), 2);
}

TEST_F(AudioFaults, ServerKilledDuringAPreviewGivesTheGroupBackAndARestartedOneIsFound)
{
    const struct {
        const char* name;
        bool pressStop; // at once, before the cut-off playback reports
    } cases[] = {{"by the completion event", false}, {"by the stop button", true}};
    const QString longChime = Sound(QStringLiteral("long.wav"), 5000, 3);
    formtest::ErrorBoxWatcher boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype boxesBefore = boxes.Texts().size();
        ASSERT_TRUE(server_->Start()) << server_->Log().toStdString();
        Ararm1->HourSetWav1->SetText(longChime);
        notifications_.Clear();
        Press(Ararm1->HourSoundBtn1);
        ASSERT_EQ(State(), "0001 1100");
        ASSERT_TRUE(formtest::PumpUntil([this] { return Streams() == 1; }));
        formtest::Pump(200);
        server_->Kill();
        if (c.pressStop) {
            Press(Ararm1->HourStopBtn1);
            EXPECT_EQ(State(), "1110 1100");
            EXPECT_FALSE(Ararm1->MediaPlayer1->IsOpen());
        }
        // The playback reports once, however it was cut off, and both groups are back.
        ASSERT_TRUE(notifications_.WaitFor(1));
        formtest::Pump(200);
        EXPECT_EQ(notifications_.Values().size(), 1);
        // Stopped at once, the playback may already have failed or may still end as stopped.
        if (c.pressStop) {
            EXPECT_NE(notifications_.Values().value(0), int(TMediaPlayer::nvSuccessful));
        } else {
            EXPECT_EQ(notifications_.Values().value(0), int(TMediaPlayer::nvFailure));
        }
        if (notifications_.Values().value(0) == TMediaPlayer::nvFailure) {
            EXPECT_FALSE(Ararm1->MediaPlayer1->ErrorMessage().isEmpty());
        }
        EXPECT_EQ(State(), "1110 1110");
        EXPECT_EQ(boxes.Texts().size(), boxesBefore) << boxes.Texts().join(u'|').toStdString();

        // With the server gone, a preview is refused; once it is back, one plays, in the same program.
        Ararm1->HourSetWav1->SetText(chime_);
        PreviewIsRefused(boxes);
        ASSERT_TRUE(server_->Start()) << server_->Log().toStdString();
        BringTheChimeGroupBack();
        PreviewPlaysToItsEnd();
        server_->Stop();
    }
}

TEST_F(AudioFaults, ServerRestartedBetweenPreviewsIsFoundByTheNext)
{
    const struct {
        const char* name;
        bool kill;
    } cases[] = {{"stopped and started", false}, {"killed and started", true}};
    formtest::ErrorBoxWatcher boxes;
    ASSERT_TRUE(server_->Start()) << server_->Log().toStdString();
    PreviewPlaysToItsEnd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kill)
            server_->Kill();
        else
            server_->Stop();
        ASSERT_TRUE(server_->Start()) << server_->Log().toStdString();
        PreviewPlaysToItsEnd();
    }
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
}

} // namespace
