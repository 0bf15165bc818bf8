// The start-up routine with a form that cannot be built: one error box with the message and a
// full stop, captioned with the title; the clock never shows; the routine returns 0.
#include "Application.h"
#include "ClockWin.h"
#include "FormBuilder.h"
#include "FormTesting.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

bool AnyFormWindowVisible()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && dynamic_cast<formkit::FormWindow*>(widget))
            return true;
    }
    return false;
}

TEST(StartUp, FormThatCannotBeBuiltGivesOneErrorBoxAndExitCodeZero)
{
    QByteArray broken = formkit::FormDescription(QStringLiteral("TOrvane"));
    ASSERT_FALSE(broken.isEmpty());
    broken.replace("  Scaled = False", "  Scaled = False\n  Fnord = 1");
    formkit::SetFormDescription(QStringLiteral("TOrvane"), broken);

    formtest::ErrorBoxWatcher boxes;
    bool shownDuringStartUp = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { shownDuringStartUp |= AnyFormWindowVisible(); });
    probe.start(5);
    const int exitCode = ProgramMain();
    formkit::SetFormDescription(QStringLiteral("TOrvane"), {});

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Error reading form Orvane: property Orvane.Fnord does not exist.")});
    EXPECT_EQ(boxes.Captions(), QStringList{QStringLiteral("Ulvenna")});
    EXPECT_TRUE(boxes.AllCritical());
    EXPECT_EQ(Orvane, nullptr);
    EXPECT_FALSE(shownDuringStartUp);
    EXPECT_FALSE(AnyFormWindowVisible());
}

TEST(StartUp, ErrorTextGetsOneFullStop)
{
    EXPECT_EQ(TApplication::ErrorText(Exception(QStringLiteral("ﾀｲﾏｰを取得できません"))), QStringLiteral("ﾀｲﾏｰを取得できません."));
    EXPECT_EQ(TApplication::ErrorText(Exception(QStringLiteral("Format not recognised."))), QStringLiteral("Format not recognised."));
    EXPECT_EQ(TApplication::ErrorText(Exception(QString())), QStringLiteral("."));
}

// What the program sets for the toolkit's start only is gone again, so that programs started from
// it do not inherit it; what the user had set stays. /proc keeps the environment the test began with.
TEST(StartUp, ToolkitStartSettingsAreNotLeftForOtherPrograms)
{
    QFile file(QStringLiteral("/proc/self/environ"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> initial = file.readAll().split('\0');
    const bool userSet = std::any_of(initial.begin(), initial.end(),
                                     [](const QByteArray& entry) { return entry.startsWith("QT_XCB_NO_MITSHM="); });
    EXPECT_EQ(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"), userSet);
}

} // namespace
