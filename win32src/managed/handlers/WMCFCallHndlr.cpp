#include "WMCFCallHndlr.h"

#include <cstring>
#include <memory>
#include <string>

#include "DbkTrace.h"
#include "ExprEng.h"
#include "IDbk.h"
#include "IProc.h"
#include "WMCEvHndlrMgr.h"
#include "WMCEvaluator.h"
#include "WMCClass.h"
#include "WMCEvent.h"
#include "WMCMemberLookup.h"
#include "WMCModule.h"
#include "WMCPCntrl.h"
#include "WMCProcServices.h"
#include "WMCThread.h"

namespace {

// The exception object a call in the debuggee raised: its class, found through the module and
// class the value reply names, and, when tracing, its message, stack text and result read field
// by field from the server. A class the process does not know is traced, never asserted.
void wmcTraceCallException(WMCProcServices* svc, WMCPCntrl* pc, const WMCValueReply& xv) {
    WMCEvaluator* eval = svc->defaultEvaluator();
    WMCModule* mod = eval ? eval->findModule(xv.words[0]) : nullptr;
    WMCClass* cls = mod ? mod->findClassByToken(xv.words[1]) : nullptr;
    if (!cls) {
        if (dbkDebugEnabled)
            dbkOds("fcall exception of unknown class 0x%x in module %d", unsigned(xv.words[1]), int(xv.words[0]));
        return;
    }
    if (!dbkDebugEnabled) return;
    for (const char* name : {"_message", "_stackTraceString", "_HResult"}) {
        const WMCFieldRec* f = nullptr;
        WMCClass* owner = nullptr;
        if (!findField(cls, name, &f, &owner, nullptr) || !f || !owner) continue;
        // The field's signature comes without its calling convention: its first byte is the type.
        uint32_t elemTy = f->sig.size > 0 ? static_cast<const uint8_t*>(f->sig.data)[0] : 0u;
        std::unique_ptr<WMCValueReply> v(pc->classGetFieldVal(
            svc->kernelProcId(), owner->module->moduleId, xv.valHandle, owner->token, f->token, elemTy, f->w[0], 0));
        if (!v || !v->rc.isOk() || !v->value.data || v->valSize <= 0) continue;
        if (elemTy == 0x0E) {
            // Text comes as UTF-8 with its terminator, bounded here by the reply's size.
            std::string text(static_cast<const char*>(v->value.data), size_t(v->valSize));
            text.resize(std::strlen(text.c_str()));
            dbkOds(name[1] == 'm' ? "_message <%s>" : "_stackTraceString <%s>", text.c_str());
        } else if (v->valSize >= 4) {
            uint32_t hr = 0;
            std::memcpy(&hr, v->value.data, 4);
            dbkOds("_Hresult 0x%x", unsigned(hr));
        }
    }
}

}  // namespace

WMCFCallHndlr::WMCFCallHndlr(IProc* proc, WMCProcServices* svc, WMCThread* t, ExprEng* eng)
    : WMCEvHndlr(proc, svc, EvHndlrOp_FCALL), thread(t), engine(eng), evaluator(eng ? eng->evaluator() : nullptr) {}

IThread* WMCFCallHndlr::inThread() { return thread; }

EvHndlrState_t WMCFCallHndlr::start(DbkRetVal& rv) {
    if (dbkDebugEnabled)
        dbkOds("WMCFCallHndlr::start( tOSId %d eval Id %d )", int(thread->osThreadId()),
               engine ? int(engine->fEvalId) : 0);
    dbkAssert(thread->IThread::threadState() == DbkTState_STOPPED);
    services->handlerManager()->registerHndlr(DbgEv_WMC_FEVAL_DONE, this, thread, nullptr, false);
    services->handlerManager()->registerHndlr(DbgEv_WMC_EXCEPTION, this, thread, nullptr, false);
    ++thread->funcCallsInProgress;
    services->setProcContinue(ContVal_CONTINUE, 0);
    rv = deferredErrCond.setDeferred(iProc->iDbk->deferredApiCounter);
    return EvHndlrState_ACTIVE;
}

void WMCFCallHndlr::advance(DbgEvent* dev) {
    auto* ev = static_cast<WMCEvent*>(dev);
    if (ev->eventCode == DbgEv_WMC_EXCEPTION) {
        WMCPCntrl* pc = services->pcntrlClient();
        // The exception object is fetched so that the server keeps it for the evaluation's report.
        std::unique_ptr<WMCValueReply> xv(
            pc ? pc->threadGetExcptVal(services->kernelProcId(), thread->osThreadId(), true, false) : nullptr);
        if (xv && xv->rc.isOk()) wmcTraceCallException(services, pc, *xv);
        if (!(ev->data[0] & WMCExcptUnhandled)) {
            services->setProcContinue(ContVal_CONTINUE, 0);
            return;
        }
        if (dbkDebugEnabled) dbkOds("fcall terminated by unhandled exception");
        engine->resultValId = -1;
        engine->byException = 1;
        engine->callAborted = true;
        std::unique_ptr<WMCGenericReply> term(pc ? pc->procTerminate(services->kernelProcId()) : nullptr);
        callEnded();
        return;
    }
    if (ev->eventCode == DbgEv_WMC_FEVAL_DONE) {
        engine->resultValId = int32_t(ev->data[1]);
        engine->byException = int32_t(ev->data[2]);
        if (dbkDebugEnabled)
            dbkOds(" fEvalId %d resultValId %d byException %d", int(ev->data[0]), int(engine->resultValId),
                   int(engine->byException));
        callEnded();
    }
}

void WMCFCallHndlr::callEnded() {
    if (evaluator) {
        evaluator->evalThread.signalCallEnded();
        evaluator->evalThread.waitDoneOrDeferred();
        if (evaluator->evalThread.operationComplete()) {
            services->setProcContinue(ContVal_NO_CONTINUE, 0);
            doCallBack = true;
        }
    }
    --thread->funcCallsInProgress;
    state = EvHndlrState_COMPLETED;
}
