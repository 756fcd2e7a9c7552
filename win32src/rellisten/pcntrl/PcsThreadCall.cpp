// THREAD_CALL_FUNC: a function called in an evaluation of a thread, with the process's other
// threads suspended until the evaluation ends. A method called on a generic instance gets the
// instance's type arguments.
#include <string>
#include <vector>

#include "CorDebugType.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "MetaDataImport.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "PcsText.h"
#include "PcsValues.h"
#include "WMCPCntrlCmd.h"
#include "WMCPcntrlSrv.h"

namespace {

// The cached value an argument id names, written to the trace.
void threadCallTraceArg(PCSProcState& procState, int32_t valId) {
    static DbkTimingInfo timing("PCSProcState::debugCheckValId", __FILE__, __LINE__);
    EntryTrace scope(timing);
    dbkOds("debugCheckValId(%d)", int(valId));
    PCSValI* valI = procState.valICache.find(valId);
    auto* value = valI ? pcsQuery<ICorDebugValue>(valI->iVal, IID_ICorDebugValue) : nullptr;
    int32_t ty = 0;
    if (!value || FAILED(value->GetType(&ty))) {
        pcsRelease(value);
        return;
    }
    doValReply(int(ty), value, 0, &procState, nullptr, nullptr, false);
}

// The type arguments of the object a method is called on, when it is a generic class or value
// type instance; each with a reference the caller releases.
std::vector<ICorDebugType*> threadCallTypeArgs(ICorDebugFunction* function, ICorDebugValue* self) {
    std::vector<ICorDebugType*> typeArgs;
    IUnknown* cls = nullptr;
    if (FAILED(function->GetClass(&cls)) || !cls) {
        if (dbkDebugEnabled) dbkOds("no class available for function");
        return typeArgs;
    }
    cls->Release();
    auto* value2 = pcsQuery<ICorDebugValue2>(self, IID_ICorDebugValue2);
    if (!value2) {
        if (dbkDebugEnabled) dbkOds("no value2 if available for \"this\" argument");
        return typeArgs;
    }
    ICorDebugType* type = nullptr;
    if (FAILED(value2->GetExactType(&type)) || !type) {
        if (dbkDebugEnabled) dbkOds("no type available for \"this\" argument");
        pcsRelease(value2);
        return typeArgs;
    }
    pcsRelease(value2);
    constexpr int32_t elemClass = 0x12, elemValueType = 0x11;
    int32_t elemTy = 0;
    ICorDebugTypeEnum* params = nullptr;
    if (SUCCEEDED(type->GetType(&elemTy)) && (elemTy == elemClass || elemTy == elemValueType) &&
        SUCCEEDED(type->EnumerateTypeParameters(&params)) && params) {
        ULONG count = 0;
        if (SUCCEEDED(params->GetCount(&count)) && count > 0) {
            typeArgs.assign(count, nullptr);
            ULONG fetched = 0;
            params->Next(count, typeArgs.data(), &fetched);
            typeArgs.resize(fetched);
        }
    } else if (dbkDebugEnabled) {
        dbkOds("no type parameters vector for \"this\" argument");
    }
    pcsRelease(params);
    pcsRelease(type);
    return typeArgs;
}

}  // namespace

void pcsThreadCallFunc(WMCPcntrlSrv& srv, CmdThreadCallFunc& cmd) {
    static DbkTimingInfo timing("WMCPCntrlCmd_THREAD_CALL_FUNC", __FILE__, __LINE__);
    EntryTrace scope(timing);
    const DbkRetVal invalid(DbkErr_INVALID_REQUEST, false);
    // A process, thread, evaluation or module that is not there is refused like a failed call.
    PCSProcState* state = srv.findProc(cmd.dbkProcId);
    PCSThread* pcsThread = state ? state->findThread(cmd.osTId) : nullptr;
    PCSThreadFEval* pcsFEval = pcsThread ? pcsThread->findFEval(int32_t(cmd.fEvalId)) : nullptr;
    PCSModule* pcsMod = pcsThread ? pcsThread->owner.findModule(int32_t(cmd.modId)) : nullptr;
    if (pcsThread && (!pcsFEval || !pcsMod) && dbkDebugEnabled)
        dbkOds("call: no evaluation %d or module %d", int(cmd.fEvalId), int(cmd.modId));
    ICorDebugFunction* function = nullptr;
    if (pcsFEval && pcsMod) {
        if (pcsRefused(pcsMod->icorMod->GetFunctionFromToken(cmd.funcTok, &function), "GetFunctionFromToken"))
            function = nullptr;
    }
    if (!function) {
        pcsReplyResult(srv, PCS_THREAD_CALL_FUNC, invalid);
        return;
    }
    PCSProcState& procState = pcsThread->owner;
    if (dbkDebugEnabled) {
        WCHAR name[256] = {};
        ULONG length = 0;
        if (pcsMod->import)
            pcsMod->import->GetMethodProps(cmd.funcTok, nullptr, name, 256, &length, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
        dbkOds("calling %s(0x%x) with nargs %d evalId %d", pcsUtf8(name).c_str(), unsigned(cmd.funcTok),
               int(cmd.args.size()), int(cmd.fEvalId));
    }
    std::vector<ICorDebugValue*> args;
    for (size_t i = 0; i < cmd.args.size(); ++i) {
        PCSValI* valI = procState.valICache.find(int32_t(cmd.args[i]));
        if (!valI) {
            if (dbkDebugEnabled)
                dbkOds("ERROR missing arg val inteface nArgs %d id %d", int(cmd.args.size()), int(cmd.args[i]));
            // Without every argument nothing is called.
            function->Release();
            pcsReplyResult(srv, PCS_THREAD_CALL_FUNC, invalid);
            return;
        }
        if (dbkDebugEnabled) {
            dbkOds("arg[%d] valI %d", int(i), int(cmd.args[i]));
            threadCallTraceArg(procState, int32_t(cmd.args[i]));
        }
        args.push_back(valI->iVal);
    }

    pcsFEval->suspendOthersForCall();
    std::vector<ICorDebugType*> typeArgs;
    if (!args.empty()) typeArgs = threadCallTypeArgs(function, args[0]);
    auto* eval2 = typeArgs.empty() ? nullptr : pcsQuery<ICorDebugEval2>(pcsFEval->iCorEval, IID_ICorDebugEval2);
    if (!typeArgs.empty() && !eval2 && dbkDebugEnabled) dbkOds("no eval2 if available");
    HRESULT hr;
    if (eval2) {
        hr = eval2->CallParameterizedFunction(function, ULONG32(typeArgs.size()), typeArgs.data(), ULONG32(args.size()),
                                              args.data());
        if (dbkDebugEnabled)
            dbkOds("CallParameterizedFunction() nArgs %d nTyArgs %d hr=0x%x", int(args.size()), int(typeArgs.size()),
                   unsigned(hr));
    } else {
        hr = pcsFEval->iCorEval->CallFunction(function, ULONG32(args.size()), args.data());
    }
    pcsRelease(eval2);
    for (ICorDebugType*& t : typeArgs) pcsRelease(t);
    function->Release();
    if (FAILED(hr)) {
        if (dbkDebugEnabled) dbkOds("CallFunction ERROR 0x%x", unsigned(hr));
        // No evaluation runs, so none ends to let the other threads go: they go now.
        pcsFEval->resumeOthers();
        pcsThread->inFCall = false;
    }
    pcsReplyResult(srv, PCS_THREAD_CALL_FUNC, FAILED(hr) ? invalid : DbkRetVal());
}
