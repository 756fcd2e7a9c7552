// The session's current debug event as its trace line reads it: an OS debug event (with its
// exception record), a reduction, an advance, a Java or a request-broker event, each numbered by
// the kernel's event counter. The event back end fills the record. The same record is what the
// handler list dispatches: it names the process and thread, and a handler may turn it into a
// reduce event (instances for other handlers) or carry an advance of one handler.
#pragma once

#include <cstdint>

namespace kvn {

class EvHndlr;
class NatProc;
class NatSession;
class NatThread;

// One handler's share of a reduced event.
struct ReduceInstance {
    EvHndlr* fromHndlr = nullptr;
    EvHndlr* toHndlr = nullptr;
    uint32_t reduceVal = 0;
    ReduceInstance* next = nullptr;
};

// The instances of a reduce event, owned by it; a copy starts empty.
struct ReduceEvent {
    ReduceInstance* first = nullptr;
    int32_t nInst = 0;

    ReduceEvent() = default;
    ReduceEvent(const ReduceEvent&) {}
    ReduceEvent& operator=(const ReduceEvent&) = delete;
    ~ReduceEvent() { clear(); }
    void addInstance(EvHndlr* from, EvHndlr* to, uint32_t reduceVal);
    // Frees the first instance; whether instances remain.
    bool nextInstance();
    void clear();
};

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

    // The dispatch: the session, the process and thread the event concerns (a Win32 event names
    // them by OS id), the reduce body and the OS event of a Win32 event.
    NatSession* iDbk = nullptr;
    NatThread* iThread = nullptr;
    NatProc* iProc = nullptr;
    ReduceEvent reduceEv;
    uint32_t advData = 0;
    bool syntheticEvent = false;
    const struct W32DebugEvent* osEvent = nullptr;

    // Writes the event's trace line (two for an exception).
    static void traceEvent(const DbgEvent& ev);

    NatProc* procOf() const;
    NatThread* threadOf() const;
    // The checks before a Win32 event is dispatched; false: it was answered and goes nowhere.
    bool preface();
    // Makes the record a reduce event (or adds to one) with an instance for toHndlr.
    void reduce(EvHndlr* fromHndlr, EvHndlr* toHndlr, uint32_t reduceVal, NatProc* proc, NatThread* thread);
    // Makes the record an advance of hndlr, numbered by the kernel's event counter.
    void setAdvance(EvHndlr* hndlr, uint32_t data, NatProc* proc, NatThread* thread);
};

}  // namespace kvn
