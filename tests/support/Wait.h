#pragma once
// Waiting for something another process or thread brings about, without an
// event loop (Qt tests use QtEventWait.h). Limits are generous upper bounds
// for slow machines, never measurements; the step is how long a check may lag.

#include <chrono>
#include <functional>

namespace tarno::test {

// Checks `condition` every `step` until it holds or `limit` passes; it is
// checked once more at the limit, so a slow last step cannot fail a wait.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20),
             std::chrono::milliseconds step = std::chrono::milliseconds(50));

} // namespace tarno::test
