// The breakpoint stubs as the kernel's breakpoint client ops: occurrences and verification go to
// the client's proxy for the breakpoint, and a source breakpoint asks it for its file and line.
// The client's answers go back to the kernel.
#include "DbkTrace.h"
#include "StubClasses.h"

#define BKPT_CALLBACK_TRACE(stub, op) \
    DBK_ENTRY_TRACE(scope);           \
    if (dbkDebugEnabled) scope.trace("callback %s::" #op, (stub).name())

namespace {

// [callbackId][code] behind a reset of the bytes sent.
void sendHead(RS_Stub& stub, uint32_t code) {
    stub.srv->beginCallback();
    stub.writeU32(stub.callbackId);
    stub.writeU32(code);
}

// The trailer, the client's nested requests, then its result.
HRESULT awaitResult(RS_Stub& stub) {
    stub.srv->waitForResult();
    return HRESULT(stub.readU32());
}

}  // namespace

HRESULT forwardWhenOccurs(RS_Stub& stub, uint32_t code, const DbkProcAddr_t* address, IDbkThread* thread,
                          DbkShouldStop_t* shouldStop) {
    BKPT_CALLBACK_TRACE(stub, whenOccurs);
    // The process stub made the thread's stub when the thread was announced.
    uint32_t threadId = stub.threadStubId(thread);
    DbkProcAddr_t none{};
    sendHead(stub, code);
    stub.writeBytes(address ? address : &none, 16);
    stub.writeU32(threadId);
    HRESULT r = awaitResult(stub);
    uint32_t decision = stub.readU32();
    if (shouldStop) *shouldStop = DbkShouldStop_t(decision);
    return r;
}

HRESULT forwardOnVerified(RS_Stub& stub, uint32_t code, BOOL isVerified, BOOL isInvalid) {
    BKPT_CALLBACK_TRACE(stub, onVerified);
    sendHead(stub, code);
    stub.writeU32(uint32_t(isVerified));
    stub.writeU32(uint32_t(isInvalid));
    return awaitResult(stub);
}

HRESULT DBK_CALL RS_IDbkSrcBkPt::getFn(LPSTR* fileName) {
    BKPT_CALLBACK_TRACE(*this, getFn);
    static const uint32_t code = dbkMethodCode("IDbkSrcBkPtClntOps", "getFn");
    startCallback(code);
    HRESULT r = finishCallback();
    // The name lives in this stub's pool, as long as the stub.
    char* name = readString();
    if (fileName) *fileName = name;
    return r;
}

HRESULT DBK_CALL RS_IDbkSrcBkPt::getLn(int32_t* lineNo) {
    BKPT_CALLBACK_TRACE(*this, getLn);
    static const uint32_t code = dbkMethodCode("IDbkSrcBkPtClntOps", "getLn");
    startCallback(code);
    HRESULT r = finishCallback();
    uint32_t line = readU32();
    if (lineNo) *lineNo = int32_t(line);
    return r;
}
