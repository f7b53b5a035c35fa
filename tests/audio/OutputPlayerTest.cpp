// The clip player against a private sound server; sound is proven by
// recording the sinks' monitors.
#include "AudioTestKit.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "support/TempDir.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace tarno;
using namespace tarno::test;

// Plays generated tones through OutputPlayer and checks what arrives at the sinks' monitors. The
// server and the clip files are built once and shared by the suite, while each test gets its own
// player, audio instances, controls and settings. Many tests go through run(), which marks both
// listeners, acts and then waits, so that sound(from, to) and peak(from, to) count milliseconds
// from just before the action. A test that changes the shared server, by its default sink or an
// added sink, has to put it back, because later tests rely on the channel numbers and the default.
class OutputPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pulse = new PrivatePulse;
        // The load order fixes the channel numbers the tests use: the speakers are 1, "other" is 2
        // and the virtual device is 3.
        pulse->loadNullSink("other", "Headset (test)");
        pulse->loadNullSink(VirtualSink, VirtualDescription);
        clips = new TempDir;
        // Three seconds outlast the windows in which a clip is expected to be still playing; the
        // 0.3 s clip is there to end by itself inside one.
        makeTone(clips->file("long.wav"), {3.0, 440, 0.5});
        makeTone(clips->file("long.mp3"), {3.0, 440, 0.5});
        makeTone(clips->file("short.wav"), {0.3, 660, 0.5});
    }
    static void TearDownTestSuite()
    {
        delete clips;
        delete pulse;
    }

    void SetUp() override
    {
        ASSERT_TRUE(pulse->ok());
        instances = platform::makeAudioInstances();
        player = std::make_unique<audio::OutputPlayer>(*instances.clips, *instances.dual);
        player->initialise(controls, settings);
        // Full volume is the reference: tests that measure a peak divide by what they heard at
        // this setting.
        player->setVolume(100);
    }
    void TearDown() override
    {
        if (player) // SetUp may have stopped at an assertion before making it
            player->stop();
    }

    // Both monitors, marked right before `action`, then recorded for `ms`.
    void run(const std::function<void()>& action, int ms)
    {
        // A failed assertion returns from run() only, so the action is skipped while the calling
        // test goes on to its own checks.
        ASSERT_TRUE(virt.isLive() && speakers.isLive());
        virt.mark();
        speakers.mark();
        action();
        // The waits overlap, as both marks were set before the action: two waits of 600 ms take
        // about 600 ms together.
        virt.waitAfterMark(ms);
        speakers.waitAfterMark(ms);
    }
    std::string clip(const char* name) { return clips->file(name); }

    static PrivatePulse* pulse;
    static TempDir* clips;
    TempDir home;
    // The file lies in a directory made for this test, so no setting carries over from another
    // one. `home` has to be declared first because this initialiser uses it.
    storage::Settings settings{home.file("Duro.ini")};
    FakeOutputControls controls;
    // Declared before the player that is built on them, so they are destroyed after it.
    platform::AudioInstances instances;
    std::unique_ptr<audio::OutputPlayer> player;
    // Members are built after SetUpTestSuite and before SetUp, so the shared server and its sinks
    // already exist when the listeners attach.
    SinkListener virt{VirtualSink};
    SinkListener speakers{SpeakersSink};
};

PrivatePulse* OutputPlayerTest::pulse = nullptr;
TempDir* OutputPlayerTest::clips = nullptr;

TEST_F(OutputPlayerTest, ListsTheSinksAndPicksTheVirtualDevice)
{
    // An entry carries the channel number, counted from 1, while `selected` is an index from 0:
    // index 2 is channel 3.
    ASSERT_EQ(controls.entries.size(), 3u);
    EXPECT_EQ(controls.entries[0], std::make_pair(std::string("Speakers (test)"), 1));
    EXPECT_EQ(controls.entries[2], std::make_pair(std::string("Tarno-专用通道 (Tarno Virtual Cable)"), 3));
    EXPECT_EQ(controls.selected, 2);
}

