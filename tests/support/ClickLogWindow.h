#pragma once
// A plain X window, no toolkit, that records every button press it gets:
// the "game" below an overlay. Its background is one solid colour, so
// screenshots can tell it from whatever covers it. Uses its own display
// connection; call clicks() to take in what arrived.

#include <string>
#include <vector>

namespace tarno::test {

struct Click {
    int rootX = 0;
    int rootY = 0;
};

class ClickLogWindow {
public:
    // background: 0xRRGGBB.
    ClickLogWindow(int x, int y, int width, int height, unsigned background = 0x2060c0,
                   const std::string& title = "click log");
    ~ClickLogWindow();
    ClickLogWindow(const ClickLogWindow&) = delete;
    ClickLogWindow& operator=(const ClickLogWindow&) = delete;

    bool ok() const { return window != 0; }
    unsigned long id() const { return window; }

    // Waits until the window is mapped and painted (up to timeoutMs).
    bool waitMapped(int timeoutMs = 5000);
    // Presses received so far, reading what the server has sent.
    const std::vector<Click>& clicks();
    // Waits until at least n presses arrived (up to timeoutMs).
    bool waitForClicks(std::size_t n, int timeoutMs = 5000);
    void raise();

private:
    void pump();

    void* display = nullptr; // Display*, kept out of this header
    unsigned long window = 0;
    bool mapped = false;
    std::vector<Click> received;
};

} // namespace tarno::test
