// A window the screens no longer hold whole moves the least distance that puts it wholly on one
// of them; one they hold, alone or side by side, stays where it is.
#include "ScreenFit.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct FitCase {
    const char* what;
    QRect frame;
    QList<QRect> areas;
    QPoint expected; // the frame's top-left corner afterwards
};

void PrintTo(const FitCase& c, std::ostream* out)
{
    *out << c.what;
}

class ScreenFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ScreenFit, MovesTheLeastDistanceOntoAScreen)
{
    const FitCase& c = GetParam();
    const QRect fitted = formkit::FitIntoAreas(c.frame, c.areas);
    EXPECT_EQ(fitted.topLeft(), c.expected) << c.what;
    EXPECT_EQ(fitted.size(), c.frame.size()) << c.what;
}

const QRect kLarge(0, 0, 1024, 768);
const QRect kSmall(0, 0, 800, 600);
const QRect kLeft(-1280, 0, 1280, 1024); // a monitor left of the primary one

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFit,
    ::testing::Values(
        FitCase{"inside", QRect(239, 118, 100, 42), {kLarge}, QPoint(239, 118)},
        FitCase{"past the lower right corner", QRect(939, 718, 100, 42), {kSmall}, QPoint(700, 558)},
        FitCase{"past the lower edge only", QRect(300, 700, 100, 42), {kSmall}, QPoint(300, 558)},
        FitCase{"past the right edge only", QRect(880, 200, 100, 42), {kSmall}, QPoint(700, 200)},
        FitCase{"above and left of the screen", QRect(-50, -20, 100, 42), {kLarge}, QPoint(0, 0)},
        FitCase{"across two screens side by side",
                QRect(750, 300, 100, 42),
                {kSmall, QRect(800, 0, 224, 768)},
                QPoint(750, 300)},
        FitCase{
            "across a screen and a gap", QRect(750, 650, 100, 42), {kSmall, QRect(800, 0, 224, 768)}, QPoint(800, 650)},
        FitCase{"nearer the taller screen", QRect(-30, 800, 100, 42), {kLeft, kLarge}, QPoint(-100, 800)},
        FitCase{"on a monitor at negative coordinates", QRect(-1300, -10, 100, 42), {kLeft, kLarge}, QPoint(-1280, 0)},
        FitCase{"larger than the screen", QRect(100, 100, 900, 700), {kSmall}, QPoint(0, 0)},
        FitCase{"no screens at all", QRect(939, 718, 100, 42), {}, QPoint(939, 718)},
        FitCase{"an empty screen is none", QRect(939, 718, 100, 42), {QRect(), kSmall}, QPoint(700, 558)}));

} // namespace
