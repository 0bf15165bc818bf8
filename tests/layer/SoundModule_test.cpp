// Loading the sound module as a user meets it when the installation is broken: a module that is
// missing, is no sound module, lacks a library of its own or is of an older version makes Open
// say so, leaves nothing open or loaded, and the next Open looks again, until the real module is
// there and plays. This program's RUNPATH is one folder, which the test fills itself.
#include "Language.h"
#include "Printers.h"
#include "PulseServer.h"
#include "SoundEngine.h"
#include "WavFiles.h"
#include "WaveOut.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using formkit::WaveOut;

namespace {

QString Setting(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Whether any file of folder is mapped into this process.
bool MapsFrom(const QString& folder)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(folder + u'/'));
}

struct LoadCase {
    const char* name;
    QString module; // the file put in the folder as the module; none when empty
    QString error;
};

TEST(SoundModule, AModuleThatCannotBeUsedIsNamedAndTheNextOpenLooksAgain)
{
    // The folder must be there when the program starts, which the build sees to.
    const QString folder = Setting("ULVENNA_MODULE_DIR");
    ASSERT_FALSE(folder.isEmpty()) << "run by ctest, which names the folder on this program's RUNPATH";
    ASSERT_TRUE(QDir(folder).exists()) << folder.toStdString();
    const QString installed = folder + QStringLiteral("/libformkit_audio.so");
    QFile::remove(installed);

    PulseServer server(QStringLiteral("module_test"));
    ASSERT_TRUE(server.Start()) << server.Log().toStdString();
    server.UseForThisProcess();
    QTemporaryDir dir;
    const QString sound = wavtest::WriteNoise(dir.filePath(QStringLiteral("short.wav")), 200, 1);

    const QString cannot = langtest::Text("The sound module cannot be loaded: ", "ｻｳﾝﾄﾞﾓｼﾞｭｰﾙを読み込めません: ");
    const std::vector<LoadCase> cases = {
        {"no module", {}, cannot + "libformkit_audio.so: cannot open shared object file: No such file or directory"},
        {"a library that is no sound module", Setting("ULVENNA_PLAIN_LIBRARY"),
         cannot + installed + ": undefined symbol: formkit_sound_module"},
        {"a module whose own library is missing", Setting("ULVENNA_NEEDY_MODULE"),
         cannot + "libsound_fixture_plain.so: cannot open shared object file: No such file or directory"},
        {"a module of an older version", Setting("ULVENNA_OLD_MODULE"),
         langtest::Text("The sound module %1 is of version %2, but this program needs version %3",
                        "ｻｳﾝﾄﾞﾓｼﾞｭｰﾙ %1 のﾊﾞｰｼﾞｮﾝは %2 ですが、このﾌﾟﾛｸﾞﾗﾑにはﾊﾞｰｼﾞｮﾝ %3 が必要です")
             .arg(installed)
             .arg(formkit::kSoundModuleVersion - 1)
             .arg(formkit::kSoundModuleVersion)},
    };
    // One player throughout, as a program keeps its own: each Open looks for the module again.
    WaveOut out;
    std::vector<int> events;
    QObject::connect(&out, &WaveOut::Completed, [&](int completion) { events.push_back(completion); });
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(installed);
        if (!c.module.isEmpty()) {
            ASSERT_TRUE(QFile::copy(c.module, installed)) << c.module.toStdString();
        }
        EXPECT_EQ(out.Open(sound), c.error);
        EXPECT_FALSE(out.IsOpen());
        EXPECT_FALSE(out.Play(true));
        EXPECT_FALSE(out.Stop());
        out.Close();
        EXPECT_EQ(out.LastError(), QString());
        EXPECT_FALSE(MapsFrom(folder)) << "a module that cannot be used is left loaded";
    }
    QTest::qWait(50);
    EXPECT_EQ(events, std::vector<int>{});

    // The real module, put where the others were, is found by the same player and plays.
    QFile::remove(installed);
    ASSERT_TRUE(QFile::copy(Setting("ULVENNA_SOUND_MODULE"), installed));
    ASSERT_EQ(out.Open(sound), QString());
    EXPECT_TRUE(MapsFrom(folder));
    EXPECT_TRUE(out.Play(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 10000));
    EXPECT_EQ(events, std::vector<int>{WaveOut::Successful});
    out.Close();
    QFile::remove(installed);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
