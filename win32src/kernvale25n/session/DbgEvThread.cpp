/*
 * Runs the caller's thread procedure on a thread of its own, held back until it is resumed, and
 * ends it on request. Requests reach the thread through two events, signalled only when its idle
 * or parked flag says it waits. Stopping clears the running word, which the procedure must watch,
 * wakes the thread and waits for its end.
 */
#include "DbgEvThread.h"

#include "DbkTrace.h"
#include "NatSession.h"

#ifdef _WIN32
#include <windows.h>
#include <process.h>
#endif

namespace kvn {

DbgEvThread::DbgEvThread(uint32_t group, const char* threadName, NatSession& s, ThreadProc threadProc)
    : eventGroup(group),
      name(threadName),
      wakeEvent(kvn::CreateEventA(nullptr, true, false, nullptr)),
      secondEvent(kvn::CreateEventA(nullptr, true, false, nullptr)),
      session(s),
      proc(threadProc) {
    if (dbkDebugEnabled) dbkOds("DbgEvThread(%s)", name);
#ifdef _WIN32
    unsigned id = 0;
    // Created suspended, so the procedure cannot see the record before its constructors are done
    // and resume is called.
    threadHandle = reinterpret_cast<void*>(_beginthreadex(nullptr, 0, threadEntry, this, CREATE_SUSPENDED, &id));
    threadId = id;
#endif
}

#ifdef _WIN32
unsigned __stdcall DbgEvThread::threadEntry(void* arg) {
    DbgEvThread* self = static_cast<DbgEvThread*>(arg);
    self->started = 1;
    return self->proc(*self);
}
#endif

void DbgEvThread::resume() {
#ifdef _WIN32
    if (threadHandle) ResumeThread(static_cast<HANDLE>(threadHandle));
#else
    // A second resume must not assign over a joinable std::thread, which would end the program;
    // after a stop no thread is started.
    if (!hostThread.joinable() && !stopped)
        hostThread = std::thread([this] {
            started = 1;
            proc(*this);
        });
#endif
}

DbgEvThread::~DbgEvThread() {
    if (dbkDebugEnabled) dbkOds("~DbgEvThread(%s)", name);
    // The thread may still wait on the two events, so it has to end before their handles are
    // closed.
    stopThread();
    if (wakeEvent) kvn::CloseHandle(wakeEvent);
    if (secondEvent) kvn::CloseHandle(secondEvent);
}

void DbgEvThread::requestPending() {
    // Only a thread that waits is signalled: every signal is a call into the system.
    if (idle.exchange(false)) kvn::SetEvent(secondEvent);
    // The exchange reads and clears the flag in one step, so of several requests during one wait
    // only the first signals.
    if (parked.exchange(false)) kvn::SetEvent(wakeEvent);
}

void DbgEvThread::stopThread() {
    if (stopped) return;
    stopped = true;
#ifdef _WIN32
    HANDLE h = static_cast<HANDLE>(threadHandle);
    if (running.exchange(0) == 0) {
        if (h) ResumeThread(h);
    } else if (session.currEvThread == this) {
        kvn::SetEvent(wakeEvent);
        kvn::SetEvent(secondEvent);
    }
    if (h && WaitForSingleObject(h, 500) != WAIT_OBJECT_0) {
        if (dbkDebugEnabled) dbkOds(" ERROR : Event Thread did not exit normally");
        BOOL rc = TerminateThread(h, 42);
        if (dbkDebugEnabled) dbkOds(" TerminateThread rc = %d", int(rc));
    }
#else
    if (running.exchange(0) != 0 && session.currEvThread == this) {
        kvn::SetEvent(wakeEvent);
        kvn::SetEvent(secondEvent);
    }
    // This join has no time limit: it returns only once the procedure has found the running word
    // at 0 and left.
    if (hostThread.joinable()) hostThread.join();
#endif
}

}  // namespace kvn
