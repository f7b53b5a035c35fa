/*
 * Both fakes append requests in call order to a public vector, which tests compare whole; no sound
 * is played and no pop-up appears.
 */
#pragma once
// Stand-ins that record what the clip list asks of the player and the toasts.

#include "audio/ClipPlayer.h"
#include "notify/Toasts.h"

#include <string>
#include <tuple>
#include <vector>

namespace tarno::test {

struct RecordingPlayer : audio::ClipPlayer {
    std::vector<std::string> calls; // "play <path>" or "stop"
    // play() sets this and stop() clears it; a test sets it to false itself to act out a clip that
    // reached its end.
    bool playing = false;
    void play(const std::string& path) override
    {
        calls.push_back("play " + path);
        playing = true;
    }
    void stop() override
    {
        calls.push_back("stop");
        playing = false;
    }
    bool isPlaying() override { return playing; }
};

// Member order matches the arguments of ShowToast, since expected and recorded toasts are both
// built by position and swapped ints would still compile.
struct Toast {
    std::string title, body, source;
    int seconds;
    std::string detailTarget;
    int reserved, iconKind, closeOnClick, holdWhileHovered, translucent;
    bool operator==(const Toast&) const = default;
};

struct RecordingToasts : notify::Toasts {
    std::vector<Toast> shown;
    int ShowToast(const std::string& title, const std::string& body, const std::string& source, int seconds,
                  const std::string& detailTarget, int reserved, int iconKind, int closeOnClick, int holdWhileHovered,
                  int translucent) override
    {
        shown.push_back({title, body, source, seconds, detailTarget, reserved, iconKind, closeOnClick, holdWhileHovered,
                         translucent});
        return 1;
    }
    void CloseToast() override {}
};

} // namespace tarno::test
