/*
 * Checks the toast's position arithmetic as plain numbers, without a window or a display. Tables
 * of cases feed three functions: placeToast turns a screen area and the toast's size into a start,
 * a resting place and a step count, slideSteps gives that count for a width, and hoverStep decides
 * from the pointer whether to show the arrow and where to move. No state is carried from one case
 * to the next.
 */
#include "notify/ToastGeometry.h"
#include "notify/ToastTimings.h"

#include <gtest/gtest.h>

namespace tarno::notify {
namespace {

// In PanelOnTheRight the start comes from the first screen number, 1920, and the resting place
// from the second: 1856 - 343 - 5 = 1508.
struct PlacementCase {
    const char* name;
    ScreenArea screen;
    int startLeft, top, restLeft;
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class ToastPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(ToastPlacementTest, StartsBeyondTheRightEdgeAndRestsAboveTheTaskbar)
{
    const PlacementCase& c = GetParam();
    const ToastPlacement p = placeToast(c.screen, ToastTimings::width, ToastTimings::height);
    EXPECT_EQ(p.startLeft, c.startLeft);
    EXPECT_EQ(p.top, c.top);
    EXPECT_EQ(p.restLeft, c.restLeft);
    // 343 / 20 is 17 with 3 left over; the width is the same for every screen, so the count is
    // too.
    EXPECT_EQ(p.slideSteps, 17);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ToastPlacementTest,
    ::testing::Values(
        // 1080 - 142 - 20 and 1920 - 343 - 5
        PlacementCase{"NoTaskbar1920x1080", {1920, 1920, 1080}, 1920, 918, 1572},
        PlacementCase{"TaskbarOf40AtTheBottom", {1920, 1920, 1040}, 1920, 878, 1572},
        // A panel on the right: rest beside it, start beyond the screen.
        PlacementCase{"PanelOnTheRight", {1920, 1856, 1080}, 1920, 918, 1508},
        // Primary screen right of another one: positions stay absolute.
        PlacementCase{"PrimaryScreenAtX1280", {3200, 3200, 1024}, 3200, 862, 2852}),
    [](const auto& info) { return std::string(info.param.name); });

// Widths below one step, zero and negative ones give no steps.
TEST(ToastSlideStepsTest, TruncatesTheWidthInStepsOfTwentyPixels)
{
    const std::pair<int, int> cases[] = {{343, 17}, {340, 17}, {19, 0}, {20, 1}, {41, 2}, {0, 0}, {-5, 0}};
    for (auto [width, steps] : cases)
        EXPECT_EQ(slideSteps(width), steps) << "width " << width;
}

struct HoverCase {
    const char* name;
    bool over;
    int restLeft, pointerX, currentLeft;
    bool arrow;
    // Empty means leave the toast where it is, which differs from a move to its present place.
    std::optional<int> moveTo;
};

void PrintTo(const HoverCase& c, std::ostream* out) { *out << c.name; }

class ToastHoverTest : public ::testing::TestWithParam<HoverCase> {};

TEST_P(ToastHoverTest, ShiftsAndRestores)
{
    const HoverCase& c = GetParam();
    // The shift is taken from the resting place, not the current one, so 1572 gives 1569 again and
    // again instead of creeping left. A resting place of 0 means the toast is still sliding in.
    const HoverStep step = hoverStep(c.over, c.restLeft, c.pointerX, c.currentLeft, 343);
    EXPECT_EQ(step.arrowVisible, c.arrow);
    EXPECT_EQ(step.moveTo, c.moveTo);
}

INSTANTIATE_TEST_SUITE_P(
    Pointer, ToastHoverTest,
    ::testing::Values(
        HoverCase{"OverTheRestingToastShiftsThreeLeft", true, 1572, 1700, 1572, true, 1569},
        HoverCase{"OverTheShiftedToastKeepsItThere", true, 1572, 1700, 1569, true, 1569},
        HoverCase{"LeftOfTheToastRestores", false, 1572, 1500, 1569, false, 1572},
        // Only x counts: a pointer above or below the toast, left of its right edge, restores too.
        HoverCase{"AboveTheToastRestores", false, 1572, 1700, 1569, false, 1572},
        // 1569 + 343 = 1912 is the first column right of the shifted toast.
        HoverCase{"RightOfTheRightEdgeLeavesItShifted", false, 1572, 1912, 1569, false, std::nullopt},
        HoverCase{"JustInsideTheRightEdgeRestores", false, 1572, 1911, 1569, false, 1572},
        HoverCase{"NotYetRestingNeverMoves", false, 0, 100, 1700, false, std::nullopt},
        HoverCase{"HoveredWhileSlidingInShowsOnlyTheArrow", true, 0, 1800, 1700, true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarno::notify
