#pragma once
// The clip player: one clip at a time on the chosen output channel (by
// default the virtual device) and, when the dual-output box is ticked, the
// same clip on the system's default output so the user hears it too.
//
// UI thread only. The two instances are the player's alone.

#include "audio/ClipPlayer.h"
#include "audio/OutputControls.h"
#include "audio/TalkKey.h"
#include "platform/AudioLibrary.h"
#include "storage/Settings.h"

#include "audio/engine/AudioDecoder.h"

#include <functional>
#include <string>

namespace tarno::audio {

// The second output, always on the system default device.
class DualOutput {
public:
    explicit DualOutput(platform::AudioInstance& instance) : instance(instance) {}

    void open() { instance.init(-1); }
    // 0 when the file does not exist or does not decode; nothing starts then.
    platform::StreamHandle start(const std::string& path, const platform::PlaybackAdjustment& adjustment = {});
    void stopAndFree(platform::StreamHandle h);
    void setVolume(platform::StreamHandle h, float volume) { instance.setVolume(h, volume); }
    bool isActive(platform::StreamHandle h) { return instance.isActive(h); }
    // The server's name of the default device it plays on now.
    std::string device() { return instance.currentDevice(); }

private:
    platform::AudioInstance& instance;
};

class OutputPlayer : public ClipPlayer {
public:
    // `primary` plays on the chosen channel and lists the devices; `second`
    // becomes the DualOutput.
    OutputPlayer(platform::AudioInstance& primary, platform::AudioInstance& second);

    // Opens the dual output, fills the channel list, picks and opens the
    // output channel (stored position, else the virtual device). The
    // controls must outlive the player's use of them.
    void initialise(OutputControls& controls, const storage::Settings& settings);
    void switchDevice(int device);
    // With the adjustment the adjuster gives for the clip (none: as it is).
    void play(const std::string& path) override;
    // The same clip adjusted alike on both outputs, before the volumes.
    void play(const std::string& path, const platform::PlaybackAdjustment& adjustment);
    void stop() override;
    bool isPlaying() override;
    // Slider positions 1..100.
    void setVolume(int position);
    void setDualVolume(int position);

    // The controls are going away (their window closes); the box then
    // counts as ticked.
    void forgetControls(const OutputControls& c)
    {
        if (controls == &c)
            controls = nullptr;
    }

    // For tests and the now-playing display of the second output.
    bool isDualPlaying() { return dual.isActive(dualStream); }

    // Told after every play(): windows that follow the playback wake only
    // while something plays.
    void setPlayListener(std::function<void()> listener) { played = std::move(listener); }
    // Told, once per play, the message for a clip that could not start
    // because of its file (missing, not audio, refused); not for a missing
    // sound server. UI thread, from inside play() or, with a talk key, when
    // its lead is over.
    void onUnplayable(std::function<void(const std::string& message)> report) { unplayable = std::move(report); }
    // Asked at every play(path) how to play that clip (its loudness, where
    // its sound begins). UI thread, from inside play(): it must answer from
    // what it holds, never by reading the clip.
    void setAdjuster(std::function<platform::PlaybackAdjustment(const std::string& path)> a) { adjuster = std::move(a); }

    // Push-to-talk: clips start through it, and every end of a clip is told
    // to it. Null: none. It must outlive its use here.
    void setTalkKey(TalkKey* key) { talk = key; }

private:
    void startStreams(const std::string& path, const platform::PlaybackAdjustment& adjustment);
    void stopStreams();
    // Both outputs would play on one device (the default output is the
    // chosen channel itself, as when the virtual cable is the only output).
    bool outputsCoincide();

    platform::AudioInstance& primary;
    OutputControls* controls = nullptr;
    platform::StreamHandle stream = 0;
    float volume = 0.0f;
    DualOutput dual;
    platform::StreamHandle dualStream = 0;
    TalkKey* talk = nullptr;
    std::function<void()> played;
    std::function<void(const std::string&)> unplayable;
    std::function<platform::PlaybackAdjustment(const std::string&)> adjuster;
};

// What the user is told when the clip at `path` cannot play, by the reason
// the decoder gave; empty for a clip that plays.
std::string unplayableMessage(const std::string& path, engine::DecodeStatus why);

} // namespace tarno::audio
