/*
 * Each thread entry sits in two lists: the table's own list, which holds the entry itself, and its
 * process's list, which holds a pointer to it. The ThreadEntry constructor and destructor maintain
 * the second list, while PidMap's methods maintain the first. Because a thread's destructor
 * reaches into its owner, threads must be destroyed before their process. Lookups by OS thread id
 * go through a one-entry cache, rover, which must be cleared before the entry it points to is
 * freed. Nothing here takes a lock, so callers must serialise access, even for thread lookups,
 * since these write rover.
 */
#include "PidMap.h"

#include <new>

#include "DbkTrace.h"
#include "TraceNames.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace w64 {

namespace {

void closeOsHandle(void* h) {
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(h));
#else
    (void)h;
#endif
}

// Pairs with destroy: the memory comes from StdAlloc, so plain delete must not be used on the
// result. Answers null when the allocation fails, and callers have to check for that.
template <class T, class... Args>
T* make(Args&&... args) {
    void* mem = StdAlloc::get().alloc(int(sizeof(T)));
    dbkAssert(mem);
    return mem ? new (mem) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T>
void destroy(T* e) {
    e->~T();
    StdAlloc::get().free(e);
}

}  // namespace

// Both entry destructors close through this pointer, so a replacement sees the handles of entries
// destroyed after it is set.
PidMapCloseHandle pidMapCloseHandle = closeOsHandle;

// The names stand in the order of PidMapStopState_t, so a new state needs its name at the same
// index and a higher bound. State 4 gives NOT_CONTINUABLE; 5 falls through to the unknown text.
const char* pidMapStopStateStr(uint32_t state) {
    static const char* const names[] = {"RUNNING", "REPORTING", "PENDING_STATUS", "SYMPATHY_STOP", "NOT_CONTINUABLE"};
    return state < 5 ? names[state] : "UNKNOWN_PID_STOP_STATE";
}

const char* pidMapThreadTyStr(uint32_t type) {
    static const char* const names[] = {"INITIAL", "SERVICE", "PTHREADS_MANAGER", "PTHREADS_CLONE"};
    return type < 4 ? names[type] : "UNKNOWN_PID_MAP_THREAD_TYPE";
}

PidMap::ProcEntry::ProcEntry(DbkProcId_t id) : dbkProcId(id) {
    if (dbkDebugEnabled) dbkOds("ProcEntry::ProcEntry( %d)", int(id));
}

PidMap::ProcEntry::~ProcEntry() {
    if (dbkDebugEnabled) dbkOds("ProcEntry::~ProcEntry( %d)", int(dbkProcId));
    if (osProcH) pidMapCloseHandle(osProcH);
}

PidMap::ThreadEntry::ThreadEntry(ProcEntry* procOwner, uint32_t type)
    : dbkProcId(procOwner ? procOwner->dbkProcId : 0),
      owner(procOwner),
      threadTy(type),
      tracing(false),
      didExec(false),
      pendingInt3(false),
      pendingSigStop(false),
      haveRegs(false),
      trapSet(false),
      heldForOther(false) {
    dbkAssert(procOwner);
    // The member initialiser has already set this state, so the call only adds a trace line, which
    // shows osTid 0 because addThread fills in the id later.
    setStopState(THR_REPORTING);
    if (owner) {
        owner->threads.append(this);
        ++owner->nThreads;
    }
}

PidMap::ThreadEntry::~ThreadEntry() {
    if (dbkDebugEnabled) dbkOds("ThreadEntry::~ThreadEntry()");
    if (owner) {
        // The process's list holds separate nodes that point to threads, so the node is searched
        // for by value, then unlinked, destroyed and given back to the list's own allocator.
        ListBaseIter it(owner->threads);
        while (ListLink* l = it.next()) {
            auto* item = static_cast<ListOf<ThreadEntry*>::Item*>(l);
            if (item->val != this) continue;
            owner->threads.unlink(l);
            l->~ListLink();
            owner->threads.owner->free(l);
            --owner->nThreads;
            break;
        }
    }
    if (osThreadH) pidMapCloseHandle(osThreadH);
}

void PidMap::ThreadEntry::setStopState(PidMapStopState_t state) {
    // Traced before the check below, so a refused change shows up in the log as well.
    if (dbkDebugEnabled)
        dbkOds("setStopState(osTid %d) %s->%s", int(osTid), pidMapStopStateStr(stopState), pidMapStopStateStr(state));
    // A thread whose continuation failed can never be continued again: its state is final.
    if (stopState != THR_NOT_CONTINUABLE) stopState = state;
}

PidMap::~PidMap() {
    // Threads go first, because each one's destructor still edits its owner's list and count.
    while (ThreadEntry* t = threadEntries.first()) {
        threadEntries.unlink(t);
        destroy(t);
    }
    while (ProcEntry* p = procEntries.first()) {
        procEntries.unlink(p);
        destroy(p);
    }
}

void PidMap::addProc(DbkProcId_t id) {
    if (dbkDebugEnabled) dbkOds("PidMap::addProc dbkId %d", int(id));
    dbkAssert(findProcEntry(id) == nullptr);
    if (ProcEntry* p = make<ProcEntry>(id)) procEntries.append(p);
}

