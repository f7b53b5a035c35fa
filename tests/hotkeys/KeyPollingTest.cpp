// When the keyboard device polls, on a simulated clock: keys go down and up
// at given milliseconds, the source wakes the device at each key-down, and
// the beat ticks one period after it was (re)started.
#include "hotkeys/KeyPolling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

using namespace tarno;
using namespace tarno::hotkeys;
using S = KeyState;

namespace {

constexpr int period = 30;

struct Press {
    KeyCode code;
    int down; // ms
    int up;   // ms
};

struct Timed {
    int at;
    KeyCode code;
    KeyState state;
    bool operator==(const Timed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Timed& t)
{
    return os << "{" << t.at << " ms, " << t.code << ", " << int(t.state) << "}";
}

class Simulation : public platform::KeySource, public KeyPolling::Beat {
public:
    explicit Simulation(std::vector<Press> presses, bool canWake = true) : presses(std::move(presses)), canWake(canWake)
    {
    }

    // KeySource: the keys down at this moment.
    bool acquire() override { return true; }
    bool read(platform::KeyMap& keys) override
    {
        ++reads;
        keys.reset();
        for (const Press& p : presses)
            if (p.down <= now && now < p.up)
                keys.set(std::size_t(p.code));
        return true;
    }
    int wakeDescriptor() const override { return canWake ? 0 : -1; }
    bool takeWakeUps() override
    {
        const bool any = std::any_of(presses.begin(), presses.end(),
                                     [&](const Press& p) { return p.down > takenUpTo && p.down <= now; });
        takenUpTo = now;
        return any;
    }

    // Beat
    void start() override { nextTick = now + period; }
    void stop() override { nextTick = INT_MAX; }
    bool running() const override { return nextTick != INT_MAX; }

    // Runs until `end`: each key-down wakes the device at its moment, the beat
    // ticks as started. Returns the events with their times.
    std::vector<Timed> run(int end)
    {
        std::vector<Timed> events;
        auto record = [&](const KeyEvent& e) {
            events.push_back({now, e.code, e.state});
            return true;
        };
        EXPECT_TRUE(polling.arm());
        for (;;) {
            int nextWake = INT_MAX;
            for (const Press& p : presses)
                if (p.down > now || (p.down == now && p.down > takenUpTo))
                    nextWake = std::min(nextWake, p.down);
            const int next = std::min(nextTick, canWake ? nextWake : INT_MAX);
            if (next >= end)
                break;
            now = next;
            if (nextTick == now) {
                nextTick += period; // a periodic timer keeps its beat
                polling.tick(record);
            } else {
                polling.woken(record);
            }
        }
        now = end;
        return events;
    }

    std::vector<Press> presses;
    bool canWake;
    int now = -1000; // armed a second before the first key
    int takenUpTo = -1000;
    int nextTick = INT_MAX;
    int reads = 0;
    KeyboardDevice device{*this};
    KeyPolling polling{device, *this, *this};
};

} // namespace

TEST(KeyPolling, HeldComesOnePeriodAfterTheKeyDownWhateverThePhase)
{
    // Idle before the key: any millisecond; and while another key is held, at
    // every phase of that key's beat.
    for (int offset = 0; offset < 2 * period; ++offset) {
        SCOPED_TRACE(offset);
        {
            Simulation alone({{138, 1000 + offset, 1500}});
            const auto events = alone.run(2000);
            ASSERT_GE(events.size(), 2u);
            EXPECT_EQ(events[0], (Timed{1000 + offset, 138, S::Pressed}));
            EXPECT_EQ(events[1], (Timed{1000 + offset + period, 138, S::Held}));
        }
        {
            // F2 held from 0; F1 goes down later, at any point of F2's beat.
            Simulation two({{139, 0, 3000}, {138, 1000 + offset, 1500}});
            std::vector<Timed> f1;
            for (const Timed& t : two.run(2000))
                if (t.code == 138)
                    f1.push_back(t);
            ASSERT_GE(f1.size(), 2u);
            EXPECT_EQ(f1[0], (Timed{1000 + offset, 138, S::Pressed}));
            EXPECT_EQ(f1[1], (Timed{1000 + offset + period, 138, S::Held}));
        }
    }
}

TEST(KeyPolling, PressesReleasesAndIdle)
{
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<Timed> expected;
    } cases[] = {
        {"a 20 ms tap never becomes Held", {{138, 500, 520}},
         {{500, 138, S::Pressed}, {530, 138, S::Released}, {560, 138, S::Up}}},
        {"a tap one ms short of a period", {{138, 500, 529}},
         {{500, 138, S::Pressed}, {530, 138, S::Released}, {560, 138, S::Up}}},
        {"a key held for five seconds: one Pressed, one Held", {{138, 500, 5500}},
         {{500, 138, S::Pressed}, {530, 138, S::Held}, {5510, 138, S::Released}, {5540, 138, S::Up}}},
        {"a second key while the first is only Pressed waits for the beat, which keeps the first key's period",
         {{130, 500, 800}, {113, 510, 800}},
         {{500, 130, S::Pressed},
          {530, 113, S::Pressed},
          {530, 130, S::Held},
          {560, 113, S::Held},
          {800, 113, S::Released},
          {800, 130, S::Released},
          {830, 113, S::Up},
          {830, 130, S::Up}}},
        {"up and down again between two polls is not seen: no second Pressed", {{97, 500, 540}, {97, 545, 600}},
         {{500, 97, S::Pressed}, {530, 97, S::Held}, {605, 97, S::Released}, {635, 97, S::Up}}},
        {"a key outside the table wakes nothing that reports", {{200, 500, 900}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation sim(c.presses);
        EXPECT_EQ(sim.run(10000), c.expected);
        EXPECT_FALSE(sim.running()) << "no beat once every key is Up";
    }
}

TEST(KeyPolling, NothingReadsWhileEveryKeyIsUp)
{
    Simulation idle({});
    EXPECT_TRUE(idle.run(60 * 1000).empty());
    EXPECT_EQ(idle.reads, 1) << "only the first beat after arming, which finds keys already down";

    Simulation alreadyDown({{138, -2000, 100}});
    EXPECT_EQ(alreadyDown.run(1000), (std::vector<Timed>{{-970, 138, S::Pressed},
                                                          {-940, 138, S::Held},
                                                          {110, 138, S::Released},
                                                          {140, 138, S::Up}}));

    // A source that cannot wake is read every period, as long as it reads.
    Simulation cannotWake({{138, 500, 700}}, false);
    const auto events = cannotWake.run(60 * 1000);
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(cannotWake.reads, 61 * 1000 / period);
    EXPECT_TRUE(cannotWake.running());
}
