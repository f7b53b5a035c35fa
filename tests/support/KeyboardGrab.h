#pragma once
// Another client holding the whole keyboard of the test display with a grab,
// as a lock screen does, for as long as this lives.

namespace tarno::test {

class KeyboardGrab {
public:
    KeyboardGrab();
    ~KeyboardGrab();
    KeyboardGrab(const KeyboardGrab&) = delete;
    KeyboardGrab& operator=(const KeyboardGrab&) = delete;

    bool ok() const { return grabbed; }

private:
    void* display = nullptr;
    bool grabbed = false;
};

} // namespace tarno::test
