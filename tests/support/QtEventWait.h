#pragma once
// Waiting in Qt tests while the event loop keeps running, so windows map,
// paint and take timer ticks. Timeouts are generous upper bounds for slow
// machines, never measurements.

#include <functional>

namespace tarno::test {

// Runs the event loop for about ms milliseconds.
void processEventsFor(int ms);

// Runs the event loop until done() is true; false when timeoutMs passed first.
bool waitUntilWithEvents(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace tarno::test
