#pragma once
// Stand-ins that record what hotkeys ask of the player, the toasts and the
// keyboard.

#include "audio/ClipPlayer.h"
#include "notify/Toasts.h"
#include "platform/KeySource.h"
#include "platform/SessionState.h"

#include <functional>

#include <memory>
#include <string>
#include <vector>

namespace tarno::test {

struct RecordingPlayer : audio::ClipPlayer {
    std::vector<std::string> calls; // "play <path>", "stop"
    void play(const std::string& path) override { calls.push_back("play " + path); }
    void stop() override { calls.push_back("stop"); }
    bool isPlaying() override { return false; }
};

struct RecordingToasts : notify::Toasts {
    std::vector<std::string> bodies;
    int ShowToast(const std::string&, const std::string& body, const std::string&, int, const std::string&, int, int,
                  int, int, int) override
    {
        bodies.push_back(body);
        return 1;
    }
    void CloseToast() override {}
};

// Keys the test holds down by hand; every source made from it reads them.
struct HandKeys {
    std::shared_ptr<platform::KeyMap> down = std::make_shared<platform::KeyMap>();
    bool onlyX11Windows = false; // as X11 on a Wayland desktop
    // false: the keyboard cannot be taken (reads fail and taking it again fails).
    std::shared_ptr<bool> available = std::make_shared<bool>(true);

    std::unique_ptr<platform::KeySource> source() const
    {
        struct Source : platform::KeySource {
            std::shared_ptr<platform::KeyMap> keys;
            bool onlyX11 = false;
            std::shared_ptr<bool> available;
            bool acquire() override { return *available; }
            bool read(platform::KeyMap& out) override
            {
                out = *keys;
                return *available;
            }
            bool seesOnlyX11Windows() const override { return onlyX11; }
        };
        auto s = std::make_unique<Source>();
        s->keys = down;
        s->onlyX11 = onlyX11Windows;
        s->available = available;
        return s;
    }
    void press(int code) { down->set(std::size_t(code)); }
    void release(int code) { down->reset(std::size_t(code)); }
};

// A session the test locks and unlocks by hand.
struct HandSession {
    struct Shared {
        bool front = true;
        std::function<void()> changed;
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    std::unique_ptr<platform::SessionState> state() const
    {
        struct State : platform::SessionState {
            std::shared_ptr<Shared> shared;
            bool inFront() const override { return shared->front; }
            void onChange(std::function<void()> changed) override { shared->changed = std::move(changed); }
        };
        auto s = std::make_unique<State>();
        s->shared = shared;
        return s;
    }
    void setInFront(bool front)
    {
        shared->front = front;
        if (shared->changed)
            shared->changed();
    }
};

} // namespace tarno::test
