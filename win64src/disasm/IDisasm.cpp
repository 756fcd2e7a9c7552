#include "IDisasm.h"

#include "DbkAssert.h"
#include "DbkProcAddr64.h"
#include "DbkTrace.h"
#include "DisasmRegs.h"

using x64::ProcAddr;

namespace w64 {

namespace {

// Bytes of the instruction being decoded, shared by every cursor of the library: cursors are
// used one at a time, on the session's API thread.
uint8_t readBuf[x64::Disassembler::MAX_READ];

template <typename T>
void put(T* out, const T& value) {
    if (out) *out = value;
}

void putAddr(DbkProcAddr_t* out, const ProcAddr& a) {
    if (out) *out = DbkProcAddr64(a);
}

HRESULT ok() { return DbkRetVal(); }

}  // namespace

void installDisasmAssertHook() { x64::setAssertHook(dbkAssertFct); }

IDisasm::IDisasm(DisasmProcess& proc, DisasmThread* thr) : process(proc), thread(thr) { installDisasmAssertHook(); }

IDisasm::~IDisasm() = default;

void* IDisasm::qi(REFIID iid) {
    if (IsEqualIID(iid, IID_IDbkDisasm)) return static_cast<IDbkDisasm*>(this);
    return DbkCom::qi(iid);
}

// ---- services of the decoder

const uint8_t* IDisasm::ReadProcBytes(const ProcAddr& at, unsigned int& n) {
    if (n > MAX_READ) n = MAX_READ;
    int32_t got = 0;
    process.getMem(at.pointer(), int32_t(n), readBuf, &got);  // only the count matters
    n = got <= 0 ? 0 : (unsigned(got) < n ? unsigned(got) : n);
    return readBuf;
}

ProcAddr IDisasm::ReadProcRegister(x64::RegName_t reg) {
    RegState* rs = thread ? thread->contextRegs() : nullptr;
    if (!rs) {
        if (dbkDebugEnabled) dbkOds("ERROR disasm:readProgRegister no valid registers");
        return ProcAddr(0);
    }
    uint64_t value = disasmRegValue(*rs, reg);
    if (dbkDebugEnabled) dbkOds("disasm:readProgRegister regVal %p", (void*)(uintptr_t)value);
    return ProcAddr(value);
}

int IDisasm::IsProc32() {
    switch (process.procType()) {
        case DbkProcTy_WIN32_NATIVE: return 1;
        case DbkProcTy_UNKNOWN: return 0;
        default: dbkAssertFct("process kind is Win32 or unknown", __FILE__, __LINE__); return 0;
    }
}

int IDisasm::AddrToName(const ProcAddr& a, x64::RegName_t, char* buf, unsigned int len) {
    if (!a.isValid()) return 0;
    return process.getNearestSymName(DbkProcAddr64(a), buf, int32_t(len));
}

const char* IDisasm::HexPrefix() { return process.disasmHexConstFormat(); }

char* IDisasm::GetDisassemblyAt(const ProcAddr& at, char* buf, unsigned int size) {
    if (dbkDebugEnabled)
        dbkOds("IDisasm::GetDisassemblyAt(a 0x%x, s %p, len %ld)", unsigned(at.pointer()), (void*)buf, long(size));
    return x64::Disassembler::GetDisassemblyAt(at, buf, size);
}

// ---- IDbkDisasm

HRESULT IDisasm::getCpuTy(DbkCpuTy_t* cpuTyPtr) {
    put(cpuTyPtr, thread ? thread->contextCpuType() : DbkCpu_UNKNOWN);
    return ok();
}

HRESULT IDisasm::isValid(int32_t* isValidPtr) {
    put<int32_t>(isValidPtr, GetState() != x64::IS_Unknown);
    return ok();
}

HRESULT IDisasm::getXferAddr(DbkProcAddr_t* pAddrPtr) {
    putAddr(pAddrPtr, GetXferAddr());
    return ok();
}

HRESULT IDisasm::getNextAddr(DbkProcAddr_t* pAddrPtr) {
    putAddr(pAddrPtr, GetNextAddr());
    return ok();
}

HRESULT IDisasm::getPrevAddr(uint32_t* n, DbkProcAddr_t* pAddrPtr) {
    unsigned count = n ? *n : 1;
    putAddr(pAddrPtr, GetPrevAddr(count));
    return ok();
}

HRESULT IDisasm::getNumArgs(int32_t* numArgsPtr) {
    put<int32_t>(numArgsPtr, GetNumArgs());
    return ok();
}

HRESULT IDisasm::getLength(int32_t* lengthPtr) {
    put<int32_t>(lengthPtr, GetLength());
    return ok();
}

HRESULT IDisasm::isConditional(int32_t* isConditionalPtr) {
    put<int32_t>(isConditionalPtr, IsConditional());
    return ok();
}

HRESULT IDisasm::isCallLike(int32_t* isCallLikePtr) {
    put<int32_t>(isCallLikePtr, IsCallLike());
    return ok();
}

HRESULT IDisasm::getPrefix(LPSTR buf, uint32_t size) {
    if (buf) GetPrefix(buf, size);
    return ok();
}

HRESULT IDisasm::getMnemonic(LPSTR buf, uint32_t size) {
    if (buf) GetMnemonic(buf, size);
    return ok();
}

HRESULT IDisasm::getArguments(LPSTR buf, uint32_t size) {
    if (buf) GetArguments(buf, size);
    return ok();
}

HRESULT IDisasm::getArgString(int32_t arg, LPSTR buf, uint32_t size) {
    if (buf) GetArgString(arg, buf, size);
    return ok();
}

HRESULT IDisasm::getArgValue(int32_t arg, int32_t* seg, uint32_t* retVal) {
    // Not supported (the decoder has no argument values): refused whatever the argument, the value
    // 0 and seg left alone.
    (void)arg;
    (void)seg;
    put(retVal, 0u);
    return DbkRetVal(DbkErr_INVALID_REQUEST, false);
}

HRESULT IDisasm::getMemoryOperand(DbkProcAddr_t* operandVal, uint32_t* nBytesReferenced, BOOL* retVal) {
    static DbkTimingInfo timing("IDisasm::getMemoryOperand", __FILE__, __LINE__);
    return process.underApiLock("IDisasm::getMemoryOperand", timing, [&]() -> HRESULT {
        if (!thread) {
            // Without registers no operand address can be computed.
            put<BOOL>(retVal, 0);
            return ok();
        }
        ProcAddr value;
        int bytes = 0;
        int found = GetMemoryOperand(value, bytes);
        putAddr(operandVal, value);
        put(nBytesReferenced, uint32_t(bytes));
        put<BOOL>(retVal, found != 0);
        return ok();
    });
}

HRESULT IDisasm::getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) {
    if (!at) return E_POINTER;
    // A client's address of another form names no code of a 64-bit process: refused.
    if (at->form != DAF_64) return DbkRetVal(DbkErr_INVALID_REQUEST, false);
    GetDisassemblyAt(DbkProcAddr64(*at), buf, buf ? size : 0);
    return ok();
}

