#include "WMCDisasm.h"

#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "WMCCodePos.h"
#include "WMCFunction.h"
#include "WMCPCntrlReply.h"

namespace {

constexpr HRESULT wmcDisasmInvalidRequest = HRESULT(0xE0000009u);
constexpr HRESULT wmcDisasmAborted = HRESULT(0xE000001Au);

// Holds the session's API lock for one call of the managed disassembler.
class WMCDisasmApiScope {
public:
    WMCDisasmApiScope(DisasmProcSite* s, const char* n) : site(s), name(n) { site->apiEnter(name); }
    ~WMCDisasmApiScope() { site->apiLeave(name); }
    WMCDisasmApiScope(const WMCDisasmApiScope&) = delete;
    WMCDisasmApiScope& operator=(const WMCDisasmApiScope&) = delete;

private:
    DisasmProcSite* site;
    const char* name;
};

}  // namespace

WMCDisasm::WMCDisasm(DisasmProcSite* proc, WMCEvaluator* eval) : IDisasm(proc), evaluator(eval) {
    currAddr.form = DAF_WMCIL;
}

WMCDisasm::WMCDisasm(DisasmThreadSite* thread, WMCEvaluator* eval) : IDisasm(thread), evaluator(eval) {
    currAddr.form = DAF_WMCIL;
}

WMCDisasm::~WMCDisasm() {
    if (dbkDebugEnabled) dbkOds("WMCDisasm::~WMCDisasm()");
}

template <class Body>
HRESULT WMCDisasm::wmcApi(const char* name, Body&& body) {
    if (iProc->sessionAborted()) return wmcDisasmAborted;
    WMCDisasmApiScope lock(iProc, name);
    try {
        return body();
    } catch (...) {
        if (dbkDebugEnabled) dbkOds(DbkODS_ENTRYTRACE | DbkODS_DBKAPI, "api aborted by exception");
        return wmcDisasmAborted;
    }
}

bool WMCDisasm::setFunc(const DbkProcAddr_t& addr) {
    currFunc = nullptr;
    funcCodeSet = false;
    dbkAssert(addr.form == DAF_WMCIL);
    WMCFunction* f = addr.form == DAF_WMCIL ? findFunctionAt(evaluator, addr) : nullptr;
    uint32_t offset = addr.u.wmcil.off & ~wmcILOffsetFlag;
    if (f && loadNativeCode(f)) {
        const WMCFuncReply* info = f->auxInfo->funcInfo;
        // Only the bytes the reply carries are code, whatever size it announces.
        int32_t len = info->native.data ? info->nativeSize : 0;
        if (info->native.size < len) len = info->native.size;
        if (len > 0 && offset < uint32_t(len)) {
            funcCodeSet = true;
            currFunc = f;
            currAddr = addr;
            code = static_cast<const uint8_t*>(info->native.data);
            codeLen = len;
        }
    }
    if (dbkDebugEnabled)
        dbkOds("WMCDisasm::setFunc(%u:0x%x:0x%x)->%d func<%s> code len %d", unsigned(addr.u.wmcil.modId),
               unsigned(addr.u.wmcil.funcTok), unsigned(addr.u.wmcil.off), int(funcCodeSet),
               currFunc ? currFunc->name : "", int(funcCodeSet ? codeLen : 0));
    return funcCodeSet;
}

bool WMCDisasm::managedAddrOf(x86::ProcAddr a, DbkProcAddr_t* out) const {
    uint32_t offset = a.pointer();
    if (!funcCodeSet || offset >= uint32_t(codeLen)) return false;
    *out = currAddr;
    out->u.wmcil.off = offset;
    return true;
}

