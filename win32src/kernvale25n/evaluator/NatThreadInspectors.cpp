// A thread's inspectors: one over an expression, and one over the locals of the frame the client
// counts, found among the thread's stack sites.
#include "ApiLock.h"
#include "DbkTrace.h"
#include "NatInspect32.h"
#include "NatThread.h"

namespace kvn {

namespace {

// The quality of a site whose frame the evaluator knows by source.
constexpr int natInspSourceSite = 2;

}  // namespace

HRESULT DBK_CALL NatThread::newInsp(LPSTR expr, CodePos* pos, int32_t frame, IDbkInspect** out) {
    DBK_API_ENTER(iDbk, "W32Thread::newInsp");
    auto* insp = new NatInspect32(*this);
    insp->inspect(expr, pos ? *pos : CodePos{0, 0, 0}, frame);
    insp->AddRef();
    if (out) *out = insp;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL NatThread::newInspLocals(CodePos* pos, int32_t ideFrame, IDbkInspect** out) {
    DBK_API_ENTER(iDbk, "W32Thread::newInspLocals");
    if (out) *out = nullptr;
    if (!callStack.collected) callStack.collectStackInfo();
    const int n = callStack.nItems();
    if (dbkDebugEnabled) dbkOds("W32Thread::newInspLocals IDE frame request %d nItems %d", int(ideFrame), n);
    int32_t evalFrame = -1;
    for (int i = 0; i < n; ++i) {
        const StackItem& si = callStack.item(i);
        if (dbkDebugEnabled)
            dbkOds("si[%d] index %d frameNo %d quality %d", i, int(si.index), int(si.frameNo), si.quality);
        if (i == ideFrame - 1 && si.quality == natInspSourceSite) {
            evalFrame = int32_t(si.index);
            if (dbkDebugEnabled) dbkOds("evalFrameNo->%d", int(evalFrame));
        }
    }
    if (evalFrame < 0) return S_OK;
    auto* insp = new NatInspect32(*this);
    insp->inspectLocals(pos ? *pos : CodePos{0, 0, 0}, evalFrame);
    insp->AddRef();
    if (out) *out = insp;
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace kvn
