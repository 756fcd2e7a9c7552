#include "NatDisasmAt.h"

#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkRetVal.h"
#include "IDisasm.h"
#include "NatProc.h"

namespace kvn {

HRESULT natDisasmStep(NatProc& proc, uint32_t addr, int32_t* instrLen, uint32_t* flags, LPSTR text, int32_t textLen) {
    if (instrLen) *instrLen = 0;
    if (!proc.disasm) proc.createDisasm();
    auto* cursor = dynamic_cast<IDisasm*>(proc.disasm);
    if (!cursor) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    char line[255];
    cursor->GetDisassemblyAt(IDisasm::toDbk(x86::ProcAddr::flat(addr)), line, sizeof line);
    const int32_t length = int32_t(cursor->GetLength());
    const bool callLike = length != 0 && cursor->IsCallLike();
    if (instrLen) *instrLen = length;
    if (text && textLen > 1) {
        std::strncpy(text, line, size_t(textLen) - 1);
        text[textLen - 1] = 0;
    }
    if (dbkDebugEnabled)
        dbkOds("W32Proc::disasmAt(0x%x)->%s size %d %s", unsigned(addr), line, int(length), callLike ? "ISCALL" : "");
    if (length == 0) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    if (callLike && flags) *flags |= kNatDisasmIsCall;
    return S_OK;
}

HRESULT natDisasmAt(NatProc& proc, const DbkProcAddr_t* addr, int32_t* instrLen, uint32_t* flags, LPSTR text,
                    int32_t textLen) {
    DBK_API_ENTER(proc.iDbk, "W32Proc::disasmAt");
    if (!addr) {
        dbkAssertFct("addr", __FILE__, __LINE__);
        return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    }
    // A client's address of another form names no code of this process: refused.
    if (addr->form != DAF_32) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    const x86::ProcAddr at = IDisasm::fromDbk(*addr);
    return natDisasmStep(proc, at.pointer(), instrLen, flags, text, textLen);
    DBK_API_LEAVE
}

}  // namespace kvn
