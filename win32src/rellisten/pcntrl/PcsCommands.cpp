// The command table of the process-control core and its process commands: INIT, CONTINUE, stop,
// terminate, detach and function breakpoints. Commands not served yet are answered INVALID_REQUEST.
#include "PcsCommands.h"

#include <memory>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "PCSFuncBkPt.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "PcsValues.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

void pcsReplyResult(WMCPcntrlSrv& srv, uint32_t code, DbkRetVal rc, uint32_t firstWord) {
    WMCGenericReply reply(code);
    reply.rc = rc;
    reply.val1 = firstWord;
    reply.put(srv.channel);
}

namespace {

const DbkRetVal invalidRequest(DbkErr_INVALID_REQUEST, false);

bool serveContinue(WMCPcntrlSrv& srv, CmdContinue& cmd) {
    if (dbkDebugEnabled) dbkOds("continuing proc dbkId %d", int(cmd.dbkProcId));
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    if (state) state->continueProcess();
    pcsReplyResult(srv, PCS_CONTINUE, state ? DbkRetVal() : invalidRequest);
    // Whatever the answer, the callback that waits returns to the runtime.
    return true;
}

// The runtime's object of a debuggee that has one.
ICorDebugProcess* runtimeProcessOf(WMCPcntrlSrv& srv, PCSProcState* state) {
    if (!state || !state->icorProc || !srv.corDbg) return nullptr;
    ICorDebugProcess* proc = nullptr;
    HRESULT hr = srv.corDbg->GetProcess(state->osPid, &proc);
    // The debuggee can end between its last event and this command: the runtime no longer knows it.
    if (FAILED(hr) && dbkDebugEnabled)
        dbkOds("runtime has no process %u: 0x%08X", unsigned(state->osPid), unsigned(hr));
    return FAILED(hr) ? nullptr : proc;
}

void serveStop(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd) {
    if (dbkDebugEnabled) dbkOds(" stopping proc dbkId %d", int(cmd.dbkProcId));
    ICorDebugProcess* proc = runtimeProcessOf(srv, srv.findProc(cmd.dbkProcId));
    if (!proc) {
        pcsReplyResult(srv, PCS_PROC_STOP, invalidRequest);
        return;
    }
    HRESULT hr = proc->Stop(1000);
    proc->Release();
    // The client learns of the stop before the reply.
    srv.postMsg(WMCOsEv_STOP_COMPLETED, cmd.dbkProcId, 0, 0, reinterpret_cast<void*>(uintptr_t(SUCCEEDED(hr) ? 1 : 0)));
    pcsReplyResult(srv, PCS_PROC_STOP, DbkRetVal());
}

void serveTerminate(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd) {
    if (dbkDebugEnabled) dbkOds("terminating proc dbkId %d", int(cmd.dbkProcId));
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    bool ok = state && state->terminate() == 0;
    pcsReplyResult(srv, PCS_PROC_TERMINATE, ok ? DbkRetVal() : invalidRequest);
}

bool serveDetach(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd) {
    if (dbkDebugEnabled) dbkOds("detaching proc dbkId %d", int(cmd.dbkProcId));
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    ICorDebugProcess* proc = state ? state->icorProc : nullptr;
    if (!proc) {
        pcsReplyResult(srv, PCS_PROC_DETACH, invalidRequest);
        return false;
    }
    proc->AddRef();
    bool detached = SUCCEEDED(proc->Stop(1000));
    if (detached) {
        SetEvent(srv.corEventHandled);
        srv.procList.unlink(state);
        pcsDelete(state);
        static DbkTimingInfo timing("Detach API", __FILE__, __LINE__);
        EntryTrace scope(timing);
        HRESULT hr = proc->Detach();
        if (dbkDebugEnabled) dbkOds("detach hr %p", reinterpret_cast<void*>(uintptr_t(uint32_t(hr))));
        srv.mkWaitHandleVec();
    }
    ULONG refs = proc->Release();
    if (dbkDebugEnabled) dbkOds(" RELINTF procPtr ref %d", int(refs));
    pcsReplyResult(srv, PCS_PROC_DETACH, detached ? DbkRetVal() : invalidRequest);
    return detached;
}

void serveFuncBkPt(WMCPcntrlSrv& srv, CmdProcFuncBkPt& cmd) {
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSModule* module = state ? state->findModule(int32_t(cmd.modId)) : nullptr;
    if (!module) {
        pcsReplyResult(srv, PCS_PROC_FUNC_BKPT, DbkRetVal(), 0);
        return;
    }
    if (!cmd.set) {
        if (PCSFuncBkPt* bp = state->findFuncBkPt(cmd.bkptId)) {
            state->funcBkPts.unlink(bp);
            if (bp->iCorFuncBkPt) bp->iCorFuncBkPt->Activate(FALSE);
            pcsDelete(bp);
        }
        pcsReplyResult(srv, PCS_PROC_FUNC_BKPT, DbkRetVal(), 0);
        return;
    }
    ICorDebugFunction* function = nullptr;
    ICorDebugCode* code = nullptr;
    ICorDebugFunctionBreakpoint* iBp = nullptr;
    HRESULT hr = module->icorMod->GetFunctionFromToken(cmd.funcTok, &function);
    if (FAILED(hr) || !function) {
        if (dbkDebugEnabled) dbkOds("GetFunctionFromToken tok 0x%x failed err %d", unsigned(cmd.funcTok), int(hr));
    } else {
        hr = cmd.il ? function->GetILCode(&code) : function->GetNativeCode(&code);
        if ((FAILED(hr) || !code) && dbkDebugEnabled)
            dbkOds(cmd.il ? "GetILCode failed %d" : "GetNativeCode failed %d", int(hr));
    }
    if (code) {
        hr = code->CreateBreakpoint(cmd.offset, &iBp);
        if ((FAILED(hr) || !iBp) && dbkDebugEnabled) dbkOds("CreateBreakpoint(IL) failed %d", int(hr));
        if (FAILED(hr)) pcsRelease(iBp);
    }
    pcsRelease(code);
    pcsRelease(function);
    if (!iBp) {
        pcsReplyResult(srv, PCS_PROC_FUNC_BKPT, DbkRetVal(DbkErr_INVALID_BREAKPOINT, false), 0);
        return;
    }
    auto* bp = pcsNew<PCSFuncBkPt>(*state, module, cmd.funcTok, int32_t(cmd.offset), cmd.il, iBp);
    state->funcBkPts.append(bp);
    pcsReplyResult(srv, PCS_PROC_FUNC_BKPT, DbkRetVal(), uint32_t(bp->id));
}

}  // namespace

