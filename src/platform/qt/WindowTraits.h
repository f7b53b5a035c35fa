#pragma once
// Window flags shared by the toast and the game-mode overlays, kept in one
// place because each window system has its own quirks about them.

class QWidget;

namespace tarno::platform {

struct WindowTraits {
    bool clickThrough = false; // every pointer event goes to the window below
    bool stayOnTop = true;
    bool takeFocus = false;    // never steal the keyboard from the game
};

// Call before the window is first shown.
void applyWindowTraits(QWidget* window, const WindowTraits& traits);

} // namespace tarno::platform
