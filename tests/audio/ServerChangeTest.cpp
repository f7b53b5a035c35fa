// The clip path while the desktop's sound changes under it: the server
// restarting, the second output's sink no longer read, a clip stopped or
// replaced mid-way. Each case runs a sound server of its own; sound is
// proven by recording the sinks' monitors.
#include "AudioTestKit.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace tarno;
using namespace tarno::test;

namespace {

// Waits (bounded) until the instance plays on `sink` again: a reopened stream
// is primed before the instance answers.
bool waitForDevice(platform::AudioInstance& instance, const std::string& sink)
{
    // The reopening happens on its own time, so the device is polled. On a timeout the result is
    // false, which the callers assert before they listen for a clip.
    return waitFor([&] { return instance.currentDevice() == sink; }, std::chrono::seconds(15),
                   std::chrono::milliseconds(100));
}

// The largest change from one recorded sample to the next in [from, to).
float largestStep(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    float step = 0;
    // Starts at 1 at the earliest because each sample is compared with the one before it. An empty
    // range gives 0, which would pass a check for small steps.
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, s.size()); ++i)
        step = std::max(step, std::fabs(s[i] - s[i - 1]));
    return step;
}

// Gives each test a server it may stop, restart or change, with the virtual device loaded and
// chosen as the clip channel. Only the clip files are shared, as they do not depend on a server.
// Reports of the server going and coming back are gathered in `news`, which is touched only under
// `newsLock`.
class ServerChange : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clips = new TempDir;
        makeTone(clips->file("long.wav"), {3.0, 440, 0.5, 48000, 2});
        makeTone(clips->file("short.wav"), {0.3, 660, 0.5, 48000, 2});
    }
    static void TearDownTestSuite() { delete clips; }

    void SetUp() override
    {
        ASSERT_TRUE(pulse.ok());
        // Loaded before the instances and the player exist, so that the player finds the virtual
        // device and chooses it. A negative index means the load failed.
        ASSERT_GE(pulse.loadNullSink(VirtualSink, VirtualDescription), 0);
        instances = platform::makeAudioInstances();
        // Both instances report into the same list, so one restart can leave several entries of
        // the same kind.
        for (auto* i : {instances.clips.get(), instances.passthrough.get()})
            i->onServerChange([this](platform::ServerChange c) {
                std::lock_guard guard(newsLock);
                news.push_back(c);
            });
        player = std::make_unique<audio::OutputPlayer>(*instances.clips, *instances.dual);
        player->initialise(controls, settings);
        player->setVolume(100);
        // The tests measure a return to the virtual device, which means something only if the
        // channel began there.
        ASSERT_EQ(instances.clips->currentDevice(), VirtualSink);
    }
    void TearDown() override
    {
        if (player)
            player->stop();
    }

    // Stops the server and starts it again; `withCable` brings the virtual
    // device back with it, as the persisted one comes back at a login.
    void restart(bool withCable)
    {
        // On PipeWire the sink is loaded after the restart, so for a moment the server runs
        // without it. Otherwise it is part of the startup script and comes up with the server.
        if (PrivatePulse::onPipeWire()) {
            ASSERT_TRUE(pulse.restart());
            if (withCable) {
                ASSERT_GE(pulse.loadNullSink(VirtualSink, VirtualDescription), 0);
            }
            return;
        }
        std::string script = pulse.standardScript();
        if (withCable)
            script += "load-module module-null-sink sink_name=virtual rate=48000 "
                      "sink_properties=device.description=\"Pellux\\ In\\ (Tarno\\ Virtual\\ Cable)\"\n";
        home.write("restart.pa", script);
        ASSERT_TRUE(pulse.restart(home.file("restart.pa")));
    }

    // Hands out a copy, so a test can look through it without the lock while further reports
    // arrive.
    std::vector<platform::ServerChange> heardNews()
    {
        std::lock_guard guard(newsLock);
        return news;
    }

    std::string clip(const char* name) { return clips->file(name); }

    static TempDir* clips;
    PrivatePulse pulse;
    TempDir home;
    storage::Settings settings{home.file("Duro.ini")};
    FakeOutputControls controls;
    platform::AudioInstances instances;
    std::unique_ptr<audio::OutputPlayer> player;
    std::mutex newsLock;
    std::vector<platform::ServerChange> news;
};

