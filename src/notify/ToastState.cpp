/*
 * Keeps one toast's open, closing and rest values in step, and counts its lifetime down in ticks.
 */
#include "notify/ToastState.h"

namespace tarno::notify {

ToastState::Serial ToastState::begin()
{
    ++current;
    open = true;
    closing = false;
    restLeftValue = 0;
    return current;
}

bool ToastState::beginClose()
{
    if (closing || !open)
        return false;
    closing = true;
    return true;
}

void ToastState::finishClose()
{
    open = false;
    restLeftValue = 0;
}

void ToastState::rest(Serial serial, int left)
{
    if (isLive(serial))
        restLeftValue = left;
}

bool ToastCountdown::tick()
{
    if (endless || remaining == 0)
        return false;
    // From 2 the ticks give false, then true; the check above keeps later ones false.
    return --remaining == 0;
}

} // namespace tarno::notify
