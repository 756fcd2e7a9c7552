// The session's current debug event as its trace line reads it: an OS debug event (with its
// exception record), a reduction, an advance, a Java or a request-broker event, each numbered by
// the kernel's event counter. The event back end fills the record.
#pragma once

#include <cstdint>

namespace kvn {

struct DbgEvent {
    enum Group : uint32_t { WIN32_EV = 2, REDUCE = 8, ADVANCE = 16, JAVA = 32, ORB = 64 };

    uint32_t group = 0;
    uint32_t evNum = 0;  // the kernel's event counter
    // OS, Java and request-broker events: the event code and where it happened.
    uint32_t code = 0;
    uint32_t pid = 0;
    uint32_t tid = 0;
    // An exception event (code 1): its record.
    uint32_t exceptionCode = 0;
    uint32_t exceptionAddress = 0;
    uint32_t accessKind = 0;  // an access violation's first parameter: 0 read, 1 write
    uint32_t accessAddress = 0;
    // A reduction: the event's value before and after.
    uint32_t oldValue = 0;
    uint32_t newValue = 0;
    // An advance: the handler it names.
    const void* handler = nullptr;

    // Writes the event's trace line (two for an exception).
    static void traceEvent(const DbgEvent& ev);
};

}  // namespace kvn
