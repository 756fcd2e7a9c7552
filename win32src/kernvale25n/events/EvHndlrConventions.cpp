#include "EvHndlrConventions.h"

#include <string>

#include "DbgEvent.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "NatErrCond.h"
#include "NatProc.h"
#include "NatSession.h"
#include "NatThread.h"

namespace kvn {

DbkRetVal hndlrDeferredStart(EvHndlr& h, bool callBack) {
    NatSession& s = h.iProc->session;
    if (callBack) h.doCallBack = 1;
    h.deferredErrCond.errNum = int32_t(s.newDeferredApiId());
    return h.deferredErrCond.setDeferred(s.deferredApiCounter);
}

DbkRetVal hndlrRefusedStart(DbkErr_t code) { return DbkRetVal(code, false); }

void hndlrComplete(EvHndlr& h, uint32_t code) {
    if (code == 0)
        h.deferredErrCond.setOK();
    else
        setErr(h.deferredErrCond, code);
    h.state = EvHndlrState_COMPLETED;
}

void hndlrReportStop(EvHndlr& h, NatThread* thread, uint32_t mask) {
    if (thread) h.iProc->changeWhyStopped(thread, mask);
    h.iProc->resumeFromEvent(ContVal_NO_CONTINUE, thread);
}

uint32_t hndlrReduceVal(const DbgEvent& ev) {
    return ev.group == DbgEvent::REDUCE && ev.reduceEv.first ? ev.reduceEv.first->reduceVal : ReduceVal_NONE;
}

void hndlrUnexpectedTransition(const char* name, uint32_t reduceVal) {
    if (dbkDebugEnabled) dbkOds("%s: unexpected reduce transition: %s", name, reduceValStr(reduceVal));
    const std::string cond = std::string("(! \"") + name + "\" \": unexpected reduce transition\")";
    dbkAssertFct(cond.c_str(), __FILE__, __LINE__);
}

}  // namespace kvn
