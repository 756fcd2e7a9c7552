// The thread commands that list a thread's stack, read a frame's variables, type parameters and
// the current exception, own its steppers and evaluations, step it and read its last log
// notification.
#include <cstdlib>
#include <string>
#include <vector>

#include "CorDebugType.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "FormatCorDebugType.h"
#include "ImportMetaNames.h"
#include "KernelResStrings.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "PcsValues.h"
#include "SigFormat.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

bool pcsPutFrameWords(WMCPCntrlEndPoint& ep, const PCSFrameItem& f) {
    const uint32_t words[11] = {
        uint32_t(f.frameNum), uint32_t(f.modId), f.fTok,   uint32_t(f.isM),    f.ilOff,
        uint32_t(f.ilMap),    uint32_t(f.isN),   f.natOff, uint32_t(f.intrnl), uint32_t(f.internalFrameType),
        uint32_t(f.reserved)};
    for (uint32_t w : words)
        if (!ep.putU32(w)) return false;
    return true;
}

namespace {

const DbkRetVal threadCmdInvalid(DbkErr_INVALID_REQUEST, false);

// The thread a command names; none when the process or the thread is not there (a client racing
// the debuggee's end, or one naming ids it was never told of): the command is refused.
PCSThread* threadCmdThreadOf(WMCPcntrlSrv& srv, uint32_t dbkPId, uint32_t osTid) {
    PCSProcState* procState = srv.findProc(dbkPId);
    PCSThread* pcsThread = procState ? procState->findThread(osTid) : nullptr;
    if (!pcsThread && dbkDebugEnabled)
        dbkOds("no thread %d in dbkPId %d%s", int(osTid), int(dbkPId), procState ? "" : " (no such process)");
    return pcsThread;
}

void threadCmdGetStack(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSThread* pcsThread = threadCmdThreadOf(srv, cmd.dbkProcId, cmd.words[0]);
    if (pcsThread && !pcsThread->stackScanned) pcsThread->scanStack();
    int nFrames = pcsThread ? pcsThread->nFrameItems() : 0;
    WMCGenericReply reply(PCS_THREAD_GET_STACK);
    // A failed reply carries no payload, so the count of 0 is not on the stream.
    reply.rc = nFrames > 0 ? DbkRetVal() : DbkRetVal(DbkErr_EVAL_FAILED, false);
    reply.put(srv.channel);
    if (nFrames == 0) return;
    srv.channel.putU32(uint32_t(nFrames));
    for (int i = 0; i < nFrames; ++i) pcsPutFrameWords(srv.channel, *pcsThread->frameItem(i));
}

// The runtime's code for a variable it cannot give, and the texts the client shows.
constexpr HRESULT threadCmdVarNotAvailable = HRESULT(0x80131304);
constexpr unsigned threadCmdTextNotAvailable = 2076;
constexpr unsigned threadCmdTextAccessError = 2109;

void threadCmdGetStackVal(WMCPcntrlSrv& srv, CmdThreadGetStackVal& cmd) {
    PCSThread* pcsThread = threadCmdThreadOf(srv, cmd.dbkProcId, cmd.osTId);
    if (pcsThread && !pcsThread->stackScanned) pcsThread->scanStack();
    PCSFrameItem* item = nullptr;
    if (pcsThread && cmd.frame < uint32_t(pcsThread->nFrameItems())) item = pcsThread->frameItem(int(cmd.frame));
    if (!item) {
        // A thread or frame the client names that is not there.
        if (dbkDebugEnabled) dbkOds("no frame %d", int(cmd.frame));
        return pcsReplyInvalid(srv, PCS_THREAD_GET_STACK_VAL);
    }
    HRESULT hr = threadCmdVarNotAvailable;
    ICorDebugValue* value = nullptr;
    if (item->ilFrame) {
        if (cmd.local) {
            if (dbkDebugEnabled) dbkOds("local var:  slot %d", int(cmd.slot));
            hr = item->ilFrame->GetLocalVariable(cmd.slot, &value);
        } else {
            if (dbkDebugEnabled) dbkOds("parm: slot %d", int(cmd.slot));
            hr = item->ilFrame->GetArgument(cmd.slot, &value);
        }
    }
    const char* errorText = nullptr;
    if (FAILED(hr) || !value) {
        if (dbkDebugEnabled)
            dbkOds("ERROR : auto var failed hr 0x%x ival 0x%x", unsigned(hr), unsigned(uintptr_t(value)));
        pcsRelease(value);
        errorText =
            kernelResString(hr == threadCmdVarNotAvailable ? threadCmdTextNotAvailable : threadCmdTextAccessError);
    }
    doValReply(int(cmd.elemTy & 0xFF), value, PCS_THREAD_GET_STACK_VAL, &pcsThread->owner, &srv.channel, errorText,
               cmd.replyOpt != 0);
}

// The exception's class names it; kept, its object gets an id of the value cache. A clear flag
// asks the runtime to clear the exception at the next continue.
void threadCmdGetExceptVal(WMCPcntrlSrv& srv, CmdThreadGetExceptVal& cmd) {
    PCSThread* pcsThread = threadCmdThreadOf(srv, cmd.dbkProcId, cmd.osTId);
    WMCValueReply reply(PCS_THREAD_GET_EXCEPT_VAL);
    ICorDebugValue* exception = nullptr;
    HRESULT hr = E_FAIL;
    if (pcsThread) {
        static DbkTimingInfo timing("GetCurrentException()", __FILE__, __LINE__);
        EntryTrace scope(timing);
        if (dbkDebugEnabled) dbkOds("GetCurrentException() for odTid -x%x", unsigned(cmd.osTId));
        hr = pcsThread->iCorThread->GetCurrentException(&exception);
    }
    std::string className;
    if (FAILED(hr) || !exception) {
        if (dbkDebugEnabled)
            dbkOds("ERROR GetCurrentException() hr 0x%x val 0x%x", unsigned(hr), unsigned(uintptr_t(exception)));
        pcsRelease(exception);
        reply.rc = DbkRetVal(DbkErr_EVAL_FAILED, false);
        reply.msg = kernelResString(threadCmdTextAccessError);
    } else {
        ICorDebugObjectValue* object = pcsExceptionObject(*pcsThread, exception, className, "");
        reply.msg = className.c_str();
        if (object && cmd.fEval)
            reply.valHandle = uint32_t(pcsThread->owner.addValI(object, nullptr));
        else
            pcsRelease(object);
    }
    if (pcsThread && cmd.clear) pcsThread->setClearExcept();
    reply.put(srv.channel);
}

// The module record of a frame's function; none when the runtime does not say.
PCSModule* threadCmdFrameModule(PCSProcState& procState, ICorDebugFrame* frame) {
    ICorDebugFunction* function = nullptr;
    ICorDebugModule* module = nullptr;
    PCSModule* pcsMod = nullptr;
    if (SUCCEEDED(frame->GetFunction(&function)) && function && SUCCEEDED(function->GetModule(&module)) && module)
        pcsMod = procState.findModuleByBaseAddr(getModuleAddr(module), appDomIdOfModule(module));
    pcsRelease(module);
    pcsRelease(function);
    return pcsMod;
}

// words: osTid, frame number, a word not used, type-parameter number.
void threadCmdGetGParmType(WMCPcntrlSrv& srv, CmdWords& cmd) {
    uint32_t frameNum = cmd.words[1], varNum = cmd.words[3];
    static DbkTimingInfo timing("THREAD_GET_GPARM_TYPE", __FILE__, __LINE__);
    EntryTrace scope(timing);
    if (dbkDebugEnabled) dbkOds("THREAD_GET_GPARM_TYPE varNum %d", int(varNum));
    WMCGParmReply reply;
    reply.rc = threadCmdInvalid;
    constexpr uint32_t firstSigCapacity = 64;
    rellisten::SigByteBuffer sig;
    sig.data = static_cast<uint8_t*>(std::malloc(firstSigCapacity));
    sig.capacity = sig.data ? firstSigCapacity : 0;

    PCSThread* pcsThread = threadCmdThreadOf(srv, cmd.dbkProcId, cmd.words[0]);
    if (pcsThread && !pcsThread->stackScanned) pcsThread->scanStack();
    // A frame past the stack, or a parameter past the frame's, is refused.
    PCSFrameItem* item = nullptr;
    if (pcsThread && frameNum < uint32_t(pcsThread->nFrameItems())) item = pcsThread->frameItem(int(frameNum));
    ICorDebugTypeEnum* types = nullptr;
    ULONG tyCount = 0;
    if (item && item->ilFrame2) {
        void* out = nullptr;
        if (SUCCEEDED(item->ilFrame2->EnumerateTypeParameters(&out))) types = static_cast<ICorDebugTypeEnum*>(out);
        if (types && FAILED(types->GetCount(&tyCount))) tyCount = 0;
    }
    PCSModule* pcsMod = tyCount > 0 ? threadCmdFrameModule(pcsThread->owner, item->frame) : nullptr;
    if (pcsMod) {
        std::vector<ICorDebugType*> params(tyCount, nullptr);
        ULONG tyRead = 0;
        // Type parameters the runtime does not hand out are answered as unknown.
        if (pcsRefused(types->Next(tyCount, params.data(), &tyRead), "Next")) tyRead = 0;
        if (varNum < tyRead && params[varNum]) {
            rellisten::formatCorDebugType(params[varNum], sig);
            if (dbkDebugEnabled) {
                rellisten::ImportMetaNames names(pcsMod->import);
                rellisten::SigFormat text(rellisten::SigFormat::SingleType, &names, sig.data, sig.length, nullptr);
                dbkOds(" XXX tyCount %d type <%s> sigLen %d", int(tyCount), text.getBuf(), int(sig.length));
            }
            reply.rc = DbkRetVal();
            reply.sig = PcBlock{int32_t(sig.length), sig.data};
        }
        for (ICorDebugType*& t : params) pcsRelease(t);
    }
    pcsRelease(types);
    reply.put(srv.channel);
    std::free(sig.data);
}

void threadCmdCreateStepper(WMCPcntrlSrv& srv, CmdThreadCreateStepper& cmd) {
    PCSThread* pcsThread = threadCmdThreadOf(srv, cmd.dbkProcId, cmd.osTId);
    PCSThreadStepper* stepper = pcsThread ? pcsThread->newStepper(cmd.source) : nullptr;
    int32_t id = stepper ? stepper->id : 0;
    if (dbkDebugEnabled)
        dbkOds("CreateStepper for dbkPId %d tId %d isSrc %d -> %d", int(cmd.dbkProcId), int(cmd.osTId), int(cmd.source),
               int(id));
    pcsReplyResult(srv, PCS_THREAD_CREATE_STEPPER, stepper ? DbkRetVal() : threadCmdInvalid, uint32_t(id));
}

void threadCmdCreateFEval(WMCPcntrlSrv& srv, CmdWords& cmd) {
    uint32_t osTid = cmd.words[0];
    PCSThread* pcsThread = threadCmdThreadOf(srv, cmd.dbkProcId, osTid);
    PCSThreadFEval* fEval = pcsThread ? pcsThread->newFEval() : nullptr;
    int32_t id = fEval ? fEval->id : 0;
    if (dbkDebugEnabled) dbkOds("CreateFEval for dbkPId %d tId %d -> %d", int(cmd.dbkProcId), int(osTid), int(id));
    pcsReplyResult(srv, PCS_THREAD_CREATE_FEVAL, fEval ? DbkRetVal() : threadCmdInvalid, uint32_t(id));
}

void threadCmdDeleteFEval(WMCPcntrlSrv& srv, CmdThreadDelFEval& cmd) {
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSThread* pcsThread = procState ? procState->findThread(cmd.osTId) : nullptr;
    bool ok = pcsThread != nullptr;
    if (pcsThread && cmd.fEvalId < 0) {
        pcsThread->delFEvals();
    } else if (pcsThread) {
        PCSThreadFEval* pcsFEval = pcsThread->findFEval(cmd.fEvalId);
        // An evaluation that is not there was not deleted: the client hears so.
        ok = pcsFEval != nullptr;
        if (pcsFEval) {
            pcsThread->fEvals.unlink(pcsFEval);
            pcsDelete(pcsFEval);
        }
    }
    pcsReplyResult(srv, PCS_THREAD_DELETE_FEVAL, ok ? DbkRetVal() : threadCmdInvalid);
}

// Answers whether the debuggee was continued, which releases the callback that waits.
bool threadCmdInstrStep(WMCPcntrlSrv& srv, CmdThreadInstrStep& cmd) {
    if (dbkDebugEnabled) dbkOds("instrStep stepId %d stepIn %d", int(cmd.stepperId), int(cmd.stepIn));
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSThread* pcsThread = procState ? procState->findThread(cmd.osTId) : nullptr;
    PCSThreadStepper* stepper = pcsThread ? pcsThread->findStepper(int32_t(cmd.stepperId)) : nullptr;
    bool stepped = false;
    if (stepper && stepper->iCorStepper) {
        HRESULT hr;
        if (cmd.rangeStart == 0 && cmd.rangeEnd == 0) {
            static DbkTimingInfo timing("corStepper::Step", __FILE__, __LINE__);
            EntryTrace scope(timing);
            if (dbkDebugEnabled)
                dbkOds("corStepper::Step id %d isSrc %d stepIn %d", int(stepper->id), int(stepper->isSrc),
                       int(cmd.stepIn));
            hr = stepper->iCorStepper->Step(cmd.stepIn ? TRUE : FALSE);
        } else {
            // A range steps out of the current frame; the range itself goes no further.
            if (dbkDebugEnabled) dbkOds("range %d-%d", int(cmd.rangeStart), int(cmd.rangeEnd));
            hr = stepper->iCorStepper->StepOut();
        }
        stepped = SUCCEEDED(hr);
    }
    ICorDebugProcess* proc = nullptr;
    if (stepped) {
        HRESULT hr = srv.corDbg ? srv.corDbg->GetProcess(procState->osPid, &proc) : E_POINTER;
        stepped = SUCCEEDED(hr) && proc;
    }
    if (stepped) {
        procState->continueProcess();
        ULONG refs = proc->Release();
        if (dbkDebugEnabled) dbkOds(" RELINTF procPtr ref %d", int(refs));
    }
    pcsReplyResult(srv, PCS_THREAD_INSTR_STEP, stepped ? DbkRetVal() : DbkRetVal(DbkErr_STEP_CANCELED, false));
    return stepped;
}

void threadCmdGetLogData(WMCPcntrlSrv& srv, CmdWords& cmd) {
    PCSThread* pcsThread = threadCmdThreadOf(srv, cmd.dbkProcId, cmd.words[0]);
    WMCLogReply reply;
    reply.rc = threadCmdInvalid;
    if (pcsThread && pcsThread->logData.valid) {
        const PCSLogData& data = pcsThread->logData;
        reply.rc = DbkRetVal();
        reply.level = uint32_t(data.kind);
        reply.word1 = uint32_t(data.level);
        reply.switchName = data.name.c_str();
        reply.word2 = uint32_t(data.reason);
        reply.name2 = data.parentName.c_str();
        reply.message = data.text.c_str();
    }
    reply.put(srv.channel);
}

}  // namespace

