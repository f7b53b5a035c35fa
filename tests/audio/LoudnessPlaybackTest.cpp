// Clips played by their measure, heard at the sinks' monitors of a private
// sound server: one loudness whatever the file's level, and sound from the
// moment a clip starts.
#include "AudioTestKit.h"
#include "audio/ClipAnalysis.h"
#include "audio/OutputPlayer.h"
#include "platform/AudioLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/Loudness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tarno;
using namespace tarno::test;

namespace {

// Loudness of a mono recording of a sound that was the same in both channels.
std::optional<double> loudnessOf(const std::vector<float>& mono, int rate)
{
    auto meter = platform::makeLoudnessMeter(rate);
    std::vector<float> stereo;
    for (float v : mono)
        stereo.insert(stereo.end(), {v, v});
    meter->add(stereo.data(), mono.size());
    return meter->integrated();
}

} // namespace

class LoudnessPlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pulse = new PrivatePulse;
        pulse->loadNullSink(VirtualSink, VirtualDescription);
    }
    static void TearDownTestSuite() { delete pulse; }

    void SetUp() override
    {
        ASSERT_TRUE(pulse->ok());
        instances = platform::makeAudioInstances();
        player = std::make_unique<audio::OutputPlayer>(*instances.clips, *instances.dual);
        player->initialise(controls, settings);
        player->setVolume(100);
        // As the program does: the clip's measure, the default choice.
        player->setAdjuster([](const std::string& path) { return audio::adjustmentFor(audio::measureClip(path), 0, {}); });
    }
    void TearDown() override
    {
        if (player)
            player->stop();
    }

    static PrivatePulse* pulse;
    TempDir clips;
    TempDir home;
    storage::Settings settings{home.file("Duro.ini")};
    FakeOutputControls controls;
    platform::AudioInstances instances;
    std::unique_ptr<audio::OutputPlayer> player;
};

PrivatePulse* LoudnessPlaybackTest::pulse = nullptr;

TEST_F(LoudnessPlaybackTest, TwoTonesTwentyDbApartArriveAtTheTargetOnBothOutputs)
{
    ASSERT_TRUE(makeTone(clips.file("loud.wav"), {1.5, 997, 0.5}));
    ASSERT_TRUE(makeTone(clips.file("quiet.wav"), {1.5, 997, 0.05}));
    std::vector<double> heard;
    for (const char* name : {"loud.wav", "quiet.wav"}) {
        SinkListener virt(VirtualSink), speakers(SpeakersSink);
        ASSERT_TRUE(virt.isLive() && speakers.isLive());
        virt.mark();
        speakers.mark();
        player->play(clips.file(name));
        virt.waitAfterMark(1800);
        speakers.waitAfterMark(1800);
        for (SinkListener* sink : {&virt, &speakers}) {
            auto onset = sink->onsetMs(0, 0.001f);
            ASSERT_TRUE(onset) << name;
            // The steady tone, clear of both ends.
            auto level = loudnessOf(sink->recorded(*onset + 50, *onset + 1450), sink->rate());
            ASSERT_TRUE(level) << name;
            EXPECT_NEAR(*level, -18.0, 1.0) << name << (sink == &virt ? " on the virtual device" : " on the speakers");
            heard.push_back(*level);
        }
    }
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_NEAR(heard[0], heard[2], 1.0) << "the loud and the quiet tone on the virtual device";
    EXPECT_NEAR(heard[1], heard[3], 1.0) << "the loud and the quiet tone on the speakers";
}

TEST_F(LoudnessPlaybackTest, AClipWhosePeakWouldClipStaysUnderTheCeiling)
{
    // A quiet tone with one short loud burst: its loudness asks for far
    // more gain than its peak allows.
    ASSERT_TRUE(makeTone(clips.file("soft.wav"), {1.0, 997, 0.05, 48000}));
    ASSERT_TRUE(makeTone(clips.file("hard.wav"), {0.002, 997, 0.7, 48000}));
    auto r = platform::runProgram(
        {"sox", clips.file("soft.wav"), clips.file("hard.wav"), clips.file("soft.wav"), clips.file("burst.wav")}, 60000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    SinkListener virt(VirtualSink);
    ASSERT_TRUE(virt.isLive());
    virt.mark();
    player->play(clips.file("burst.wav"));
    virt.waitAfterMark(2500);
    const double peakDb = 20 * std::log10(virt.peak(0, 2500));
    EXPECT_GT(peakDb, -3.0) << "the burst is heard, turned up from -3 dBFS";
    EXPECT_LE(peakDb, audio::TruePeakCeiling + 0.2);
}

TEST_F(LoudnessPlaybackTest, LeadInAndEncoderDelayAreSkippedAndTheSoundIsWhole)
{
    // The same 400 ms tone: as it is, after 300 ms of silence, and as an
    // MP3 from sox (no encoder tag, so its delay stays in the file).
    ASSERT_TRUE(makeTone(clips.file("plain.wav"), {0.4, 440, 0.5}));
    auto r = platform::runProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", clips.file("lead.wav"), "synth",
                                   "0.4", "sine", "440", "vol", "0.5", "pad", "0.3", "0"},
                                  60000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(makeTone(clips.file("sox.mp3"), {0.4, 440, 0.5}));

    struct Heard {
        double onsetMs = 0, soundMs = 0, gapMs = 0;
    };
    auto playAndHear = [&](const std::string& name) {
        SinkListener virt(VirtualSink);
        EXPECT_TRUE(virt.isLive());
            // Where the recording is marked lags the play call by up to one of
        // the recorder's blocks; the earliest of a few starts is the one
        // compared.
        Heard h{1e9, 0, 0};
        for (int i = 0; i < 4; ++i) {
            virt.mark();
            player->play(clips.file(name));
            virt.waitAfterMark(1000);
            const double onset = virt.onsetMs().value_or(1e9);
            if (onset >= h.onsetMs)
                continue;
            auto heard = virt.heard(0, 1000);
            h = {onset, heard.ms, heard.longestGapMs};
        }
        return h;
    };
    const Heard plain = playAndHear("plain.wav");
    ASSERT_LT(plain.onsetMs, 100.0) << "the plain tone reached the device";
    for (const char* name : {"lead.wav", "sox.mp3"}) {
        const Heard h = playAndHear(name);
        // A clip starts 5 ms before its first sound, so that its attack is
        // whole: that far behind a clip without silence, and no further.
        EXPECT_NEAR(h.onsetMs - plain.onsetMs, 1000 * audio::AttackLeadSeconds, 2.5)
            << name << " sounds at once (plain " << plain.onsetMs << " ms, this " << h.onsetMs << " ms)";
        EXPECT_NEAR(h.soundMs, 400.0, 6.0) << name << " is heard whole";
        EXPECT_LT(h.gapMs, 2.0) << name;
    }
}
