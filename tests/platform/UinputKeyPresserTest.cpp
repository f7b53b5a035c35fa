// The virtual keyboard of push-to-talk. Only a real uinput node can make one;
// where the machine has none writable, only the refusals are tested.
#include "platform/KeyPresser.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace tarno;

TEST(UinputKeyPresser, NoKeyboardFromANodeThatIsNone)
{
    test::TempDir dir;
    dir.write("uinput", ""); // a plain file opens for writing but takes no device
    struct Case {
        const char* name;
        std::string node;
    } cases[] = {
        {"missing", dir.file("missing")},
        {"a plain file", dir.file("uinput")},
        {"a folder", dir.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::makeUinputKeyPresser(c.node));
    }
}

TEST(UinputKeyPresser, PressesReleasesAndNeverTakesItsOwnKeyForTheUsers)
{
    if (::access("/dev/uinput", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/uinput on this machine";
    auto presser = platform::makeUinputKeyPresser();
    ASSERT_TRUE(presser);
    // Tarno's own device is left out when it asks whether the user holds a key.
    EXPECT_TRUE(presser->press(118));
    EXPECT_FALSE(presser->isDown(118)) << "Tarno's own press read as the user's";
    EXPECT_TRUE(presser->release(118));
    EXPECT_FALSE(presser->press(7)) << "a key code outside the table";
}

TEST(SystemKeyPresser, WaylandWithoutUinputSaysWhy)
{
    if (::access("/dev/uinput", W_OK) == 0)
        GTEST_SKIP() << "this machine has a writable /dev/uinput";
    const char* old = std::getenv("WAYLAND_DISPLAY");
    const std::string saved = old ? old : "";
    ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    const platform::SystemKeyPresser made = platform::makeSystemKeyPresser();
    old ? ::setenv("WAYLAND_DISPLAY", saved.c_str(), 1) : ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(made.presser);
    EXPECT_NE(made.why.find("/dev/uinput"), std::string::npos);
}
