/*
 * Feeds hand-made key event sequences to a HotkeyDispatch and compares what it asked for with an
 * expected list of strings. RecordingEffects stands on the other side: it answers the dispatcher's
 * questions from plain fields and logs each action in call order, so order and repeats are checked
 * as well as presence. Modifier state carries over from event to event, so the two table tests
 * build a new dispatcher per case, while the other tests feed the fixture's one step by step and
 * change the fields in between.
 */
#include "hotkeys/HotkeyDispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarno;
using namespace tarno::hotkeys;
using cliplist::ClipEntry;
using S = KeyState;

namespace {

// The two flip methods only log; they leave listShown and crosshairShown as the test set them, so
// visibility stays fixed for a whole sequence.
class RecordingEffects : public HotkeyEffects {
public:
    bool on = true;
    bool listShown = false;
    bool crosshairShown = false;
    std::vector<ClipEntry> rows;
    std::vector<std::string> log; // "stop", "list", "crosshair", "play <name>"

    bool typing = false;

    bool hotkeysOn() override { return on; }
    bool typingText() override { return typing; }
    void stopPlayback() override { log.push_back("stop"); }
    bool isOverlayShown(int kind) override
    {
        // A kind other than these two counts as hidden.
        return kind == overlay::ScreenList ? listShown : kind == overlay::Crosshair ? crosshairShown : false;
    }
    void flipScreenList() override { log.push_back("list"); }
    void flipCrosshair() override { log.push_back("crosshair"); }
    const std::vector<ClipEntry>& clipRows() override { return rows; }
    void playClip(const ClipEntry& row) override { log.push_back("play " + row.name); }
};

// Only the name and the hotkey code matter to these tests: the code decides whether the row is
// chosen, and the name is what appears in the log after "play ".
ClipEntry clip(const char* name, int hotkey)
{
    return {"0", name, "", std::string("/music/") + name, hotkey};
}

// Press: Pressed then Held; release: Released then Up.
std::vector<KeyEvent> press(KeyCode k) { return {{k, S::Pressed}, {k, S::Held}}; }
std::vector<KeyEvent> release(KeyCode k) { return {{k, S::Released}, {k, S::Up}}; }
std::vector<KeyEvent> tap(KeyCode k)
{
    auto e = press(k);
    auto r = release(k);
    e.insert(e.end(), r.begin(), r.end());
    return e;
}
// The left side is taken by value and extended, so sequences chain in reading order and the
// operands stay unchanged.
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class HotkeyDispatchTest : public ::testing::Test {
protected:
    RecordingEffects effects;
    // Declared after effects because members are built in declaration order and the dispatcher is
    // given effects at construction. Fields a test changes later are still seen by it.
    HotkeyDispatch dispatch{effects};

    // Successive calls go to the same dispatcher, so a key held at the end of one call is still
    // held in the next.
    void feed(const std::vector<KeyEvent>& events)
    {
        for (const auto& e : events)
            dispatch.onKeyEvent(e);
    }
};

TEST_F(HotkeyDispatchTest, Sequences)
{
    struct Case {
        const char* name;
        std::vector<KeyEvent> events;
        std::vector<std::string> expected;
        bool switchOn = true;
        // Initializers run on in field order: "true, 0, 138, 138, true, true" is switch on, no
        // stop hotkey, list and crosshair both on 138, both overlays shown.
        HotkeyCode stop = 0, list = 0, crosshair = 0;
        bool listShown = false, crosshairShown = false;
    } cases[] = {
        {"plain key plays on Held", press(113), {"play q"}},
        {"tap shorter than a poll plays nothing", {{113, S::Pressed}, {113, S::Released}, {113, S::Up}}, {}},
        {"pressing again restarts", tap(113) + press(113), {"play q", "play q"}},
        {"Ctrl held + Q plays the Ctrl+Q row", press(130) + press(113), {"play ctrl-q"}},
        {"Ctrl released, then Q plays the Q row", tap(130) + press(113), {"play q"}},
        {"Ctrl released between Q's Pressed and Held: plain",
         press(130) + std::vector<KeyEvent>{{113, S::Pressed}} + release(130) + std::vector<KeyEvent>{{113, S::Held}},
         {"play q"}},
        {"last modifier wins: Ctrl then Shift + Q", press(130) + press(128) + press(113), {"play shift-q"}},
        {"right Ctrl is no modifier", press(131) + press(113), {"play q"}},
        {"switch off: nothing", press(130) + press(113) + press(138), {}, false, 138},
        {"stop hotkey", press(138), {"stop"}, true, 138},
        {"stop hotkey whatever the modifier", press(130) + press(138), {"stop"}, true, 138},
        {"stop before list before crosshair", press(138), {"stop"}, true, 138, 138, 138, true, true},
        {"list before crosshair", press(138), {"list"}, true, 0, 138, 138, true, true},
        {"crosshair", press(138), {"crosshair"}, true, 0, 0, 138, true, true},
        {"list hotkey while the list is not shown does nothing", press(138), {}, true, 0, 138, 0, false, true},
        {"crosshair hotkey while hidden does nothing", press(138), {}, true, 0, 0, 138, true, false},
        {"function hotkey takes the key from the clip", press(113), {"stop"}, true, 113},
        {"no matching row plays nothing", press(122), {}},
        {"modifier alone plays nothing", press(130), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        effects = RecordingEffects();
        // A combined code is the modifier times 1000 plus the main key: 130 * 1000 + 113 = 130113.
        // The row on 138 shares its key with the function hotkeys, so the cases with a hidden
        // overlay and an empty log also show that the clip does not play in its place.
        effects.rows = {clip("q", 113), clip("ctrl-q", 130113), clip("shift-q", 128113), clip("f1", 138)};
        effects.on = c.switchOn;
        effects.listShown = c.listShown;
        effects.crosshairShown = c.crosshairShown;
        // Some cases end with a modifier still down, which a shared dispatcher would carry into
        // the next case.
        HotkeyDispatch d(effects);
        d.stopHotkey = c.stop;
        d.listHotkey = c.list;
        d.crosshairHotkey = c.crosshair;
        for (const auto& e : c.events)
            d.onKeyEvent(e);
        EXPECT_EQ(effects.log, c.expected);
    }
}

TEST_F(HotkeyDispatchTest, DuplicateCodesPlayTheFirstRow)
{
    // Both rows match 113; the first in list order plays, and the second does not follow it.
    effects.rows = {clip("first", 113), clip("second", 113)};
    feed(press(113));
    EXPECT_EQ(effects.log, (std::vector<std::string>{"play first"}));
}

TEST_F(HotkeyDispatchTest, LastMainKeyFollowsEveryEventEvenWithTheSwitchOff)
{
    effects.on = false;
    feed(press(113));
    EXPECT_EQ(dispatch.lastMainKey, 113);
    // A lone Released event, with no press before it, is enough to change the last key.
    feed({{138, S::Released}});
    EXPECT_EQ(dispatch.lastMainKey, 138);
}

// A name typed into Tarno's search holds letters that may be hotkeys: while
// the user types, neither clips nor function hotkeys fire.
TEST_F(HotkeyDispatchTest, NothingFiresWhileTheUserTypesIntoTarno)
{
    effects.rows = {clip("n.wav", 57)};
    dispatch.stopHotkey = 35;
    effects.typing = true;
    feed(tap(57) + tap(35));
    // The keys are still followed while typing: the last tap was 35, so lastMainKey is 35 although
    // nothing fired.
    EXPECT_TRUE(effects.log.empty());
    EXPECT_EQ(dispatch.lastMainKey, 35);
    effects.typing = false;
    feed(tap(57) + tap(35));
    EXPECT_EQ(effects.log, (std::vector<std::string>{"play n.wav", "stop"}));
}

TEST_F(HotkeyDispatchTest, ModifierStateFreezesWhileTheSwitchIsOff)
{
    feed(press(130));
    effects.on = false;
    // This release comes while the switch is off and goes unnoticed, so Ctrl still counts as held
    // and 113 is looked up as 130113 below.
    feed(release(130));
    effects.on = true;
    effects.rows = {clip("q", 113), clip("ctrl-q", 130113)};
    feed(press(113));
    EXPECT_EQ(effects.log, (std::vector<std::string>{"play ctrl-q"}));
}

TEST_F(HotkeyDispatchTest, CtrlUpRequestsScrollingUntilTheNextEvent)
{
    // The steps share one dispatcher and depend on their order: 136 Held is Idle at first, but
    // gives Up once 130 has been held. Ctrl is not released afterwards, so 137 Held gives Down,
    // and the next event returns the request to Idle.
    struct Step {
        KeyEvent event;
        int expected;
    } steps[] = {
        {{136, S::Pressed}, scroll::Idle}, {{136, S::Held}, scroll::Idle}, {{136, S::Released}, scroll::Idle},
        {{130, S::Pressed}, scroll::Idle}, {{130, S::Held}, scroll::Idle}, {{136, S::Pressed}, scroll::Idle},
        {{136, S::Held}, scroll::Up},      {{136, S::Released}, scroll::Idle}, {{137, S::Pressed}, scroll::Idle},
        {{137, S::Held}, scroll::Down},    {{50, S::Pressed}, scroll::Idle},
    };
    for (const auto& s : steps) {
        dispatch.onKeyEvent(s.event);
        EXPECT_EQ(dispatch.scrollRequest, s.expected) << s.event.code << " " << int(s.event.state);
    }
}

// With instant hotkeys a clip fires on its key's Pressed event; what happens
// is named with the event that caused it.
TEST_F(HotkeyDispatchTest, InstantHotkeysFireClipsOnTheKeyDown)
{
    const auto stateName = [](S s) {
        return s == S::Pressed ? "Pressed" : s == S::Held ? "Held" : s == S::Released ? "Released" : "Up";
    };
    struct Case {
        const char* name;
        std::vector<KeyEvent> events;
        std::vector<std::string> expected;
        // The field order differs from the table in Sequences: the switch comes last, so "true, 0,
        // 0, false" is instant on, no function hotkeys, switch off.
        bool instant = true;
        HotkeyCode stop = 0, list = 0;
        bool switchOn = true;
    } cases[] = {
        {"a plain key fires on Pressed, once", press(113) + release(113), {"play q at 113 Pressed"}},
        {"a tap shorter than a poll fires too", {{113, S::Pressed}, {113, S::Released}, {113, S::Up}},
         {"play q at 113 Pressed"}},
        {"each press fires again", tap(113) + press(113), {"play q at 113 Pressed", "play q at 113 Pressed"}},
        {"off: the clip waits for Held", press(113), {"play q at 113 Held"}, false},
        {"Ctrl held + Q plays the Ctrl+Q row", press(130) + press(113), {"play ctrl-q at 113 Pressed"}},
        {"Ctrl going down with Q but scanned after it: plain Q",
         {{113, S::Pressed}, {130, S::Pressed}, {113, S::Held}, {130, S::Held}}, {"play q at 113 Pressed"}},
        {"Ctrl released before Q: plain", tap(130) + press(113), {"play q at 113 Pressed"}},
        {"a modifier alone plays nothing", press(130), {}},
        {"the stop hotkey still waits for Held", press(138), {"stop at 138 Held"}, true, 138},
        {"the list hotkey still wins over a clip on Pressed", press(113), {}, true, 0, 113},
        {"switch off: nothing", press(113), {}, true, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        effects = RecordingEffects();
        effects.rows = {clip("q", 113), clip("ctrl-q", 130113), clip("f1", 138)};
        effects.on = c.switchOn;
        HotkeyDispatch d(effects);
        d.instantHotkeys = c.instant;
        d.stopHotkey = c.stop;
        d.listHotkey = c.list;
        std::vector<std::string> log;
        for (const auto& e : c.events) {
            // Entries added from this index on were caused by the current event. For press(113)
            // the Pressed event grows the log from 0 to 1, giving "play q at 113 Pressed"; Held
            // adds nothing, so no second line appears.
            const std::size_t before = effects.log.size();
            d.onKeyEvent(e);
            for (std::size_t i = before; i < effects.log.size(); ++i)
                log.push_back(effects.log[i] + " at " + std::to_string(e.code) + " " + stateName(e.state));
        }
        EXPECT_EQ(log, c.expected);
    }
}
