#pragma once
// Connecting to the sound server, shared by playback and capture. Each audio
// instance and the capture service keep a threaded main loop and a context of
// their own, so one of them waiting on the server never holds up another.

#include "platform/AudioLibrary.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarno::platform::pulse {

// Makes a new context on `loop` into `context` (which must be null), with
// `stateChanged` as its state callback, connects it without spawning a
// server and waits until it is ready (true) or has failed (false; `context`
// is then left for the caller to drop). Call with the loop locked; the
// callback must signal the loop.
bool connectContext(pa_threaded_mainloop* loop, pa_context*& context, pa_context_notify_cb_t stateChanged,
                    void* userdata);

struct SinkEntry {
    std::uint32_t index = 0;
    AudioDevice device;
    std::uint32_t rate = 48000;
};

// A threaded main loop and the context on it. The loop runs from
// construction to destruction; the context is made on first use and made
// again when the server went away (a restart of the sound server).
class PulseConnection {
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // False when no main loop could be made: nothing below may be called.
    bool usable() const { return mainloop != nullptr; }
    pa_threaded_mainloop* loop() const { return mainloop; }
    pa_context* context() const { return ctx; }

    void lock() { pa_threaded_mainloop_lock(mainloop); }
    void unlock() { pa_threaded_mainloop_unlock(mainloop); }

    // The rest expect the lock to be held.

    bool ready() const { return ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY; }
    // A ready context, made anew when there is none or the last one failed.
    // Whoever has streams on it drops them before (`ready()` tells when).
    bool connect();
    void disconnect();
    // Waits until the operation has run (its callback must signal); takes
    // null for an operation that could not be started.
    void waitFor(pa_operation* op);
    // For callbacks that end a wait.
    void signal() { pa_threaded_mainloop_signal(mainloop, 0); }
    static void signalStream(pa_stream*, int, void* connection);

    // The server's sinks in the order they appeared, and the name of its
    // default sink (empty when it has none or did not answer).
    std::vector<SinkEntry> listSinks(std::string& defaultName);

private:
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* ctx = nullptr;
};

// Holds a connection's main loop lock for a scope.
class ConnectionLock {
public:
    explicit ConnectionLock(PulseConnection& c) : connection(c) { connection.lock(); }
    ~ConnectionLock() { connection.unlock(); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    PulseConnection& connection;
};

} // namespace tarno::platform::pulse
