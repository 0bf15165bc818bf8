// The clock window keeps its 100 x 42 pixels on a screen of another text size: the form is not
// scaled, and the layer turns the toolkit's own scaling by text size off.
#include "Application.h"
#include "ClockWin.h"
#include "FormTesting.h"
#include "OffscreenScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(ClockDpi, WindowIsOneHundredByFortyTwoAtOneHundredNinetyTwoDpi)
{
    ASSERT_NEAR(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 192, 1);
    Application->CreateForm(Orvane);
    Orvane->Show();
    ASSERT_TRUE(formtest::PumpUntil([] { return Orvane->Widget()->isVisible(); }));
    formtest::Pump(50);
    EXPECT_EQ(Orvane->ClientWidth(), 100);
    EXPECT_EQ(Orvane->ClientHeight(), 42);
    const QImage face = formtest::Grab(Orvane);
    EXPECT_EQ(face.size(), QSize(100, 42));
    EXPECT_EQ(face.pixel(99, 0), 0xFF808080u);
    EXPECT_EQ(face.pixel(0, 41), 0xFFFFFFFFu);
    delete Orvane;
    Orvane = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    formtest::OffscreenScreens screens;
    if (!screens.Use({{QStringLiteral("big"), QRect(0, 0, 1920, 1080), 192}}))
        return 2;
    TApplication application;
    return RUN_ALL_TESTS();
}