TempDir* ServerChange::clips = nullptr;

} // namespace

TEST_F(ServerChange, AfterARestartTheNextPressIsHeardAtTheVirtualDevice)
{
    struct Case {
        const char* what;
        bool playingThrough; // a clip plays while the server goes
        bool pressedWhileAway;
    } cases[] = {
        {"between two presses", false, false},
        {"under a playing clip", true, false},
        {"pressed while it was away", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Cleared for each case, so that the first and last entries checked below belong to
            // this restart.
            std::lock_guard guard(newsLock);
            news.clear();
        }
        if (c.playingThrough)
            player->play(clip("long.wav"));
        // Here the server is already down when restart() is called, and the press falls into the
        // gap: it must be refused and not hang.
        if (c.pressedWhileAway) {
            pulse.stop();
            pause(300);
            player->play(clip("short.wav"));
            EXPECT_FALSE(player->isPlaying()) << "nothing plays without a server";
        }
        restart(true);
        EXPECT_FALSE(player->isPlaying()) << "what played went with the server";
        // The two outputs reopen separately, so each is waited for before the press that should be
        // heard on both.
        ASSERT_TRUE(waitForDevice(*instances.clips, VirtualSink));
        ASSERT_TRUE(waitForDevice(*instances.dual, SpeakersSink));

        // Made anew for each case, since a recording opened before the restart would have belonged
        // to the old server.
        SinkListener virt(VirtualSink), speakers(SpeakersSink);
        ASSERT_TRUE(virt.isLive() && speakers.isLive());
        virt.mark();
        speakers.mark();
        player->play(clip("short.wav"));
        EXPECT_TRUE(player->isPlaying());
        virt.waitAfterMark(600);
        speakers.waitAfterMark(600);
        EXPECT_TRUE(virt.sound(0, 300)) << "the first press after the restart";
        EXPECT_TRUE(speakers.sound(0, 300));
        player->stop();

        const auto n = heardNews();
        // At least one loss and one return. Only the ends are fixed, because the two instances'
        // reports may interleave, as in Lost, Lost, Back, Back.
        ASSERT_GE(n.size(), 2u);
        EXPECT_EQ(n.front(), platform::ServerChange::Lost);
        EXPECT_EQ(n.back(), platform::ServerChange::Back);
    }
}

TEST_F(ServerChange, AQueueLeftFullByTheLostServerPlaysAgainAfterIt)
{
    auto& queue = *instances.passthrough;
    const auto devices = queue.devices();
    int cable = 0;
    // init() takes the device's number, counted from 1, so the index found is raised by one.
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == VirtualSink)
            cable = static_cast<int>(i) + 1;
    ASSERT_TRUE(queue.init(cable));
    const std::string second = toneWavImage({1.0, 440, 0.5, 44100, 2});
    // Four pieces of one second each: after the 200 ms pause nearly all of it is still waiting
    // when the server goes.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(queue.queueImage(second.data(), second.size(), 1.0f, {4}));
    pause(200);
    restart(true);
    // The waiting pieces are given up with the lost stream; the queue must not count them as
    // active any longer.
    EXPECT_FALSE(queue.isQueueActive());
    ASSERT_TRUE(waitForDevice(queue, VirtualSink));

    SinkListener virt(VirtualSink);
    ASSERT_TRUE(virt.isLive());
    virt.mark();
    const std::string piece = toneWavImage({0.4, 440, 0.5, 44100, 2});
    ASSERT_TRUE(queue.queueImage(piece.data(), piece.size(), 1.0f, {4}));
    // The new piece ends at about 400 ms. Leftovers of the one-second pieces would still be
    // sounding between 600 and 800 ms.
    virt.waitAfterMark(800);
    EXPECT_TRUE(virt.sound(0, 400)) << "the queue was still waiting on the lost stream";
    EXPECT_FALSE(virt.sound(600, 800)) << "nothing from before the restart followed";
}

