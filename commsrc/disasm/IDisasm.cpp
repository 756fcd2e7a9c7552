#include "IDisasm.h"

#include <cstring>

#include "DbkAssert.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "decoder_assert.h"

using x86::ProcAddr;
using x86::RegName_t;

namespace {

// One read buffer for every cursor of the library: the API lock serialises the calls, and the
// decoder copies the bytes before it reads again.
uint8_t g_readBuffer[x86::InstDesc::kMaxBytes];

// Inconsistencies the decoder meets are kernel assertions like any other.
void decoderAssert(const char* expr, const char* file, int line) { dbkAssertFct(expr, file, line); }

HRESULT ok() { return HRESULT(DbkRetVal().hr()); }
HRESULT err(DbkErr_t code) { return HRESULT(DbkRetVal(code, false).hr()); }

}  // namespace

IDisasm::IDisasm(DisasmProcSite* proc) : iProc(proc), iThread(nullptr) { x86::setAssertHandler(decoderAssert); }

IDisasm::IDisasm(DisasmThreadSite* thread) : iProc(thread->procSite()), iThread(thread) {
    x86::setAssertHandler(decoderAssert);
}

void* IDisasm::qi(REFIID iid) { return IsEqualIID(iid, IID_IDbkDisasm) ? static_cast<IDbkDisasm*>(this) : nullptr; }

HRESULT IDisasm::notConnected() { return err(DbkErr_NOT_CONNECTED); }

HRESULT IDisasm::abortedByException() {
    if (dbkDebugEnabled) dbkOds(DbkODS_ENTRYTRACE | DbkODS_DBKAPI, "api aborted by exception");
    return err(DbkErr_NOT_CONNECTED);
}

// ---- addresses ----

ProcAddr IDisasm::fromDbk(const DbkProcAddr_t& a) {
    if (a.form != DAF_32) dbkAssertFct("formOk(arg.form)", __FILE__, __LINE__);
    return ProcAddr::flat(a.u.a32.off);
}

DbkProcAddr_t IDisasm::toDbk(ProcAddr a) {
    DbkProcAddr_t out;
    std::memset(&out, 0, sizeof out);
    out.form = DAF_32;
    out.u.a32.off = a.pointer();
    return out;
}

// ---- IDbkDisasm ----

