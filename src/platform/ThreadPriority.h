#pragma once
// Work that may take long and must never be in the way of playback or of
// the window (an archive being unpacked) runs on threads that yield to
// everything else.

namespace tarno::platform {

// Lowers the calling thread's CPU (and so its disk) priority; best effort.
void lowerThisThreadPriority();

} // namespace tarno::platform
