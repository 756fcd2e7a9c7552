// The rule program of PROC_CREATE_VALI: each rule reaches a value from a frame, a field, an array
// item, the current exception, a cached value, a constant or a call, then follows references and
// takes the object or array inside; the last value goes to the value cache.
#include <string>
#include <vector>

#include "CorDebugType.h"
#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsValues.h"
#include "ValIRule.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

ICorDebugValue* valRuleFromFrame(const ValIRule& rule, PCSProcState& procState, int32_t& status) {
    uint32_t osTid = rule.words[0], frameNum = rule.words[1], varStg = rule.words[4], varNum = rule.words[5];
    if (dbkDebugEnabled)
        dbkOds("doValI(frame) : osTid %d frmNum %d  varNum %d", int(osTid), int(frameNum), int(varNum));
    // A thread or frame that is not there, or a storage kind other than local (0) or parameter
    // (1), ends the program without a value or status: the command is refused.
    constexpr uint32_t ValIStg_PARAM = 1;
    if (varStg > ValIStg_PARAM) return nullptr;
    PCSThread* pcsThread = procState.findThread(osTid);
    if (!pcsThread) return nullptr;
    if (!pcsThread->stackScanned) pcsThread->scanStack();
    if (frameNum >= uint32_t(pcsThread->nFrameItems())) return nullptr;
    ICorDebugILFrame* ilFrame = pcsThread->frameItem(int(frameNum))->ilFrame;
    if (!ilFrame) {
        if (dbkDebugEnabled) dbkOds("ERROR ilFrame not available");
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    ICorDebugValue* iVal = nullptr;
    HRESULT hr;
    if (varStg == 0) {
        hr = ilFrame->GetLocalVariable(varNum, &iVal);
        if (FAILED(hr) && dbkDebugEnabled) dbkOds("ERROR GetLocalVariable() hr 0x%x iVal 0x%x", unsigned(hr), 0u);
    } else {
        hr = ilFrame->GetArgument(varNum, &iVal);
        if (FAILED(hr) && dbkDebugEnabled) dbkOds("ERROR GetArgument() hr 0x%x iVal 0x%x", unsigned(hr), 0u);
    }
    if (FAILED(hr) || !iVal) {
        if (iVal) iVal->Release();
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    return iVal;
}

ICorDebugValue* valRuleFromField(const ValIRule& rule, ICorDebugValue*& prevVal, PCSProcState& procState,
                                 int32_t& status) {
    uint32_t modId = rule.words[0], classTok = rule.words[1], fieldTok = rule.words[2];
    bool isStatic = (rule.words[3] & 0x10) != 0;
    if (dbkDebugEnabled)
        dbkOds("doValI(field) : modId %d classTok 0x%x  field tok 0x%x static %d", int(modId), unsigned(classTok),
               unsigned(fieldTok), int(isStatic));
    PCSModule* pcsMod = procState.findModule(int32_t(modId));
    if (!pcsMod) return nullptr;
    // An instance field of no value, or of a value that is no object, is no request.
    ICorDebugObjectValue* iValObject = nullptr;
    if (!isStatic) {
        iValObject = pcsQuery<ICorDebugObjectValue>(prevVal, IID_ICorDebugObjectValue);
        if (!iValObject) return nullptr;
        // The object interface stands for the previous value from here on.
        pcsRelease(prevVal);
        prevVal = iValObject;
    }
    IUnknown* classUnk = nullptr;
    HRESULT hr = pcsMod->icorMod->GetClassFromToken(classTok, &classUnk);
    auto* iClass =
        pcsRefused(hr, "GetClassFromToken") ? nullptr : pcsQuery<ICorDebugClass>(classUnk, IID_ICorDebugClass);
    pcsRelease(classUnk);
    if (!iClass) {
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    ICorDebugValue* iVal = nullptr;
    if (isStatic) {
        hr = iClass->GetStaticFieldValue(fieldTok, nullptr, &iVal);
    } else {
        static DbkTimingInfo timing("iPrevVal->GetFieldValue", __FILE__, __LINE__);
        EntryTrace scope(timing);
        hr = iValObject->GetFieldValue(iClass, fieldTok, &iVal);
    }
    iClass->Release();
    if (FAILED(hr) || !iVal) {
        if (iVal) iVal->Release();
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    return iVal;
}

ICorDebugValue* valRuleFromArrayItem(const ValIRule& rule, ICorDebugValue* prevIVal, int32_t& status) {
    if (dbkDebugEnabled)
        dbkOds("doValI(array) : iVal 0x%x index %d deref %d aggrTy %d", unsigned(uintptr_t(prevIVal)),
               int(rule.words[0]), int(rule.deref), int(rule.aggrTy));
    // An item of no value is no request; of a value that is no array, not available.
    if (!prevIVal) return nullptr;
    auto* av = pcsQuery<ICorDebugArrayValue>(prevIVal, IID_ICorDebugArrayValue);
    ICorDebugValue* iVal = nullptr;
    HRESULT hr = av ? av->GetElementAtPosition(rule.words[0], &iVal) : E_NOINTERFACE;
    pcsRelease(av);
    if (FAILED(hr) || !iVal) {
        if (iVal) iVal->Release();
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    return iVal;
}

ICorDebugValue* valRuleFromExcept(const ValIRule& rule, PCSProcState& procState, int32_t& status) {
    if (dbkDebugEnabled) dbkOds("doValI(excpt) : osTid %d", int(rule.words[0]));
    PCSThread* pcsThread = procState.findThread(rule.words[0]);
    if (!pcsThread) return nullptr;
    ICorDebugValue* iVal = nullptr;
    if (FAILED(pcsThread->iCorThread->GetCurrentException(&iVal)) || !iVal) {
        if (iVal) iVal->Release();
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    return iVal;
}

// Without the copy flag the cached value itself, which no later step may change.
ICorDebugValue* valRuleFromValI(const ValIRule& rule, PCSProcState& procState, int32_t& status, bool& done) {
    int32_t valI = int32_t(rule.words[0]);
    bool makeCopy = rule.words[1] != 0;
    if (dbkDebugEnabled)
        dbkOds("doValI(valI) : valI %d makeCopy %d deref %d aggrTy %d", int(valI), int(makeCopy), int(rule.deref),
               int(rule.aggrTy));
    PCSValI* cached = procState.valICache.find(valI);
    if (dbkDebugEnabled) dbkOds("cache search %d-> id %d", int(valI), cached ? int(cached->id) : 0);
    if (!cached || !cached->iVal) {
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    if (!makeCopy) {
        done = true;
        // The cached value itself cannot be followed or taken apart: that asks for a copy.
        if (rule.deref || rule.aggrTy != Aggr_NONE) return nullptr;
        cached->iVal->AddRef();
        return cached->iVal;
    }
    auto* iVal = pcsQuery<ICorDebugValue>(cached->iVal, IID_ICorDebugValue);
    if (!iVal) status = ValIStatus_UNAVAILABLE;
    return iVal;
}

ICorDebugValue* valRuleFromConst(const ValIRule& rule, PCSProcState& procState, int32_t& status) {
    uint32_t osTid = rule.words[0], elemTy = rule.words[2];
    int32_t evId = int32_t(rule.words[1]);
    bool hasValue = rule.words[3] != 0;
    if (dbkDebugEnabled) dbkOds("doValI(const) : osTid %d evId %d elemTy %d ", int(osTid), int(evId), int(elemTy));
    PCSThread* pcsThread = procState.findThread(osTid);
    PCSThreadFEval* fEval = pcsThread ? pcsThread->findFEval(evId) : nullptr;
    if (!fEval) return nullptr;
    // A value flag other than 1 brings no value to set.
    if (hasValue && !rule.constVal) return nullptr;
    if (elemTy == 0x0E) {
        const char* text = hasValue && rule.constVal && rule.constVal->str() ? rule.constVal->str() : "";
        int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
        std::vector<WCHAR> wide(size_t(n > 0 ? n : 1), 0);
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
        // The string arrives with the evaluation's completion; refused, none arrives.
        status = pcsRefused(fEval->iCorEval->NewString(wide.data()), "NewString") ? ValIStatus_UNAVAILABLE
                                                                                  : ValIStatus_STRING_PENDING;
        return nullptr;
    }
    ICorDebugValue* iVal = nullptr;
    if (elemTy == 0 && !hasValue) {
        if (dbkDebugEnabled) dbkOds("creating nil value");
        if (FAILED(fEval->iCorEval->CreateValue(0x12, nullptr, &iVal)) || !iVal) {
            status = ValIStatus_UNAVAILABLE;
            return nullptr;
        }
        return iVal;
    }
    if (FAILED(fEval->iCorEval->CreateValue(int32_t(elemTy), nullptr, &iVal)) || !iVal) {
        status = ValIStatus_UNAVAILABLE;
        return nullptr;
    }
    if (hasValue) {
        if (auto* gv = pcsQuery<ICorDebugGenericValue>(iVal, IID_ICorDebugGenericValue)) {
            HRESULT hr = gv->SetValue(const_cast<uint8_t*>(rule.constVal->inlineVal));
            if (dbkDebugEnabled)
                dbkOds("const arg set to 0x%x, size %d", unsigned(rule.constVal->inlineVal[0]),
                       int(rule.constVal->size));
            gv->Release();
            // A value the runtime did not set holds its zero, not the constant: none is made.
            if (pcsRefused(hr, "SetValue")) {
                iVal->Release();
                status = ValIStatus_UNAVAILABLE;
                return nullptr;
            }
        }
    }
    return iVal;
}

// Runs one rule set like a program; the value that ends it, or none.
ICorDebugValue* valRuleRunSet(const ValIRuleSet& set, PCSProcState& procState, int32_t& status,
                              CORDB_ADDRESS& refAddr) {
    ICorDebugValue* prevVal = nullptr;
    for (int i = 0; i < set.nRules; ++i) {
        ICorDebugValue* iVal = valIFromRule(set.ruleVec[i], prevVal, procState, status, refAddr);
        if (prevVal) {
            ULONG refs = prevVal->Release();
            if (dbkDebugEnabled) dbkOds(" RELINTF prevIVal ref %d", int(refs));
        }
        prevVal = iVal;
        if (!iVal) break;
    }
    return prevVal;
}

// A call the runtime refuses leaves the value unavailable: no evaluation ends to bring one.
void valRuleFromCall(const ValIRule& rule, PCSProcState& procState, int32_t& status, CORDB_ADDRESS& refAddr) {
    uint32_t osTid = rule.words[0], modId = rule.words[2], fTok = rule.words[3], nArgs = rule.words[4];
    int32_t evId = int32_t(rule.words[1]);
    if (dbkDebugEnabled)
        dbkOds("doValI(call) : osTid %d evId %d modId %d fTok 0xx nArgs %d", int(osTid), int(evId), int(modId),
               int(nArgs));
    PCSThread* pcsThread = procState.findThread(osTid);
    if (!pcsThread) return;
    std::vector<ICorDebugValue*> args;
    bool argsComplete = true;
    for (uint32_t i = 0; i < nArgs && rule.args; ++i) {
        // Each argument has a status word of its own, which the program never sees.
        int32_t argStatus = 0;
        ICorDebugValue* arg = valRuleRunSet(rule.args[i], procState, argStatus, refAddr);
        if (!arg) {
            argsComplete = false;
            break;
        }
        args.push_back(arg);
    }
    PCSThreadFEval* fEval = argsComplete ? pcsThread->findFEval(evId) : nullptr;
    PCSModule* pcsMod = argsComplete ? procState.findModule(int32_t(modId)) : nullptr;
    ICorDebugFunction* function = nullptr;
    if (fEval && pcsMod) {
        if (pcsRefused(pcsMod->icorMod->GetFunctionFromToken(fTok, &function), "GetFunctionFromToken")) {
            function = nullptr;
            status = ValIStatus_UNAVAILABLE;
        }
    }
    if (function) {
        fEval->suspendOthersForCall();
        if (pcsRefused(fEval->iCorEval->CallFunction(function, ULONG32(args.size()), args.data()), "CallFunction")) {
            // No evaluation runs, so none ends to let the other threads go: they go now.
            fEval->resumeOthers();
            pcsThread->inFCall = false;
            status = ValIStatus_UNAVAILABLE;
        }
        function->Release();
    }
    for (ICorDebugValue* a : args) a->Release();
}

}  // namespace

int elemTypeSize(int elemTy) {
    switch (elemTy) {
        case 2:
        case 4:
        case 5: return 1;
        case 3:
        case 6:
        case 7: return 2;
        case 8:
        case 9:
        case 12:
        case 0x18:
        case 0x19: return 4;
        case 10:
        case 11:
        case 13: return 8;
        default: return 0;
    }
}

bool derefOnce(ICorDebugValue*& value, bool& isNull, CORDB_ADDRESS* refAddr, bool* refused) {
    isNull = false;
    auto* iRefVal = pcsQuery<ICorDebugReferenceValue>(value, IID_ICorDebugReferenceValue);
    if (!iRefVal) return false;
    CORDB_ADDRESS addr = 0;
    if (SUCCEEDED(iRefVal->GetValue(&addr))) {
        if (dbkDebugEnabled)
            dbkOds("derefOnce on reference if 0x%x  addr 0x%llX", unsigned(uintptr_t(iRefVal)),
                   (unsigned long long)addr);
        if (refAddr) *refAddr = addr;
    } else if (dbkDebugEnabled) {
        dbkOds("ERROR could not get reference value");
    }
    bool replaced = false;
    BOOL nullRef = FALSE;
    iRefVal->IsNull(&nullRef);
    isNull = nullRef != FALSE;
    if (!isNull) {
        ICorDebugValue* target = nullptr;
        HRESULT hr = iRefVal->Dereference(&target);
        if (pcsRefused(hr, "Dereference") || !target) {
            pcsRelease(target);
            isNull = true;
            if (refused && FAILED(hr)) *refused = true;
        } else {
            if (dbkDebugEnabled)
                dbkOds("derefOnce oldIf 0x%x  new if  0x%x", unsigned(uintptr_t(value)), unsigned(uintptr_t(target)));
            ULONG refs = value->Release();
            if (dbkDebugEnabled) dbkOds(" RELINTF iVal ref %d", int(refs));
            value = target;
            replaced = true;
        }
    }
    ULONG refs = iRefVal->Release();
    if (dbkDebugEnabled) {
        dbkOds(" RELINTF iRefVal ref %d", int(refs));
        dbkOds("derefOnce -> %d isNull %d iVal 0x%x", int(replaced), int(isNull), unsigned(uintptr_t(value)));
    }
    return replaced;
}

int doDerefs(ICorDebugValue*& value, bool& isNull, CORDB_ADDRESS* refAddr, bool* refused) {
    isNull = false;
    int count = 0;
    CORDB_ADDRESS* first = refAddr;
    while (value && derefOnce(value, isNull, first, refused) && !isNull) {
        ++count;
        first = nullptr;
    }
    if (dbkDebugEnabled)
        dbkOds("doDerefs()-> %d, isNull %d refAddr 0x%x", count, int(isNull), refAddr ? unsigned(*refAddr) : ~0u);
    return count;
}

ICorDebugValue* valIFromRule(const ValIRule& rule, ICorDebugValue*& prevVal, PCSProcState& procState, int32_t& status,
                             CORDB_ADDRESS& refAddr) {
    ICorDebugValue* iVal = nullptr;
    switch (rule.type) {
        case FROM_FRAME: iVal = valRuleFromFrame(rule, procState, status); break;
        case FROM_FIELD: iVal = valRuleFromField(rule, prevVal, procState, status); break;
        case FROM_ARRAY_ITEM: iVal = valRuleFromArrayItem(rule, prevVal, status); break;
        case FROM_EXCEPT: iVal = valRuleFromExcept(rule, procState, status); break;
        case FROM_VALI: {
            bool done = false;
            iVal = valRuleFromValI(rule, procState, status, done);
            if (done) return iVal;
            break;
        }
        case FROM_CONST: iVal = valRuleFromConst(rule, procState, status); break;
        case FROM_CALL: valRuleFromCall(rule, procState, status, refAddr); return nullptr;
        default: dbkAssertFct("CreateValI::unrecognized rule type", __FILE__, __LINE__); return nullptr;
    }
    if (!iVal) return nullptr;
    if (rule.deref) {
        bool isNull = false, refused = false;
        doDerefs(iVal, isNull, &refAddr, &refused);
        if (isNull) {
            // A reference the runtime does not follow is no null: what it holds is unavailable.
            iVal->Release();
            status = refused ? ValIStatus_UNAVAILABLE : ValIStatus_NULL;
            return nullptr;
        }
    }
    if (rule.aggrTy == Aggr_NONE) return iVal;
    if (rule.aggrTy == Aggr_OBJECT) {
        if (auto* box = pcsQuery<ICorDebugBoxValue>(iVal, IID_ICorDebugBoxValue)) {
            ICorDebugObjectValue* boxVal = nullptr;
            HRESULT hr = box->GetObject(&boxVal);
            box->Release();
            if (pcsRefused(hr, "GetObject") || !boxVal) {
                iVal->Release();
                status = ValIStatus_UNAVAILABLE;
                return nullptr;
            }
            if (dbkDebugEnabled) dbkOds("unboxed object value");
            iVal->Release();
            iVal = boxVal;
        }
        auto* obj = pcsQuery<ICorDebugObjectValue>(iVal, IID_ICorDebugObjectValue);
        iVal->Release();
        if (!obj) status = ValIStatus_NOT_AGGR;
        return obj;
    }
    if (rule.aggrTy == Aggr_ARRAY) {
        auto* arr = pcsQuery<ICorDebugArrayValue>(iVal, IID_ICorDebugArrayValue);
        iVal->Release();
        if (!arr) status = ValIStatus_NOT_AGGR;
        return arr;
    }
    // A kind of aggregate the program does not know is no request.
    iVal->Release();
    if (dbkDebugEnabled) dbkOds("doValI: aggregate kind %d not known", int(rule.aggrTy));
    return nullptr;
}

void doValICmd(WMCPcntrlSrv& srv, CmdProcCreateValI& cmd) {
    static DbkTimingInfo timing("WMCPcntrlSrv::doValICmd", __FILE__, __LINE__);
    EntryTrace scope(timing);
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    int32_t status = 0;
    CORDB_ADDRESS refAddr = 0;
    ICorDebugValue* last = nullptr;
    if (procState) {
        if (dbkDebugEnabled) dbkOds("%s\n", cmd.rules.dump());
        last = valRuleRunSet(cmd.rules, *procState, status, refAddr);
        if (last) status = procState->addValI(last, nullptr);
    }
    if (dbkDebugEnabled)
        dbkOds("doValI->%d iVal 0x%x 0x%x 0x%llx", int(status), unsigned(uintptr_t(last)), 0u,
               (unsigned long long)refAddr);
    WMCGenericReply reply(PCS_PROC_CREATE_VALI);
    reply.rc = status != 0 ? DbkRetVal() : DbkRetVal(DbkErr_INVALID_REQUEST, false);
    reply.val1 = uint32_t(status);
    reply.val2 = uint32_t(refAddr);
    reply.put(srv.channel);
}