HRESULT IDisasm::toNext(DbkProcAddr_t* pAddrPtr) {
    putAddr(pAddrPtr, ToNext());
    return ok();
}

HRESULT IDisasm::toPrev(DbkProcAddr_t* pAddrPtr) {
    putAddr(pAddrPtr, ToPrev());
    return ok();
}

HRESULT IDisasm::toTarget(DbkProcAddr_t* pAddrPtr) {
    putAddr(pAddrPtr, ToTarget());
    return ok();
}

HRESULT IDisasm::toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) {
    if (!at) return E_POINTER;
    if (at->form != DAF_64) return DbkRetVal(DbkErr_INVALID_REQUEST, false);
    putAddr(pAddrPtr, ToAddress(DbkProcAddr64(*at)));
    return ok();
}

HRESULT IDisasm::isConditionTrue(int32_t* isTruePtr) {
    // Asked of an instruction without a condition (the client's request error): refused.
    if (!IsConditional()) return DbkRetVal(DbkErr_INVALID_REQUEST, false);
    put<int32_t>(isTruePtr, ConditionTrue());
    return ok();
}

// A native process has no intermediate language to show.
HRESULT IDisasm::getILOffset(uint32_t*, uint32_t*) {
    if (dbkDebugEnabled) dbkOds("IDisasm::getILOffset - W64Proc");
    return DbkRetVal(DbkErr_INVALID_MEM_ACCESS, false);
}

HRESULT IDisasm::getIL(LPSTR, uint32_t) {
    if (dbkDebugEnabled) dbkOds("IDisasm::getIL - W64Proc");
    return DbkRetVal(DbkErr_INVALID_MEM_ACCESS, false);
}

}  // namespace w64
