// The passthrough's rules against a capture service we drive by hand: which
// device opens, which chunk goes where and in what order, what a stop does.

#include "mic/CaptureChunkImage.h"
#include "mic/MicPassthrough.h"
#include "storage/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tarno;
using platform::CaptureService;

namespace {

class HandDrivenCapture : public CaptureService {
public:
    std::vector<std::string> names;
    // What open() answers for a device that exists; anything but CaptureOk leaves it closed.
    int refuseWith = platform::CaptureOk;
    int openDevice = -1;
    int opens = 0;
    bool overlapped = false;
    std::vector<std::uint8_t> leftOnClose; // the partly filled buffer
    BufferFilled filled;

    int deviceCount() override { return int(names.size()); }
    int deviceName(int n, std::string& name) override
    {
        if (n < 0 || n >= deviceCount())
            return platform::CaptureBadDevice;
        name = names[std::size_t(n)];
        return platform::CaptureOk;
    }
    int open(int n, BufferFilled callback) override
    {
        overlapped = overlapped || openDevice >= 0;
        if (n < 0 || n >= deviceCount())
            return platform::CaptureBadDevice;
        if (refuseWith != platform::CaptureOk)
            return refuseWith;
        openDevice = n;
        ++opens;
        filled = std::move(callback);
        return platform::CaptureOk;
    }
    void close() override
    {
        if (openDevice < 0)
            return;
        openDevice = -1;
        auto last = std::move(filled);
        if (!leftOnClose.empty())
            last(leftOnClose.data(), leftOnClose.size());
    }
    bool isOpen() const override { return openDevice >= 0; }
    void setDeviceLost(std::function<void(Loss)> callback) override { lost = std::move(callback); }
    void setBufferBytes(std::size_t bytes) override { bufferBytes = bytes; }
    void setRate(int framesPerSecond) override { rate = framesPerSecond; }
    int rate = platform::CaptureRate;
    std::size_t bufferBytes = platform::CaptureBufferBytes;
    std::function<void(Loss)> lost;
    std::string errorText(int code) const override { return "code " + std::to_string(code); }

    void fill(std::uint8_t value)
    {
        // One value throughout, so the first data byte is enough to tell which chunk reached an
        // output.
        std::vector<std::uint8_t> buffer(platform::CaptureBufferBytes, value);
        filled(buffer.data(), buffer.size());
    }
};

// What reached the outputs, in order: 'C' + first data byte for the
// passthrough player, 'L' + byte for the system sound, "S" for a stop.
class Outputs {
public:
    mic::MicOutputs wire()
    {
        return {[this](const std::string& image) {
                    add("C", image);
                    return virtualDevicePresent.load();
                },
                [this] { add("S", {}); },
                [this](const std::string& image) { add("L", image); },
                [this] { return virtualDeviceRate.load(); }};
    }
    std::vector<std::string> waitFor(std::size_t count)
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= count; });
        return seen;
    }
    std::atomic<bool> virtualDevicePresent{true};
    std::atomic<int> virtualDeviceRate{0}; // 0: not known
    std::vector<std::string> now()
    {
        std::lock_guard guard(lock);
        return seen;
    }

private:
    void add(const std::string& kind, const std::string& image)
    {
        std::lock_guard guard(lock);
        std::string entry = kind;
        // Without the header the first data byte is left: a full chunk of fives sent to the
        // passthrough player becomes "C5/65582". The cast to an unsigned byte keeps values above
        // 127 from turning negative.
        if (!image.empty())
            entry += std::to_string(int(std::uint8_t(image[mic::CaptureChunkImage::HeaderBytes]))) + "/"
                + std::to_string(image.size());
        seen.push_back(entry);
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> seen;
};

class MicPassthroughRules : public ::testing::Test {
protected:
    test::TempDir dir;
    storage::Settings settings{dir.file("Duro.ini")};
    HandDrivenCapture capture;
    Outputs outputs;
    std::vector<std::string> warnings;
    // Declared last and so destroyed first, while the capture service, the outputs and the
    // warnings it refers to still exist.
    std::unique_ptr<mic::MicPassthrough> mic;

    void SetUp() override
    {
        capture.names = {"Microphone A", "Microphone B"};
        mic = std::make_unique<mic::MicPassthrough>(capture, outputs.wire());
        mic->setErrorReporter([this](const std::string& text) { warnings.push_back(text); });
    }
};