HRESULT DBK_CALL IDisasm::getCpuTy(DbkCpuTy_t* cpuTyPtr) {
    return api("IDisasm::getCpuTy", [&] {
        *cpuTyPtr = iThread ? iThread->cpuType() : DbkCpu_UNKNOWN;
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::isValid(int32_t* isValidPtr) {
    return api("IDisasm::isValid", [&] {
        *isValidPtr = GetState() != x86::IS_Unknown ? 1 : 0;
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::getXferAddr(DbkProcAddr_t* pAddrPtr) {
    return api("IDisasm::getXferAddr", [&] {
        *pAddrPtr = toDbk(GetXferAddr());
        return ok();
    });
}

// A plain field read: no lock.
HRESULT DBK_CALL IDisasm::getNextAddr(DbkProcAddr_t* pAddrPtr) {
    *pAddrPtr = toDbk(GetNextAddr());
    return ok();
}

HRESULT DBK_CALL IDisasm::getPrevAddr(uint32_t* n, DbkProcAddr_t* pAddrPtr) {
    return api("IDisasm::getPrevAddr", [&] {
        unsigned count = *n;
        const ProcAddr found = GetPrevAddr(count);
        *n = count;
        *pAddrPtr = toDbk(found);
        return ok();
    });
}

// A plain field read: no lock.
HRESULT DBK_CALL IDisasm::getNumArgs(int32_t* numArgsPtr) {
    *numArgsPtr = int32_t(GetNumArgs());
    return ok();
}

HRESULT DBK_CALL IDisasm::getLength(int32_t* lengthPtr) {
    return api("IDisasm::getLength", [&] {
        *lengthPtr = int32_t(GetLength());
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::isConditional(int32_t* isConditionalPtr) {
    return api("IDisasm::isConditional", [&] {
        *isConditionalPtr = IsConditional() ? 1 : 0;
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::isCallLike(int32_t* isCallLikePtr) {
    return api("IDisasm::isCallLike", [&] {
        *isCallLikePtr = IsCallLike() ? 1 : 0;
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::getPrefix(LPSTR buf, uint32_t size) {
    return api("IDisasm::getPrefix", [&] {
        GetPrefix(buf, size);
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::getMnemonic(LPSTR buf, uint32_t size) {
    return api("IDisasm::getMnemonic", [&] {
        GetMnemonic(buf, size);
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::getArguments(LPSTR buf, uint32_t size) {
    return api("IDisasm::getArguments", [&] {
        GetArguments(buf, size);
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::getArgString(int32_t arg, LPSTR buf, uint32_t size) {
    return api("IDisasm::getArgString", [&] {
        GetArgString(unsigned(arg), buf, size);
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::getArgValue(int32_t arg, int32_t* seg, uint32_t* retVal) {
    // The decoder has no argument values: refused whatever the argument, the value 0 and seg left
    // alone.
    return api("IDisasm::getArgValue", [&] {
        (void)arg;
        *retVal = 0;
        return err(DbkErr_INVALID_REQUEST);
    });
}

HRESULT DBK_CALL IDisasm::getMemoryOperand(DbkProcAddr_t* operandVal, uint32_t* nBytesReferenced, BOOL* retVal) {
    return api("IDisasm::getMemoryOperand", [&] {
        if (!iThread) {
            // without registers no effective address can be computed
            *retVal = 0;
            return ok();
        }
        ProcAddr addr;
        uint32_t size = *nBytesReferenced;
        const bool found = GetMemoryOperand(addr, size);
        *retVal = found ? 1 : 0;
        *operandVal = toDbk(found ? addr : ProcAddr());
        *nBytesReferenced = size;
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::getDisassemblyAt(const DbkProcAddr_t* at, LPSTR buf, uint32_t size) {
    return api("IDisasm::getDisassemblyAt", [&] {
        // A client's address of another form names no code here: refused.
        if (!at || at->form != DAF_32) return err(DbkErr_INVALID_REQUEST);
        Disassembler::GetDisassemblyAt(fromDbk(*at), buf, size);
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::toNext(DbkProcAddr_t* pAddrPtr) {
    return api("IDisasm::toNext", [&] {
        *pAddrPtr = toDbk(ToNext());
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::toPrev(DbkProcAddr_t* pAddrPtr) {
    return api("IDisasm::toPrev", [&] {
        *pAddrPtr = toDbk(ToPrev());
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::toTarget(DbkProcAddr_t* pAddrPtr) {
    return api("IDisasm::toTarget", [&] {
        *pAddrPtr = toDbk(ToTarget());
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::toAddress(const DbkProcAddr_t* at, DbkProcAddr_t* pAddrPtr) {
    return api("IDisasm::toAddress", [&] {
        if (!at || at->form != DAF_32) return err(DbkErr_INVALID_REQUEST);
        *pAddrPtr = toDbk(ToAddress(fromDbk(*at)));
        return ok();
    });
}

HRESULT DBK_CALL IDisasm::isConditionTrue(int32_t* isTruePtr) {
    return api("IDisasm::isConditionTrue", [&] {
        // Asked of an instruction without a condition (the client's request error): refused.
        if (!IsConditional()) return err(DbkErr_INVALID_REQUEST);
        *isTruePtr = ConditionTrue() ? 1 : 0;
        return ok();
    });
}

// Native code has no intermediate language.
HRESULT DBK_CALL IDisasm::getILOffset(uint32_t* offset, uint32_t* word2) {
    return api("IDisasm::getILOffset", [&] {
        if (offset) *offset = 0xFFFFFFFFu;
        if (word2) *word2 = 0;
        return err(DbkErr_INVALID_REQUEST);
    });
}

HRESULT DBK_CALL IDisasm::getIL(LPSTR, uint32_t) {
    return api("IDisasm::getIL", [&] { return err(DbkErr_INVALID_REQUEST); });
}

char* IDisasm::GetDisassemblyAt(const DbkProcAddr_t& a, char* buffer, uint32_t size) {
    DBK_ENTRY_TRACE(scope);
    if (dbkDebugEnabled)
        scope.trace("IDisasm::GetDisassemblyAt(a 0x%08x, buf %p, bufLen %ld)", unsigned(a.u.a32.off),
                    static_cast<void*>(buffer), long(size));
    Disassembler::GetDisassemblyAt(fromDbk(a), buffer, size);
    if (dbkDebugEnabled) scope.trace("->%s<s %s ", size ? buffer : "", "");
    return buffer;
}

// ---- the decoder's callbacks ----

const uint8_t* IDisasm::ReadProcBytes(ProcAddr a, unsigned& n) {
    if (n > sizeof g_readBuffer) n = sizeof g_readBuffer;
    const DbkProcAddr_t at = toDbk(a);
    const int32_t got = iProc->getMem(at, int32_t(n), g_readBuffer);
    n = got > 0 ? unsigned(got) : 0;
    if (n > sizeof g_readBuffer) n = sizeof g_readBuffer;
    return g_readBuffer;
}

ProcAddr IDisasm::ReadProcRegister(RegName_t r) {
    if (!iThread) return ProcAddr::flat(0);
    const regs32& g = iThread->regs().r32;
    // register order of the decoder: AX, CX, DX, BX, SP, BP, SI, DI
    const uint32_t full[8] = {g.eax, g.ecx, g.edx, g.ebx, g.esp, g.ebp, g.esi, g.edi};
    const uint16_t segs[6] = {g.es, g.cs, g.ss, g.ds, g.fs, g.gs};
    uint32_t v = 0;
    if (r >= x86::Reg_AL && r <= x86::Reg_BH) {
        const int i = r - x86::Reg_AL;
        v = i < 4 ? (full[i] & 0xFF) : ((full[i - 4] >> 8) & 0xFF);
    } else if (r >= x86::Reg_AX && r <= x86::Reg_DI) {
        v = full[r - x86::Reg_AX] & 0xFFFF;
    } else if (r >= x86::Reg_EAX && r <= x86::Reg_EDI) {
        v = full[r - x86::Reg_EAX];
    } else if (r >= x86::Reg_EAX1632 && r <= x86::Reg_EDI1632) {
        v = full[r - x86::Reg_EAX1632];
    } else if (r >= x86::Reg_eAXal && r <= x86::Reg_eDIbh) {
        v = 0;
    } else if (r >= x86::Reg_ES && r <= x86::Reg_GS) {
        v = segs[r - x86::Reg_ES];
    } else if (r == x86::Reg_FL) {
        v = g.efl & 0xFFFF;
    } else if (r == x86::Reg_EFL) {
        v = g.efl;
    } else {
        dbkAssertFct("!\"unexpected reg name\"", __FILE__, __LINE__);
    }
    return ProcAddr::flat(v);
}

bool IDisasm::IsStack32() {
    switch (iProc->procType()) {
        case DbkProcTy_UNKNOWN: return false;
        case DbkProcTy_WIN32_NATIVE: return true;
        default: dbkAssertFct("!\"unexpected proc type\"", __FILE__, __LINE__); return false;
    }
}

// The kernel knows no instruction boundaries in advance.
ProcAddr IDisasm::PrevBoundary(ProcAddr a) { return a; }

int IDisasm::nearestName(const DbkProcAddr_t& a, char* buffer, unsigned size) {
    int32_t result = 0;
    if (!DbkRetVal(DbkResult(iProc->getNearestSymName(&a, buffer, int32_t(size), &result))).isOk()) return 0;
    return result;
}

int IDisasm::AddrToName(ProcAddr a, RegName_t, char* buffer, unsigned size) {
    if (a.frm != x86::AF_32) return 0;
    const DbkProcAddr_t at = toDbk(a);
    if (!iProc->namesProcedureEntriesOnly()) return nearestName(at, buffer, size);
    if (iProc->procType() == DbkProcTy_UNKNOWN) return 0;
    const DbkProcAddr_t entry = iProc->enclosingProcedure(at);
    if (entry.form != DAF_32 || entry.u.a32.off != at.u.a32.off) return 0;
    // A call to an import thunk shows the import, which is what the thunk's slot is named for.
    uint8_t head[6] = {};
    if (iProc->getMem(at, int32_t(sizeof head), head) == int32_t(sizeof head) && head[0] == 0xFF && head[1] == 0x25) {
        const uint32_t slot =
            uint32_t(head[2]) | uint32_t(head[3]) << 8 | uint32_t(head[4]) << 16 | uint32_t(head[5]) << 24;
        if (const int n = nearestName(toDbk(ProcAddr::flat(slot)), buffer, size)) return n;
    }
    return nearestName(at, buffer, size);
}

const char* IDisasm::HexPrefix() { return iProc->disasmHexConstOption(); }
