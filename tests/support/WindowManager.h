#pragma once
// A small real window manager (jwm) on the test display, for tests where
// stacking and reparenting matter. Started by the constructor with a bare
// configuration of our own, stopped by its process id in the destructor.

#include "support/TempDir.h"

namespace tarno::test {

class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True once jwm runs and has announced itself on the root window.
    bool ok() const { return running; }

private:
    void stop();

    TempDir dir;
    int pid = -1;
    bool running = false;
};

} // namespace tarno::test
