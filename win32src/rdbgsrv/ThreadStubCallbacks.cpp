// The thread stub as the kernel's thread client ops: thread events and first-chance exceptions
// go to the callbacks the client returned for the thread, and the client's decision comes back.
#include "DbkMethodCodes.h"
#include "DbkTrace.h"
#include "StubClasses.h"

namespace {

#define THREAD_CALLBACK_TRACE(op) \
    DBK_ENTRY_TRACE(scope);       \
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkThread::" #op)

uint32_t threadCallbackCode(const char* method) { return dbkMethodCode("IDbkThreadClntOps", method); }

}  // namespace

HRESULT DBK_CALL RS_IDbkThread::ntfyThread(DbkThreadEv_t ev) {
    THREAD_CALLBACK_TRACE(ntfyThread);
    static const uint32_t code = threadCallbackCode("ntfyThread");
    startCallback(code);
    writeU32(uint32_t(ev));
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkThread::ntfy1stChanceException(uint32_t word, uint32_t exceptionCode, int32_t* doStop) {
    THREAD_CALLBACK_TRACE(ntfy1stChanceException);
    static const uint32_t code = threadCallbackCode("ntfy1stChanceException");
    startCallback(code);
    writeU32(word);
    writeU32(exceptionCode);
    HRESULT r = finishCallback();
    uint32_t decision = readU32();
    if (doStop) *doStop = int32_t(decision);
    return r;
}
