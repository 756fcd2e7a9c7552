#pragma once
// The resident set of this process as the benchmarks read it: a field of its status, and a new peak
// started before a measured run.

#include <cstdint>

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"), or -1 where there is none.
std::int64_t StatusBytes(const char* field);
// Gives the allocator's free memory back to the system and starts a new peak of the resident set:
// the resident set now, or -1 where the peak cannot be restarted.
std::int64_t RestartPeakResidentSet();
