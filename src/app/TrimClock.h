#pragma once
// `时钟3`, the main window's 10 s clock that gives freed memory back to the
// system. Memory is freed in bulk only after something that allocates: a clip
// streams through buffers of its own, microphone chunks come three a second.
// So the clock runs from a play or a capture until it sees both ended, trims
// once more then, and sleeps: an idle Tarno is never woken by it. UI thread.

#include <QPointer>
#include <QTimer>

#include <functional>

namespace tarno::app {

struct TrimActivity {
    std::function<bool()> playing;   // a clip plays
    std::function<bool()> capturing; // the microphone is captured
    std::function<void()> trim;      // gives freed memory back
};

// Connects the clock; returns what wakes it (a play or a capture starts).
std::function<void()> armTrimClock(QTimer* clock, TrimActivity activity);

} // namespace tarno::app
