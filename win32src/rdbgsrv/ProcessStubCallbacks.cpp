// The process stub as the kernel's process client ops: each callback goes to the client's
// process callbacks and its answer back to the kernel. New threads and evaluators get stubs of
// their own, bound to this process, whose callbacks go to the proxies the client made for them.
#include <cstring>

#include "DbkTrace.h"
#include "StubClasses.h"

namespace {

enum ProcCallbackCode : uint32_t {
    addrToStringCode = 172,
    ntfyEvaluatorDeltaCode = 173,
    ntfyModulePreLoadCode = 174,
    ntfyNewEventLogDataCode = 175,
    ntfyNewThreadCode = 176,
    ntfyProcGoneCode = 177,
    ntfyThreadGoneCode = 178,
    stopOnFirstAddrCode = 179,
};

#define PROC_CALLBACK_TRACE(op) \
    DBK_ENTRY_TRACE(scope);     \
    if (dbkDebugEnabled) scope.trace("callback RS_IDbkProc::" #op)

}  // namespace

HRESULT DBK_CALL RS_IDbkProc::ntfyNewEventLogData() {
    PROC_CALLBACK_TRACE(ntfyNewEventLogData);
    startCallback(ntfyNewEventLogDataCode);
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkProc::ntfyProcGone() {
    PROC_CALLBACK_TRACE(ntfyProcGone);
    startCallback(ntfyProcGoneCode);
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkProc::ntfyThreadGone(DbkThreadId_t threadId) {
    PROC_CALLBACK_TRACE(ntfyThreadGone);
    startCallback(ntfyThreadGoneCode);
    writeU32(uint32_t(threadId));
    return finishCallback();
}

HRESULT DBK_CALL RS_IDbkProc::ntfyNewThread(DbkThreadId_t threadId, IDbkThreadClntOps** callBacks) {
    PROC_CALLBACK_TRACE(ntfyNewThread);
    startCallback(ntfyNewThreadCode);
    writeU32(uint32_t(threadId));
    RS_IDbkThread* thread = rdbgSrvObjFactory().make_RS_IDbkThread(srv, 0, "RS_IDbkThread");
    IDbkThread* api = nullptr;
    if (apiPtr) apiPtr->getThread(threadId, &api);
    thread->apiPtr = api;
    thread->ourProc = this;
    writeU32(thread->srvId);
    HRESULT r = finishCallback();
    thread->callbackId = readU32();
    if (callBacks) *callBacks = thread->clntOps();
    return r;
}

HRESULT DBK_CALL RS_IDbkProc::stopOnFirstAddr(const DbkProcAddr_t* addr, IDbkThread* thread,
                                              DbkShouldStop_t* decision) {
    PROC_CALLBACK_TRACE(stopOnFirstAddr);
    DbkProcAddr_t none{};
    uint32_t threadId = threadStubId(thread);
    startCallback(stopOnFirstAddrCode);
    writeBytes(addr ? addr : &none, 16);
    writeU32(threadId);
    HRESULT r = finishCallback();
    uint32_t answer = readU32();
    if (decision) *decision = DbkShouldStop_t(answer);
    return r;
}

HRESULT DBK_CALL RS_IDbkProc::addrToString(const DbkProcAddr_t* addr, uint32_t word, LPSTR buf, uint32_t bufSize,
                                           int32_t* value) {
    PROC_CALLBACK_TRACE(addrToString);
    DbkProcAddr_t none{};
    startCallback(addrToStringCode);
    writeBytes(addr ? addr : &none, 16);
    writeU32(word);
    writeU32(bufSize);
    HRESULT r = finishCallback();
    // The client answers the value first, then the text.
    uint32_t answer = readU32();
    char* text = readString();
    if (buf && bufSize > 0) {
        // The text is cut to the kernel's buffer and stays terminated.
        size_t n = text ? strnlen(text, bufSize - 1) : 0;
        if (n) std::memcpy(buf, text, n);
        buf[n] = 0;
    }
    if (value) *value = int32_t(answer);
    return r;
}

HRESULT DBK_CALL RS_IDbkProc::ntfyEvaluatorDelta(DbkEvalTy_t evalTy, BOOL added, IDbkEvaluatorClntOps** callBacks) {
    PROC_CALLBACK_TRACE(ntfyEvaluatorDelta);
    startCallback(ntfyEvaluatorDeltaCode);
    writeU32(uint32_t(evalTy));
    writeU32(uint32_t(added));
    RS_IDbkEvaluator* evaluator = nullptr;
    if (added) {
        evaluator = rdbgSrvObjFactory().make_RS_IDbkEvaluator(srv, 0, "RS_IDbkEvaluator");
        IDbkEvaluator* api = nullptr;
        if (apiPtr) apiPtr->getEvaluator(evalTy, &api);
        evaluator->apiPtr = api;
        evaluator->ourProc = this;
    }
    writeU32(evaluator ? evaluator->srvId : 0);
    HRESULT r = finishCallback();
    uint32_t clientId = readU32();
    if (evaluator) evaluator->callbackId = clientId;
    if (callBacks) *callBacks = evaluator ? evaluator->clntOps() : nullptr;
    return r;
}

HRESULT DBK_CALL RS_IDbkProc::ntfyModulePreLoad(LPSTR path, BOOL* ignoreSyms, LPSTR* symDirs) {
    PROC_CALLBACK_TRACE(ntfyModulePreLoad);
    startCallback(ntfyModulePreLoadCode);
    writeString(path);
    HRESULT r = finishCallback();
    uint32_t ignore = readU32();
    // The directories live in this stub's pool, as long as the stub.
    char* dirs = readString();
    if (ignoreSyms) *ignoreSyms = BOOL(ignore);
    if (symDirs) *symDirs = dirs;
    return r;
}