// This is "/65582". A short buffer of 1000 bytes would end in "/1046", so the comparison also
// catches a wrong size.
const std::string Full = "/" + std::to_string(46 + 65536);

TEST(CaptureChunkImage, HeaderIsExactAndDataFollowsAsRecorded)
{
    const unsigned char expected[46] = {'R', 'I', 'F', 'F', 0x26, 0x10, 0x20, 0x00, 'W', 'A', 'V', 'E',
                                        'f', 'm', 't', ' ', 18, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0,
                                        0x10, 0xB1, 0x02, 0, 4, 0, 16, 0, 18, 0, 'd', 'a', 't', 'a',
                                        0, 0, 1, 0};
    std::vector<std::uint8_t> recorded(65536);
    // The pattern repeats only after 256 bytes, so data copied from a few bytes too early or too
    // late would not match.
    for (std::size_t i = 0; i < recorded.size(); ++i)
        recorded[i] = std::uint8_t(i * 7);
    // A full buffer, a short one from a stopping device, an empty one: the
    // declared size stays 65536 and only the recorded bytes follow.
    for (std::size_t bytes : {std::size_t(65536), std::size_t(1000), std::size_t(0)}) {
        SCOPED_TRACE(bytes);
        std::string image = mic::CaptureChunkImage::make(recorded.data(), bytes);
        ASSERT_EQ(image.size(), 46 + bytes);
        // The length is given because the header contains zero bytes, which would otherwise end
        // the string early.
        EXPECT_EQ(image.substr(0, 46), std::string(reinterpret_cast<const char*>(expected), 46));
        EXPECT_EQ(image.substr(46), std::string(reinterpret_cast<const char*>(recorded.data()), bytes));
    }
}

TEST(FindInputDevice, SkipsVirtualStereoMixAndMidiNamesCaseSensitively)
{
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        int expected;
    };
    // The expected number is the index of the first name that passes, or -1. In "word inside a
    // name" entries 0 and 1 drop out although the word is only part of the name, which leaves
    // "Headset" at 2.
    const Case cases[] = {
        {"stereo mix first", {"立体声混音 (Realtek)", "麦克风 (USB)"}, 1},
        {"every word skipped", {"Tarno 虚拟麦克风", "Pellux In", "立体声", "混音器", "MIDI In"}, -1},
        {"word inside a name", {"Line (Tarno)", "USB MIDI Keyboard", "Headset"}, 2},
        {"lower case passes", {"midi in", "Microphone"}, 0},
        {"English stereo mix passes", {"Stereo Mix"}, 0},
        {"no devices", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandDrivenCapture capture;
        capture.names = c.devices;
        // No capture is started in this test, so the outputs can stay empty.
        mic::MicPassthrough mic(capture, {});
        EXPECT_EQ(mic.findInputDevice(), c.expected);
    }
}

TEST_F(MicPassthroughRules, ChunksAlternateSlotsAndPlayInOrder)
{
    mic->startCapture(1);
    ASSERT_EQ(capture.openDevice, 1);
    // The state is 2 before a chunk for slot A, 1 before one for slot B, and 0 when stopped; a
    // chunk switches it over.
    EXPECT_EQ(mic->captureState(), 2);
    capture.fill(1);
    EXPECT_EQ(mic->captureState(), 1);
    capture.fill(2);
    EXPECT_EQ(mic->captureState(), 2);
    // ASSERT, because the slots are dereferenced right after.
    ASSERT_TRUE(mic->imageSlotA() && mic->imageSlotB());
    EXPECT_EQ(mic->imageSlotA()->at(46), 1);
    EXPECT_EQ(mic->imageSlotB()->at(46), 2);
    // Seven more chunks without a pause. The slots end up with only the last two, 9 in A and 8 in
    // B, yet all nine have to be played, in order.
    for (std::uint8_t v = 3; v <= 9; ++v)
        capture.fill(v);
    EXPECT_EQ(mic->imageSlotA()->at(46), 9);
    EXPECT_EQ(mic->imageSlotB()->at(46), 8);
    auto played = outputs.waitFor(9);
    std::vector<std::string> expected;
    for (int v = 1; v <= 9; ++v)
        expected.push_back("C" + std::to_string(v) + Full);
    EXPECT_EQ(played, expected);
}

