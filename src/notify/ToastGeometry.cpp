/*
 * Works out a toast's slide and resting place from screen figures, and the move for each hover
 * poll, in whole pixels and without touching a window.
 */
#include "notify/ToastGeometry.h"

#include "notify/ToastTimings.h"

namespace tarno::notify {

int slideSteps(int toastWidth)
{
    return toastWidth > 0 ? toastWidth / ToastTimings::slideStepPixels : 0;
}

ToastPlacement placeToast(const ScreenArea& screen, int toastWidth, int toastHeight)
{
    ToastPlacement p;
    p.startLeft = screen.screenRight;
    p.top = screen.workBottom - toastHeight - ToastTimings::restAboveTaskbar;
    // With workRight 1920 and width 343 this is 1572; 17 steps of 20 from screenRight 1920 reach
    // 1580, and the notifier's final snap covers the last 8.
    p.restLeft = screen.workRight - toastWidth - ToastTimings::restRightMargin;
    p.slideSteps = slideSteps(toastWidth);
    return p;
}

HoverStep hoverStep(bool pointerOverToast, int restLeft, int pointerX, int currentLeft, int toastWidth)
{
    HoverStep step;
    if (pointerOverToast) {
        step.arrowVisible = true;
        // Still sliding in: the resting place is not known yet.
        if (restLeft != 0)
            step.moveTo = restLeft - ToastTimings::hoverShiftPixels;
        return step;
    }
    if (restLeft != 0 && pointerX < currentLeft + toastWidth)
        step.moveTo = restLeft;
    return step;
}

} // namespace tarno::notify
