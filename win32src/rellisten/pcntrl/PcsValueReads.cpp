// CLASS_GET_FIELD_VAL and ARRAY_GET_VAL: a field's value (a literal from the metadata, a static
// or an instance field) and an array element or a vector of bytes, as value replies.
#include <vector>

#include "CorDebugType.h"
#include "DbkAssert.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "KernelResStrings.h"
#include "MetaDataImport.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "PcsCommands.h"
#include "PcsValues.h"
#include "WMCPCntrlCmd.h"
#include "WMCPCntrlReply.h"
#include "WMCPcntrlSrv.h"

namespace {

// The message of a failed field read by the runtime's answer.
const char* valReadFieldMessage(HRESULT hr) {
    switch (uint32_t(hr)) {
        case 0x80131306u:
        case 0x80131342u: return kernelResString(0x83F);
        case 0x80131334u: return kernelResString(0x840);
        default: return kernelResString(0x841);
    }
}

// No reference is followed on the way to bytes read directly, so the reply says so (0xFFFFFFFF), as
// every value reply does; 0 would name an address.
void valReadWriteBytes(WMCPcntrlSrv& srv, uint32_t code, const std::vector<uint8_t>& bytes, const char* msg) {
    WMCValueReply reply(code);
    reply.rc = DbkRetVal();
    reply.refAddr = 0xFFFFFFFFu;
    reply.msg = msg;
    reply.valSize = int32_t(bytes.size());
    reply.value = bytes.empty() ? PcBlock{} : PcBlock{int32_t(bytes.size()), bytes.data()};
    reply.put(srv.channel);
}

// The object of a cached value: through its strong handle when it is bound.
ICorDebugObjectValue* valReadObjectOf(PCSValI& agg) {
    if (agg.bound && agg.boundHandleVal) {
        ICorDebugValue* target = nullptr;
        if (auto* ref = pcsQuery<ICorDebugReferenceValue>(agg.boundHandleVal, IID_ICorDebugReferenceValue)) {
            target = ref;
            bool isNull = false;
            doDerefs(target, isNull, nullptr);
            ICorDebugObjectValue* obj =
                isNull ? nullptr : pcsQuery<ICorDebugObjectValue>(target, IID_ICorDebugObjectValue);
            target->Release();
            return obj;
        }
        return nullptr;
    }
    return pcsQuery<ICorDebugObjectValue>(agg.iVal, IID_ICorDebugObjectValue);
}

}  // namespace

void doClassGetFieldValCmd(WMCPcntrlSrv& srv, CmdWords& cmd) {
    uint32_t modId = cmd.words[0], classTok = cmd.words[2], fieldTok = cmd.words[3], attrs = cmd.words[5];
    int32_t aggId = int32_t(cmd.words[1]);
    int elemTy = int(cmd.words[4]);
    bool deep = cmd.words[6] != 0;
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSModule* pcsMod = procState ? procState->findModule(int32_t(modId)) : nullptr;
    // The client names only what the server handed out: anything else is refused.
    if (!pcsMod) return pcsReplyInvalid(srv, PCS_CLASS_GET_FIELD_VAL);
    if (attrs & 0x40) {
        const void* constValue = nullptr;
        ULONG constLength = 0;
        DWORD constType = 0;
        std::vector<uint8_t> bytes;
        if (pcsMod->import &&
            SUCCEEDED(pcsMod->import->GetFieldProps(fieldTok, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                                    &constType, &constValue, &constLength))) {
            ULONG size = constLength ? constLength : ULONG(elemTypeSize(int(constType)));
            if (constValue && size)
                bytes.assign(static_cast<const uint8_t*>(constValue), static_cast<const uint8_t*>(constValue) + size);
        }
        return valReadWriteBytes(srv, PCS_CLASS_GET_FIELD_VAL, bytes, nullptr);
    }
    PCSValI* agg = (attrs & 0x10) ? nullptr : procState->valICache.find(aggId);
    if (!(attrs & 0x10) && !agg) return pcsReplyInvalid(srv, PCS_CLASS_GET_FIELD_VAL);
    IUnknown* classUnk = nullptr;
    HRESULT hr = pcsMod->icorMod->GetClassFromToken(classTok, &classUnk);
    auto* iClass =
        pcsRefused(hr, "GetClassFromToken") ? nullptr : pcsQuery<ICorDebugClass>(classUnk, IID_ICorDebugClass);
    pcsRelease(classUnk);
    if (!iClass) return pcsReplyInvalid(srv, PCS_CLASS_GET_FIELD_VAL);
    ICorDebugValue* value = nullptr;
    const char* msg = nullptr;
    if (attrs & 0x10) {
        hr = iClass->GetStaticFieldValue(fieldTok, nullptr, &value);
    } else if (ICorDebugObjectValue* object = valReadObjectOf(*agg)) {
        hr = object->GetFieldValue(iClass, fieldTok, &value);
        object->Release();
    } else {
        msg = kernelResString(0x83F);
    }
    iClass->Release();
    if (!msg && (FAILED(hr) || !value)) {
        msg = valReadFieldMessage(hr);
        pcsRelease(value);
    }
    doValReply(elemTy, value, PCS_CLASS_GET_FIELD_VAL, procState, &srv.channel, msg, deep);
}

