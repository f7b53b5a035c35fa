#pragma once
// A private sound server set up as a user's desk: test microphones (null
// sinks whose monitors become sources through module-remap-source, so each
// shows as a capture device with the description we choose), the virtual
// device, tones "said" into a microphone, recordings of sink monitors, and the
// program's own players on the real sound back-end.

#include "mic/MicPassthrough.h"
#include "audio/OutputPlayer.h"
#include "audio/PassthroughPlayer.h"
#include "audio/SystemSound.h"
#include "platform/AudioLibrary.h"
#include "storage/Settings.h"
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

    // Unplugs a device: unloads the module loaded with `argument` (such as
    // "sink_name=mic"). False when no module has it.
    bool unloadModuleWith(const std::string& argument);

    // Plays `hz` for `ms` into `sink`, in the background.
    void say(const std::string& sink, double hz, int ms);
    void waitForSpeech();
    // A mono 44100 Hz WAV file of `hz` at 0.3 of full scale.
    std::string toneFile(double hz, int ms);

private:
    bool addSink(const std::string& sink, const std::string& text);

    PrivatePulse server;
    TempDir files;
    std::vector<std::thread> speakers;
};

// Mono (mean of both channels) 44100 Hz recording of `sink`'s monitor by parec, for `ms`, in the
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

// Breaks in a continuous tone of `hz`, judged on the stretch where it should
// be steady: from its first arrival plus a chunk to its end minus a chunk.
// A gap is 5 ms or more without sound; a cut is a jump of the tone's phase
// (a chunk cut off by the next, or one started early), which a two-step
// sine predictor sees as a spike in its error.
struct ToneBreaks {
    bool judged = false; // enough of the tone arrived
    double seconds = 0;  // judged
    int gaps = 0;
    int cuts = 0;
    double level = 0;    // the tone's steady amplitude, 0..1
    std::vector<double> at; // seconds after the tone's first arrival, each break
    int breaks() const { return gaps + cuts; }
};
ToneBreaks countBreaks(const std::vector<std::int16_t>& samples, double hz, int rate = 44100);

// The players of the program on instances of the real back-end, wired to
// the passthrough exactly as the program wires them: chunks to the
// passthrough player, the wizard's chunks to the system sound, clips to the
// clip player. Make it after the virtual device exists, since the
// passthrough player and the clip player look for it by name once.
class RealOutputs {
public:
    RealOutputs();
    ~RealOutputs();
    RealOutputs(const RealOutputs&) = delete;
    RealOutputs& operator=(const RealOutputs&) = delete;

    mic::MicOutputs micOutputs();
    // On the clip player's chosen channel only (the dual box unticked), so
    // the speakers stay free for what the wizard plays back.
    void playClip(const std::string& path);

    platform::AudioInstances instances;
    audio::PassthroughPlayer passthrough;
    audio::SystemSound systemSound;
    audio::OutputPlayer clips;

private:
    struct Controls;
    std::unique_ptr<Controls> controls;
    TempDir home;
    storage::Settings settings;
};

} // namespace tarno::test
