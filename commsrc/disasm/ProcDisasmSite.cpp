#include "ProcDisasmSite.h"

#include "IProc.h"

namespace {

// The guarded cursor calls share one timing record.
DbkTimingInfo g_procDisasmSiteTiming("IDisasm", __FILE__, __LINE__);

}  // namespace

bool ProcDisasmSite::sessionAborted() { return apiSessionAborted(proc.iDbk); }

void ProcDisasmSite::apiEnter(const char* name) {
    held.push_back(std::make_unique<ApiLock>(*proc.iDbk, name, g_procDisasmSiteTiming));
}

void ProcDisasmSite::apiLeave(const char*) {
    if (!held.empty()) held.pop_back();
}

int32_t ProcDisasmSite::getMem(const DbkProcAddr_t& addr, int32_t count, uint8_t* buf) {
    if (addr.form != DAF_32 || count <= 0) return 0;
    const int32_t n = proc.getMemInternal(addr.u.a32.off, buf, count);
    return n < 0 ? 0 : (n > count ? count : n);
}

HRESULT ProcDisasmSite::getNearestSymName(const DbkProcAddr_t* addr, LPSTR buf, int32_t bufLen, int32_t* retPtr) {
    return proc.getNearestSymName(addr, buf, bufLen, retPtr);
}

DbkProcTy_t ProcDisasmSite::procType() { return proc._procType; }

const char* ProcDisasmSite::disasmHexConstOption() { return proc.iProcOpts.disasmHexConstOption; }

DbkProcAddr_t ProcDisasmSite::enclosingProcedure(const DbkProcAddr_t& addr) {
    return proc.internalAddrOfEnclosingProcedure(addr);
}
