// The session's gate for an API thread blocked on the debuggee: the blocked side raises `blocked`
// and waits on `event` for `value`; the debug-event thread takes the flag at every turn of its
// loop and, when it was raised, waits for debug events with its shorter time-out and hands the
// wait's result over. No operation of this kernel blocks an API thread, so the flag stays 0.
#pragma once

#include <cstdint>
#include <mutex>

#include "Kernel32Calls.h"

namespace kvn {

class ApiThreadBlocked {
public:
    ApiThreadBlocked();
    ~ApiThreadBlocked();
    ApiThreadBlocked(const ApiThreadBlocked&) = delete;
    ApiThreadBlocked& operator=(const ApiThreadBlocked&) = delete;

    // Replaces `blocked` with v and answers the old value.
    uint32_t exchange(uint32_t v);
    // The event thread's result for the blocked thread: stored in `value`, then `event` is set.
    void handOver(uint32_t result);

    NatHandle event = nullptr;  // auto-reset, not signalled, unnamed
    uint32_t value = 0;
    std::mutex lock;
    bool enabled = false;
    uint32_t blocked = 0;
};

}  // namespace kvn
