#pragma once
// Keys pressed "by hand" on the test display, through XTEST (xdotool), so
// they arrive like real keyboard input whatever window has the focus.

#include <string>

namespace tarno::test {

// `key` is an X key name as xdotool takes it ("q", "F1", "Control_L").
// Each returns false when xdotool could not be run or failed.
bool keyDown(const std::string& key);
bool keyUp(const std::string& key);
// Gives an X window (by id) the keyboard focus and waits until it has it.
bool focusWindow(unsigned long windowId);

// Switches the display's keyboard layout (setxkbmap) and puts the previous
// one back when it goes out of scope.
class ScopedKeyboardLayout {
public:
    explicit ScopedKeyboardLayout(const std::string& layout);
    ~ScopedKeyboardLayout();
    ScopedKeyboardLayout(const ScopedKeyboardLayout&) = delete;
    ScopedKeyboardLayout& operator=(const ScopedKeyboardLayout&) = delete;

    bool ok() const { return switched; }

private:
    std::string previous;
    bool switched = false;
};

} // namespace tarno::test
