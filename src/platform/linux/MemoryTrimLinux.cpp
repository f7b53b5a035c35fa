#include "platform/MemoryTrim.h"

#include <malloc.h>

namespace tarno::platform {

void trimWorkingSet()
{
    ::malloc_trim(0);
}

} // namespace tarno::platform