TEST_F(MicPassthroughRules, LocalMonitorSendsChunksToTheSystemSound)
{
    mic->startCapture(0);
    mic->setLocalMonitor(true);
    capture.fill(5);
    // Waits until chunk 5 is out before switching over, so that it cannot be caught by the new
    // setting.
    outputs.waitFor(1);
    mic->setLocalMonitor(false);
    capture.fill(6);
    EXPECT_EQ(outputs.waitFor(2), (std::vector<std::string>{"L5" + Full, "C6" + Full}));
}

TEST_F(MicPassthroughRules, StopIgnoresTheShortLastBufferThenStopsThePlayer)
{
    mic->startCapture(0);
    capture.fill(1);
    // With chunk 1 already played, the order of the entries checked below does not depend on
    // timing.
    outputs.waitFor(1);
    // These 1000 bytes arrive from within close(). If they were not ignored, "C7/1046" would show
    // up beside the stop.
    capture.leftOnClose.assign(1000, 7);
    mic->stopCapture();
    EXPECT_EQ(mic->captureState(), 0);
    EXPECT_FALSE(capture.isOpen());
    // Read without waiting: the player has to be stopped by the time stopCapture() returns.
    EXPECT_EQ(outputs.now(), (std::vector<std::string>{"C1" + Full, "S"}));
    EXPECT_FALSE(mic->imageSlotA());
    EXPECT_FALSE(mic->imageSlotB());
}

TEST_F(MicPassthroughRules, StartWhileRunningReplacesTheRunningCapture)
{
    mic->startCapture(0);
    mic->startCapture(1);
    EXPECT_FALSE(capture.overlapped);
    EXPECT_EQ(capture.openDevice, 1);
    EXPECT_EQ(mic->captureState(), 2);
    // One stop only: it belongs to the replaced capture, since the first start had nothing to
    // stop.
    EXPECT_EQ(outputs.now(), std::vector<std::string>{"S"});
}

