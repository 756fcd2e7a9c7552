#include "W64DisasmAt.h"

#include <cstring>

#include "DbkAssert.h"
#include "DbkTrace.h"

namespace w64 {

namespace {

DbkRetVal nothingThere(int32_t* instrSize, uint32_t* instrType, char* buf, int32_t bufSz) {
    if (instrSize) *instrSize = 0;
    if (instrType) *instrType = 0;
    if (buf && bufSz > 0) buf[0] = 0;
    return DbkRetVal(DbkErr_INVALID_REQUEST, false);
}

}  // namespace

DbkRetVal w64DisasmAt(IDisasm& cursor, const DbkProcAddr64& addr, int32_t* instrSize, uint32_t* instrType, char* buf,
                      int32_t bufSz, BOOL) {
    if (addr.val() == 0) return nothingThere(instrSize, instrType, buf, bufSz);

    int32_t size = 0;
    if (instrSize) *instrSize = 0;
    if (dbkDebugEnabled) dbkOds("W64Proc::disasmAt(addr %p, bufSz %d)", (void*)(uintptr_t)addr.val(), int(bufSz));
    char text[255];
    cursor.GetDisassemblyAt(addr, text, sizeof text);
    size = cursor.GetLength();
    if (buf && bufSz >= 2) {
        std::strncpy(buf, text, size_t(bufSz - 1));
        buf[bufSz - 1] = 0;
    }
    const bool isCall = cursor.IsCallLike() != 0;
    if (dbkDebugEnabled)
        dbkOds("W64Proc::disasmAt(%p)->%s size %d %s", (void*)(uintptr_t)addr.val(), text, int(size),
               isCall ? "ISCALL" : "");
    if (size == 0) return nothingThere(instrSize, instrType, buf, bufSz);
    if (instrSize) *instrSize = size;
    if (isCall && instrType) *instrType |= DbkInstrType_CALL;
    return DbkRetVal();
}

HRESULT w64DisasmAtApi(IDisasm& cursor, const DbkProcAddr_t* addr, int32_t* instrSize, uint32_t* instrType, char* buf,
                       int32_t bufSz, BOOL useSyms) {
    static DbkTimingInfo timing("W64Proc::disasmAt", __FILE__, __LINE__);
    return cursor.process.underApiLock("W64Proc::disasmAt", timing, [&]() -> HRESULT {
        dbkAssert(addr != nullptr);
        // Continuing after the report: no address is the address 0.
        const DbkProcAddr64 at = addr ? DbkProcAddr64(*addr) : DbkProcAddr64(0);
        return w64DisasmAt(cursor, at, instrSize, instrType, buf, bufSz, useSyms);
    });
}

}  // namespace w64