TEST_F(OutputPlayerTest, PlaysOnTheVirtualDeviceAndTheSpeakersWhenTicked)
{
    for (const char* name : {"long.wav", "long.mp3"}) {
        SCOPED_TRACE(name);
        // The MP3 starts while the WAV still has over two seconds to go, so the second round also
        // replaces a running clip.
        run([&] { player->play(clip(name)); }, 600);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(virt.sound(0, 600));
        EXPECT_TRUE(speakers.sound(0, 600));
    }
}

// With no sound card the virtual cable is also the default output: the
// second output would play the clip into the cable a second time, twice as
// loud and clipped. Heard once, at the file's level (0.5), or not at all.
TEST_F(OutputPlayerTest, WhenTheCableIsTheDefaultOutputTooTheClipPlaysThereOnce)
{
    // Set before the new player and its instances are made, so that they find the cable as the
    // default from the beginning.
    ASSERT_TRUE(pulse->setDefaultSink(VirtualSink));
    // The destructor also runs when an assertion leaves the test early. Being declared before the
    // listeners and the player, it runs after they are gone.
    struct Restore {
        ~Restore() { pulse->setDefaultSink(SpeakersSink); }
    } restore;
    // Listeners of our own: a recording of the default output's monitor
    // follows the default, so the fixture's would have moved.
    SinkListener cable(VirtualSink), ownSpeakers(SpeakersSink);
    ASSERT_TRUE(cable.isLive() && ownSpeakers.isLive());
    auto mine = platform::makeAudioInstances();
    audio::OutputPlayer p(*mine.clips, *mine.dual);
    FakeOutputControls c;
    p.initialise(c, settings);
    p.setVolume(100);
    ASSERT_EQ(c.selected, 2) << "the virtual cable is the chosen channel";
    for (const char* file : {"long.wav", "long.mp3"}) {
        SCOPED_TRACE(file);
        cable.mark();
        ownSpeakers.mark();
        p.play(clip(file));
        cable.waitAfterMark(1500);
        ownSpeakers.waitAfterMark(1500);
        EXPECT_TRUE(p.isPlaying());
        EXPECT_FALSE(p.isDualPlaying());
        // Played twice, the two 0.5 tones could add up to 1.0, far outside the band of 0.44 to
        // 0.56. The window stays clear of the clip's start and lies well within its 3 s.
        EXPECT_NEAR(cable.peak(200, 1400), 0.5f, 0.06f);
        EXPECT_FALSE(ownSpeakers.sound(0, 1500));
    }
    p.stop();
}

TEST_F(OutputPlayerTest, UntickedPlaysOnlyOnTheVirtualDevice)
{
    controls.ticked = false;
    run([&] { player->play(clip("long.wav")); }, 600);
    EXPECT_TRUE(virt.sound(0, 600));
    EXPECT_FALSE(speakers.sound(0, 600));
    // Ticking during a clip does not start the second output for it.
    controls.ticked = true;
    // The empty action only sets new marks, so this window holds just what came after the tick.
    // The clip is then about 600 to 900 ms in and still running.
    run([] {}, 300);
    EXPECT_FALSE(speakers.sound(0, 300));
}

TEST_F(OutputPlayerTest, VolumeAppliesAtOnceAndToLaterClips)
{
    run([&] { player->play(clip("long.wav")); }, 500);
    const float full = virt.peak(100, 500);
    // Guards the divisions below: without a real reference level the ratios would mean nothing.
    ASSERT_GT(full, 0.3f);
    run([&] { player->setVolume(20); }, 500);
    // The first 100 ms may still hold sound from before the change. With a full peak of 0.5,
    // volume 20 should give about 0.1, a ratio of 0.2.
    EXPECT_NEAR(virt.peak(100, 500) / full, 0.2f, 0.03f) << "the running clip";
    // A WAV clip: an MP3 begins with the encoder's silence, which would
    // hide a loud first few milliseconds.
    run([&] { player->play(clip("long.wav")); }, 500);
    EXPECT_NEAR(virt.peak(0, 500) / full, 0.2f, 0.03f) << "the next clip, from its first sample";
    EXPECT_NEAR(speakers.peak(100, 500) / full, 1.0f, 0.1f) << "the second output keeps full volume";
}

