// The value reply: a runtime value as the client reads it (scalar bytes, UTF-8 text, or an id of
// the value cache for objects and arrays), with its class and element types.
#include <string>
#include <vector>

#include "CorDebugType.h"
#include "PcsRefused.h"
#include "DbkTrace.h"
#include "KernelResStrings.h"
#include "PCSModule.h"
#include "PCSProcState.h"
#include "PcsAlloc.h"
#include "PcsValues.h"
#include "Utf16Text.h"
#include "WMCPCntrlReply.h"

namespace {

constexpr int valReplyMaxStringUnits = 65534;

// The reply's bytes live here until the reply is written.
struct ValReplyData {
    WMCValueReply& reply;
    std::vector<uint8_t> bytes;
    void set(const void* data, size_t n) {
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
    }
    void emptyText() { bytes.assign(1, 0); }
    void none() { bytes.clear(); }
};

// The UTF-8 text of a string value with its terminator; false when it cannot be read.
bool valReplyString(ICorDebugValue* iVal, std::vector<uint8_t>& out) {
    auto* sv = pcsQuery<ICorDebugStringValue>(iVal, IID_ICorDebugStringValue);
    if (!sv) return false;
    ULONG32 len = 0;
    bool ok = SUCCEEDED(sv->GetLength(&len)) && len <= ULONG32(valReplyMaxStringUnits);
    std::vector<WCHAR> units;
    if (ok) {
        units.assign(size_t(len) + 1, 0);
        ULONG32 got = 0;
        ok = SUCCEEDED(sv->GetString(len + 1, &got, units.data()));
        if (ok) {
            std::string text;
            rellisten::appendUtf16AsUtf8(text, reinterpret_cast<const char16_t*>(units.data()), len);
            out.assign(text.begin(), text.end());
            out.push_back(0);
        }
    }
    sv->Release();
    return ok;
}

// The bytes of a primitive value; false when it has none to give.
bool valReplyScalar(ICorDebugValue* iVal, std::vector<uint8_t>& out) {
    auto* gv = pcsQuery<ICorDebugGenericValue>(iVal, IID_ICorDebugGenericValue);
    if (!gv) return false;
    // A value of no size has no bytes to give.
    ULONG32 size = 0;
    bool ok = SUCCEEDED(gv->GetSize(&size)) && size != 0;
    if (ok) {
        out.assign(size, 0);
        ok = SUCCEEDED(gv->GetValue(out.data()));
    }
    gv->Release();
    if (!ok) out.clear();
    return ok;
}

int32_t valReplyTypeOf(ICorDebugValue* iVal) {
    int32_t ty = 0;
    if (FAILED(iVal->GetType(&ty))) ty = 0;
    return ty;
}

bool valReplyObject(ICorDebugValue* iVal, bool deep, PCSProcState* procState, ValReplyData& d);

// Fills the reply for iVal as element type elemTy; iVal stays the caller's, a replaced value is
// handed back through iVal.
void valReplyDispatch(int elemTy, ICorDebugValue*& iVal, bool deep, PCSProcState* procState, ValReplyData& d,
                      CORDB_ADDRESS& refAddr, bool& followed) {
    WMCValueReply& reply = d.reply;
    for (int hops = 0; hops < 16; ++hops) {
        bool isNull = false, refused = false;
        // A reference the runtime does not follow is no null: the value is not read.
        auto notFollowed = [&]() {
            if (!refused) return false;
            reply.msg = kernelResString(0x841);
            d.none();
            return true;
        };
        switch (elemTy) {
            case 0x0E:
                followed |= doDerefs(iVal, isNull, &refAddr, &refused) > 0 || isNull;
                if (notFollowed()) return;
                if (isNull) return d.emptyText();
                if (!valReplyString(iVal, d.bytes)) {
                    reply.msg = kernelResString(0x812);
                    d.none();
                }
                return;
            case 0x0F:
            case 0x10:
                followed |= doDerefs(iVal, isNull, &refAddr, &refused) > 0 || isNull;
                if (notFollowed()) return;
                if (isNull) return d.none();
                elemTy = valReplyTypeOf(iVal);
                continue;
            case 0x11:
            case 0x12:
                followed |= doDerefs(iVal, isNull, &refAddr, &refused) > 0 || isNull;
                if (notFollowed()) return;
                if (isNull) return d.none();
                valReplyObject(iVal, deep, procState, d);
                return;
            case 0x13:
            case 0x15:
                elemTy = valReplyTypeOf(iVal);
                reply.words[3] = uint32_t(elemTy);
                continue;
            case 0x14:
            case 0x1D: {
                followed |= doDerefs(iVal, isNull, &refAddr, &refused) > 0 || isNull;
                if (notFollowed()) return;
                if (isNull) return d.none();
                if (!deep || !procState) return d.emptyText();
                // The element type is the client's: a value that is no array is answered without a
                // handle.
                auto* iArray = pcsQuery<ICorDebugArrayValue>(iVal, IID_ICorDebugArrayValue);
                if (iArray) {
                    reply.valHandle = uint32_t(procState->addValI(iArray, nullptr));
                }
                return d.none();
            }
            case 0x1C: {
                int steps = doDerefs(iVal, isNull, &refAddr, &refused);
                if (notFollowed()) return;
                if (steps == 0 && !isNull) {
                    valReplyObject(iVal, deep, procState, d);
                    return;
                }
                followed = true;
                if (isNull) return d.none();
                int32_t ty = valReplyTypeOf(iVal);
                if (ty == 0x1C) {
                    valReplyObject(iVal, deep, procState, d);
                    return;
                }
                if (ty == 0x0E) reply.words[2] = 0x0E;
                elemTy = ty;
                continue;
            }
            default:
                if (!valReplyScalar(iVal, d.bytes)) {
                    reply.msg = kernelResString(0x83E);
                    d.none();
                }
                return;
        }
    }
}

bool valReplyObject(ICorDebugValue* iVal, bool deep, PCSProcState* procState, ValReplyData& d) {
    WMCValueReply& reply = d.reply;
    reply.words[0] = reply.words[1] = 0;
    d.none();
    ICorDebugObjectValue* object = nullptr;
    auto* box = pcsQuery<ICorDebugBoxValue>(iVal, IID_ICorDebugBoxValue);
    if (box) {
        if (pcsRefused(box->GetObject(&object), "GetObject")) object = nullptr;
    } else {
        object = pcsQuery<ICorDebugObjectValue>(iVal, IID_ICorDebugObjectValue);
    }
    if (!object) {
        pcsRelease(box);
        return false;
    }
    IUnknown* classUnk = nullptr;
    // A class or module the runtime does not name leaves the object without its class words.
    HRESULT hr = object->GetClass(&classUnk);
    auto* iClass = pcsRefused(hr, "GetClass") ? nullptr : pcsQuery<ICorDebugClass>(classUnk, IID_ICorDebugClass);
    pcsRelease(classUnk);
    ICorDebugModule* icorMod = nullptr;
    if (iClass && pcsRefused(iClass->GetModule(&icorMod), "GetModule")) icorMod = nullptr;
    PCSModule* mod = nullptr;
    mdTypeDef classTok = 0;
    if (icorMod && procState) {
        mod = procState->findModuleByBaseAddr(getModuleAddr(icorMod), appDomIdOfModule(icorMod));
        if (mod && SUCCEEDED(iClass->GetToken(&classTok))) {
            reply.words[0] = uint32_t(mod->modId);
            reply.words[1] = classTok;
        }
    }
    if (deep && procState) {
        object->AddRef();
        reply.valHandle = uint32_t(procState->addValI(object, nullptr));
    } else {
        d.emptyText();
    }
    // A boxed primitive of the first module answers its element type and contents.
    if (box && mod && mod->modId == 1 && procState) {
        int ty = procState->elemTyOfClass(classTok);
        reply.words[2] = uint32_t(ty);
        if (ty == 0x0E) {
            std::vector<uint8_t> text;
            if (valReplyString(object, text) && text.size() > 1) d.bytes = text;
        } else if (ty != 0) {
            std::vector<uint8_t> raw;
            if (valReplyScalar(object, raw)) d.bytes = raw;
        }
    }
    pcsRelease(icorMod);
    pcsRelease(iClass);
    object->Release();
    pcsRelease(box);
    return true;
}

}  // namespace