// Fills the first entry with this id whose osPid is still -1. After id 3 has been given 4120, a
// second call for 3 finds no such entry, keeps 4120 and ends in the assert.
void PidMap::setOSProcId(DbkProcId_t id, int64_t osPid) {
    if (dbkDebugEnabled) dbkOds("setOSProcId(DbkProcId_t %d) -> %d 0x%x", int(id), int(osPid), unsigned(osPid));
    IListIter<ProcEntry> it(procEntries);
    while (ProcEntry* p = it.next()) {
        if (p->dbkProcId == id && p->osPid == -1) {
            p->osPid = osPid;
            return;
        }
    }
    dbkAssert(!"setOSProcId: no entry without an OS id");
}

PidMap::ThreadEntry* PidMap::addThread(DbkProcId_t id, uint32_t threadTy, uint32_t osTid) {
    if (dbkDebugEnabled) dbkOds("PidMap::addThread dbkId %d osTid %d", int(id), int(osTid));
    ProcEntry* p = findProcEntry(id);
    dbkAssert(p);
    if (!p) return nullptr;
    rover = nullptr;
    ThreadEntry* t = make<ThreadEntry>(p, threadTy);
    if (!t) return nullptr;
    t->osTid = osTid;
    threadEntries.append(t);
    print();
    return t;
}

PidMap::ProcEntry* PidMap::findProcEntry(DbkProcId_t id) const {
    IListIter<ProcEntry> it(procEntries);
    while (ProcEntry* p = it.next())
        if (p->dbkProcId == id) return p;
    return nullptr;
}

PidMap::ProcEntry* PidMap::findProcByOSPid(int64_t osPid) const {
    IListIter<ProcEntry> it(procEntries);
    while (ProcEntry* p = it.next())
        if (p->osPid == osPid) return p;
    return nullptr;
}

// Repeated lookups of the same thread cost no walk. A miss leaves rover null, so the answer is
// null too.
PidMap::ThreadEntry* PidMap::findThreadByOSTid(uint32_t osTid) {
    if (dbkDebugEnabled) dbkOds("findThreadByOSTid( %d )", int(osTid));
    if (rover && rover->osTid == osTid) return rover;
    rover = nullptr;
    IListIter<ThreadEntry> it(threadEntries);
    while (ThreadEntry* t = it.next()) {
        if (t->osTid == osTid) {
            rover = t;
            break;
        }
    }
    return rover;
}

void PidMap::delThread(uint32_t osTid) {
    if (dbkDebugEnabled) dbkOds("PidMap::delThread tid %d", int(osTid));
    rover = nullptr;
    ThreadEntry* t = findThreadByOSTid(osTid);
    dbkAssert(t);
    if (t) delThreadEntry(t);
}

void PidMap::delThreadEntry(ThreadEntry* t) {
    if (dbkDebugEnabled) dbkOds("delThreadEntry osTID %d", int(t->osTid));
    // rover may point at this very entry; left set, the next lookup would read freed memory.
    rover = nullptr;
    threadEntries.unlink(t);
    // The destructor takes the thread off its process's list and closes its handle.
    destroy(t);
    print();
}

bool PidMap::kill(DbkProcId_t id, bool /*enqueue*/) {
    if (dbkDebugEnabled) dbkOds("PidMap::kill dbkPid %d", int(id));
    ProcEntry* p = findProcEntry(id);
    dbkAssert(p);
    if (!p) return true;
    // Each deletion unlinks the thread from its process's list, so take the first until none is left.
    while (ListLink* l = p->threads.firstLink()) delThread(static_cast<ListOf<ThreadEntry*>::Item*>(l)->val->osTid);
    // By now no thread refers to this process any more, so its entry can go.
    procEntries.unlink(p);
    destroy(p);
    dbkAssert(findProcEntry(id) == nullptr);
    return true;
}

bool PidMap::destruct() {
    if (dbkDebugEnabled) dbkOds("PidMap::destruct()");
    print();
    while (ProcEntry* p = procEntries.first()) kill(p->dbkProcId, false);
    return true;
}

void PidMap::print() const {
    if (!dbkDebugEnabled) return;
    IListIter<ProcEntry> it(procEntries);
    while (ProcEntry* p = it.next()) {
        dbkOds("ProcEntry: dbkId %d waitPid %d nTh %d pend %d res %d evState %s suspCount %d", int(p->dbkProcId),
               int(p->waitForTid), p->nThreads, p->nPending, p->nContParmSet, pidMapProcEvStateStr(p->eventState),
               int(p->suspCount));
        ListIter<ThreadEntry*> ti(p->threads);
        while (ThreadEntry** tp = ti.next()) {
            ThreadEntry* t = *tp;
            uint64_t ip = 0;
#ifdef _WIN64
            ip = t->regs.Rip;
#endif
            // Only the low 32 bits of the instruction pointer are shown: 0x7FF612345678 prints as
            // 0x12345678.
            dbkOds("ThreadEntry: dbkId %d osTId %d state %s @ 0x%08x tr %d rStat 0x%04hx pStop %d pInt3 %d ty %s",
                   int(t->dbkProcId), int(t->osTid), pidMapStopStateStr(t->getStopState()), unsigned(ip),
                   int(t->tracing), static_cast<unsigned short>(t->reportingStatus), int(t->pendingSigStop),
                   int(t->pendingInt3), pidMapThreadTyStr(t->threadTy));
        }
    }
}

}  // namespace w64
