// The start-up routine with a form that cannot be built: one error box with the message and a
// full stop, captioned with the title; the clock never shows; the routine returns 0.
#include "Application.h"
#include "ClockWin.h"
#include "FormBuilder.h"
#include "FormTesting.h"
#include "Ulvenna.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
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
    QFile stored(QStringLiteral(":/forms/ClockWin.dfm"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    QByteArray broken = stored.readAll();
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

} // namespace