TEST_F(MicPassthroughRules, FailedStartsWarnWithTheServiceTextAndStayStopped)
{
    struct Case {
        const char* name;
        int device;
        int refuseWith;
        std::vector<std::string> devices;
        std::vector<std::string> expectedWarnings;
    };
    // The warning is errorText() of the code that open() returned: "code 2" for the number past
    // the end, "code 1" for the refusal. With no devices open() would also answer
    // CaptureBadDevice, so the missing warning shows that an empty list is treated apart.
    const Case cases[] = {
        {"number past the last device", 5, platform::CaptureOk, {"A", "B"}, {"code 2"}},
        {"device refuses", 0, platform::CaptureFailed, {"A"}, {"code 1"}},
        {"no device at all: silently nothing", 0, platform::CaptureOk, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        capture.names = c.devices;
        capture.refuseWith = c.refuseWith;
        mic->startCapture(c.device);
        EXPECT_EQ(warnings, c.expectedWarnings);
        EXPECT_EQ(mic->captureState(), 0);
        EXPECT_FALSE(capture.isOpen());
    }
}

TEST_F(MicPassthroughRules, ToggleUsesTheStoredDeviceElseSearchesElseAsksForTheWizard)
{
    struct Case {
        const char* name;
        bool on;
        const char* storedName; // nullptr: nothing stored
        int storedNumber;
        std::vector<std::string> devices;
        mic::ToggleOutcome outcome;
        int opened;
    };
    using O = mic::ToggleOutcome;
    const Case cases[] = {
        {"off stops", false, "Mic", 1, {"Mic", "Mic 2"}, O::Stopped, -1},
        {"stored number used even for a MIDI name", true, "MIDI In", 1, {"Mic", "MIDI In"}, O::Capturing, 1},
        {"stored name only tested for being empty", true, "gone", 0, {"Headset"}, O::Capturing, 0},
        {"nothing stored: first passing name", true, nullptr, 0, {"Tarno 虚拟麦克风", "Mic"}, O::Capturing, 1},
        {"nothing stored, nothing passes", true, nullptr, 0, {"Tarno 虚拟麦克风", "MIDI In"}, O::WizardNeeded, -1},
        {"nothing stored, no device", true, nullptr, 0, {}, O::WizardNeeded, -1},
        {"stored, but no device: nothing", true, "Mic", 0, {}, O::Capturing, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mic->stopCapture();
        settings.setText(storage::keys::InputDeviceName, c.storedName ? c.storedName : "");
        settings.setNumber(storage::keys::InputDeviceNumber, c.storedNumber);
        capture.names = c.devices;
        if (!c.on)
            mic->startCapture(0);
        EXPECT_EQ(mic->toggleChanged(c.on, settings), c.outcome);
        EXPECT_EQ(capture.openDevice, c.opened);
        EXPECT_TRUE(warnings.empty());
    }
}

// A passthrough with nowhere safe to go stops feeding and says so once; what
// the capture still hands over goes nowhere.
TEST_F(MicPassthroughRules, StopsByItselfWhenTheMicrophoneOrTheVirtualDeviceGoesOrIsOurOwn)
{
    enum class Event { None, MicrophoneLost, VirtualDeviceGone };
    struct Case {
        const char* name;
        std::vector<std::string> devices;
        Event event;
        std::vector<std::string> played; // after one chunk, the event, and another chunk
        bool opened;
    };
    const Case cases[] = {
        {"the microphone goes away", {"Mic"}, Event::MicrophoneLost, {"C1" + Full}, true},
        {"the virtual device goes away", {"Mic"}, Event::VirtualDeviceGone, {"C1" + Full, "C2" + Full}, true},
        {"our own microphone, by its installed name", {"Pellux Out (Tarno Virtual Microphone)"}, Event::None, {},
         false},
        {"a plain microphone keeps going", {"Mic"}, Event::None, {"C1" + Full, "C2" + Full, "C3" + Full}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandDrivenCapture service;
        service.names = c.devices;
        Outputs out;
        std::mutex noticeLock;
        std::vector<std::string> notices;
        mic::MicPassthrough passthrough(service, out.wire());
        passthrough.setStopNotice([&](const std::string& why) {
            std::lock_guard guard(noticeLock);
            notices.push_back(why);
        });
        passthrough.startCapture(0);
        EXPECT_EQ(service.isOpen(), c.opened);
        if (c.opened) {
            service.fill(1);
            out.waitFor(1);
            if (c.event == Event::MicrophoneLost)
                service.lost(platform::CaptureService::Loss::Device);
            if (c.event == Event::VirtualDeviceGone)
                out.virtualDevicePresent = false;
            service.fill(2);
            service.fill(3);
            out.waitFor(c.played.size());
            // and nothing after
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(out.now(), c.played);
        std::lock_guard guard(noticeLock);
        EXPECT_EQ(notices.size(), c.event == Event::None && c.opened ? 0u : 1u);
        EXPECT_EQ(passthrough.captureState() == 0, notices.size() == 1);
    }
}

// Live unless the setting asks for chunks; the wizard listens in chunks
// either way, since the system sound plays one image at a time. Live, the
// microphone is recorded at the virtual device's rate, so that nothing
// resamples between the two.
TEST_F(MicPassthroughRules, TheStoredModeAndTheWizardChooseTheBufferSizeAndTheRate)
{
    struct Case {
        const char* name;
        const char* stored; // nullptr: absent
        bool wizardListening;
        int virtualDeviceRate;
        std::size_t bufferBytes;
        int rate;
    };
    const int Own = platform::CaptureRate;
    const Case cases[] = {
        {"absent: live", nullptr, false, 0, mic::LivePieceBytes, Own},
        {"chunked", mic::ChunkedModeText, false, 48000, platform::CaptureBufferBytes, Own},
        {"live, written out", mic::LiveModeText, false, 0, mic::LivePieceBytes, Own},
        {"something else: live", "快", false, 0, mic::LivePieceBytes, Own},
        {"live, but the wizard listens", nullptr, true, 48000, platform::CaptureBufferBytes, Own},
        {"live at the virtual device's rate", nullptr, false, 48000, 120 * 4, 48000},
        {"live, a rate no server plays at", nullptr, false, 7, mic::LivePieceBytes, Own},
    };
    settings.setText(storage::keys::InputDeviceName, "Microphone A");
    settings.setNumber(storage::keys::InputDeviceNumber, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mic->toggleChanged(false, settings);
        settings.setText(storage::keys::PassthroughMode, c.stored ? c.stored : "");
        mic->setLocalMonitor(c.wizardListening);
        outputs.virtualDeviceRate = c.virtualDeviceRate;
        EXPECT_EQ(mic->toggleChanged(true, settings), mic::ToggleOutcome::Capturing);
        EXPECT_EQ(capture.bufferBytes, c.bufferBytes);
        EXPECT_EQ(capture.rate, c.rate);
    }
}

} // namespace
