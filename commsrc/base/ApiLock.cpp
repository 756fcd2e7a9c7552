#include "ApiLock.h"

#include "DbkOs.h"
#include "IDbk.h"

namespace {
constexpr uint32_t kApiTraceWord = DbkODS_ENTRYTRACE | DbkODS_DBKAPI;
}

ApiLock::ApiLock(IDbk& session, const char* traceName, DbkTimingInfo& timing)
    : sess(session), name(traceName ? traceName : ""), locked(false) {
    timing.registerOnce();
    timer.info = &timing;
    timer.start = dbkTimingStart();
    if (dbkDebugEnabled) dbkOds(kApiTraceWord, "[API-> %s", name);
    if (os_threadid() != sess.evalThreadId) {
        sess.apiLock.lock();
        ++sess.apiDepth;
        sess.inApi = true;
        locked = true;
    }
}

ApiLock::~ApiLock() {
    if (locked) {
        if (--sess.apiDepth == 0) sess.apiCallDone();
        sess.inApi = false;
        if (dbkDebugEnabled) dbkOds(kApiTraceWord, "<-API] %s", name);
        sess.apiLock.unlock();
    }
    if (dbkTimingOn() && timer.start != 0) {
        timer.info->ticks += os_fasttick() - timer.start;
        timer.info->count += 1;
    }
}

bool dbkStubAssert(const char* text, const char* file, int line) {
    try {
        dbkAssertFct(text, file, line);
    } catch (...) {
        return false;
    }
    return true;
}

bool apiSessionAborted(const IDbk* session) { return !session || session->isSessionAborted(); }

HRESULT apiAbortedByException() {
    if (dbkDebugEnabled) dbkOds("api aborted by exception");
    return HRESULT(DBK_NOT_CONNECTED);
}