bool pcsServeThreadCommand(WMCPcntrlSrv& srv, WMCPCntrlCmd& cmd) {
    switch (cmd.code) {
        case PCS_THREAD_GET_STACK: threadCmdGetStack(srv, static_cast<CmdWords&>(cmd)); break;
        case PCS_THREAD_GET_STACK_VAL: threadCmdGetStackVal(srv, static_cast<CmdThreadGetStackVal&>(cmd)); break;
        case PCS_THREAD_GET_EXCEPT_VAL: threadCmdGetExceptVal(srv, static_cast<CmdThreadGetExceptVal&>(cmd)); break;
        case PCS_THREAD_CREATE_STEPPER: threadCmdCreateStepper(srv, static_cast<CmdThreadCreateStepper&>(cmd)); break;
        case PCS_THREAD_CREATE_FEVAL: threadCmdCreateFEval(srv, static_cast<CmdWords&>(cmd)); break;
        case PCS_THREAD_DELETE_FEVAL: threadCmdDeleteFEval(srv, static_cast<CmdThreadDelFEval&>(cmd)); break;
        case PCS_THREAD_INSTR_STEP: return threadCmdInstrStep(srv, static_cast<CmdThreadInstrStep&>(cmd));
        case PCS_THREAD_GET_GPARM_TYPE: threadCmdGetGParmType(srv, static_cast<CmdWords&>(cmd)); break;
        case PCS_THREAD_GET_LOG_DATA: threadCmdGetLogData(srv, static_cast<CmdWords&>(cmd)); break;
        case PCS_THREAD_GET_CONTEXT: pcsThreadGetContext(srv, static_cast<CmdWords&>(cmd)); break;
        case PCS_THREAD_SET_CONTEXT: pcsThreadSetContext(srv, static_cast<CmdThreadSetContext&>(cmd)); break;
        case PCS_THREAD_CALL_FUNC: pcsThreadCallFunc(srv, static_cast<CmdThreadCallFunc&>(cmd)); break;
        default: pcsReplyInvalid(srv, cmd.code); break;
    }
    return false;
}
