/*
 * Begins an asynchronous connect to the sound server, then sleeps on the loop until the context's
 * state settles, giving the caller a plain yes or no.
 */
#include "platform/linux/PulseContext.h"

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
        // The wait gives up the loop's lock so its thread can run `stateChanged`; any signal may
        // wake it, hence the fresh state check.
        pa_threaded_mainloop_wait(loop);
    }
}

} // namespace tarno::platform::pulse
