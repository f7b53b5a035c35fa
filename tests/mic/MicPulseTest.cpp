// The passthrough on a real sound server: test microphones are null sinks
// whose monitors are remapped into sources, the user "speaks" by playing a
// tone into a microphone's sink, and what arrives is recorded at the virtual
// sink's monitor.

#include "MicLab.h"
#include "mic/CaptureChunkImage.h"
#include "mic/MicPassthrough.h"
#include "platform/CaptureService.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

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
    audio::MicPassthrough mic(*service, outputs.micOutputs());
    std::vector<std::string> warnings;
    mic.setErrorReporter([&](const std::string& text) { warnings.push_back(text); });
    const std::string clip = lab.toneFile(Clip, 2500);

    ASSERT_EQ(mic.toggleChanged(true, settings), audio::ToggleOutcome::Capturing);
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
    ASSERT_EQ(mic.toggleChanged(false, settings), audio::ToggleOutcome::Stopped);
    EXPECT_FALSE(service->isOpen());
    EXPECT_FALSE(outputs.passthrough.isPlaying());
    {
        test::MonitorRecording heard(test::VirtualSink, 2500);
        lab.say("mic", Voice, 1500);
        EXPECT_LT(test::toneLevel(heard.samples(), Voice), test::SilentLevel);
    }
    EXPECT_TRUE(warnings.empty());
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
    const std::string whole = audio::CaptureChunkImage::make(recorded.data(), recorded.size());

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
        outputs.passthrough.playImage(whole.data(), audio::CaptureChunkImage::HeaderBytes + c.dataBytes);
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
