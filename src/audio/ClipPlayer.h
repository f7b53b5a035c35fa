#pragma once
// What the clip list, the buttons and the hotkeys need of the clip player.

#include <string>

namespace tarno::audio {

class ClipPlayer {
public:
    virtual ~ClipPlayer() = default;
    // Stops the clip before (on every output) and starts this file.
    virtual void play(const std::string& path) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() = 0;
};

} // namespace tarno::audio
