// The passthrough on a real sound server: test microphones are null sinks
// whose monitors are remapped into sources, the user "speaks" by playing a
// tone into a microphone's sink, and what arrives is recorded at the virtual
// sink's monitor.

#include "MicLab.h"
#include "mic/CaptureChunkImage.h"
#include "mic/MicPassthrough.h"
#include "mic/MicWizard.h"
#include "platform/CaptureService.h"
#include "storage/Settings.h"
#include "support/MonitorRecorder.h"
#include "support/PrivatePulse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>

using namespace tarno;

namespace {

constexpr double Voice = 440, OtherVoice = 1320, Clip = 880;

class MicOnServer : public ::testing::Test {
protected:
    test::MicLab lab;
    test::TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};

    void SetUp() override
    {
        ASSERT_TRUE(lab.ok());
        ASSERT_TRUE(lab.addVirtualDevice("Tarno 虚拟麦克风 (test)"));
        ASSERT_TRUE(lab.addMicrophone("mix", "立体声混音 (test)"));
        ASSERT_TRUE(lab.addMicrophone("midi", "MIDI In (test)"));
        ASSERT_TRUE(lab.addMicrophone("mic", "Microphone (test) on a USB headset with a long name"));
    }
};

TEST_F(MicOnServer, ServiceListsSourcesNotMonitorsAndHandsBackTheLastPartialBuffer)
{
    auto service = platform::createCaptureService();
    ASSERT_EQ(service->deviceCount(), 4);
    const std::vector<std::string> expected{"Tarno 虚拟麦克风 (test)", "立体声混音 (test)", "MIDI In (test)",
                                            "Microphone (test) on a USB headset with a long name"};
    for (int i = 0; i < 4; ++i) {
        std::string name;
        EXPECT_EQ(service->deviceName(i, name), platform::CaptureOk);
        EXPECT_EQ(name, expected[std::size_t(i)]);
    }
    std::string name;
    EXPECT_EQ(service->deviceName(4, name), platform::CaptureBadDevice);
    EXPECT_EQ(service->open(4, {}), platform::CaptureBadDevice);
    EXPECT_FALSE(service->errorText(platform::CaptureBadDevice).empty());

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::size_t> sizes;
    bool closed = false, calledAfterClose = false;
    ASSERT_EQ(service->open(3, [&](const std::uint8_t*, std::size_t bytes) {
        std::lock_guard guard(lock);
        calledAfterClose = calledAfterClose || closed;
        sizes.push_back(bytes);
        changed.notify_all();
    }), platform::CaptureOk);
    EXPECT_EQ(service->open(2, {}), platform::CaptureAlreadyOpen);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return sizes.size() >= 2; }));
    }
    service->close();
    std::lock_guard guard(lock);
    closed = true;
    ASSERT_GE(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], platform::CaptureBufferBytes);
    EXPECT_LE(sizes.back(), platform::CaptureBufferBytes);
    EXPECT_FALSE(service->isOpen());
    service->close(); // harmless when nothing is open
    EXPECT_FALSE(calledAfterClose);
}

