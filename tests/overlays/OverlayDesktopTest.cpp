// The overlays among real windows: clicks reach the window below, and the
// overlays stay on top when something else is raised. Run bare and under a
// reparenting window manager, whose frames are what usually swallow clicks.

#include "OverlayTestFixture.h"

#include "support/ClickLogWindow.h"
#include "support/Pointer.h"
#include "support/QtEventWait.h"
#include "support/Wait.h"
#include "support/WindowManager.h"

#include <chrono>
#include <memory>

namespace tarno::test {
namespace {

constexpr unsigned GameColour = 0x2060c0;
const Pixel GamePixel{0x20, 0x60, 0xc0};
const Pixel Green{0, 255, 0};

class OverlayDesktopTest : public OverlayFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            wm = std::make_unique<WindowManager>();
            ASSERT_TRUE(wm->ok()) << "jwm did not start";
        }
        ASSERT_TRUE(game.ok());
        ASSERT_TRUE(game.waitMapped());
        rows = {clip("a.mp3", "F1键", 59)};
        overlays.crosshairChosen();
        overlays.screenListChosen();
        ASSERT_TRUE(overlays.isOverlayShown(1) && overlays.isOverlayShown(2));
        ASSERT_TRUE(screenShows(960, 540, Green));
    }

    void TearDown() override
    {
        overlays.screenListChosen();
        overlays.crosshairChosen();
        processEventsFor(50);
    }

    std::unique_ptr<WindowManager> wm;
    ClickLogWindow game{0, 0, 1920, 1080, GameColour, "game"};
};

TEST_P(OverlayDesktopTest, ClicksOnStrokeAndListReachTheWindowBelow)
{
    struct Case {
        const char* where;
        int x, y;
    };
    const Case cases[] = {
        {"centre of the cross, on both strokes", 960, 540},
        {"on the vertical stroke", 960, 532},
        {"over the list overlay", 200, 500},
    };
    std::size_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(clickAt(c.x, c.y));
        ++expected;
        ASSERT_TRUE(game.waitForClicks(expected));
        EXPECT_EQ(game.clicks().back().rootX, c.x);
        EXPECT_EQ(game.clicks().back().rootY, c.y);
    }
}

// Waits without running our event loop, so no raise tick can happen.
bool screenShowsWithoutOurTicks(int x, int y, Pixel expected)
{
    return test::waitFor([&] { return screenPixel(x, y) == expected; }, std::chrono::seconds(5),
                         std::chrono::milliseconds(10));
}

TEST_P(OverlayDesktopTest, RaisingAnotherWindowLeavesTheOverlaysOnTop)
{
    const Pixel White{255, 255, 255};
    struct Case {
        const char* overlay;
        int x, y;            // a point of the overlay
        Pixel seen;          // what the overlay shows there
        int otherX, otherY;  // the other window, 300 x 300
    };
    const Case cases[] = {
        {"crosshair", 960, 540, Green, 900, 500},
        {"screen list", 350, 500, *screenPixel(350, 500), 300, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overlay);
        ASSERT_NE(c.seen, White);
        ClickLogWindow other(c.otherX, c.otherY, 300, 300, 0xffffff, "other");
        ASSERT_TRUE(other.waitMapped());
        other.raise();
        // The newcomer covers the overlay until our next raise tick.
        ASSERT_TRUE(screenShowsWithoutOurTicks(c.x, c.y, White));
        EXPECT_TRUE(screenShows(c.x, c.y, c.seen));
        EXPECT_EQ(screenPixel(c.otherX + 250, c.otherY + 250), White) << "the other window is still there";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayDesktopTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "UnderJwm" : "Bare"; });

} // namespace
} // namespace tarno::test
