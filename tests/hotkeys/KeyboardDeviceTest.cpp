/*
 * Drives a keyboard device with scripted key maps, one per poll, and compares the events it
 * reports with whole expected sequences. The scripted source hands out queued maps or failed reads
 * and counts the attempts to take the keyboard. The fixture gathers events in one list, so a test
 * clears it where a new stage begins. The device is armed before it is polled, and arming it again
 * gives the next case a fresh start. The last test puts a mask between source and device to hide
 * one key.
 */
#include "hotkeys/KeyboardDevice.h"
#include "hotkeys/OwnKeyMask.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <vector>

using namespace tarno;
using namespace tarno::hotkeys;
using S = KeyState;

namespace {

// Plays back one key map per poll; an empty optional is a failed read.
class ScriptedKeySource : public platform::KeySource {
public:
    std::deque<std::optional<platform::KeyMap>> reads;
    int acquireFailures = 0; // the next this many acquire() calls fail
    int acquireCalls = 0;

    bool acquire() override
    {
        ++acquireCalls;
        if (acquireFailures > 0) {
            --acquireFailures;
            return false;
        }
        return true;
    }
    bool read(platform::KeyMap& keys) override
    {
        // A script that has run out reads as a keyboard with no key down, not as a failed read.
        if (reads.empty()) {
            keys.reset();
            return true;
        }
        // A copy, since pop_front destroys the element that front refers to.
        auto next = reads.front();
        reads.pop_front();
        if (!next)
            return false;
        keys = *next;
        return true;
    }
    void down(std::initializer_list<int> codes)
    {
        platform::KeyMap m;
        for (int c : codes)
            m.set(std::size_t(c));
        reads.push_back(m);
    }
    void fail() { reads.push_back(std::nullopt); }
};

class KeyboardDeviceTest : public ::testing::Test {
protected:
    ScriptedKeySource source;
    KeyboardDevice device{source};
    std::vector<KeyEvent> events;

    void pollAll(int times)
    {
        for (int i = 0; i < times; ++i)
            device.poll([&](const KeyEvent& e) {
                events.push_back(e);
                return true;
            });
    }
};

} // namespace

