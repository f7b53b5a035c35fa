#pragma once
// Where a toast starts, where it rests and how the pointer moves it. Pure
// functions: the window feeds in screen figures and applies the answers.

#include <optional>

namespace tarno::notify {

// The primary screen as the toast sees it. The work area's bottom is the
// taskbar's top edge when the taskbar runs along the bottom, and the screen's
// bottom when there is none there, which keeps the toast on screen either way.
struct ScreenArea {
    int screenRight = 0; // first column beyond the screen (left + width)
    int workRight = 0;   // first column beyond the work area
    int workBottom = 0;  // first row below the work area
};

struct ToastPlacement {
    int startLeft = 0; // just beyond the right edge: the toast starts unseen
    int top = 0;
    int restLeft = 0;
    int slideSteps = 0; // steps of the slide-in and of the slide-out
};

// Fractions are truncated toward zero, so a 343-pixel toast slides 17 steps.
int slideSteps(int toastWidth);

ToastPlacement placeToast(const ScreenArea& screen, int toastWidth, int toastHeight);

struct HoverStep {
    bool arrowVisible = false;
    std::optional<int> moveTo; // new left edge, when the toast must move
};

// One look of the hover watcher. restLeft is 0 until the toast has come to
// rest. A pointer that leaves past the toast's right edge leaves it shifted.
HoverStep hoverStep(bool pointerOverToast, int restLeft, int pointerX, int currentLeft, int toastWidth);

} // namespace tarno::notify
