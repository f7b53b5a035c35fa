#pragma once
// The figures that make up a toast's motion and lifetime, in one table so the
// window, the notifier and the tests agree on them. Pixels are screen pixels.

namespace tarno::notify {

struct ToastTimings {
    static constexpr int width = 343;
    static constexpr int height = 142;

    static constexpr int slideStepPixels = 20;   // both directions
    static constexpr int slideInStepMs = 1;
    static constexpr int snapPauseMs = 10;       // before the final snap to the resting place
    static constexpr int restRightMargin = 5;    // from the right edge of the screen
    static constexpr int restAboveTaskbar = 20;  // above the taskbar's top edge
    static constexpr int hoverPollMs = 20;
    static constexpr int hoverShiftPixels = 3;   // a hovered toast steps this far left
    static constexpr int countdownTickMs = 1000; // one tick per second of lifetime
    static constexpr int holdPollMs = 100;       // while a close waits for the pointer to leave
    static constexpr int slideOutStepMs = 5;
    static constexpr int translucentOpacity = 230; // of 255
};

} // namespace tarno::notify