TEST_F(OutputPlayerTest, DualVolumeAppliesOnlyToTheRunningDualClip)
{
    run([&] { player->play(clip("long.wav")); }, 500);
    const float full = speakers.peak(100, 500);
    ASSERT_GT(full, 0.3f);
    run([&] { player->setDualVolume(20); }, 500);
    EXPECT_NEAR(speakers.peak(100, 500) / full, 0.2f, 0.03f);
    // The dual volume must leave the virtual device at its own level, so its ratio stays near 1.
    EXPECT_NEAR(virt.peak(100, 500) / full, 1.0f, 0.1f);
    run([&] { player->play(clip("long.wav")); }, 500);
    EXPECT_NEAR(speakers.peak(100, 500) / full, 1.0f, 0.1f) << "a new dual clip starts at full volume";
}

TEST_F(OutputPlayerTest, StopSilencesBothOutputs)
{
    run([&] { player->play(clip("long.wav")); }, 300);
    run([&] { player->stop(); }, 500);
    EXPECT_FALSE(player->isPlaying());
    // The first 100 ms are left out for sound that was already on its way when stop() was called.
    EXPECT_FALSE(virt.sound(100, 500));
    EXPECT_FALSE(speakers.sound(100, 500));
}

TEST_F(OutputPlayerTest, ANewClipStopsThePreviousOneOnBothOutputs)
{
    run([&] { player->play(clip("long.wav")); }, 300);
    // The long clip is 300 ms in when it is replaced. Left running, it would be at 900 to 1500 ms
    // of its 3000 during the window from 600 to 1200, so silence there proves the cut.
    run([&] { player->play(clip("short.wav")); }, 1200);
    EXPECT_TRUE(virt.sound(0, 300));
    EXPECT_FALSE(virt.sound(600, 1200)) << "the long clip was cut";
    EXPECT_FALSE(speakers.sound(600, 1200));
    EXPECT_FALSE(player->isPlaying()) << "the short clip ended by itself";
}

TEST_F(OutputPlayerTest, SwitchingTheChannelSilencesOnlyThePrimaryOutput)
{
    // run() marks and waits for the fixture's two listeners only, so this third one is marked and
    // waited for by hand around it.
    SinkListener other("other");
    ASSERT_TRUE(other.isLive());
    run([&] { player->play(clip("long.wav")); }, 300);
    other.mark();
    // Channel 2 is "other". The dual clip is about 900 ms into its 3 s when this window ends, so
    // it should still be heard on the speakers.
    run([&] { player->switchDevice(2); }, 600);
    other.waitAfterMark(600);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(virt.sound(100, 600));
    EXPECT_FALSE(other.sound(0, 600)) << "the clip does not follow to the new channel";
    EXPECT_TRUE(speakers.sound(100, 600)) << "the dual clip plays on";

    // The next clip plays on the new channel.
    other.mark();
    run([&] { player->play(clip("long.wav")); }, 500);
    other.waitAfterMark(500);
    EXPECT_TRUE(other.sound(0, 500));
    EXPECT_FALSE(virt.sound(100, 500));
}

TEST_F(OutputPlayerTest, TheFirstClipAfterStartAndAfterASwitchIsHeardInFull)
{
    // A fresh sink that cannot rewind what it has rendered ahead, as the
    // installed virtual device is made; its "Tarno" and higher number make
    // a new player choose it.
    auto load = pulse->pactl({"load-module", "module-null-sink", "sink_name=fresh", "rate=48000", "norewinds=1",
                              "sink_properties='device.description=\"Pellux In (Tarno fresh)\"'"});
    ASSERT_EQ(load.exitCode, 0);
    SinkListener fresh("fresh");
    ASSERT_TRUE(fresh.isLive());
    // The old player goes before the instances it was built on are replaced.
    player.reset();
    instances = platform::makeAudioInstances();
    player = std::make_unique<audio::OutputPlayer>(*instances.clips, *instances.dual);
    player->initialise(controls, settings);
    player->setVolume(100);
    // Index 3 is channel 4, the sink just loaded; the checks below depend on the player having
    // chosen it.
    ASSERT_EQ(controls.selected, 3);

    auto playAndHear = [&] {
        fresh.mark();
        player->play(clip("short.wav")); // 300 ms
        // Three times the clip's length, so a late start still leaves room to hear all of it and
        // only lost sound shortens the measured time.
        fresh.waitAfterMark(900);
        return fresh.heard(0, 900);
    };
    auto first = playAndHear();
    EXPECT_NEAR(first.ms, 300.0, 12.0) << "the first clip after start";
    EXPECT_LT(first.longestGapMs, 2.0);

    // Away to the speakers and back to channel 4, so the next clip is again the first one after a
    // switch to this sink.
    player->switchDevice(1);
    player->switchDevice(4);
    auto switched = playAndHear();
    EXPECT_NEAR(switched.ms, 300.0, 12.0) << "the first clip after a channel switch";
    EXPECT_LT(switched.longestGapMs, 2.0);

    player->stop();
    // pactl printed the module's index when loading it. Unloading brings the shared server back to
    // the three sinks other tests count on.
    pulse->unloadModule(std::atoi(load.out.c_str()));
}

