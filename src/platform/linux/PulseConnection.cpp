/*
 * Runs requests to the sound server as blocking calls: each starts an asynchronous libpulse
 * operation, sleeps on the main loop and is woken by a callback on the loop's thread. The wait
 * releases the loop lock while it sleeps, so those callbacks can run, and takes it back before the
 * state is read again. A context must be ready before sinks are listed.
 */
#include "platform/linux/PulseConnection.h"

#include <algorithm>

namespace tarno::platform::pulse {

bool connectContext(pa_threaded_mainloop* loop, pa_context*& context, pa_context_notify_cb_t stateChanged,
                    void* userdata)
{
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Tarno");
    if (!context)
        return false;
    pa_context_set_state_callback(context, stateChanged, userdata);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    for (;;) {
        auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        // The state was read under the lock, so no change can slip in between that check and this
        // wait.
        pa_threaded_mainloop_wait(loop);
    }
}

PulseConnection::PulseConnection()
{
    mainloop = pa_threaded_mainloop_new();
    if (mainloop)
        pa_threaded_mainloop_start(mainloop);
}

PulseConnection::~PulseConnection()
{
    if (!mainloop)
        return;
    lock();
    disconnect();
    unlock();
    // Stopping joins the loop's thread, which needs the lock itself: called with the lock held,
    // this would deadlock.
    pa_threaded_mainloop_stop(mainloop);
    pa_threaded_mainloop_free(mainloop);
}

bool PulseConnection::connect()
{
    if (ready())
        return true;
    // A failed attempt leaves its context in `ctx`, so it is dropped here before the next one.
    disconnect();
    return connectContext(
        mainloop, ctx,
        [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); }, this);
}

void PulseConnection::disconnect()
{
    if (!ctx)
        return;
    // Cleared first, since disconnecting changes the state and would call back into this object.
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    ctx = nullptr;
}

void PulseConnection::waitFor(pa_operation* op)
{
    if (!op)
        return;
    // Losing the server cancels the operation, and the state callback's signal ends the wait.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(mainloop);
    pa_operation_unref(op);
}

void PulseConnection::signalStream(pa_stream*, int, void* connection)
{
    static_cast<PulseConnection*>(connection)->signal();
}

// Sinks reported with indexes 7 and 3 come back as 3, 7, so init(1) picks index 3.
std::vector<SinkEntry> PulseConnection::listSinks(std::string& defaultName)
{
    struct Query {
        PulseConnection* self;
        std::vector<SinkEntry> sinks;
        std::string defaultName;
    } q{this, {}, {}};
    waitFor(pa_context_get_sink_info_list(
        ctx,
        [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* q = static_cast<Query*>(user);
            // The list's last call carries no sink, only a nonzero `eol`.
            if (eol == 0 && info) {
                SinkEntry e;
                e.index = info->index;
                e.device.name = info->name ? info->name : "";
                e.device.displayName = info->description ? info->description : e.device.name;
                e.rate = info->sample_spec.rate;
                q->sinks.push_back(std::move(e));
            }
            q->self->signal();
        },
        &q));
    waitFor(pa_context_get_server_info(
        ctx,
        [](pa_context*, const pa_server_info* info, void* user) {
            auto* q = static_cast<Query*>(user);
            if (info && info->default_sink_name)
                q->defaultName = info->default_sink_name;
            q->self->signal();
        },
        &q));
    // The server numbers sinks in the order they appeared; keep that.
    std::sort(q.sinks.begin(), q.sinks.end(), [](auto& a, auto& b) { return a.index < b.index; });
    defaultName = std::move(q.defaultName);
    return std::move(q.sinks);
}

} // namespace tarno::platform::pulse
