// The managed exception breakpoint.
#include "WMCXEvBkPt.h"

#include <memory>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "KernelResStrings.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCThread.h"
#include "ClassInsp.h"
#include "ErrInsp.h"
#include "ExprEng.h"
#include "WMCEvaluator.h"
#include "WMCScopeLookup.h"
#include "WMCSingleVals.h"

namespace {

constexpr unsigned xEvAccessErrorRes = 2109;     // "variable access error"
constexpr unsigned xEvTitleRes = 2092;           // "current exception"
constexpr unsigned xEvUnhandledTitleRes = 2093;  // "current unhandled exception"

}  // namespace

WMCXEvBkPt::WMCXEvBkPt(IDbkBkPtClntOps* ops, ProcBreakpoints* proc, WMCProcServices* svc)
    : IXEvBkPt(ops, proc), services(svc) {
    if (dbkDebugEnabled) dbkOds("WMCXEvBkPt::WMCXEvBkPt");
}

WMCXEvBkPt::~WMCXEvBkPt() {
    // heldBy refers to the holder's own pointer to this object. It is cleared only if it still
    // names this one, so a breakpoint that has since taken its place is left alone.
    if (heldBy && *heldBy == this) *heldBy = nullptr;
}

void WMCXEvBkPt::verify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCXEvBkPt::verify");
    // There is no address to bind, so verification succeeds at once and module changes leave the
    // state as it is.
    markVerified(true);
}

void WMCXEvBkPt::unVerify() {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCXEvBkPt::unVerify");
    markVerified(false);
}

bool WMCXEvBkPt::reVerify(ILinkUnit*, bool) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled) scope.trace("WMCXEvBkPt::reVerify");
    if (dbkDebugEnabled) dbkOds("WMCXEvBkPt::reverify");
    return _isVerified;
}

void WMCXEvBkPt::print() {
    if (dbkDebugEnabled) dbkOds("XWMCXEvBkPt %s bkPt  isInv %d", _isVerified ? "VER" : "UNVER", int(_isInvalid));
}

void WMCXEvBkPt::replaceCallBacks(IDbkBkPtClntOps* ops) {
    // The old callbacks are released before the pointer is overwritten; no AddRef is made here for
    // the new ones.
    if (callBacks) callBacks->Release();
    callBacks = ops;
}

void WMCXEvBkPt::DbkRelease() {
    if (heldBy && *heldBy == this) *heldBy = nullptr;
    // The holder's pointer and heldBy are cleared before the base release, after which this object
    // may no longer exist and must not be touched.
    heldBy = nullptr;
    IXEvBkPt::DbkRelease();
}

// Fills the caller's record from the thread's stored exception information, asking the server only
// for the type name. The name is also kept in the thread's xEvTypeName, which inspXObj() reads
// later to find the class.
HRESULT DBK_CALL WMCXEvBkPt::occurInfo(IDbkThread* thread, DbkXEvInfo_t* info) {
    DBK_API_ENTER(session(), "WMCXEvBkPt::occurInfo");
    if (!thread || !info) return S_OK;
    auto* wmcThread = dynamic_cast<WMCThread*>(thread);
    dbkAssert(wmcThread);
    WMCProcServices* svc = liveServices();
    if (!wmcThread || !svc) return S_OK;
    if (wmcThread->xEvInfo.evType == DbkXEvBkPt_NONE) {
        // No exception stopped this thread: the record says nothing occurred, and the server
        // is not asked for an exception it does not have.
        wmcThread->xEvTypeName.clear();
        *info = DbkXEvInfo_t{};
        // The record points into the thread's string and owns no text, so the pointer is good only
        // until xEvTypeName changes or the thread goes away.
        info->evTypeName = wmcThread->xEvTypeName.c_str();
        return S_OK;
    }
    WMCPCntrl* pc = svc->pcntrlClient();
    std::unique_ptr<WMCValueReply> reply(
        pc ? pc->threadGetExcptVal(svc->kernelProcId(), wmcThread->osThreadId(), false, false) : nullptr);
    // No client, no reply, a failed result and an empty message are all treated alike: the access
    // error text takes the place of the type name.
    bool fetchErr = !reply || !reply->rc.isOk() || !reply->msg || !*reply->msg;
    // The name is copied into the thread's string because the reply, and the message with it, is
    // destroyed when this method returns.
    wmcThread->xEvTypeName = fetchErr ? kernelResString(xEvAccessErrorRes) : reply->msg;
    wmcThread->xEvInfo.evTypeName = wmcThread->xEvTypeName.c_str();
    if (dbkDebugEnabled) dbkOds("occurInfo: type name %s", wmcThread->xEvInfo.evTypeName);
    const DbkXEvInfo_t& x = wmcThread->xEvInfo;
    dbkAssert(x.evAddr.form == DAF_WMCIL);
    if (dbkDebugEnabled)
        dbkOds("xEvInfo() addr %s fetchErr %d class <%s>", wmcAddrStr(x.evAddr), int(fetchErr), x.evTypeName);
    *info = x;
    return S_OK;
    DBK_API_LEAVE
}

