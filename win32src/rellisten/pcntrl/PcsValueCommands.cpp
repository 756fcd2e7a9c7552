// The value-handle commands: test, bind, delete, box, read and assign values by their ids.
#include <cstring>
#include <string>
#include <vector>

#include "CorDebugType.h"
#include "DbkTrace.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PCSThread.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "PcsValues.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

void valCmdReply(WMCPcntrlSrv& srv, uint32_t code, bool ok, uint32_t firstWord = 0) {
    WMCGenericReply reply(code);
    reply.rc = ok ? DbkRetVal() : DbkRetVal(DbkErr_INVALID_REQUEST, false);
    reply.val1 = firstWord;
    reply.put(srv.channel);
}

// The element type of a value; 0 when the runtime cannot tell.
int32_t valCmdElemType(IUnknown* value) {
    auto* iWorkVal = pcsQuery<ICorDebugValue>(value, IID_ICorDebugValue);
    int32_t ty = 0;
    if (iWorkVal) {
        if (FAILED(iWorkVal->GetType(&ty))) ty = 0;
        iWorkVal->Release();
    }
    return ty;
}

bool valCmdSimpleScalar(int32_t ty) { return (ty >= 2 && ty <= 14) || ty == 0x18 || ty == 0x19; }

// Second pass of a box: the contents' bytes into the box object, whose cached value becomes the
// object inside the box.
bool valCmdFillBox(PCSValI& box, PCSValI& contents) {
    if (dbkDebugEnabled) dbkOds("pass2 : setting val of boxed object");
    ICorDebugValue* boxed = box.iVal;
    boxed->AddRef();
    bool isNull = false;
    doDerefs(boxed, isNull, nullptr);
    auto* boxVal = isNull ? nullptr : pcsQuery<ICorDebugBoxValue>(boxed, IID_ICorDebugBoxValue);
    boxed->Release();
    if (!boxVal) return false;
    if (dbkDebugEnabled) dbkOds("have Boxed");
    ICorDebugObjectValue* object = nullptr;
    bool ok = false;
    if (SUCCEEDED(boxVal->GetObject(&object)) && object) {
        if (dbkDebugEnabled) dbkOds(" have object");
        auto* lVal = pcsQuery<ICorDebugGenericValue>(object, IID_ICorDebugGenericValue);
        auto* rVal = pcsQuery<ICorDebugGenericValue>(contents.iVal, IID_ICorDebugGenericValue);
        ULONG32 rvalSize = 0;
        if (lVal && rVal && SUCCEEDED(rVal->GetSize(&rvalSize)) && rvalSize > 0 && rvalSize <= 8) {
            if (dbkDebugEnabled) dbkOds(" rvalSize %d", int(rvalSize));
            uint8_t bytes[8] = {};
            ok = SUCCEEDED(rVal->GetValue(bytes)) && SUCCEEDED(lVal->SetValue(bytes));
            if (dbkDebugEnabled) dbkOds("box assignmentf OK %d", int(ok));
        }
        pcsRelease(lVal);
        pcsRelease(rVal);
        if (ok) {
            if (dbkDebugEnabled)
                dbkOds("boxed obj val descriptor %d changed 0x%x -> 0x%x", int(box.id), unsigned(uintptr_t(box.iVal)),
                       unsigned(uintptr_t(object)));
            pcsRelease(box.iVal);
            box.iVal = object;
            object = nullptr;
        }
        pcsRelease(object);
    }
    boxVal->Release();
    return ok;
}

}  // namespace

void doTestValICmd(WMCPcntrlSrv& srv, CmdSeqValI& cmd) {
    // A process, value or serial the client names that is not there answers INVALID_REQUEST.
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSValI* v = nullptr;
    if (procState && (cmd.seq == -2 || cmd.seq == procState->valICache.currSerial))
        v = procState->valICache.find(int32_t(cmd.valI));
    bool ok = v && v->iVal;
    int32_t ty = ok ? valCmdElemType(v->iVal) : 0;
    if (dbkDebugEnabled)
        dbkOds("valTest proc dbkId %d (seq %d valId %d), curr Seq %d -> %s 0x%x bound %d ty 0x%x", int(cmd.dbkProcId),
               int(cmd.seq), int(cmd.valI), procState ? int(procState->valICache.currSerial) : 0, ok ? "OK" : "INVALID",
               unsigned(uintptr_t(v)), v ? int(v->bound) : 0, unsigned(ty));
    valCmdReply(srv, PCS_PROC_TEST_VALI, ok, uint32_t(ty));
}

void doBindValICmd(WMCPcntrlSrv& srv, CmdSeqValI& cmd) {
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSValI* v = nullptr;
    bool bound = false;
    if (procState && cmd.seq == procState->valICache.currSerial) {
        v = procState->valICache.find(int32_t(cmd.valI));
        bound = v && procState->valICache.bindValI(int32_t(cmd.valI));
    }
    if (dbkDebugEnabled)
        dbkOds(" bind proc dbkId %d (seq %d valId %d), curr Seq %d -> %s 0x%x %s 0x%x", int(cmd.dbkProcId),
               int(cmd.seq), int(cmd.valI), procState ? int(procState->valICache.currSerial) : 0, v ? "OK" : "INVALID",
               unsigned(uintptr_t(v)), bound ? "BOUND" : "UNBINDABLE",
               unsigned(uintptr_t(v ? v->boundHandleVal : nullptr)));
    valCmdReply(srv, PCS_PROC_BIND_VALI, bound);
}