void doArrayGetValCmd(WMCPcntrlSrv& srv, CmdArrayGetVal& cmd) {
    PCSProcState* procState = srv.findProc(cmd.dbkProcId);
    PCSValI* agg = procState ? procState->valICache.find(int32_t(cmd.valI)) : nullptr;
    auto* array = agg ? pcsQuery<ICorDebugArrayValue>(agg->iVal, IID_ICorDebugArrayValue) : nullptr;
    if (!array) return pcsReplyInvalid(srv, PCS_ARRAY_GET_VAL);
    if (cmd.byteVecLen == 0) {
        ICorDebugValue* element = nullptr;
        const char* msg = nullptr;
        if (FAILED(array->GetElement(ULONG32(cmd.indices.size()), cmd.indices.data(), &element)) || !element) {
            pcsRelease(element);
            msg = kernelResString(0x841);
        }
        array->Release();
        return doValReply(int(cmd.elemTy), element, PCS_ARRAY_GET_VAL, procState, &srv.channel, msg, cmd.replyOpt != 0);
    }
    if (cmd.elemTy != 11 || cmd.indices.size() != 1) {
        array->Release();
        return valReadWriteBytes(srv, PCS_ARRAY_GET_VAL, {}, kernelResString(0x842));
    }
    // The read stays inside the array: a negative start or a count past its end reads nothing.
    auto first = int32_t(cmd.indices[0]);
    ULONG32 count = 0;
    bool fits = first >= 0 && SUCCEEDED(array->GetCount(&count)) && cmd.byteVecLen <= count;
    std::vector<uint8_t> bytes;
    const char* msg = fits ? nullptr : kernelResString(0x841);
    for (uint32_t pos = uint32_t(first); fits && pos < cmd.byteVecLen; ++pos) {
        ICorDebugValue* element = nullptr;
        ICorDebugGenericValue* gv = nullptr;
        // Each element read whole into a temporary, of which one byte is kept.
        uint8_t temp[8] = {};
        ULONG32 size = 0;
        bool ok = SUCCEEDED(array->GetElementAtPosition(pos, &element)) && element &&
                  (gv = pcsQuery<ICorDebugGenericValue>(element, IID_ICorDebugGenericValue)) != nullptr &&
                  SUCCEEDED(gv->GetSize(&size)) && size <= sizeof temp && SUCCEEDED(gv->GetValue(temp));
        pcsRelease(gv);
        pcsRelease(element);
        if (!ok) {
            bytes.clear();
            msg = kernelResString(0x841);
            break;
        }
        bytes.push_back(temp[0]);
    }
    array->Release();
    valReadWriteBytes(srv, PCS_ARRAY_GET_VAL, bytes, msg);
}
