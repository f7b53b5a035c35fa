/*
 * Runs small real programs through runProgram and checks the start flag, exit code, captured
 * streams and timeout flag.
 */
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

using namespace tarno::platform;

TEST(ChildProcess, PassesArgumentsVerbatimWithoutAShell)
{
    // printf reuses its format for each argument, so a shell's expansion or splitting would show.
    auto r = runProgram({"printf", "%s|", "a b", "$(touch /tmp/x)", ";", "*"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "a b|$(touch /tmp/x)|;|*|");
}

TEST(ChildProcess, ReportsFailuresAndTimeouts)
{
    EXPECT_FALSE(runProgram({"/nonexistent/program"}).started);
    auto r = runProgram({"sh", "-c", "echo oops >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "oops\n");
    auto slow = runProgram({"sleep", "10"}, 100);
    EXPECT_TRUE(slow.timedOut);
}
