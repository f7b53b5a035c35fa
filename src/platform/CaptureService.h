#pragma once
// Recording from a capture device (a microphone) in the one format the
// passthrough knows: PCM, 16 bit, 2 channels, 44100 Hz. The service gathers
// the recorded sound into buffers of `CaptureBufferBytes` and hands each
// filled buffer to the caller's callback.
//
// Threads: every call comes from one owner thread (the UI thread). The
// callback runs on the service's own thread; it must return quickly and must
// not call back into the service.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarno::platform {

inline constexpr std::size_t CaptureBufferBytes = 65536;
inline constexpr int CaptureRate = 44100;
inline constexpr int CaptureChannels = 2;
inline constexpr int CaptureBitsPerSample = 16;

// Result codes. The numbers follow the multimedia error numbers of the
// Windows build so both builds report the same codes.
enum CaptureCode : int {
    CaptureOk = 0,
    CaptureFailed = 1,        // the device refused to open or broke down
    CaptureBadDevice = 2,     // no device with this number
    CaptureAlreadyOpen = 4,   // a capture is already open on this service
    CaptureNoServer = 6,      // the sound system cannot be reached
};

class CaptureService {
public:
    // `data` holds `bytes` recorded bytes; normally a full buffer, fewer for
    // the last, partly filled buffer that `close` hands back.
    using BufferFilled = std::function<void(const std::uint8_t* data, std::size_t bytes)>;

    virtual ~CaptureService() = default;

    // Capture devices numbered 0 .. deviceCount()-1 in a stable order. Monitors
    // of outputs are not capture devices and are never listed.
    virtual int deviceCount() = 0;
    // The device's full display name; a CaptureCode.
    virtual int deviceName(int number, std::string& name) = 0;

    // Starts recording device `number`; a CaptureCode. On success `filled` is
    // called for every full buffer until `close`.
    virtual int open(int number, BufferFilled filled) = 0;
    // Stops recording. A partly filled buffer is handed to the callback one
    // last time (on the calling thread); after `close` returns, the callback
    // is never called again. Harmless when nothing is open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // `lost` is called once per recording, on the service's thread, when the
    // device being recorded goes away, the server takes the recording to
    // another device, or the sound server itself goes away (`Server`): from
    // then on no buffer is handed over, and the owner is expected to
    // `close`. It must return quickly and must not call back into the
    // service. Set before `open`; empty: nobody is told.
    enum class Loss { Device, Server };
    virtual void setDeviceLost(std::function<void(Loss)> lost) = 0;
    // The size of the buffers handed over, from the next `open` on; a
    // multiple of 4 (whole frames). CaptureBufferBytes until set.
    virtual void setBufferBytes(std::size_t bytes) = 0;
    // The frames per second recorded, from the next `open` on; CaptureRate
    // until set.
    virtual void setRate(int framesPerSecond) = 0;

    // Text for the user about a CaptureCode.
    virtual std::string errorText(int code) const = 0;
};

// The back-end of this system.
std::unique_ptr<CaptureService> createCaptureService();

} // namespace tarno::platform
