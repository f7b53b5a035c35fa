#include "mic/MicPassthrough.h"

#include "mic/CaptureChunkImage.h"
#include "storage/Settings.h"

#include <array>
#include <string_view>

namespace tarno::mic {
namespace {

// Devices whose names carry one of these are our own virtual microphone,
// stereo mixes (which would send the clips back into themselves) or MIDI
// inputs. Case matters: "midi" in lower case is not a MIDI input's name.
constexpr std::array<std::string_view, 5> NotAMicrophone{"Tarno", "Pellux", "立体", "混音", "MIDI"};

bool looksLikeMicrophone(const std::string& name)
{
    for (auto word : NotAMicrophone)
        if (name.find(word) != std::string::npos)
            return false;
    return true;
}

constexpr const char* MicrophoneGone = "麦克风已断开，双声同步已关闭。";
constexpr const char* ServerGone = "声音服务已断开，双声同步已关闭。声音服务回来后可以重新打开。";
constexpr const char* OwnMicrophone =
    "保存的录音设备是Tarno自己的虚拟麦克风，双声同步已关闭。请用“麦克风调节”重新选择麦克风。";
constexpr const char* VirtualDeviceGone = "Tarno虚拟声卡已断开，双声同步已关闭，麦克风的声音不会放到扬声器上。";

} // namespace

PassthroughMode passthroughMode(const storage::Settings& settings)
{
    return settings.text(storage::keys::PassthroughMode) == ChunkedModeText ? PassthroughMode::Chunked
                                                                            : PassthroughMode::Live;
}

bool isOwnVirtualMicrophone(const std::string& deviceName)
{
    return deviceName.find("Tarno") != std::string::npos || deviceName.find("Pellux") != std::string::npos;
}

MicPassthrough::MicPassthrough(platform::CaptureService& captureService, MicOutputs out)
    : capture(captureService), outputs(std::move(out))
{
    capture.setDeviceLost([this](platform::CaptureService::Loss why) {
        stopByItself(why == platform::CaptureService::Loss::Server ? ServerGone : MicrophoneGone);
    });
    worker = std::thread([this] { work(); });
}

MicPassthrough::~MicPassthrough()
{
    stopCapture();
    capture.setDeviceLost({});
    {
        std::lock_guard guard(lock);
        quitting = true;
    }
    wake.notify_all();
    worker.join();
}

void MicPassthrough::setStopNotice(std::function<void(const std::string&)> notice)
{
    std::lock_guard guard(lock);
    stopNotice = std::move(notice);
}

void MicPassthrough::stopByItself(const std::string& why)
{
    std::function<void(const std::string&)> tell;
    {
        std::lock_guard guard(lock);
        chunks.clear();
        tell = stopNotice;
    }
    state.store(0);
    if (tell)
        tell(why);
}

void MicPassthrough::setErrorReporter(std::function<void(const std::string&)> report)
{
    reportError = std::move(report);
}

int MicPassthrough::findInputDevice()
{
    int count = capture.deviceCount();
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (capture.deviceName(i, name) == platform::CaptureOk && looksLikeMicrophone(name))
            return i;
    }
    return -1;
}

void MicPassthrough::startCapture(int device)
{
    // The wizard's close box can leave its test capture running; a new start
    // replaces it instead of opening a second one.
    if (capture.isOpen())
        stopCapture();
    if (capture.deviceCount() == 0)
        return;
    // Recording our own virtual microphone would play the virtual device
    // back into itself, an echo for ever.
    std::string name;
    if (capture.deviceName(device, name) == platform::CaptureOk && isOwnVirtualMicrophone(name)) {
        stopByItself(OwnMicrophone);
        return;
    }
    const bool live = mode.load() == PassthroughMode::Live && !monitor.load();
    int rate = live && outputs.liveRate ? outputs.liveRate() : 0;
    // Anything a sound server plays at; else the capture's own.
    if (rate < 8000 || rate > 384000)
        rate = platform::CaptureRate;
    recordingRate.store(rate);
    capture.setRate(rate);
    capture.setBufferBytes(live ? livePieceBytes(rate) : platform::CaptureBufferBytes);
    state.store(2);
    int code = capture.open(device, [this](const std::uint8_t* data, std::size_t bytes) { bufferFilled(data, bytes); });
    if (code != platform::CaptureOk) {
        state.store(0);
        if (reportError)
            reportError(capture.errorText(code));
    }
}

void MicPassthrough::stopCapture()
{
    // Cleared first, so the partly filled buffer the service hands back on
    // close is ignored.
    state.store(0);
    capture.close();
    {
        std::unique_lock guard(lock);
        chunks.clear();
        idle.wait(guard, [this] { return !playing; });
    }
    if (outputs.stopPassthroughPlayer)
        outputs.stopPassthroughPlayer();
    std::lock_guard guard(lock);
    slotA.reset();
    slotB.reset();
}

ToggleOutcome MicPassthrough::toggleChanged(bool on, const storage::Settings& settings)
{
    if (!on) {
        stopCapture();
        return ToggleOutcome::Stopped;
    }
    setMode(passthroughMode(settings));
    if (!settings.text(storage::keys::InputDeviceName).empty()) {
        startCapture(settings.number(storage::keys::InputDeviceNumber));
        return ToggleOutcome::Capturing;
    }
    int device = findInputDevice();
    if (device < 0)
        return ToggleOutcome::WizardNeeded;
    startCapture(device);
    return ToggleOutcome::Capturing;
}

void MicPassthrough::bufferFilled(const std::uint8_t* data, std::size_t bytes)
{
    int current = state.load();
    if (current == 0)
        return;
    auto image = std::make_shared<const std::string>(CaptureChunkImage::make(data, bytes, recordingRate.load()));
    // A stop on the UI thread may clear the state meanwhile; then this chunk
    // is dropped like the one a stopping device hands back.
    if (!state.compare_exchange_strong(current, current == 2 ? 1 : 2))
        return;
    {
        std::lock_guard guard(lock);
        (current == 2 ? slotA : slotB) = image;
        chunks.push_back(std::move(image));
    }
    wake.notify_one();
}

std::shared_ptr<const std::string> MicPassthrough::imageSlotA() const
{
    std::lock_guard guard(lock);
    return slotA;
}

std::shared_ptr<const std::string> MicPassthrough::imageSlotB() const
{
    std::lock_guard guard(lock);
    return slotB;
}

void MicPassthrough::work()
{
    std::unique_lock guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return quitting || !chunks.empty(); });
        if (quitting)
            return;
        auto image = std::move(chunks.front());
        chunks.pop_front();
        playing = true;
        guard.unlock();
        bool reached = true;
        if (monitor.load()) {
            if (outputs.playLocal)
                outputs.playLocal(*image);
        } else if (outputs.playChunk) {
            reached = outputs.playChunk(*image);
        }
        // The voice has nowhere to go but the speakers: stop, rather than
        // have it follow the server's fallback.
        if (!reached && state.load() != 0)
            stopByItself(VirtualDeviceGone);
        guard.lock();
        playing = false;
        idle.notify_all();
    }
}

} // namespace tarno::mic
