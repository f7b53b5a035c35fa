#pragma once
// A private sound server set up as a user's desk: test microphones (null
// sinks whose monitors become sources through module-remap-source, so each
// shows as a capture device with the description we choose), the virtual
// device, tones "said" into a microphone, recordings of sink monitors, and a
// stand-in for the passthrough player that plays chunk images into a sink.

#include "support/PrivatePulse.h"
#include "support/TempDir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarno::test {

inline constexpr const char* VirtualSink = "tarno_vd";
inline constexpr const char* Speakers = "speakers";

class MicLab {
public:
    MicLab();
    ~MicLab();

    PrivatePulse& pulse() { return server; }
    bool ok() const { return server.ok(); }

    // The virtual device ("Pellux In Tarno (test)") with its virtual
    // microphone as a capture device named `text` (empty: no microphone).
    bool addVirtualDevice(const std::string& text);
    // A microphone whose sound is whatever is played into sink `sink`.
    bool addMicrophone(const std::string& sink, const std::string& text);

    // Plays `hz` for `ms` into `sink`, in the background.
    void say(const std::string& sink, double hz, int ms);
    void waitForSpeech();

private:
    bool addSink(const std::string& sink, const std::string& text);
    std::string toneFile(double hz, int ms);

    PrivatePulse server;
    TempDir files;
    std::vector<std::thread> speakers;
};

// Mono 44100 Hz recording of `sink`'s monitor by parec, for `ms`, in the
// background; started when the constructor returns.
class MonitorRecording {
public:
    MonitorRecording(const std::string& sink, int ms);
    ~MonitorRecording();
    const std::vector<std::int16_t>& samples(); // waits for the end

private:
    std::thread recorder;
    std::string raw;
    std::vector<std::int16_t> pcm;
    bool done = false;
};

// Amplitude (0..1) of `hz` in windows of ~46 ms, half overlapping.
std::vector<double> toneLevels(const std::vector<std::int16_t>& samples, double hz, int rate = 44100);
// The loudest of them.
double toneLevel(const std::vector<std::int16_t>& samples, double hz, int rate = 44100);
inline constexpr double HeardLevel = 0.05;  // a tone said at 0.3 arrives far above
inline constexpr double SilentLevel = 0.01;

// Plays chunk images into one sink on one stream; each image cuts off what
// is left of the one before, as the passthrough player does (or, with
// `cutOff` false, is queued behind it, for comparison).
class ImagePlayer {
public:
    explicit ImagePlayer(const std::string& sink, bool cutOff = true);
    ~ImagePlayer();
    ImagePlayer(const ImagePlayer&) = delete;
    ImagePlayer& operator=(const ImagePlayer&) = delete;

    bool ok() const;
    void playImage(const std::string& image);
    void stop();
    int imagesPlayed() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tarno::test
