// 时钟3 trims while something allocates, once more after, then sleeps.
#include "app/TrimClock.h"
#include "support/QtEventWait.h"

#include <gtest/gtest.h>

using namespace tarno;

TEST(TrimClock, RunsOnlyWhileAClipPlaysOrTheMicrophoneIsCaptured)
{
    QTimer clock; // 10 s in the program; the rule does not depend on it
    clock.setInterval(5);
    bool playing = false, capturing = false;
    int trims = 0;
    // The conditions are read through references, so the test switches them by plain assignment.
    // The returned function has to be called when a condition becomes true, because a sleeping
    // clock cannot notice that itself.
    auto wake = app::armTrimClock(&clock, {[&] { return playing; }, [&] { return capturing; }, [&] { ++trims; }});
    EXPECT_FALSE(clock.isActive()) << "an idle program is not woken";

    playing = true;
    wake();
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return trims >= 3; }, 10000));
    EXPECT_TRUE(clock.isActive());
    playing = false;
    capturing = true;
    // Three further trims from here on can only come from capturing, since playing is already
    // false.
    const int whilePlaying = trims;
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return trims >= whilePlaying + 3; }, 10000));
    EXPECT_TRUE(clock.isActive());

    capturing = false;
    ASSERT_TRUE(test::waitUntilWithEvents([&] { return !clock.isActive(); }, 10000));
    const int atEnd = trims;
    // 100 ms are twenty periods of 5 ms, enough for a clock still running to show itself.
    test::processEventsFor(100);
    EXPECT_EQ(trims, atEnd) << "asleep after one last trim";
    EXPECT_FALSE(clock.isActive());

    wake();
    EXPECT_TRUE(clock.isActive()) << "woken again by the next play";
}
