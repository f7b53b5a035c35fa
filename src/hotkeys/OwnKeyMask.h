#pragma once
// A key source that hides the key Tarno itself holds down (the talk key): the
// key sources see pressed keys wherever they come from, and a key of our own
// must never fire one of our hotkeys. While Tarno holds it the key reads as
// up; a user holding the same key then is not seen either.

#include "platform/KeySource.h"

#include <functional>
#include <memory>

namespace tarno::hotkeys {

class OwnKeyMask final : public platform::KeySource {
public:
    // `ownKey`: the key code Tarno holds down now, 0 for none.
    OwnKeyMask(std::unique_ptr<platform::KeySource> inner, std::function<int()> ownKey)
        : inner(std::move(inner)), ownKey(std::move(ownKey))
    {
    }

    bool acquire() override { return inner->acquire(); }
    bool read(platform::KeyMap& keys) override
    {
        if (!inner->read(keys))
            return false;
        if (const int own = ownKey(); own > 0 && own < int(keys.size()))
            keys.reset(std::size_t(own));
        return true;
    }
    int wakeDescriptor() const override { return inner->wakeDescriptor(); }
    bool takeWakeUps() override { return inner->takeWakeUps(); }
    bool seesOnlyX11Windows() const override { return inner->seesOnlyX11Windows(); }

private:
    std::unique_ptr<platform::KeySource> inner;
    std::function<int()> ownKey;
};

} // namespace tarno::hotkeys
