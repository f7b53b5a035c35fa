// The passthrough player and the system sound against a private server.
#include "AudioTestKit.h"
#include "audio/OutputPlayer.h"
#include "audio/PassthroughPlayer.h"
#include "audio/SystemSound.h"
#include "platform/AudioLibrary.h"
#include "support/MonitorRecorder.h"
#include "support/SoundFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace tarno;
using namespace tarno::test;

// Feeds whole WAV images to PassthroughPlayer and checks in monitor recordings which sink they
// reach, in what order and how soon they end. Each fixture test has a server of its own, loads its
// sinks and only then calls initialise(), which looks for the virtual device among them. Where
// chunks must be told apart, MonitorRecorder keeps the raw samples and toneIn() searches them for
// each chunk's frequency. The last test leaves the fixture and covers SystemSound, which plays on
// the default output.
class PassthroughPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pulse.ok()); }

    // Declared first: the instances are made in the next initialiser and need a running server,
    // and reverse destruction takes the server down last.
    PrivatePulse pulse;
    platform::AudioInstances instances = platform::makeAudioInstances();
    audio::PassthroughPlayer player{*instances.passthrough, *instances.clips};
    const std::string longChunk = toneWavImage({2.0, 440, 0.5, 44100, 2});
    const std::string shortChunk = toneWavImage({0.2, 660, 0.5, 44100, 2});
};

TEST_F(PassthroughPlayerTest, FindsTheVirtualDeviceByNumberAndPlaysChunksThere)
{
    pulse.loadNullSink("headset", "Headset (test)");
    pulse.loadNullSink(VirtualSink, VirtualDescription);
    player.initialise();
    // Numbers count from 1 in load order: speakers 1, headset 2, virtual device 3. The value 0
    // means that none was found.
    EXPECT_EQ(player.device(), 3);
    SinkListener virt(VirtualSink), speakers(SpeakersSink);
    ASSERT_TRUE(virt.isLive() && speakers.isLive());
    virt.mark();
    speakers.mark();
    player.playImage(longChunk);
    virt.waitAfterMark(400);
    speakers.waitAfterMark(400);
    EXPECT_TRUE(virt.sound(0, 400));
    EXPECT_FALSE(speakers.sound(0, 400));
}

TEST_F(PassthroughPlayerTest, WithoutAVirtualDeviceChunksVanishSilently)
{
    pulse.loadNullSink("headset", "Headset (test)");
    player.initialise();
    EXPECT_EQ(player.device(), 0);
    SinkListener headset("headset"), speakers(SpeakersSink);
    ASSERT_TRUE(headset.isLive() && speakers.isLive());
    headset.mark();
    speakers.mark();
    // The images are valid, so silence on both sinks shows that the player does not fall back to
    // another output.
    player.playImage(longChunk);
    player.playImage(shortChunk);
    headset.waitAfterMark(400);
    speakers.waitAfterMark(400);
    EXPECT_FALSE(headset.sound(0, 400));
    EXPECT_FALSE(speakers.sound(0, 400));
    player.stop();
    EXPECT_FALSE(player.isPlaying());
}

namespace {

// Amplitude (0..1) of `hz` in samples [from, to).
float toneIn(const std::vector<float>& s, std::size_t from, std::size_t to, double hz, int rate)
{
    // A window reaching past the recording is cut to what exists; an empty one yields 0 and avoids
    // a division by zero.
    to = std::min(to, s.size());
    if (to <= from)
        return 0;
    // Correlating with both cosine and sine makes the result independent of the tone's phase,
    // which is unknown in a recording.
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * M_PI * hz * double(i) / rate;
        re += s[i] * std::cos(phase);
        im += s[i] * std::sin(phase);
    }
    // A sine of amplitude A over N samples gives a root of about A * N / 2, hence the factor 2 /
    // N. For 0.5 over 9600 samples that is 2400, and 2 * 2400 / 9600 gives 0.5 again.
    return float(2 * std::sqrt(re * re + im * im) / double(to - from));
}

} // namespace