TEST_F(MicOnServer, PassthroughSendsTheFoundMicrophoneIntoTheVirtualDeviceBesideAClip)
{
    auto service = platform::createCaptureService();
    test::RealOutputs outputs;
    ASSERT_GT(outputs.passthrough.device(), 0) << "the passthrough player did not find the virtual device";
    mic::MicPassthrough mic(*service, outputs.micOutputs());
    std::vector<std::string> warnings;
    mic.setErrorReporter([&](const std::string& text) { warnings.push_back(text); });
    const std::string clip = lab.toneFile(Clip, 2500);

    ASSERT_EQ(mic.toggleChanged(true, settings), mic::ToggleOutcome::Capturing);
    EXPECT_TRUE(service->isOpen());
    {
        test::MonitorRecording heard(test::VirtualSink, 4000);
        test::MonitorRecording speakers(test::Speakers, 4000);
        lab.say("mic", Voice, 2500);
        lab.say("mix", OtherVoice, 2500);
        outputs.playClip(clip);
        const auto& samples = heard.samples();
        auto voice = test::toneLevels(samples, Voice);
        auto clipLevels = test::toneLevels(samples, Clip);
        bool together = false;
        for (std::size_t i = 0; i < voice.size(); ++i)
            together = together || (voice[i] > test::HeardLevel && clipLevels[i] > test::HeardLevel);
        EXPECT_TRUE(together) << "voice " << test::toneLevel(samples, Voice) << " clip " << test::toneLevel(samples, Clip);
        // The other device's tone must not be there; chunk boundaries smear a
        // little broadband energy everywhere, so compare with the voice heard.
        EXPECT_LT(test::toneLevel(samples, OtherVoice), test::toneLevel(samples, Voice) / 5);
        // The passthrough has its own instance on the virtual device: nothing
        // of the voice may leak to the user's speakers.
        EXPECT_LT(test::toneLevel(speakers.samples(), Voice), test::SilentLevel);
        lab.waitForSpeech();
    }
    ASSERT_EQ(mic.toggleChanged(false, settings), mic::ToggleOutcome::Stopped);
    EXPECT_FALSE(service->isOpen());
    EXPECT_FALSE(outputs.passthrough.isPlaying());
    {
        test::MonitorRecording heard(test::VirtualSink, 2500);
        lab.say("mic", Voice, 1500);
        EXPECT_LT(test::toneLevel(heard.samples(), Voice), test::SilentLevel);
    }
    EXPECT_TRUE(warnings.empty());
}

// The chunks are one signal cut into pieces: played end to end, a steady
// tone comes through without a gap (a chunk started late) or a cut (a chunk
// cut off by the next, or started early), at the level it was said. A stop
// still silences at once, whatever was queued.
TEST_F(MicOnServer, ThePassthroughCarriesAToneAcrossChunkBoundariesAndAStopSilencesAtOnce)
{
    constexpr int Rate = 44100;
    constexpr double Tone = 441;
    auto service = platform::createCaptureService();
    test::RealOutputs outputs;
    ASSERT_GT(outputs.passthrough.device(), 0);
    mic::MicPassthrough mic(*service, outputs.micOutputs());
    // The joins of whole chunks; the live path's pieces are judged by the
    // microphone bench, over a minute, idle and under load.
    mic.setMode(mic::PassthroughMode::Chunked);
    test::MonitorRecorder heard(test::VirtualSink, Rate);
    ASSERT_TRUE(heard.waitLive());
    mic.startCapture(3);
    lab.say("mic", Tone, 4500);
    // About ten chunk boundaries of tone, then a stop in the middle of it.
    ASSERT_TRUE(heard.waitSamples(heard.size() + 4 * Rate, 20000));
    const std::size_t stoppedAt = heard.size();
    mic.stopCapture();
    heard.waitSamples(stoppedAt + Rate / 2, 10000);
    const std::vector<float> all = heard.stop();
    lab.waitForSpeech();

    std::vector<std::int16_t> before;
    for (std::size_t i = 0; i < stoppedAt && i < all.size(); ++i)
        before.push_back(std::int16_t(std::clamp(all[i], -1.0f, 1.0f) * 32767));
    const auto b = test::countBreaks(before, Tone, Rate);
    ASSERT_TRUE(b.judged) << "too little of the tone arrived";
    std::string where;
    for (double t : b.at)
        where += " " + std::to_string(t);
    // The joins are the same code on both servers and are judged here on
    // PulseAudio. A private PipeWire runs without realtime scheduling and
    // skips periods, at times in bursts: a steady tone played there without
    // Tarno breaks too. So there the breaks are only reported.
    std::ostringstream breaks;
    breaks << b.gaps << " gaps and " << b.cuts << " cuts over " << b.seconds
           << " s, at (s after the tone arrived; chunks every 0.3715 s):" << where;
    if (test::PrivatePulse::onPipeWire())
        std::printf("on PipeWire: %s\n", breaks.str().c_str());
    else
        EXPECT_EQ(b.breaks(), 0) << breaks.str();
    EXPECT_NEAR(b.level, 0.3, 0.05);

    float after = 0;
    for (std::size_t i = stoppedAt + Rate * 80 / 1000; i < all.size(); ++i)
        after = std::max(after, std::abs(all[i]));
    EXPECT_LT(after, test::SilentLevel) << "sound went on after the stop";
    EXPECT_FALSE(outputs.passthrough.isPlaying());
}