void pcsReplyInvalid(WMCPcntrlSrv& srv, uint32_t code) {
    // A reply that carries its payload whatever the result keeps it, zeroed, so that the client's
    // reading stays in step.
    std::unique_ptr<WMCPCntrlReply> reply(WMCPCntrlReply::create(code));
    if (!reply) reply = std::make_unique<WMCGenericReply>(code);
    // A start whose record cannot be read starts nothing.
    reply->rc = code == PCS_PROC_START ? DbkRetVal(DbkErr_PROC_CREATE_ERROR, false) : invalidRequest;
    reply->put(srv.channel);
}

bool pcsServe(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd) {
    switch (cmd.code) {
        case PCS_INIT: {
            auto& init = static_cast<CmdWords&>(cmd);
            srv.syncHWnd = reinterpret_cast<HWND>(uintptr_t(init.words[0]));
            if (dbkDebugEnabled) dbkOds("init: syncHWnd %p", static_cast<void*>(srv.syncHWnd));
            pcsReplyResult(srv, PCS_INIT, DbkRetVal());
            return false;
        }
        case PCS_CONTINUE: return serveContinue(srv, static_cast<CmdContinue&>(cmd));
        case PCS_PROC_STOP: serveStop(srv, cmd); return false;
        case PCS_PROC_TERMINATE: serveTerminate(srv, cmd); return false;
        case PCS_PROC_DETACH: return serveDetach(srv, cmd);
        case PCS_PROC_FUNC_BKPT: serveFuncBkPt(srv, static_cast<CmdProcFuncBkPt&>(cmd)); return false;
        case PCS_MODULE_INFO: pcsModuleInfo(srv, static_cast<CmdModuleInfo&>(cmd)); return false;
        case PCS_MODULE_PATH: pcsModulePath(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_MODULE_RESOLVE_TYPEREF: pcsResolveTypeRef(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_GET_FIELD_ATTR: pcsGetFieldAttr(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_ARRAY_GET_DIMS: pcsArrayGetDims(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_APP_DOM_INFO: pcsAppDomInfo(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_FUNC_ILDIS: pcsFuncILDis(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_CLASS_INFO: pcsClassInfo(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_FUNC_INFO: pcsFuncInfo(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_PROC_START: {
            WMCProcStartReply reply;
            srv.doStartCmd(static_cast<CmdProcStart&>(cmd), reply);
            reply.put(srv.channel);
            return false;
        }
        case PCS_THREAD_GET_CONTEXT:
        case PCS_THREAD_SET_CONTEXT:
        case PCS_THREAD_CALL_FUNC:
        case PCS_THREAD_GET_STACK:
        case PCS_THREAD_GET_STACK_VAL:
        case PCS_THREAD_GET_EXCEPT_VAL:
        case PCS_THREAD_CREATE_STEPPER:
        case PCS_THREAD_CREATE_FEVAL:
        case PCS_THREAD_DELETE_FEVAL:
        case PCS_THREAD_INSTR_STEP:
        case PCS_THREAD_GET_LOG_DATA:
        case PCS_THREAD_GET_GPARM_TYPE: return pcsServeThreadCommand(srv, cmd);
        case PCS_ENUM_PROCS: srv.doEnumProcsCmd(); return false;
        case PCS_PROC_CREATE_VALI: doValICmd(srv, static_cast<CmdProcCreateValI&>(cmd)); return false;
        case PCS_PROC_TEST_VALI: doTestValICmd(srv, static_cast<CmdSeqValI&>(cmd)); return false;
        case PCS_PROC_BIND_VALI: doBindValICmd(srv, static_cast<CmdSeqValI&>(cmd)); return false;
        case PCS_PROC_DELETE_VALI: doDeleteValICmd(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_PROC_BOX_VALI: doBoxValICmd(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_PROC_GET_CACHED_VAL: doGetCachedValCmd(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_CLASS_GET_FIELD_VAL: doClassGetFieldValCmd(srv, static_cast<CmdWords&>(cmd)); return false;
        case PCS_ARRAY_GET_VAL: doArrayGetValCmd(srv, static_cast<CmdArrayGetVal&>(cmd)); return false;
        case PCS_PROC_SET_CACHED_VAL: doSetCachedValCmd(srv, static_cast<CmdProcSetCachedVal&>(cmd)); return false;
        default: pcsReplyInvalid(srv, cmd.code); return false;
    }
}