// Five chunks of 0.3 s come in at once: the first plays, two may wait, so
// the two oldest waiting ones are dropped and the newest follow the first,
// in order, end to end.
TEST_F(PassthroughPlayerTest, ChunksPlayInOrderEndToEndAndNoMoreThanTwoWait)
{
    pulse.loadNullSink(VirtualSink, VirtualDescription);
    player.initialise();
    const double tones[] = {440, 550, 660, 770, 880};
    MonitorRecorder virt(VirtualSink);
    ASSERT_TRUE(virt.waitLive());
    pause(200);
    // The recorder runs on without marks, so the sample count before the first chunk serves as
    // time zero.
    const std::size_t mark = virt.size();
    for (double hz : tones)
        player.playImage(toneWavImage({0.3, hz, 0.5, 44100, 2}));
    EXPECT_TRUE(player.isPlaying());
    // Three chunks last 0.9 s; 1.3 s leaves room for latency and for the silence checked at the
    // end.
    ASSERT_TRUE(virt.waitSamples(mark + virt.rate() * 13 / 10));
    EXPECT_FALSE(player.isPlaying());
    const auto s = virt.stop();
    // At 48000 samples a second, 380 ms becomes mark + 18240.
    auto at = [&](int ms) { return mark + std::size_t(ms) * std::size_t(virt.rate()) / 1000; };

    // End to end, the chunks fill 0 to 300, 300 to 600 and 600 to 900 ms. Each window begins 80 ms
    // into its chunk and ends 20 ms before its end, so a start delayed by up to 80 ms still fits.
    struct Slot {
        int fromMs, toMs;
        double hz;
    } heard[] = {{80, 280, 440}, {380, 580, 770}, {680, 880, 880}};
    for (const Slot& h : heard) {
        SCOPED_TRACE(h.hz);
        EXPECT_GT(toneIn(s, at(h.fromMs), at(h.toMs), h.hz, virt.rate()), 0.4f);
    }
    // Windows of 200 ms every 100 ms overlap, so a 300 ms chunk would fill at least one of them
    // wherever it fell.
    for (double dropped : {550.0, 660.0})
        for (int from = 0; from < 1100; from += 100)
            EXPECT_LT(toneIn(s, at(from), at(from + 200), dropped, virt.rate()), 0.05f) << dropped << " Hz at " << from;
    EXPECT_LT(peakLevel(s, at(1050), at(1300)), 0.01f) << "three chunks and no more";
}

TEST_F(PassthroughPlayerTest, StopSilencesAtOnceAndForgetsTheWaitingChunks)
{
    pulse.loadNullSink(VirtualSink, VirtualDescription);
    player.initialise();
    SinkListener virt(VirtualSink);
    ASSERT_TRUE(virt.isLive());
    player.playImage(longChunk);
    // This one waits behind the first. Without the stop the two would sound for 4 s, far beyond
    // the window checked below.
    player.playImage(longChunk);
    pause(300);
    virt.mark();
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    virt.waitAfterMark(1000);
    EXPECT_FALSE(virt.sound(60, 1000));
    // A later chunk plays again, from a clean start.
    virt.mark();
    player.playImage(shortChunk);
    virt.waitAfterMark(300);
    EXPECT_TRUE(virt.sound(0, 300));
}

// The moment the player's own queue has run dry, the server still holds the
// last of the chunk, up to the stream's whole buffer of it. A chunk that
// comes then (a little late) follows that tail; a stop silences it.
TEST_F(PassthroughPlayerTest, WhatTheServerStillHoldsOfAChunkIsNeitherCutByALateOneNorLeftByAStop)
{
    enum class Then { LateChunk, Stop };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {{"a late chunk follows the tail", Then::LateChunk}, {"a stop silences the tail", Then::Stop}};
    pulse.loadNullSink(VirtualSink, VirtualDescription);
    player.initialise();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorRecorder virt(VirtualSink);
        ASSERT_TRUE(virt.waitLive());
        pause(200);
        const int rate = virt.rate();
        const std::size_t mark = virt.size();
        ASSERT_TRUE(player.playImage(toneWavImage({0.3, 440, 0.5, 44100, 2})));
        // isPlaying() turns false when the player's queue is dry, and the tail lasts only briefly
        // after that. The short sleep lets the next action arrive while the server still holds it.
        while (player.isPlaying())
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        std::size_t stoppedAt = virt.size();
        if (c.then == Then::LateChunk)
            player.playImage(toneWavImage({0.3, 660, 0.5, 44100, 2}));
        else
            player.stop();
        ASSERT_TRUE(virt.waitSamples(stoppedAt + std::size_t(rate) * 6 / 10));
        const auto s = virt.stop();
        // How long the first chunk's tone was heard, in 5 ms steps.
        const std::size_t step = std::size_t(rate) / 200;
        // Steps with the tone are counted, not the span from first to last, so a hole in the chunk
        // lowers the result. The threshold of 0.3 lies below the tone's 0.5.
        int firstMs = 0, lastAt = 0;
        for (std::size_t at = mark; at + step <= s.size(); at += step)
            if (toneIn(s, at, at + step, 440, rate) > 0.3f) {
                firstMs += 5;
                lastAt = int(at);
            }
        if (c.then == Then::LateChunk) {
            // 285 of 300 ms allows for three steps lost at the chunk's edges.
            EXPECT_GE(firstMs, 285) << "the first chunk was cut";
            // The range runs to the end of the recording, silence included, which pulls the
            // average below the tone's 0.5; hence the low limit.
            EXPECT_GT(toneIn(s, std::size_t(lastAt) + step, s.size(), 660, rate), 0.1f);
        } else {
            // The minimum keeps the unsigned subtraction from wrapping when the tone ended before
            // the stop; the result is then a single step, 5 ms.
            const int tailMs = int((std::size_t(lastAt) + step - std::min(stoppedAt, std::size_t(lastAt))) * 1000 / std::size_t(rate));
            EXPECT_LE(tailMs, 20) << "sound went on after the stop";
            EXPECT_LT(peakLevel(s, stoppedAt + std::size_t(rate) * 30 / 1000), 0.01f);
        }
    }
}