// Only what a user can speak into is offered: never a monitor of an output
// (the server has them) and never our own virtual microphone, here once as
// the installer names it and once with the words the finder knows.
TEST_F(MicOnServer, TheWizardAndTheFinderNeverOfferAMonitorOrOurOwnMicrophone)
{
    ASSERT_EQ(lab.pulse()
                  .pactl({"load-module", "module-remap-source", std::string("master=") + test::VirtualSink + ".monitor",
                          "source_name=tarno_virtual_mic",
                          "source_properties='device.description=\"Pellux Out (Tarno Virtual Microphone)\"'"})
                  .exitCode,
              0);
    ASSERT_NE(lab.pulse().pactl({"list", "short", "sources"}).out.find(".monitor"), std::string::npos);
    auto service = platform::createCaptureService();
    ASSERT_EQ(service->deviceCount(), 5);
    mic::MicPassthrough mic(*service, {});
    EXPECT_EQ(mic.findInputDevice(), 3);

    bool toggle = false;
    mic::MicWizard wizard(mic, settings, {[&] { return toggle; }, [&](bool on) { toggle = on; }});
    std::vector<std::string> offered;
    while (wizard.stage() == mic::MicWizard::Stage::Testing) {
        EXPECT_TRUE(service->isOpen());
        offered.push_back(wizard.deviceName());
        wizard.next();
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"立体声混音 (test)", "MIDI In (test)",
                                                 "Microphone (test) on a USB headset with a long name"}));
    EXPECT_EQ(wizard.stage(), mic::MicWizard::Stage::Exhausted);
}

// Every image says 65536 data bytes, but one from a stopping device carries
// fewer. The bytes right behind such an image in memory hold another tone:
// a player that believed the header instead of the length would play it.
TEST_F(MicOnServer, ThePassthroughPlayerPlaysAChunkOnlyAsFarAsItsImageGoes)
{
    test::RealOutputs outputs;
    ASSERT_GT(outputs.passthrough.device(), 0);
    std::vector<std::uint8_t> recorded(platform::CaptureBufferBytes);
    const std::size_t voiceFrames = 44100 / 5;
    for (std::size_t frame = 0; frame < recorded.size() / 4; ++frame) {
        double hz = frame < voiceFrames ? Voice : OtherVoice;
        auto v = std::int16_t(0.3 * 32767 * std::sin(2 * M_PI * hz * double(frame) / 44100));
        for (std::size_t c = 0; c < 2; ++c) {
            recorded[frame * 4 + c * 2] = std::uint8_t(v & 0xff);
            recorded[frame * 4 + c * 2 + 1] = std::uint8_t((v >> 8) & 0xff);
        }
    }
    const std::string whole = mic::CaptureChunkImage::make(recorded.data(), recorded.size());

    struct Case {
        const char* name;
        std::size_t dataBytes;
        bool voiceHeard;
    };
    const Case cases[] = {
        {"the voice part, whole frames", voiceFrames * 4, true},
        {"the voice part and half a frame", voiceFrames * 4 + 2, true},
        {"the header alone", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MonitorRecording heard(test::VirtualSink, 1200);
        outputs.passthrough.playImage(whole.data(), mic::CaptureChunkImage::HeaderBytes + c.dataBytes);
        const auto& samples = heard.samples();
        if (c.voiceHeard)
            EXPECT_GT(test::toneLevel(samples, Voice), test::HeardLevel);
        else
            EXPECT_LT(test::toneLevel(samples, Voice), test::SilentLevel);
        EXPECT_LT(test::toneLevel(samples, OtherVoice), test::SilentLevel);
        EXPECT_FALSE(outputs.passthrough.isPlaying());
    }
}

} // namespace