HRESULT DBK_CALL WMCDisasm::getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) {
    return wmcApi("WMCDisasm::getDisassemblyAt()", [&] {
        if (!at || !setFunc(*at)) return wmcDisasmInvalidRequest;
        Disassembler::GetDisassemblyAt(x86::ProcAddr::flat(at->u.wmcil.off & ~wmcILOffsetFlag), buf, size);
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toNext(DbkProcAddr_t* pAddrPtr) {
    return wmcApi("WMCDisasm::toNext", [&] {
        if (!funcCodeSet) {
            if (dbkDebugEnabled) dbkOds("WMCDisasm::toNext funcCode not set");
            return wmcDisasmInvalidRequest;
        }
        DbkProcAddr_t next;
        if (!managedAddrOf(GetNextAddr(), &next)) return wmcDisasmInvalidRequest;
        ToNext();
        currAddr = next;
        if (pAddrPtr) *pAddrPtr = next;
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toPrev(DbkProcAddr_t* pAddrPtr) {
    return wmcApi("WMCDisasm::toPrev", [&] {
        DbkProcAddr_t prev;
        if (!funcCodeSet) return wmcDisasmInvalidRequest;
        x86::ProcAddr here = GetThisAddr();
        if (!managedAddrOf(ToPrev(), &prev)) {
            ToAddress(here);
            return wmcDisasmInvalidRequest;
        }
        currAddr = prev;
        if (pAddrPtr) *pAddrPtr = prev;
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toTarget(DbkProcAddr_t* pAddrPtr) {
    return wmcApi("WMCDisasm::toTarget", [&] {
        DbkProcAddr_t target;
        if (!managedAddrOf(GetXferAddr(), &target)) return wmcDisasmInvalidRequest;
        if (pAddrPtr) *pAddrPtr = target;
        return HRESULT(0);
    });
}

HRESULT DBK_CALL WMCDisasm::toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) {
    return wmcApi("WMCDisasm::toAddress", [&] {
        if (!at || !setFunc(*at)) {
            if (dbkDebugEnabled) dbkOds("WMCDisasm::toAddress failed");
            return wmcDisasmInvalidRequest;
        }
        x86::ProcAddr pos = ToAddress(x86::ProcAddr::flat(at->u.wmcil.off & ~wmcILOffsetFlag));
        if (pAddrPtr) {
            *pAddrPtr = *at;
            pAddrPtr->u.wmcil.off = pos.pointer();
        }
        return HRESULT(0);
    });
}

HRESULT WMCDisasm::disasmAtFor(const DbkProcAddr_t* addr, uint32_t* size, uint32_t* flags, char* text,
                               int32_t textLen) {
    if (dbkDebugEnabled) dbkOds("WMCProc::disasmAt");
    dbkAssert(addr);
    if (size) *size = 0;
    if (flags) *flags = 0;
    if (text && textLen > 0) text[0] = '\0';
    if (!addr || !setFunc(*addr)) return 0;
    char line[256] = {};
    Disassembler::GetDisassemblyAt(x86::ProcAddr::flat(addr->u.wmcil.off & ~wmcILOffsetFlag), line, 255);
    if (text && textLen >= 2) {
        std::strncpy(text, line, size_t(textLen) - 1);
        text[textLen - 1] = '\0';
    }
    uint32_t length = GetLength();
    bool callLike = IsCallLike();
    if (size) *size = length;
    if (dbkDebugEnabled)
        dbkOds("WMCProc::disasmAt(%u:0x%x:0x%x)->%s size %d %s", unsigned(addr->u.wmcil.modId),
               unsigned(addr->u.wmcil.funcTok), unsigned(addr->u.wmcil.off), line, int(length),
               callLike ? "ISCALL" : "");
    if (flags && callLike && length) *flags |= 1;
    return 0;
}

const uint8_t* WMCDisasm::ReadProcBytes(x86::ProcAddr a, unsigned& n) {
    std::memset(readBuffer, 0, sizeof readBuffer);
    if (n > sizeof readBuffer) n = sizeof readBuffer;
    uint32_t offset = a.pointer();
    dbkAssert(funcCodeSet);
    if (dbkDebugEnabled)
        dbkOds("WMCDisasm::ReadProcBytes off %p codeLen %d", reinterpret_cast<void*>(uintptr_t(offset)), int(codeLen));
    if (funcCodeSet && offset < uint32_t(codeLen)) {
        uint32_t left = uint32_t(codeLen) - offset;
        std::memcpy(readBuffer, code + offset, left < n ? left : n);
    }
    return readBuffer;
}

x86::ProcAddr WMCDisasm::ReadProcRegister(x86::RegName_t r) {
    if (dbkDebugEnabled) dbkOds("WMCDisasm::ReadProcRegister %d dbkTid", int(r));
    return IDisasm::ReadProcRegister(r);
}
