#include "NatDisasm.h"

#include <cstring>

#include "ITContext.h"
#include "NatProc.h"
#include "NatSession.h"
#include "NatThread.h"

namespace kvn {

namespace {

// The guarded cursor calls share one timing record.
DbkTimingInfo g_natDisasmTiming("IDisasm", __FILE__, __LINE__);

}  // namespace

bool NatDisasmProcSite::sessionAborted() { return apiSessionAborted(proc.iDbk); }

void NatDisasmProcSite::apiEnter(const char* name) {
    held.push_back(std::make_unique<ApiLock>(*proc.iDbk, name, g_natDisasmTiming));
}

void NatDisasmProcSite::apiLeave(const char*) {
    if (!held.empty()) held.pop_back();
}

int32_t NatDisasmProcSite::getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) {
    if (addr.form != DAF_32 || count <= 0) return 0;
    const int32_t n = proc.getMemInternal(addr.u.a32.off, buf, count);
    return n < 0 ? 0 : (n > count ? count : n);
}

HRESULT NatDisasmProcSite::getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) {
    return proc.getNearestSymName(addr, buf, bufLen, retPtr);
}

DbkProcTy_t NatDisasmProcSite::procType() { return proc._procType; }

const char* NatDisasmProcSite::disasmHexConstOption() { return proc.iProcOpts.disasmHexConstOption; }

DbkProcAddr_t NatDisasmProcSite::enclosingProcedure(const DbkProcAddr_t& addr) {
    return proc.internalAddrOfEnclosingProcedure(addr);
}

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
