#pragma once
// Hands memory the process no longer uses back to the system. The passthrough
// allocates a buffer per chunk all the time it runs, so the main window asks
// for this every few seconds to keep the resident size small.

namespace tarno::platform {

void trimWorkingSet();

} // namespace tarno::platform