TEST_F(OutputPlayerTest, BadFilesPlayNothingAndSayWhyOnce)
{
    std::vector<std::string> messages;
    player->onUnplayable([&](const std::string& m) { messages.push_back(m); });
    home.write("empty.mp3", "");
    // The name and the first four letters look like a WAV file, so the content has to be examined
    // further to refuse it.
    home.write("text.wav", "RIFF? no, just a text file with a clip's name");
    home.write("noise.mp3", std::string(4096, '\x55'));
    std::string absurd = test::toneWavImage({0.5, 440, 0.5, 44100, 2});
    // A plain WAV header keeps the sample rate in four little-endian bytes from offset 24, so 1,
    // 0, 0, 0 reads as 1. The rest of the image is left as it was, which makes the rate the reason
    // for the refusal.
    absurd[24] = 1, absurd[25] = absurd[26] = absurd[27] = 0; // 1 Hz
    // The angle brackets have to come back unchanged in the message, which is searched for the
    // file name between its quotation marks.
    home.write("<b>1 Hz</b>.wav", absurd);
    struct Case {
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {home.file("missing.wav"), "找不到"},   {home.file("empty.mp3"), "不是能识别的音频"},
        {home.file("text.wav"), "不是能识别的音频"}, {home.file("noise.mp3"), "不是能识别的音频"},
        {home.file("<b>1 Hz</b>.wav"), "采样率"}, {home.path(), "找不到"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared for each case, so the count below belongs to one play() call.
        messages.clear();
        run([&] { player->play(c.path); }, 300);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_FALSE(virt.sound(0, 300));
        EXPECT_FALSE(speakers.sound(0, 300));
        ASSERT_EQ(messages.size(), 1u) << "once, though both outputs failed";
        EXPECT_NE(messages[0].find(c.says), std::string::npos) << messages[0];
        const std::string name = std::filesystem::path(c.path).filename().string();
        EXPECT_NE(messages[0].find("“" + name + "”"), std::string::npos) << messages[0];
        // With no clip loaded, these calls have nothing to act on and must simply return.
        player->setVolume(50);
        player->setDualVolume(50);
        player->stop();
    }
    messages.clear();
    // A good file after the bad ones must bring no message left over from them.
    player->play(clip("short.wav"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(OutputPlayerTest, TruncatedFilesPlayWhatIsThere)
{
    for (const char* name : {"long.wav", "long.mp3"}) {
        SCOPED_TRACE(name);
        std::string bytes = clips->read(name);
        // A third of the 3 s clip leaves about one second, so it is still playing when the 400 ms
        // window closes, although the WAV header announces more data than the file holds.
        home.write(std::string("cut-") + name, bytes.substr(0, bytes.size() / 3));
        run([&] { player->play(home.file(std::string("cut-") + name)); }, 400);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(virt.sound(0, 400));
    }
}

TEST_F(OutputPlayerTest, ADeletedClipStopsThePreviousAndPlaysNothing)
{
    // A copy in this test's own directory, because the suite's clips are shared and must not be
    // deleted.
    home.write("gone.wav", clips->read("long.wav"));
    run([&] { player->play(home.file("gone.wav")); }, 300);
    std::filesystem::remove(home.file("gone.wav"));
    // The first clip would be 300 to 800 ms in during this window, so silence shows that play()
    // stops the old clip even when the new one cannot be opened.
    run([&] { player->play(home.file("gone.wav")); }, 500);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(virt.sound(100, 500));
    EXPECT_FALSE(speakers.sound(100, 500));
}

TEST_F(OutputPlayerTest, ATenMinuteMp3StartsAtOnceAndStops)
{
    // Mono and a low rate keep making it quick; it still decodes for seconds.
    ASSERT_TRUE(makeTone(home.file("ten-minutes.mp3"), {600.0, 440, 0.5, 22050, 1}));
    run([&] { player->play(home.file("ten-minutes.mp3")); }, 500);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(virt.sound(0, 500));
    EXPECT_TRUE(speakers.sound(0, 500));
    run([&] { player->play(clip("short.wav")); }, 800);
    EXPECT_FALSE(virt.sound(500, 800)) << "the long clip was cut while it was still decoding";
}

TEST_F(OutputPlayerTest, WhenTheChannelsSinkVanishesClipsStillPlaySomewhere)
{
    PrivatePulse own; // this case removes a sink, so it gets a server of its own
    ASSERT_TRUE(own.ok());
    const int cable = own.loadNullSink("cable", VirtualDescription);
    auto mine = platform::makeAudioInstances();
    audio::OutputPlayer p(*mine.clips, *mine.dual);
    FakeOutputControls c;
    // Unticked, so that sound at the speakers can come only from the channel's own stream and not
    // from the second output.
    c.ticked = false;
    p.initialise(c, settings);
    p.setVolume(100);
    // This server has just the speakers and the cable, so index 1 is the cable, channel 2.
    ASSERT_EQ(c.selected, 1);
    ASSERT_TRUE(own.unloadModule(cable));
    pause(200);

    // The server moves the stream to its default sink; the next clip and a
    // later channel switch go on working.
    SinkListener ownSpeakers(SpeakersSink);
    ASSERT_TRUE(ownSpeakers.isLive());
    ownSpeakers.mark();
    p.play(clip("long.wav"));
    ownSpeakers.waitAfterMark(400);
    EXPECT_TRUE(ownSpeakers.sound(0, 400));
    ownSpeakers.mark();
    p.switchDevice(1);
    p.play(clip("long.wav"));
    ownSpeakers.waitAfterMark(400);
    EXPECT_TRUE(p.isPlaying());
    EXPECT_TRUE(ownSpeakers.sound(0, 400));
    p.stop();
}

TEST_F(OutputPlayerTest, SurvivesTheServerGoingAwayAndComingBack)
{
    PrivatePulse own;
    ASSERT_TRUE(own.ok());
    auto mine = platform::makeAudioInstances();
    audio::OutputPlayer p(*mine.clips, *mine.dual);
    FakeOutputControls c;
    p.initialise(c, settings);
    p.setVolume(100);
    // The clip is running when the server goes, so the loss hits an open stream and not an idle
    // player.
    p.play(clip("long.wav"));
    own.stop();
    pause(300);
    EXPECT_FALSE(p.isPlaying()) << "nothing plays without a server";
    p.play(clip("long.wav"));
    EXPECT_FALSE(p.isPlaying());
    p.stop();

    ASSERT_TRUE(own.restart());
    // The channel's stream comes back by itself.
    ASSERT_TRUE(test::waitFor([&] { return mine.clips->currentDevice() == SpeakersSink; }, std::chrono::seconds(15)));
    SinkListener ownSpeakers(SpeakersSink);
    ASSERT_TRUE(ownSpeakers.isLive());
    ownSpeakers.mark();
    p.play(clip("long.wav")); // both outputs find the server again
    // Long enough for the outputs to reconnect, yet shorter than the 3 s clip, so isPlaying() must
    // still be true afterwards.
    ownSpeakers.waitAfterMark(2500);
    EXPECT_TRUE(p.isPlaying());
    // This server's one sink is the channel and the default output alike,
    // so the clip plays there once.
    EXPECT_FALSE(p.isDualPlaying());
    EXPECT_TRUE(ownSpeakers.sound(0, 2500));
    p.stop();
}
