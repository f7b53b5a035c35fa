// The talk key on a real X server: Tarno presses it through XTEST around a
// clip played into a private sound server. A listener of its own on the
// server (XInput2 raw key events, which XTEST keys raise too) sees when the
// key goes down and up; the clip's sound is recorded at the virtual sink's
// monitor. Both carry arrival times of this process's steady clock.
#include "AudioTestKit.h"
#include "app/TalkKeyHolder.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "platform/KeyPresser.h"
#include "support/KeyInjector.h"
#include "support/QtEventWait.h"
#include "support/RawKeyListener.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarno;
using namespace tarno::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int talkKey = 118;           // V
constexpr unsigned talkX11Code = 47 + 8; // evdev KEY_V + 8

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class TalkKeyOnX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pulse = new PrivatePulse;
        pulse->loadNullSink(VirtualSink, VirtualDescription);
        clips = new TempDir;
        makeTone(clips->file("short.wav"), {0.3, 660, 0.5});
        makeTone(clips->file("long.wav"), {3.0, 440, 0.5});
    }
    static void TearDownTestSuite()
    {
        delete clips;
        delete pulse;
    }

    void SetUp() override
    {
        ASSERT_TRUE(pulse->ok());
        ASSERT_TRUE(listener.ok()) << "the display offers no XInput2 raw key events";
        ASSERT_TRUE(monitor.waitLive());
        instances = platform::makeAudioInstances();
        player = std::make_unique<audio::OutputPlayer>(*instances.clips, *instances.dual);
        controls.ticked = false; // only the virtual device: the dual output would play on the default sink
        player->initialise(controls, settings);
        player->setVolume(100);
        holder = std::make_unique<app::TalkKeyHolder>(*player, settings, [](const std::string&) {},
                                                      [] { return platform::SystemKeyPresser{platform::makeX11KeyPresser(), {}}; });
        holder->setKey(talkKey);
    }
    void TearDown() override
    {
        if (player)
            player->stop();
        holder.reset();
    }

    struct Heard {
        std::optional<Clock::time_point> first, last;
    };
    // When the first and the last loud sample recorded from `from` on arrived.
    Heard heardFrom(std::size_t from)
    {
        const std::vector<float> s = monitor.samples();
        Heard h;
        std::optional<std::size_t> first = findOnset(s, 0.05f, from), last;
        for (std::size_t i = s.size(); first && i > *first; --i)
            if (std::abs(s[i - 1]) >= 0.05f) {
                last = i - 1;
                break;
            }
        if (first)
            h.first = monitor.arrivalOf(*first);
        if (last)
            h.last = monitor.arrivalOf(*last);
        return h;
    }

    static PrivatePulse* pulse;
    static TempDir* clips;
    TempDir home;
    storage::Settings settings{home.file("Duro.ini")};
    FakeOutputControls controls;
    RawKeyListener listener{talkX11Code};
    MonitorRecorder monitor{VirtualSink};
    platform::AudioInstances instances;
    std::unique_ptr<audio::OutputPlayer> player;
    std::unique_ptr<app::TalkKeyHolder> holder;
};

PrivatePulse* TalkKeyOnX11::pulse = nullptr;
TempDir* TalkKeyOnX11::clips = nullptr;

} // namespace

TEST_F(TalkKeyOnX11, GoesDownBeforeTheClipsSoundAndUpAfterIt)
{
    const std::size_t from = monitor.size();
    player->play(clips->file("short.wav"));
    ASSERT_TRUE(waitUntilWithEvents([&] { return listener.events().size() >= 2; }, 5000)) << "the key never went up";
    processEventsFor(200);

    const auto keys = listener.events();
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_TRUE(keys[0].down);
    ASSERT_FALSE(keys[1].down);
    const Heard sound = heardFrom(from);
    ASSERT_TRUE(sound.first && sound.last) << "the clip was not heard at the virtual device";
    // A lead of 60 ms and a tail of 250 ms; half of each is kept whatever the
    // machine's load, or the chat program would cut the clip's ends.
    EXPECT_GT(msBetween(keys[0].at, *sound.first), 30.0) << "the key went down too late";
    EXPECT_GT(msBetween(*sound.last, keys[1].at), 125.0) << "the key went up before the clip's end";
    EXPECT_FALSE(holder->heldKey());
}

TEST_F(TalkKeyOnX11, EveryOtherEndOfAClipLetsGoAtOnce)
{
    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"stop", [this] { player->stop(); }},
        {"a channel switch", [this] { player->switchDevice(int(controls.entries.size())); }},
        {"the end of the program", [this] { holder.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!holder) {
            holder = std::make_unique<app::TalkKeyHolder>(*player, settings, [](const std::string&) {}, [] {
                return platform::SystemKeyPresser{platform::makeX11KeyPresser(), {}};
            });
            holder->setKey(talkKey);
        }
        const std::size_t keysBefore = listener.events().size();
        const std::size_t from = monitor.size();
        player->play(clips->file("long.wav"));
        ASSERT_TRUE(waitUntilWithEvents([&] { return heardFrom(from).first.has_value(); }, 5000));
        ASSERT_EQ(listener.events().size(), keysBefore + 1);
        c.end();
        const auto ended = Clock::now();
        ASSERT_TRUE(waitUntilWithEvents([&] { return listener.events().size() >= keysBefore + 2; }, 2000));
        const auto up = listener.events()[keysBefore + 1];
        EXPECT_FALSE(up.down);
        // At once: well before the 250 ms tail would have passed.
        EXPECT_LT(msBetween(ended, up.at), 200.0);
        player->stop();
        processEventsFor(300);
    }
}

TEST_F(TalkKeyOnX11, AKeyTheUserHoldsIsNeitherPressedNorReleased)
{
    ASSERT_TRUE(keyDown("v"));
    ASSERT_TRUE(waitUntilWithEvents([&] { return listener.events().size() == 1; }, 2000));
    const std::size_t from = monitor.size();
    player->play(clips->file("short.wav"));
    ASSERT_TRUE(waitUntilWithEvents([&] { return heardFrom(from).first.has_value(); }, 5000));
    // The clip's end and well past the tail.
    ASSERT_TRUE(waitUntilWithEvents([&] { return !player->isPlaying(); }, 5000));
    processEventsFor(500);
    const auto keys = listener.events();
    ASSERT_TRUE(keyUp("v"));
    ASSERT_EQ(keys.size(), 1u) << "Tarno pressed or released the key the user holds";
    EXPECT_TRUE(keys[0].down);
    EXPECT_FALSE(holder->heldKey());
}
