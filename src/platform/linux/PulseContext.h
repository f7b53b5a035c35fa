#pragma once
// Connecting to the sound server, shared by playback and capture. Each keeps
// its own threaded main loop and context; only the handshake is the same.

#include <pulse/pulseaudio.h>

namespace tarno::platform::pulse {

// Makes a new context on `loop` into `context` (which must be null), with
// `stateChanged` as its state callback, connects it without spawning a
// server and waits until it is ready (true) or has failed (false; `context`
// is then left for the caller to drop). Call with the loop locked; the
// callback must signal the loop.
bool connectContext(pa_threaded_mainloop* loop, pa_context*& context, pa_context_notify_cb_t stateChanged,
                    void* userdata);

} // namespace tarno::platform::pulse