// Sends the same request as occurInfo() except that the last argument is true. A missing client or
// a refused request is returned as a failure code, whereas a missing thread or process gives S_OK.
HRESULT DBK_CALL WMCXEvBkPt::clearException(IDbkThread* thread) {
    DBK_API_ENTER(session(), "WMCXEvBkPt::clearException");
    auto* wmcThread = dynamic_cast<WMCThread*>(thread);
    dbkAssert(wmcThread);
    WMCProcServices* svc = liveServices();
    if (!wmcThread || !svc) return S_OK;
    WMCPCntrl* pc = svc->pcntrlClient();
    std::unique_ptr<WMCValueReply> reply(
        pc ? pc->threadGetExcptVal(svc->kernelProcId(), wmcThread->osThreadId(), false, true) : nullptr);
    if (!reply || !reply->rc.isOk()) {
        if (dbkDebugEnabled) dbkOds("WMCXEvBkPt::clearException refused");
        return HRESULT(0xE0000009u);
    }
    return S_OK;
    DBK_API_LEAVE
}

// Builds an inspector for the thread's current exception. It depends on the type name stored by
// occurInfo(): without one, no class is looked up and the result is an error inspector.
HRESULT DBK_CALL WMCXEvBkPt::inspXObj(IDbkThread* thread, IDbkInspect** insp) {
    DBK_API_ENTER(session(), "WMCXEvBkPt::inspXObj");
    // The output is set to null before the thread is checked, so an early return never leaves the
    // caller with a stale pointer.
    if (!insp) return S_OK;
    *insp = nullptr;
    auto* wmcThread = dynamic_cast<WMCThread*>(thread);
    if (!wmcThread) {
        dbkAssertFct("wmcThread", __FILE__, __LINE__);
        return S_OK;
    }
    auto* eval = dynamic_cast<WMCEvaluator*>(wmcThread->getCurrEvaluator());
    if (dbkDebugEnabled) dbkOds(" currEval %s", eval ? eval->identString() : "none");
    // The access error text can stand here in place of a type name, so it is compared and excluded
    // before the class lookup, as is an empty name.
    const std::string& typeName = wmcThread->xEvTypeName;
    WMCClass* cls = nullptr;
    if (eval && !typeName.empty() && typeName != kernelResString(xEvAccessErrorRes))
        cls = findClass(eval->primary()->currAppDom, typeName.c_str());
    CodePos noPos{0, 0, 0};
    CLRInspect* made = nullptr;
    ExprEng* eng = eval ? eval->exprEng() : nullptr;
    if (cls && eng) {
        unsigned title = wmcThread->xEvInfo.evType == DbkXEvBkPt_UNHANDLED ? xEvUnhandledTitleRes : xEvTitleRes;
        eng->setCurrScope(noPos, wmcThread, 0, "");
        // The value is built only when the expression engine has a scope for this thread;
        // otherwise made stays null and the error inspector is used.
        if (eng->haveCurrScope) {
            ExcptVal value(eval, wmcThread, cls);
            made = new ClassInsp(wmcThread, eval, kernelResString(title), noPos, cls, &value);
            made->valRefresh();
        }
    }
    // An exception whose class cannot be had is shown as the access error it is.
    if (!made) made = new ErrInsp(wmcThread, eval, kernelResString(xEvAccessErrorRes), noPos, 0);
    *insp = made;
    return S_OK;
    DBK_API_LEAVE
}
