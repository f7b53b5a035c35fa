// Real keys on the test display: injected through XTEST while a window of
// another client has the focus, read back by the keyboard device.
#include "hotkeys/KeyboardDevice.h"
#include "platform/linux/InputDeviceKeySource.h"
#include "support/FocusWindow.h"
#include "support/KeyInjector.h"
#include "support/KeyboardGrab.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <thread>
#include <vector>

using namespace tarno;
using namespace tarno::hotkeys;
using S = KeyState;

namespace {

class InjectedKeys : public ::testing::Test {
protected:
    std::unique_ptr<platform::KeySource> source = platform::makeSystemKeySource();
    KeyboardDevice device{*source};
    test::FocusWindow game;
    std::vector<KeyEvent> events;

    void SetUp() override
    {
        ASSERT_TRUE(game.ok()) << "the stand-in window did not get the focus";
        ASSERT_TRUE(device.arm());
    }

    void pollOnce()
    {
        device.poll([&](const KeyEvent& e) {
            events.push_back(e);
            return true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // Polls like the window's timer until `state` of `code` has been reported;
    // the bound only keeps a broken display from hanging the test.
    bool pollUntil(KeyCode code, KeyState state)
    {
        for (int i = 0; i < 200; ++i) {
            for (const auto& e : events)
                if (e == KeyEvent{code, state})
                    return true;
            pollOnce();
        }
        return false;
    }

    // Key down for about 100 ms of polls (longer if the machine is slow),
    // then up, while the other window keeps the focus.
    void pressAndRelease(const std::string& xkey, KeyCode expected)
    {
        ASSERT_TRUE(test::keyDown(xkey));
        EXPECT_TRUE(pollUntil(expected, S::Held));
        for (int i = 0; i < 2; ++i)
            pollOnce();
        ASSERT_TRUE(test::keyUp(xkey));
        EXPECT_TRUE(pollUntil(expected, S::Up));
        EXPECT_TRUE(game.hasFocus());
    }
};

} // namespace

TEST_F(InjectedKeys, KeyHeldWhileAnotherWindowHasFocus)
{
    pressAndRelease("q", 113);
    EXPECT_EQ(events, (std::vector<KeyEvent>{{113, S::Pressed}, {113, S::Held}, {113, S::Released}, {113, S::Up}}));
}

TEST_F(InjectedKeys, PositionNotLayoutDecidesTheCode)
{
    test::ScopedKeyboardLayout german("de");
    ASSERT_TRUE(german.ok());
    // On a German keyboard "z" sits where the US layout has Y (X key code 29),
    // and "y" where US has Z.
    struct Case {
        const char* xkey;
        KeyCode code;
    } cases[] = {{"z", 121}, {"y", 122}, {"F1", 138}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xkey);
        events.clear();
        pressAndRelease(c.xkey, c.code);
        EXPECT_EQ(events,
                  (std::vector<KeyEvent>{{c.code, S::Pressed}, {c.code, S::Held}, {c.code, S::Released}, {c.code, S::Up}}));
    }
}

TEST_F(InjectedKeys, KeysOutsideTheTableReportNothing)
{
    for (const char* xkey : {"Super_L", "Menu", "Pause"}) {
        SCOPED_TRACE(xkey);
        ASSERT_TRUE(test::keyDown(xkey));
        for (int i = 0; i < 4; ++i)
            pollOnce();
        ASSERT_TRUE(test::keyUp(xkey));
        for (int i = 0; i < 2; ++i)
            pollOnce();
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(InjectedKeys, AKeyDownWakesTheReader)
{
    const int fd = source->wakeDescriptor();
    ASSERT_GE(fd, 0) << "the display offers no XInput 2.1 raw key events";
    auto wokenWithin = [fd](int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    };
    EXPECT_FALSE(source->takeWakeUps());

    // A key Tarno does not know arrives but does not count.
    ASSERT_TRUE(test::keyDown("Super_L"));
    ASSERT_TRUE(test::keyUp("Super_L"));
    EXPECT_TRUE(wokenWithin(5000));
    EXPECT_FALSE(source->takeWakeUps());

    ASSERT_TRUE(test::keyDown("F1"));
    EXPECT_TRUE(wokenWithin(5000)) << "an XTEST key-down, another window focused";
    EXPECT_TRUE(source->takeWakeUps());
    EXPECT_FALSE(source->takeWakeUps());
    // A read takes what arrives with its answer; a key-down that came in
    // meanwhile is still told by the next takeWakeUps.
    ASSERT_TRUE(test::keyDown("q"));
    platform::KeyMap keys;
    for (int i = 0; i < 200 && !keys.test(113); ++i) {
        ASSERT_TRUE(source->read(keys));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(keys.test(138) && keys.test(113));
    EXPECT_TRUE(source->takeWakeUps());
    ASSERT_TRUE(test::keyUp("q"));
    ASSERT_TRUE(test::keyUp("F1"));
    EXPECT_FALSE(wokenWithin(300)) << "releases do not wake";
    EXPECT_FALSE(source->takeWakeUps());
}

// A connection that breaks under the source (the display died, or the server
// dropped us) is a failed read, as the device's rule expects: it takes the
// keyboard again, and when that works reading goes on. Xlib's own handling of
// a broken connection ends the process instead, so this runs in a child.
TEST(X11Connection, ABrokenConnectionIsAFailedReadAndIsTakenAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto fail = [](const char* why) {
                std::fprintf(stderr, "%s\n", why);
                std::_Exit(1);
            };
            auto source = platform::makeX11KeySource(false);
            KeyboardDevice device(*source);
            if (!device.arm())
                fail("not armed");
            const int fd = source->wakeDescriptor();
            if (fd < 0)
                fail("no wake-ups");
            ::shutdown(fd, SHUT_RDWR);
            // The broken connection makes the descriptor readable: the reader
            // must be told to look, or it would be woken again and again.
            if (!source->takeWakeUps())
                fail("a broken connection wakes nobody");
            platform::KeyMap keys;
            if (source->read(keys))
                fail("read a broken connection");
            device.poll([](const KeyEvent&) { return true; });
            if (!device.reading())
                fail("not taken again");
            if (!source->read(keys) || source->wakeDescriptor() < 0)
                fail("the new connection does not read");
            std::fprintf(stderr, "read on\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "read on");
}

// A lock screen takes the whole keyboard with a grab; the key map still shows
// every key and raw key-downs still wake the reader, so only the session's
// lock state (not the focus or a grab) can keep a password from hotkeys.
TEST_F(InjectedKeys, KeysStillArriveWhileAnotherClientGrabsTheKeyboard)
{
    {
        test::KeyboardGrab lockScreen;
        ASSERT_TRUE(lockScreen.ok());
        ASSERT_TRUE(test::keyDown("q"));
        EXPECT_TRUE(pollUntil(113, S::Held));
        ASSERT_TRUE(test::keyUp("q"));
        EXPECT_TRUE(pollUntil(113, S::Up));
    }
    EXPECT_EQ(events, (std::vector<KeyEvent>{{113, S::Pressed}, {113, S::Held}, {113, S::Released}, {113, S::Up}}));
}
