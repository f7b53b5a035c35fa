#pragma once
// A plain X window of its own connection that takes the keyboard focus, to
// stand in for a game while keys are injected.

#include <cstdint>

namespace tarno::test {

class FocusWindow {
public:
    // Maps the window and gives it the focus; ok() tells whether that worked.
    FocusWindow();
    ~FocusWindow();
    FocusWindow(const FocusWindow&) = delete;
    FocusWindow& operator=(const FocusWindow&) = delete;

    bool ok() const { return focused; }
    // Gives it the focus again (another window may have taken it).
    bool focus();
    // True while this window has the display's keyboard focus.
    bool hasFocus() const;
    std::uint64_t id() const { return window; }

private:
    void* display = nullptr;
    std::uint64_t window = 0;
    bool focused = false;
};

} // namespace tarno::test
