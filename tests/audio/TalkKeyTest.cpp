#include "audio/TalkKey.h"

#include "platform/TextCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tarno;
using audio::TalkKey;
using audio::TalkKeyTiming;

namespace {

constexpr int talk = 118; // V

// Virtual time: the alarm, the key and the clip all log what they do with
// the millisecond they do it at.
struct World : platform::KeyPresser, TalkKey::Alarm {
    int now = 0;
    std::optional<int> ringAt;
    std::vector<std::string> log;
    bool userHolds = false;
    bool pressFails = false;
    int clipEndsAt = 0;

    bool press(int code) override
    {
        if (pressFails)
            return false;
        log.push_back("down " + std::to_string(code) + " @" + std::to_string(now));
        return true;
    }
    bool release(int code) override
    {
        log.push_back("up " + std::to_string(code) + " @" + std::to_string(now));
        return true;
    }
    bool isDown(int) override { return userHolds; }
    void start(int ms) override { ringAt = now + ms; }
    void stop() override { ringAt.reset(); }
    bool playing() const { return now < clipEndsAt; }
};

// One step of a case: at `at` ms, do `what`.
struct Step {
    int at;
    enum What { Play, Stop, SetKey, Destroy } what;
    int value = 0; // Play: the clip's length in ms (0: it cannot start); SetKey: the key
    const char* name = "clip";
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
    bool userHolds = false;
    bool pressFails = false;
    int key = talk;
    bool presser = true;
};

void runUntil(World& w, std::optional<TalkKey>& t, int until)
{
    while (w.ringAt && *w.ringAt <= until && t) {
        w.now = *w.ringAt;
        w.ringAt.reset();
        t->alarmRang();
    }
    w.now = until;
}

std::vector<std::string> run(const Case& c)
{
    World w;
    w.userHolds = c.userHolds;
    w.pressFails = c.pressFails;
    std::optional<TalkKey> t;
    t.emplace(c.presser ? &w : nullptr, w, [&w] { return w.playing(); }, TalkKeyTiming{60, 250, 10});
    t->setKey(c.key);
    for (const Step& s : c.steps) {
        runUntil(w, t, s.at);
        switch (s.what) {
        case Step::Play:
            t->clipWanted([&w, length = s.value, name = std::string(s.name)] {
                w.clipEndsAt = w.now + length;
                w.log.push_back(name + " @" + std::to_string(w.now));
            });
            break;
        case Step::Stop:
            w.clipEndsAt = w.now;
            t->clipEnded();
            break;
        case Step::SetKey: t->setKey(s.value); break;
        case Step::Destroy: t.reset(); break;
        }
    }
    runUntil(w, t, 100000);
    return w.log;
}

} // namespace

TEST(TalkKey, HoldsTheKeyAroundEachClip)
{
    using S = Step;
    const Case cases[] = {
        {"down a lead before the clip, up a tail after its end",
         {{0, S::Play, 100}},
         {"down 118 @0", "clip @60", "up 118 @410"}},
        {"stop during the clip: up at once", {{0, S::Play, 1000}, {200, S::Stop}}, {"down 118 @0", "clip @60", "up 118 @200"}},
        {"stop during the lead: the clip never starts", {{0, S::Play, 100}, {30, S::Stop}}, {"down 118 @0", "up 118 @30"}},
        {"a clip wanted during the lead replaces the waiting one",
         {{0, S::Play, 100, "first"}, {30, S::Play, 100, "second"}},
         {"down 118 @0", "second @60", "up 118 @410"}},
        {"a clip during another starts at once, one hold for both",
         {{0, S::Play, 1000, "first"}, {500, S::Play, 100, "second"}},
         {"down 118 @0", "first @60", "second @500", "up 118 @850"}},
        {"a clip during the tail starts at once and keeps the key down",
         {{0, S::Play, 100, "first"}, {300, S::Play, 100, "second"}},
         {"down 118 @0", "first @60", "second @300", "up 118 @650"}},
        {"a clip after the tail presses again",
         {{0, S::Play, 100, "first"}, {1000, S::Play, 100, "second"}},
         {"down 118 @0", "first @60", "up 118 @410", "down 118 @1000", "second @1060", "up 118 @1410"}},
        {"a clip that cannot start lets go at once", {{0, S::Play, 0}}, {"down 118 @0", "clip @60", "up 118 @60"}},
        {"the user holds the key: neither press nor release", {{0, S::Play, 100}, {500, S::Play, 100, "again"}},
         {"clip @0", "again @500"}, true},
        {"the user holds the key and Tarno stops: still no release", {{0, S::Play, 1000}, {100, S::Stop}}, {"clip @0"}, true},
        {"no talk key: the clip starts at once", {{0, S::Play, 100}}, {"clip @0"}, false, false, 0},
        {"the key cannot be pressed: the clip starts at once", {{0, S::Play, 100}}, {"clip @0"}, false, true},
        {"no way to press keys here: the clip starts at once", {{0, S::Play, 100}}, {"clip @0"}, false, false, talk,
         false},
        {"the end of the program lets go", {{0, S::Play, 1000}, {200, S::Destroy}},
         {"down 118 @0", "clip @60", "up 118 @200"}},
        {"another key chosen during the lead: the old one up, the clip starts",
         {{0, S::Play, 1000}, {20, S::SetKey, 0}},
         {"down 118 @0", "up 118 @20", "clip @20"}},
        {"another key chosen during a clip: the old one goes up, the new one is not pressed",
         {{0, S::Play, 1000}, {200, S::SetKey, 99}},
         {"down 118 @0", "clip @60", "up 118 @200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c), c.expected);
    }
}

TEST(TalkKey, TellsWhileItHoldsTheKeyAndWhileAClipWaits)
{
    World w;
    TalkKey t(&w, w, [&w] { return w.playing(); }, TalkKeyTiming{60, 250, 10});
    t.setKey(talk);
    EXPECT_FALSE(t.holding());
    t.clipWanted([&w] { w.clipEndsAt = w.now + 100; });
    EXPECT_TRUE(t.holding());
    EXPECT_TRUE(t.leading());
    w.now = 60;
    t.alarmRang();
    EXPECT_TRUE(t.holding());
    EXPECT_FALSE(t.leading());
    t.clipEnded();
    EXPECT_FALSE(t.holding());
}

TEST(TalkKey, TimingComesFromTheSettingsFileWithDefaults)
{
    struct Case {
        const char* name;
        const char* ini;
        int lead, tail;
    } cases[] = {
        {"absent", "", 60, 250},
        {"both set", "[按键说话]\r\n提前毫秒=100\r\n延后毫秒=500\r\n", 100, 500},
        {"zero is a value", "[按键说话]\r\n提前毫秒=0\r\n延后毫秒=0\r\n", 0, 0},
        {"not a number", "[按键说话]\r\n提前毫秒=abc\r\n延后毫秒=\r\n", 60, 250},
        {"negative", "[按键说话]\r\n提前毫秒=-5\r\n延后毫秒=-1\r\n", 60, 250},
        {"absurdly long", "[按键说话]\r\n提前毫秒=5000\r\n延后毫秒=60000\r\n", 60, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        dir.write("Duro.ini", platform::encodeLocal(c.ini));
        const storage::Settings settings(dir.file("Duro.ini"));
        const TalkKeyTiming t = audio::talkKeyTimingFrom(settings);
        EXPECT_EQ(t.leadMs, c.lead);
        EXPECT_EQ(t.tailMs, c.tail);
    }
}