TEST_F(PassthroughPlayerTest, WorkersAndStopMeetWithoutLeakOrDoubleFree)
{
    pulse.loadNullSink(VirtualSink, VirtualDescription);
    player.initialise();
    std::atomic<bool> go{true};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            // The workers offer chunks far faster than they can play, so stop() keeps meeting a
            // queue that is being filled.
            while (go)
                player.playImage(shortChunk);
        });
    for (int i = 0; i < 50; ++i) {
        player.stop();
        pause(2);
    }
    go = false;
    for (auto& t : workers)
        t.join();
    // A worker may have queued a chunk after the loop's last stop. Only once the threads are
    // joined does a stop leave the player reliably idle.
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    // Streams are never leaked: the instance still has room for a chunk.
    player.playImage(longChunk);
    EXPECT_TRUE(player.isPlaying());
}

TEST_F(PassthroughPlayerTest, SwitchingTheClipChannelLeavesThePassthroughPlaying)
{
    pulse.loadNullSink("headset", "Headset (test)");
    pulse.loadNullSink(VirtualSink, VirtualDescription);
    TempDir home;
    storage::Settings settings(home.file("Duro.ini"));
    FakeOutputControls controls;
    // The clip player works on the clips instance that the passthrough player was also given,
    // which is why a switch there could disturb the chunks.
    audio::OutputPlayer clips(*instances.clips, *instances.dual);
    clips.initialise(controls, settings);
    player.initialise();
    SinkListener virt(VirtualSink);
    ASSERT_TRUE(virt.isLive());
    player.playImage(longChunk);
    virt.mark();
    clips.switchDevice(2);
    virt.waitAfterMark(500);
    // The first 200 ms may be sound buffered before the switch; what follows shows that the stream
    // itself went on.
    EXPECT_TRUE(virt.sound(200, 500));
}

TEST(SystemSoundTest, PlaysOnTheDefaultOutputAndANewSoundReplacesTheOld)
{
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.ok());
    // Present so that silence there means something: system sounds must go to the default and not
    // to the virtual device.
    pulse.loadNullSink(VirtualSink, VirtualDescription);
    auto instance = platform::makeAudioInstance();
    audio::SystemSound sound(*instance);
    SinkListener speakers(SpeakersSink), virt(VirtualSink);
    ASSERT_TRUE(speakers.isLive() && virt.isLive());
    speakers.mark();
    virt.mark();
    EXPECT_TRUE(sound.play(toneWavImage({2.0, 440, 0.5, 44100, 2})));
    EXPECT_TRUE(sound.isPlaying());
    pause(200);
    // Replaces the 2 s sound after 200 ms and ends at about 400 ms itself. The first would still
    // be sounding between 600 and 1000 ms.
    EXPECT_TRUE(sound.play(toneWavImage({0.2, 660, 0.5, 44100, 1})));
    speakers.waitAfterMark(1000);
    virt.waitAfterMark(1000);
    EXPECT_TRUE(speakers.sound(0, 300));
    EXPECT_FALSE(speakers.sound(600, 1000)) << "the first sound was replaced";
    EXPECT_FALSE(virt.sound(0, 1000));
    EXPECT_FALSE(sound.play(std::string("not a sound")));
    EXPECT_FALSE(sound.isPlaying());
}
