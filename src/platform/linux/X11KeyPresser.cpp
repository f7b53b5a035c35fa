// Pressing keys on X11 through XTEST, on a connection of our own. The server
// takes the key as coming from its XTEST keyboard: every X11 client sees it,
// raw events included, so the key sources see it too (the hotkey side hides
// it, see hotkeys/OwnKeyMask.h).

#include "platform/KeyPresser.h"
#include "platform/linux/KeyPositions.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tarno::platform {

namespace {

class X11KeyPresser final : public KeyPresser {
public:
    ~X11KeyPresser() override
    {
        if (display)
            XCloseDisplay(display);
    }

    bool press(int keyCode) override { return fake(keyCode, true); }
    bool release(int keyCode) override { return fake(keyCode, false); }

    bool isDown(int keyCode) override
    {
        const int evdev = evdevOfKeyCode(keyCode);
        if (evdev < 0 || !open())
            return false;
        char map[32];
        XQueryKeymap(display, map);
        const int x = evdev + x11KeyOffset;
        return (map[x / 8] & (1 << (x % 8))) != 0;
    }

private:
    bool open()
    {
        if (!display) {
            display = XOpenDisplay(nullptr);
            int event = 0, error = 0, major = 0, minor = 0;
            if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
                XCloseDisplay(display);
                display = nullptr;
            }
        }
        return display != nullptr;
    }

    bool fake(int keyCode, bool down)
    {
        const int evdev = evdevOfKeyCode(keyCode);
        if (evdev < 0 || !open())
            return false;
        if (!XTestFakeKeyEvent(display, unsigned(evdev + x11KeyOffset), down ? True : False, CurrentTime))
            return false;
        // Returns once the server has taken the key, so a clip started next
        // is never ahead of it.
        XSync(display, False);
        return true;
    }

    Display* display = nullptr;
};

} // namespace

std::unique_ptr<KeyPresser> makeX11KeyPresser()
{
    return std::make_unique<X11KeyPresser>();
}

} // namespace tarno::platform
