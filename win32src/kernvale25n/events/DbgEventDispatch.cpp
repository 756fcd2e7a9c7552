/*
 * Prepares a debug event for the handlers and turns it into follow-up events. preface checks a
 * Win32 event against the process it names, marks that process suspended and tells the caller
 * whether to dispatch. reduce and setAdvance then rewrite the same record in place, and from then
 * on procOf and threadOf use the stored pointers instead of looking up OS ids. Reduce instances
 * form a linked list that the record owns and consumes from the front.
 */
#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "EvHndlr.h"
#include "NatDebugApi.h"
#include "NatSession.h"
#include "NatThread.h"
#include "PsHelperCalls.h"
#include "W32EvThread.h"
#include "W32Proc.h"

namespace {

// The thread snapshot of systems other than NT, where a process's threads need not all have
// reported their creation. Looked up once; where a function is missing the count is not taken.
kvn::NatDynaModule natPrefaceKernel32("KERNEL32", false);
kvn::NatDynaApi<kvn::NatSnapshotFn> natPrefaceSnapshot(natPrefaceKernel32, "CreateToolhelp32Snapshot", true);
kvn::NatDynaApi<kvn::NatThread32Fn> natPrefaceThreadFirst(natPrefaceKernel32, "Thread32First", true);
kvn::NatDynaApi<kvn::NatThread32Fn> natPrefaceThreadNext(natPrefaceKernel32, "Thread32Next", true);

// The OS threads of a process, or -1 when they cannot be counted.
int natPrefaceOsThreads(uint32_t pid) {
    auto snapshot = natPrefaceSnapshot.get();
    auto first = natPrefaceThreadFirst.get();
    auto next = natPrefaceThreadNext.get();
    if (!snapshot || !first || !next) return -1;
    void* snap = snapshot(kvn::kNatSnapThread, 0);
    // Both null and the invalid handle value -1 count as failure.
    if (!snap || snap == reinterpret_cast<void*>(intptr_t(-1))) return -1;
    int count = 0;
    kvn::NatThreadEntry32 te{};
    // The system requires the structure's size to be set before the first call.
    te.dwSize = sizeof te;
    for (int32_t more = first(snap, &te); more; more = next(snap, &te)) {
        if (te.th32OwnerProcessID != pid) continue;
        ++count;
        if (dbkDebugEnabled)
            dbkOds("th32 : thread id:%08X\tpri:%u\n", unsigned(te.th32ThreadID),
                   unsigned(te.tpBasePri + te.tpDeltaPri));
    }
    kvn::natCloseProcessHandle(snap);
    return count;
}

}  // namespace

namespace kvn {

// Appends at the tail by following the address of each next pointer, so an empty list needs no
// special case and instances are handled in the order they were added.
void ReduceEvent::addInstance(EvHndlr* from, EvHndlr* to, uint32_t reduceVal) {
    auto* inst = new ReduceInstance{from, to, reduceVal, nullptr};
    ReduceInstance** at = &first;
    while (*at) at = &(*at)->next;
    *at = inst;
    ++nInst;
    if (dbkDebugEnabled) dbkOds("ReduceEvent::addInstance hndlr 0x%x nInst %d", unsigned(uintptr_t(to)), int(nInst));
}

// The finished instance is deleted here, so pointers to it must not be kept across this call. On
// an empty list nothing changes and the result is false.
bool ReduceEvent::nextInstance() {
    if (nInst != 0 && first) {
        ReduceInstance* gone = first;
        first = gone->next;
        delete gone;
        --nInst;
        if (dbkDebugEnabled)
            dbkOds("ReduceEvent::nextInstance() currHndlr 0x%x nInst %d",
                   unsigned(uintptr_t(first ? first->toHndlr : nullptr)), int(nInst));
    }
    return nInst != 0 && first;
}

void ReduceEvent::clear() {
    while (first) {
        ReduceInstance* gone = first;
        first = gone->next;
        delete gone;
    }
    nInst = 0;
}

NatProc* DbgEvent::procOf() const {
    if (group != WIN32_EV) return iProc;
    if (!iDbk) return nullptr;
    return dynamic_cast<NatProc*>(iDbk->findProcByOsId(pid));
}

NatThread* DbgEvent::threadOf() const {
    if (group != WIN32_EV) return iThread;
    NatProc* proc = procOf();
    return proc ? dynamic_cast<NatThread*>(proc->findThreadByOsId(tid)) : nullptr;
}

// Events of other groups, and those whose process the session does not know, pass through without
// any suspension.
bool DbgEvent::preface() {
    if (group == 1) {
        dbkAssert((!"unexpected WIN16 event"));
        return true;
    }
    if (group != WIN32_EV) return true;
    NatProc* proc = procOf();
    if (!proc) return true;
    if (auto* w = dynamic_cast<W32Proc*>(proc); w && w->terminatePending == 1 && w->threadSeen == 0) {
        // Every thread of an NT process reports its creation; elsewhere a terminating process is
        // killed at its continue only once the system shows no thread the kernel has not seen.
        w->threadSeen = 1;
        if (iDbk && !iDbk->multiProcOk) {
            const int osThreads = natPrefaceOsThreads(w->osProcId());
            // A count of -1 leaves threadSeen at 1. With 3 OS threads but 2 known ones it returns
            // to 0, so the next event of this process counts again.
            if (osThreads >= 0 && osThreads != w->nThread) {
                if (dbkDebugEnabled)
                    dbkOds("unreported threads OS threads %d dbk threads %d", osThreads, int(w->nThread));
                w->threadSeen = 0;
            }
        }
    }
    // The exit of a thread the process does not list is answered on the spot, before the
    // suspension below, and false keeps it from the handlers.
    if (code == kW32ExitThreadEvent && !proc->findThreadByOsId(tid)) {
        if (dbkDebugEnabled) dbkOds("DbgEvent::preface() : skipping unexpected EXIT_THREAD");
        proc->resumeFromEvent(ContVal_CONTINUE, nullptr);
        return false;
    }
    proc->suspendedByEvent(tid);
    return true;
}

// The first call converts the record and drops old instances; later calls only add to it and must
// name the same process and thread, or null. Two calls in a row therefore leave one event with two
// instances. evNum is kept.
void DbgEvent::reduce(EvHndlr* fromHndlr, EvHndlr* toHndlr, uint32_t reduceVal, NatProc* proc, NatThread* thread) {
    if (group == REDUCE) {
        if (thread) dbkAssert((iThread == thread));
        if (proc) dbkAssert((iProc == proc));
    } else {
        // Once the group changes, procOf no longer searches by pid, so the pointers have to be
        // stored with it.
        iThread = thread;
        iProc = proc;
        group = REDUCE;
        reduceEv.clear();
    }
    reduceEv.addInstance(fromHndlr, toHndlr, reduceVal);
}

// Unlike reduce, this discards pending instances and takes a new event number, so the advance
// counts as an event of its own.
void DbgEvent::setAdvance(EvHndlr* hndlr, uint32_t data, NatProc* proc, NatThread* thread) {
    reduceEv.clear();
    handler = hndlr;
    advData = data;
    iProc = proc;
    iThread = thread;
    group = ADVANCE;
    evNum = natNextDbgEventSerial();
}

}  // namespace kvn
