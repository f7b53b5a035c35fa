/*
 * Supplies a session state that always reports being in front, so its onChange callback is dropped
 * uncalled.
 */
#include "platform/SessionState.h"

namespace tarno::platform {

std::unique_ptr<SessionState> makeFixedSessionState()
{
    struct Fixed final : SessionState {
        bool inFront() const override { return true; }
        void onChange(std::function<void()>) override {}
    };
    return std::make_unique<Fixed>();
}

} // namespace tarno::platform
