/*
 * Reads the process's memory figures from the Linux status file and restarts the peak before a
 * measurement, with -1 as the answer wherever the system offers neither.
 */
#include "process_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

std::int64_t StatusBytes(const char* field) {
    std::int64_t bytes = -1;
#if defined(__linux__)
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
                // The figure is given in kB: "VmRSS: 2048 kB" becomes 2097152.
                bytes = std::atoll(line + length + 1) * 1024;
                break;
            }
        std::fclose(f);
    }
#else
    (void)field;
#endif
    return bytes;
}

std::int64_t RestartPeakResidentSet() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
#if defined(__linux__)
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        bool reset = std::fputs("5", f) >= 0;
        // The write is buffered, so a refusal may show only when the file is closed.
        reset &= std::fclose(f) == 0;
        if (reset) return StatusBytes("VmRSS");
    }
#endif
    return -1;
}
