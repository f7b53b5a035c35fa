#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace tarno::platform {

void lowerThisThreadPriority()
{
    // On Linux a nice value belongs to the thread, and the disk scheduler
    // derives the thread's I/O priority from it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
}

} // namespace tarno::platform