// A key moves at most one state per poll here: 113 down, then up twice, gives Pressed, Released,
// Up. A poll that changes nothing adds no event; in the long hold four of the seven polls are
// silent.
TEST_F(KeyboardDeviceTest, StateSequencesOverPolls)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int>> polls; // keys down at each poll
        std::vector<KeyEvent> expected;
    } cases[] = {
        {"tap shorter than a poll", {{113}, {}, {}}, {{113, S::Pressed}, {113, S::Released}, {113, S::Up}}},
        {"press and release", {{113}, {113}, {}, {}},
         {{113, S::Pressed}, {113, S::Held}, {113, S::Released}, {113, S::Up}}},
        {"long hold, no repeat", {{138}, {138}, {138}, {138}, {138}, {138}, {}},
         {{138, S::Pressed}, {138, S::Held}, {138, S::Released}}},
        {"down again right after release", {{97}, {}, {97}, {97}},
         {{97, S::Pressed}, {97, S::Released}, {97, S::Pressed}, {97, S::Held}}},
        {"scan order is ascending", {{171, 8, 113}},
         {{8, S::Pressed}, {113, S::Pressed}, {171, S::Pressed}}},
        {"keys outside the table never report", {{7, 33, 176, 200, 255}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Arming puts keys left down by the case before back to Up without an event. One case ends
        // with 97 Held, and its Released would otherwise land in the next.
        ASSERT_TRUE(device.arm());
        for (const auto& keys : c.polls) {
            platform::KeyMap m;
            for (int k : keys)
                m.set(std::size_t(k));
            source.reads.push_back(m);
        }
        pollAll(int(c.polls.size()));
        EXPECT_EQ(events, c.expected);
    }
}

// Three keys go down in the same poll and the scan is ascending, so refusing the first event must
// leave 98 and 99 unreported.
TEST_F(KeyboardDeviceTest, OwnerGoneStopsTheScan)
{
    ASSERT_TRUE(device.arm());
    source.down({97, 98, 99});
    device.poll([&](const KeyEvent& e) {
        events.push_back(e);
        return false;
    });
    EXPECT_EQ(events, (std::vector<KeyEvent>{{97, S::Pressed}}));
}

TEST_F(KeyboardDeviceTest, LostKeyboardIsTakenAgainAndKeysStartFromUp)
{
    ASSERT_TRUE(device.arm());
    source.down({113, 130});
    source.down({113, 130});
    pollAll(2);
    events.clear();

    source.fail();
    source.acquireFailures = 49; // the 50th attempt succeeds
    // One poll covers the failed read and all fifty attempts, 49 refused and one granted, so the
    // device is reading again when it returns.
    pollAll(1);
    // Keys reported down go to Up directly; nothing else is reported.
    EXPECT_EQ(events, (std::vector<KeyEvent>{{113, S::Up}, {130, S::Up}}));
    EXPECT_TRUE(device.reading());

    events.clear();
    source.down({113});
    pollAll(1);
    EXPECT_EQ(events, (std::vector<KeyEvent>{{113, S::Pressed}}));
}

// Giving up happens either in arm or within a poll. The totals differ by the one arm that worked:
// 50 refusals when arming, 1 + 50 = 51 after a failed read.
TEST_F(KeyboardDeviceTest, FiftyFailedAttemptsEndReading)
{
    struct Case {
        const char* name;
        bool whenArming;
    } cases[] = {{"when arming", true}, {"after a failed read", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedKeySource src;
        KeyboardDevice dev(src);
        if (c.whenArming) {
            src.acquireFailures = 50;
            EXPECT_FALSE(dev.arm());
        } else {
            ASSERT_TRUE(dev.arm());
            src.down({113});
            src.fail();
            src.acquireFailures = 50;
        }
        std::vector<KeyEvent> seen;
        auto record = [&](const KeyEvent& e) {
            seen.push_back(e);
            return true;
        };
        // In the failed-read case the first poll takes 113, and the second meets the failure and
        // uses up the fifty refusals. When arming failed, the device is not reading at either
        // poll.
        dev.poll(record);
        dev.poll(record);
        const int callsAfterGivingUp = src.acquireCalls;
        // By now acquire would succeed and a key is waiting, so a device that tried again would
        // raise the call count.
        src.down({113});
        src.down({113});
        dev.poll(record);
        dev.poll(record);
        EXPECT_FALSE(dev.reading());
        EXPECT_EQ(src.acquireCalls, c.whenArming ? 50 : 51);
        EXPECT_EQ(src.acquireCalls, callsAfterGivingUp) << "a device that gave up never tries again";
        // Before giving up, at most the first Pressed got through.
        EXPECT_LE(seen.size(), 1u);
    }
}

// While the session is locked or not in front, keys typed are someone's
// password on a lock screen or another user's: none may reach a hotkey, and
// a key held across the unlock only counts once it has been let go.
TEST_F(KeyboardDeviceTest, PausedKeysNeverReportAndKeysHeldAcrossAResumeWaitForTheirRelease)
{
    struct Step {
        bool paused;
        std::vector<int> down;
    };
    // Traced for the key held when the pause begins: Pressed, then the two paused polls bring
    // Released and Up. Two polls after the resume find 113 still down and stay silent, the empty
    // one frees it, and the last two give Pressed and Held.
    struct Case {
        const char* name;
        std::vector<Step> polls;
        std::vector<KeyEvent> expected;
    } cases[] = {
        {"keys typed while paused report nothing", {{true, {97}}, {true, {97}}, {true, {}}, {false, {}}}, {}},
        {"a key held when the pause begins ends there and fires neither then nor at resume",
         {{false, {113}}, {true, {113}}, {true, {113}}, {false, {113}}, {false, {113}}, {false, {}}, {false, {113}},
          {false, {113}}},
         {{113, S::Pressed}, {113, S::Released}, {113, S::Up}, {113, S::Pressed}, {113, S::Held}}},
        {"a key pressed while paused and held through the resume",
         {{true, {138}}, {false, {138}}, {false, {138}}, {false, {}}, {false, {138}}, {false, {138}}},
         {{138, S::Pressed}, {138, S::Held}}},
        {"other keys work at once after the resume",
         {{true, {113}}, {false, {113, 97}}, {false, {113, 97}}, {false, {97}}},
         {{97, S::Pressed}, {97, S::Held}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        device.setPaused(false);
        ASSERT_TRUE(device.arm());
        for (const Step& step : c.polls) {
            device.setPaused(step.paused);
            platform::KeyMap m;
            for (int k : step.down)
                m.set(std::size_t(k));
            source.reads.push_back(m);
            pollAll(1);
        }
        EXPECT_EQ(events, c.expected);
    }

    // A key still held from the pause keeps the device reading, so that its
    // release is seen without waiting for another key to go down.
    events.clear();
    ASSERT_TRUE(device.arm());
    // No event is expected from here on: 130 goes down under the pause and is let go before it
    // ever counts.
    device.setPaused(true);
    source.down({130});
    pollAll(1);
    device.setPaused(false);
    source.down({130});
    pollAll(1);
    EXPECT_FALSE(device.settled());
    source.down({});
    pollAll(1);
    EXPECT_TRUE(device.settled());
    EXPECT_TRUE(events.empty());
}

// The talk key Tarno holds down reads as up, so it never fires a hotkey; a
// key the user holds beside it, and the same key once Tarno lets go, do.
TEST(OwnKeyMask, HidesOnlyTheKeyTarnoHolds)
{
    struct Poll {
        std::vector<int> down;
        int own; // the key Tarno holds at this poll, 0 none
    };
    // Hiding follows the own key of each poll, not the past: with 118 down twice while own goes
    // from 118 to 0, the first poll reads it as up and the second reports Pressed.
    struct Case {
        const char* name;
        std::vector<Poll> polls;
        std::vector<KeyEvent> expected;
    } cases[] = {
        {"Tarno's own press and release are never seen", {{{118}, 118}, {{118}, 118}, {{}, 0}, {{}, 0}}, {}},
        {"another key held meanwhile is seen", {{{118, 113}, 118}, {{118, 113}, 118}, {{}, 0}},
         {{113, S::Pressed}, {113, S::Held}, {113, S::Released}}},
        {"the user presses the key after Tarno let go", {{{118}, 118}, {{}, 0}, {{118}, 0}, {{118}, 0}},
         {{118, S::Pressed}, {118, S::Held}}},
        {"the user's own hold shows once Tarno holds it no more", {{{118}, 118}, {{118}, 0}},
         {{118, S::Pressed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scripted = std::make_unique<ScriptedKeySource>();
        // The mask takes over the source, so the script is fed through this plain pointer, which
        // is good only while the mask lives.
        ScriptedKeySource* source = scripted.get();
        int own = 0;
        OwnKeyMask mask(std::move(scripted), [&own] { return own; });
        KeyboardDevice device(mask);
        ASSERT_TRUE(device.arm());
        std::vector<KeyEvent> events;
        for (const Poll& p : c.polls) {
            platform::KeyMap m;
            for (int k : p.down)
                m.set(std::size_t(k));
            source->reads.push_back(m);
            // The mask asks through the captured reference, so the value has to be in place before
            // the poll reads.
            own = p.own;
            device.poll([&](const KeyEvent& e) {
                events.push_back(e);
                return true;
            });
        }
        EXPECT_EQ(events, c.expected);
    }
}
