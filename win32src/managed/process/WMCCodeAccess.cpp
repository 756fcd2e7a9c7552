#include "WMCCodeAccess.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkTrace.h"
#include "WMCCodePos.h"
#include "WMCFunction.h"
#include "WMCPCntrlReply.h"

namespace {

constexpr HRESULT codeAccessInvalidRequest = HRESULT(0xE0000009u);

DbkProcAddr_t codeAccessAddr(uint32_t modId, uint32_t token, uint32_t offset) {
    DbkProcAddr_t a{};
    a.form = DAF_WMCIL;
    a.u.wmcil = {modId, token, offset};
    return a;
}

}  // namespace

HRESULT readManagedCode(WMCEvaluator* eval, const DbkProcAddr_t& addr, int32_t count, uint8_t* buf, int32_t* got) {
    // A client's address of another form names no managed code.
    if (addr.form != DAF_WMCIL) {
        if (dbkDebugEnabled) dbkOds("readManagedCode: address of form %u refused", unsigned(addr.form));
        return codeAccessInvalidRequest;
    }
    WMCFunction* f = findFunctionAt(eval, addr);
    if (!f || !buf || !got || count <= 0) return codeAccessInvalidRequest;
    *got = 0;
    if (!loadNativeCode(f)) return 0;
    const WMCFuncReply* info = f->auxInfo->funcInfo;
    uint32_t offset = addr.u.wmcil.off & ~wmcILOffsetFlag;
    // The reply's code block may be shorter than the size it announces: copy only what it holds.
    uint32_t size = uint32_t(info->nativeSize);
    if (!info->native.data) return 0;
    if (uint32_t(info->native.size) < size) size = uint32_t(info->native.size);
    if (offset >= size) return 0;
    uint32_t n = size - offset < uint32_t(count) ? size - offset : uint32_t(count);
    memcpy(buf, static_cast<const uint8_t*>(info->native.data) + offset, n);
    *got = int32_t(n);
    return 0;
}

HRESULT convertManagedAddr(WMCEvaluator* eval, const DbkProcAddr_t& src, DbkProcAddr_t* dst) {
    if (src.form != DAF_WMCIL) return codeAccessInvalidRequest;
    WMCFunction* f = findFunctionAt(eval, src);
    if (!f || !loadNativeCode(f)) return codeAccessInvalidRequest;
    uint32_t offset = src.u.wmcil.off;
    const WMCNamedWords* item = nullptr;
    uint32_t converted = 0;
    if (offset & wmcILOffsetFlag) {
        item = findILMapItem(f->auxInfo, int32_t(offset & ~wmcILOffsetFlag));
        if (item) converted = item->w[1];
    } else {
        item = searchNatMapItem(f->auxInfo, offset);
        if (item) {
            if (dbkDebugEnabled)
                dbkOds("found mapItem  : ilOff %d nat %d-%d", int(int32_t(item->w[0])), int(item->w[1]),
                       int(item->w[2]));
            converted = item->w[0] | wmcILOffsetFlag;
        }
    }
    if (!item || !dst) return codeAccessInvalidRequest;
    *dst = codeAccessAddr(src.u.wmcil.modId, f->token, converted);
    return 0;
}

HRESULT managedEnclosingProcedure(WMCEvaluator* eval, const DbkProcAddr_t& addr, DbkProcAddr_t* out) {
    WMCFunction* f = addr.form == DAF_WMCIL ? findFunctionAt(eval, addr) : nullptr;
    DbkProcAddr_t result = f ? codeAccessAddr(addr.u.wmcil.modId, f->token, wmcILOffsetFlag) : codeAccessAddr(0, 0, 0);
    if (out) *out = result;
    return f ? 0 : codeAccessInvalidRequest;
}

HRESULT refuseManagedSetMem(int32_t* put) {
    (void)put;
    if (dbkDebugEnabled) dbkOds("WMCProc::setMem: a managed process has no writable memory");
    return codeAccessInvalidRequest;
}

int32_t refuseManagedMemInternal(const char* name) {
    if (dbkDebugEnabled) dbkOds("%s: a managed process has no plain addresses", name);
    return 0;
}

HRESULT managedGetMemApi(IDbk* session, WMCEvaluator* eval, const DbkProcAddr_t* addr, int32_t count, uint8_t* buf,
                         int32_t* got) {
    DBK_API_ENTER(session, "WMCProc::getMem")
    if (!addr) return codeAccessInvalidRequest;
    return readManagedCode(eval, *addr, count, buf, got);
    DBK_API_LEAVE
}

HRESULT managedSetMemApi(IDbk* session, int32_t* put) {
    DBK_API_ENTER(session, "WMCProc::setMem")
    return refuseManagedSetMem(put);
    DBK_API_LEAVE
}

HRESULT managedConvertAddrApi(IDbk* session, WMCEvaluator* eval, const DbkProcAddr_t* src, DbkProcAddr_t* dst) {
    DBK_API_ENTER(session, "WMCProc::convertAddr()")
    if (!src) return codeAccessInvalidRequest;
    return convertManagedAddr(eval, *src, dst);
    DBK_API_LEAVE
}

HRESULT managedEnclosingProcedureApi(IDbk* session, WMCEvaluator* eval, const DbkProcAddr_t* addr, DbkProcAddr_t* out) {
    DBK_API_ENTER(session, "WMCProc::addrOfEnclosingProcedure")
    if (!addr) {
        if (out) *out = codeAccessAddr(0, 0, 0);
        return codeAccessInvalidRequest;
    }
    return managedEnclosingProcedure(eval, *addr, out);
    DBK_API_LEAVE
}
