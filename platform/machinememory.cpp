/*
 * Reads the physical memory size from the operating system, with 0 when the query fails.
 */
#include "platform/machinememory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace stelk {

std::size_t physicalmemory() {
#if defined(_WIN32)
    MEMORYSTATUSEX m;
    // Windows requires the structure's length to be filled in before the call.
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m)) return 0;
    return static_cast<std::size_t>(m.ullTotalPhys);
#else
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size);
#endif
}

}  // namespace stelk
