/*
 * Creates the event a blocked thread waits on, swaps the blocked flag under a mutex, and passes a
 * result across by storing it and then signalling.
 */
#include "ApiThreadBlocked.h"

#include "DbkTrace.h"

namespace kvn {

ApiThreadBlocked::ApiThreadBlocked() : event(CreateEventA(nullptr, false, false, nullptr)) {
    if (dbkDebugEnabled) dbkOds("ApiThreadBlocked::ApiThreadBlocked()");
}

ApiThreadBlocked::~ApiThreadBlocked() {
    if (event) CloseHandle(event);
}

uint32_t ApiThreadBlocked::exchange(uint32_t v) {
    std::lock_guard<std::mutex> hold(lock);
    const uint32_t old = blocked;
    blocked = v;
    return old;
}

void ApiThreadBlocked::handOver(uint32_t result) {
    // Stored before the signal, so a waiter released by the event reads this result.
    value = result;
    if (event) SetEvent(event);
}

}  // namespace kvn
