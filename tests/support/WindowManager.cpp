#include "support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tarno::test {
namespace {

// No tray, no menus, one desktop: only the managing and stacking.
constexpr const char* Config = R"(<?xml version="1.0"?>
<JWM>
  <Desktops width="1" height="1"/>
  <FocusModel>click</FocusModel>
</JWM>
)";

// The announcement names a window of the manager's; once the manager is
// gone that window is too, even if the root property stays behind.
bool wmAnnounced()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Window root = DefaultRootWindow(d);
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window announced = None;
    if (XGetWindowProperty(d, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && type == XA_WINDOW && count == 1)
        announced = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    bool alive = false;
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    if (announced != None && XQueryTree(d, root, &rootReturn, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !alive; ++i)
            alive = children[i] == announced;
        if (children)
            XFree(children);
    }
    XCloseDisplay(d);
    return alive;
}

} // namespace

WindowManager::WindowManager()
{
    dir.write("jwmrc", Config);
    const std::string config = dir.file("jwmrc");
    char* argv[] = {const_cast<char*>("jwm"), const_cast<char*>("-f"), const_cast<char*>(config.c_str()), nullptr};
    pid_t child = -1;
    if (posix_spawnp(&child, "jwm", nullptr, nullptr, argv, environ) != 0)
        return;
    pid = child;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        if (wmAnnounced()) {
            running = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WindowManager::~WindowManager() { stop(); }

void WindowManager::stop()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
    running = false;
    // jwm clears its announcement on the way out; wait for it so the next
    // test starts without a window manager.
    for (int i = 0; i < 100 && wmAnnounced(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace tarno::test
