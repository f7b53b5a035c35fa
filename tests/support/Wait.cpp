/*
 * Polls a condition against a steady-clock deadline, so setting the system time neither shortens
 * nor stretches a wait.
 */
#include "support/Wait.h"

#include <thread>

namespace tarno::test {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit, std::chrono::milliseconds step)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(step);
    }
    return condition();
}

} // namespace tarno::test
