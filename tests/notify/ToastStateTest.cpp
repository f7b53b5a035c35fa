/*
 * Tests the rules that keep an old toast's workers away from a newer toast. begin() hands out a
 * serial, beginClose() admits one caller and makes that serial stale at once, and finishClose()
 * ends the slide-out. A slide-in passes its serial to rest(), which drops the call once the serial
 * is no longer live. The countdown is tested apart from this state.
 */
#include "notify/ToastState.h"

#include <gtest/gtest.h>

namespace tarno::notify {
namespace {

TEST(ToastStateTest, ACloseBeginsOnlyOnceAndOnlyForAnOpenToast)
{
    ToastState state;
    EXPECT_FALSE(state.beginClose()) << "nothing open";

    const auto serial = state.begin();
    EXPECT_TRUE(state.isLive(serial));
    EXPECT_TRUE(state.beginClose());
    EXPECT_FALSE(state.beginClose()) << "second close while the first runs";
    EXPECT_TRUE(state.isOpen()) << "open until the slide-out ends";
    EXPECT_FALSE(state.isLive(serial));

    state.finishClose();
    EXPECT_FALSE(state.isOpen());
    EXPECT_TRUE(state.isClosing()) << "stays set until the next toast begins";
    EXPECT_FALSE(state.beginClose());

    const auto next = state.begin();
    EXPECT_FALSE(state.isClosing());
    EXPECT_TRUE(state.beginClose());
    EXPECT_NE(next, serial);
}

TEST(ToastStateTest, WorkersOfAnEarlierToastNeverActOnALaterOne)
{
    ToastState state;
    const auto first = state.begin();
    ASSERT_TRUE(state.beginClose());
    state.finishClose();
    const auto second = state.begin();

    EXPECT_FALSE(state.isLive(first));
    EXPECT_TRUE(state.isLive(second));
    state.rest(first, 111); // a stale slide-in ending late
    // The zero proves the stale 111 was dropped: serial liveness, not call order, decides whose
    // rest time is kept.
    EXPECT_EQ(state.restLeft(), 0);
    state.rest(second, 1572);
    EXPECT_EQ(state.restLeft(), 1572);
}

TEST(ToastStateTest, ASlideInWhoseToastClosedEarlyDoesNotRest)
{
    ToastState state;
    const auto serial = state.begin();
    ASSERT_TRUE(state.beginClose());
    state.rest(serial, 1572);
    EXPECT_EQ(state.restLeft(), 0);
}

TEST(ToastCountdownTest, EndsAfterSecondsTicksOrNeverRuns)
{
    ToastCountdown three(3);
    EXPECT_TRUE(three.runs());
    EXPECT_FALSE(three.tick());
    EXPECT_FALSE(three.tick());
    EXPECT_TRUE(three.tick());
    EXPECT_FALSE(three.tick()) << "expires once";

    // The lowest int is spelled as a subtraction because 2147483648 does not fit an int, and a
    // wider element would break the type deduction of the braced list.
    for (int seconds : {0, -1, -2147483647 - 1}) {
        ToastCountdown stays(seconds);
        EXPECT_FALSE(stays.runs()) << seconds;
        EXPECT_FALSE(stays.tick()) << seconds;
    }
}

} // namespace
} // namespace tarno::notify
