#include "NatDisasm.h"

#include <cstring>

#include "ITContext.h"
#include "NatProc.h"
#include "NatSession.h"
#include "NatThread.h"

namespace kvn {

NatDisasmProcSite::NatDisasmProcSite(NatProc& p) : ProcDisasmSite(p) {}

DbkCpuTy_t NatDisasmThreadSite::cpuType() { return regs().cpuTy; }

const RegState& NatDisasmThreadSite::regs() {
    auto* context = dynamic_cast<ITContext*>(thread.iGetContext());
    if (!context) return none;
    return context->regs();
}

NatDisasmSites::NatDisasmSites(NatThread& t) : procSite(*static_cast<NatProc*>(t.iProc)) {
    threadSite.emplace(t, &procSite);
}

NatDisasm::NatDisasm(NatProc& proc) : NatDisasmSites(proc), IDisasm(&procSite) {}

NatDisasm::NatDisasm(NatThread& thread) : NatDisasmSites(thread), IDisasm(&*threadSite) {}

HRESULT DBK_CALL NatDisasm::getNextAddr(DbkProcAddr_t* pAddrPtr) {
    return api("IDisasm::getNextAddr", [&] {
        *pAddrPtr = toDbk(GetNextAddr());
        return S_OK;
    });
}

HRESULT DBK_CALL NatDisasm::getNumArgs(int32_t* numArgsPtr) {
    return api("IDisasm::getNumArgs", [&] {
        *numArgsPtr = int32_t(GetNumArgs());
        return S_OK;
    });
}

x86::ProcAddr NatDisasm::ReadProcRegister(x86::RegName_t r) {
    if (!iThread) return x86::ProcAddr();
    return IDisasm::ReadProcRegister(r);
}

bool NatDisasm::IsStack32() { return iProc->procType() != DbkProcTy_UNKNOWN; }

}  // namespace kvn

namespace kvn {

IDbkDisasm* NatProc::newDisasm() { return new NatDisasm(*this); }

HRESULT DBK_CALL NatThread::getDisasm(IDbkDisasm** disasmPtr) {
    DBK_API_ENTER(iDbk, "IThread::getDisasm");
    if (!disasm) disasm = new NatDisasm(*this);
    if (disasmPtr) {
        disasm->AddRef();
        *disasmPtr = disasm;
    }
    return S_OK;
    DBK_API_LEAVE
}

}  // namespace kvn
