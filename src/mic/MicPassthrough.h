#pragma once
// Sends the user's real microphone into the virtual microphone: the capture
// service records the chosen device in buffers (pieces of 5 ms live, or
// 65536-byte chunks), each buffer becomes a CaptureChunkImage and one
// long-lived worker plays the images in order through the passthrough
// player, or through the system sound while the microphone wizard listens
// (`localMonitor`). It never records our own virtual microphone, and stops
// by itself (see setStopNotice) rather than let the server take either
// stream elsewhere.
//
// Threads: startCapture, stopCapture, findInputDevice, toggleChanged and
// setLocalMonitor on the UI thread. The buffer-filled handler runs on the
// capture service's thread and never blocks it: it builds the image and
// queues it. playChunk and playLocal are called on the worker thread,
// stopPassthroughPlayer on the UI thread, never while the worker is inside
// playChunk or playLocal.

#include "platform/CaptureService.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tarno::storage {
class Settings;
}

namespace tarno::mic {

struct MicOutputs {
    // The image is valid for the call only; a player that reads it later must
    // keep its own copy.
    // Into the virtual device; false when the virtual device has gone.
    std::function<bool(const std::string& image)> playChunk;
    std::function<void()> stopPassthroughPlayer;
    std::function<void(const std::string& image)> playLocal;  // on the default output
    // The live path records at the frames per second the virtual device
    // plays at, so neither the server nor we resample between them
    // (PipeWire delays a resampled recording by a period); empty or 0: at
    // CaptureRate.
    std::function<int()> liveRate;
};

// A capture device that is Tarno's own virtual microphone: what it carries
// is what we play, so listening to it would feed the device back into itself.
bool isOwnVirtualMicrophone(const std::string& deviceName);

// Live: the microphone goes on in pieces of LivePieceBytes, one continuous
// stream with the clips, a few tens of milliseconds behind the voice.
// Chunked: in buffers of CaptureBufferBytes, about 0.37 s behind.
enum class PassthroughMode { Live, Chunked };
// Live pieces are 2.5 ms long.
constexpr std::size_t livePieceBytes(int rate) { return static_cast<std::size_t>(rate / 400) * 4; }
inline constexpr std::size_t LivePieceBytes = livePieceBytes(44100);
inline constexpr const char* ChunkedModeText = "分段";
inline constexpr const char* LiveModeText = "实时";
PassthroughMode passthroughMode(const storage::Settings& settings);

enum class ToggleOutcome {
    Stopped,      // toggle off: capture stopped
    Capturing,    // a capture was started (or its error shown)
    WizardNeeded, // nothing stored and no device passed the name test
};

class MicPassthrough {
public:
    MicPassthrough(platform::CaptureService& capture, MicOutputs outputs);
    ~MicPassthrough();
    MicPassthrough(const MicPassthrough&) = delete;
    MicPassthrough& operator=(const MicPassthrough&) = delete;

    // Shown to the user (title "警告") when a device cannot be opened.
    void setErrorReporter(std::function<void(const std::string& text)> report);
    // Told, with words for the user, that the passthrough stopped feeding
    // by itself: the microphone went away, the device asked for is our own
    // virtual microphone, or the virtual device is gone. Called on any
    // thread (the capture service's, the worker's or the caller's); the
    // owner is expected to `stopCapture` on the UI thread.
    void setStopNotice(std::function<void(const std::string& why)> notice);

    // The first device whose name has none of the words of a virtual,
    // stereo-mix or MIDI device; -1 when none has.
    int findInputDevice();
    // Stops a running capture first, so two captures never overlap. While
    // the wizard listens (`localMonitor`) the capture is chunked whatever
    // the mode: the system sound plays one image at a time.
    void startCapture(int device);
    // From the next start on.
    void setMode(PassthroughMode m) { mode.store(m); }
    PassthroughMode currentMode() const { return mode.load(); }
    void stopCapture();

    // The toggle `图形按钮回放` after it changed itself to `on`.
    ToggleOutcome toggleChanged(bool on, const storage::Settings& settings);

    // 0 stopped; 2 the next buffer becomes imageSlotA; 1 it becomes imageSlotB.
    int captureState() const { return state.load(); }
    bool localMonitor() const { return monitor.load(); }
    void setLocalMonitor(bool on) { monitor.store(on); }

    std::shared_ptr<const std::string> imageSlotA() const;
    std::shared_ptr<const std::string> imageSlotB() const;

    platform::CaptureService& captureService() { return capture; }

private:
    void bufferFilled(const std::uint8_t* data, std::size_t bytes);
    // Stops feeding the outputs (the capture stays open for the owner to
    // stop) and tells the owner why.
    void stopByItself(const std::string& why);
    void work();

    platform::CaptureService& capture;
    MicOutputs outputs;
    std::function<void(const std::string&)> reportError;
    std::function<void(const std::string&)> stopNotice;

    std::atomic<int> state{0};
    std::atomic<bool> monitor{false};
    std::atomic<PassthroughMode> mode{PassthroughMode::Live};
    std::atomic<int> recordingRate{platform::CaptureRate}; // of the capture running

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::shared_ptr<const std::string> slotA;
    std::shared_ptr<const std::string> slotB;
    std::deque<std::shared_ptr<const std::string>> chunks;
    bool playing = false;
    bool quitting = false;
    std::thread worker;
};

} // namespace tarno::mic