bool getObjVal(ICorDebugValue* iVal, bool deep, PCSProcState* procState, WMCValueReply& reply) {
    ValReplyData d{reply, {}};
    bool ok = valReplyObject(iVal, deep, procState, d);
    // Only the text marker can outlive this call: it is the reply's static empty text.
    static const uint8_t emptyText[1] = {0};
    reply.valSize = int32_t(d.bytes.size());
    reply.value = d.bytes.size() == 1 && d.bytes[0] == 0 ? PcBlock{1, emptyText} : PcBlock{};
    return ok;
}

void doValReply(int elemTy, ICorDebugValue* iVal, uint32_t code, PCSProcState* procState, WMCPCntrlEndPoint* stream,
                const char* errorText, bool deep) {
    WMCValueReply reply(code);
    ValReplyData d{reply, {}};
    CORDB_ADDRESS refAddr = 0;
    bool followed = false;
    if (errorText) {
        reply.msg = errorText;
    } else if (!iVal) {
        reply.msg = kernelResString(0x803);
    } else {
        valReplyDispatch(elemTy, iVal, deep, procState, d, refAddr, followed);
    }
    if (iVal) iVal->Release();
    reply.refAddr = followed ? uint32_t(refAddr) : 0xFFFFFFFFu;
    reply.rc = DbkRetVal();
    reply.valSize = int32_t(d.bytes.size());
    reply.value = d.bytes.empty() ? PcBlock{} : PcBlock{int32_t(d.bytes.size()), d.bytes.data()};
    if (stream) reply.put(*stream);
}