TEST_F(ServerChange, BackWithoutTheVirtualDevicePlaysOnTheDefaultUntilItReturns)
{
    controls.ticked = false; // the default is then heard only from the clip channel
    restart(false);
    ASSERT_TRUE(waitForDevice(*instances.clips, SpeakersSink)) << "in the meantime, on the default output";
    {
        SinkListener speakers(SpeakersSink);
        ASSERT_TRUE(speakers.isLive());
        speakers.mark();
        player->play(clip("short.wav"));
        speakers.waitAfterMark(400);
        EXPECT_TRUE(speakers.sound(0, 300));
    }
    // Loading the sink is all that happens here: no call on the player, so the move back has to
    // come from the instance itself.
    ASSERT_GE(pulse.loadNullSink(VirtualSink, VirtualDescription), 0);
    ASSERT_TRUE(waitForDevice(*instances.clips, VirtualSink)) << "moved back by name";
    SinkListener virt(VirtualSink);
    ASSERT_TRUE(virt.isLive());
    virt.mark();
    player->play(clip("short.wav"));
    virt.waitAfterMark(400);
    EXPECT_TRUE(virt.sound(0, 300));
}

TEST_F(ServerChange, AStalledSecondOutputNeverHoldsBackTheVirtualDevice)
{
    if (PrivatePulse::onPipeWire())
        GTEST_SKIP() << "PipeWire's null sinks go on reading their streams when suspended, so nothing stalls there; "
                        "the shared decode's rule is also tested without a server (AudioClipStream)";
    SinkListener virt(VirtualSink);
    ASSERT_TRUE(virt.isLive());
    virt.mark();
    player->play(clip("long.wav"));
    pause(150);
    // Without a running second output, suspending its sink would stall nothing and the case would
    // prove nothing.
    ASSERT_TRUE(player->isDualPlaying());
    // The speakers' sink stops reading its streams, as a headset that
    // reconnects or a suspended sink does.
    ASSERT_EQ(pulse.pactl({"suspend-sink", SpeakersSink, "1"}).exitCode, 0);
    // The clip lasts 3 s; the extra 600 ms let a delayed one finish, so missing sound is really
    // lost and not merely late.
    virt.waitAfterMark(3600);
    const auto heard = virt.heard(0, 3600);
    EXPECT_GT(heard.ms, 2900) << "the clip ended early at the virtual device";
    EXPECT_LT(heard.longestGapMs, 50);
    // The speakers read again before TearDown stops the player.
    pulse.pactl({"suspend-sink", SpeakersSink, "0"});
}

TEST_F(ServerChange, AStopOrANewClipFadesWithoutAStep)
{
    // A 440 Hz tone at half scale moves by at most 0.03 from one sample to
    // the next; a cut at full level moves by up to 0.5.
    struct Case {
        const char* what;
        std::function<void()> action;
    } cases[] = {
        {"stop", [&] { player->stop(); }},
        {"a new clip", [&] { player->play(clip("short.wav")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorRecorder virt(VirtualSink), speakers(SpeakersSink);
        ASSERT_TRUE(virt.waitLive() && speakers.waitLive());
        player->play(clip("long.wav"));
        pause(400);
        c.action();
        // In the second case the 0.3 s clip also ends by itself in this time, so its natural end
        // is examined for a step too.
        pause(600);
        player->stop();
        pause(200);
        for (auto* r : {&virt, &speakers}) {
            const auto s = r->stop();
            // A silent recording has no steps at all and would pass the next check without proving
            // anything.
            ASSERT_TRUE(hasSound(s));
            // At 48000 Hz and level 0.5 the 440 Hz tone moves by about 0.029 a sample and the 660
            // Hz one by about 0.043. Even both together, about 0.072 while one fades into the
            // other, stay under 0.1.
            EXPECT_LE(largestStep(s, 0, s.size()), 0.1f);
        }
    }
}
