#pragma once
// Lets the Qt event loop run until a condition holds. The bound only keeps a
// broken setup from hanging a test; passing never depends on it.

#include <functional>

namespace tarno::test {

bool processEventsUntil(const std::function<bool()>& condition, int boundMs = 10000);
// Runs the event loop for about `ms`, e.g. to let timers fire.
void processEventsFor(int ms);

} // namespace tarno::test