void doDeleteValICmd(WMCPcntrlSrv& srv, CmdWords& cmd) {
    // Ids are counted from 1: one below is no id and is refused. A known id that is gone (deleted
    // before, or of a process that ended) answers 0 as its deletion did.
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    int32_t valId = int32_t(cmd.words[0]);
    if (valId <= 0 && dbkDebugEnabled) dbkOds("delete valI %d: no such id", int(valId));
    if (procState && valId > 0) procState->delValI(valId);
    valCmdReply(srv, PCS_PROC_DELETE_VALI, valId > 0);
}

void doGetCachedValCmd(WMCPcntrlSrv& srv, CmdWords& cmd) {
    int32_t valId = int32_t(cmd.words[0]);
    if (dbkDebugEnabled) dbkOds("get cached valI %d", int(valId));
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSValI* valI = procState ? procState->valICache.find(valId) : nullptr;
    auto* iWorkVal = valI ? pcsQuery<ICorDebugValue>(valI->iVal, IID_ICorDebugValue) : nullptr;
    if (!iWorkVal) {
        if (dbkDebugEnabled) dbkOds("get cached valI %d: no such value", int(valId));
        return pcsReplyInvalid(srv, PCS_PROC_GET_CACHED_VAL);
    }
    doValReply(int(cmd.words[1] & 0xFF), iWorkVal, PCS_PROC_GET_CACHED_VAL, procState, &srv.channel, nullptr,
               cmd.words[2] != 0);
}

void doSetCachedValCmd(WMCPcntrlSrv& srv, CmdProcSetCachedVal& cmd) {
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSValI* valI = procState ? procState->valICache.find(int32_t(cmd.valI)) : nullptr;
    if (!valI && dbkDebugEnabled) dbkOds("set cached valI %d: no such value", int(cmd.valI));
    bool ok = false;
    bool withValue = cmd.refAddr == CmdProcSetCachedVal::withValue;
    if (valI && valI->iVal) {
        if (auto* gv = pcsQuery<ICorDebugGenericValue>(valI->iVal, IID_ICorDebugGenericValue)) {
            if (withValue) {
                if (dbkDebugEnabled) dbkOds("set value rhs %d size %d", int(cmd.value.elemTy), int(cmd.value.size));
                ok = SUCCEEDED(gv->SetValue(cmd.value.inlineVal));
            } else {
                // The word's low bytes for a narrower value, zero-extended for an 8-byte one.
                ULONG32 size = 0;
                uint8_t bytes[8] = {};
                for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(cmd.refAddr >> (8 * i));
                if (dbkDebugEnabled) dbkOds("set value to refAddr 0x%x", unsigned(cmd.refAddr));
                ok = SUCCEEDED(gv->GetSize(&size)) && size <= 8 && SUCCEEDED(gv->SetValue(bytes));
            }
            if (ok && dbkDebugEnabled) dbkOds("set valI %d", int(cmd.valI));
            gv->Release();
        } else if (auto* rv = pcsQuery<ICorDebugReferenceValue>(valI->iVal, IID_ICorDebugReferenceValue)) {
            auto addr = CORDB_ADDRESS(int64_t(int32_t(cmd.refAddr)));
            ok = SUCCEEDED(rv->SetValue(addr));
            if (ok && dbkDebugEnabled)
                dbkOds("set valI %d to ref addr 0x%llX", int(cmd.valI), (unsigned long long)addr);
            rv->Release();
        }
    }
    valCmdReply(srv, PCS_PROC_SET_CACHED_VAL, ok);
}

void doBoxValICmd(WMCPcntrlSrv& srv, CmdWords& cmd) {
    int32_t valId = int32_t(cmd.words[0]), fEvalId = int32_t(cmd.words[2]), objValI = int32_t(cmd.words[5]);
    // Each id the client names must be there; a box of what is not there is refused.
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSThread* pcsThread = procState ? procState->findThread(cmd.words[1]) : nullptr;
    PCSThreadFEval* pcsFEval = pcsThread ? pcsThread->findFEval(fEvalId) : nullptr;
    PCSModule* pcsMod = procState ? procState->findModule(int32_t(cmd.words[3])) : nullptr;
    PCSValI* contents = procState ? procState->valICache.find(valId) : nullptr;
    PCSValI* box = procState && objValI ? procState->valICache.find(objValI) : nullptr;
    if (dbkDebugEnabled)
        dbkOds("box proc dbkId %d  valId %d objValI %d fEvalId %d -> %s 0x%x bound %d", int(cmd.dbkProcId), int(valId),
               int(objValI), int(fEvalId), contents ? "OK" : "INVALID", unsigned(uintptr_t(contents)),
               contents ? int(contents->bound) : 0);
    bool ok = false;
    if (contents && contents->iVal && pcsFEval && pcsMod) {
        int32_t ty = valCmdElemType(contents->iVal);
        if (!valCmdSimpleScalar(ty)) {
            if (dbkDebugEnabled) dbkOds("Box fail : RHS not simple scalar");
        } else if (objValI && !box) {
            // The second pass names a box that is not there: nothing new is made for it.
            if (dbkDebugEnabled) dbkOds("Box fail : no box valI %d", int(objValI));
        } else if (!box) {
            IUnknown* iClass = nullptr;
            if (SUCCEEDED(pcsMod->icorMod->GetClassFromToken(cmd.words[4], &iClass)) && iClass) {
                std::string className;
                pcsMod->typeDefName(cmd.words[4], className);
                if (dbkDebugEnabled)
                    dbkOds("boxing to Class <%s> for  token 0x%x", className.c_str(), unsigned(cmd.words[4]));
                ok = SUCCEEDED(pcsFEval->iCorEval->NewObjectNoConstructor(iClass));
                if (ok && dbkDebugEnabled) dbkOds("invoked ctor ");
                iClass->Release();
            }
        } else if (box->iVal) {
            ok = valCmdFillBox(*box, *contents);
        }
    }
    valCmdReply(srv, PCS_PROC_BOX_VALI, ok);
}
