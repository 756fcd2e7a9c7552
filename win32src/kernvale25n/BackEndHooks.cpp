#include "BackEndHooks.h"

#include "DbkTrace.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

uint32_t natCreateUnfilled(kvn::NatSession&, DbkProcId_t*, IDbkProcClntOps*, LPSTR, LPSTR, DbkEnvBlock*, LPSTR) {
    return kvn::natNotImplemented("W32Proc::init");
}
uint32_t natAttachUnfilled(kvn::NatSession&, DbkProcId_t*, IDbkProcClntOps*, uint32_t, uint32_t) {
    return kvn::natNotImplemented("W32Proc::attach");
}
uint32_t natOsProcsUnfilled(kvn::NatSession&, IDbkOsProcInfo** out) {
    if (out) *out = nullptr;
    return kvn::natNotImplemented("PsHelper");
}
intptr_t natWindowProcUnfilled(kvn::NatSession&, void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (msg >= 1814 && msg <= 1826) return intptr_t(kvn::natNotImplemented("Idbk::WndProc"));
#ifdef _WIN32
    if (window) return DefWindowProcA(static_cast<HWND>(window), msg, wParam, lParam);
#endif
    return 0;
}
uint32_t natEventThreadUnfilled(kvn::DbgEvThread&) { return kvn::natNotImplemented("W32EvThread"); }
uint32_t natDispatchUnfilled(kvn::NatSession&, DbkProcId_t) { return kvn::natNotImplemented("EvHndlrs::doEvent"); }
uint32_t natAddrBreakUnfilled(kvn::NatSession&, DbkProcId_t, uint32_t, bool) {
    return kvn::natNotImplemented("AddrBreakHndlr");
}
uint32_t natContinuesUnfilled(kvn::NatSession&) { return kvn::natNotImplemented("ContinueParms::apply"); }
uint32_t natEventLogUnfilled(kvn::NatSession&, DbkProcId_t) { return kvn::natNotImplemented("LogEvMgr::notify"); }
uint32_t natStackWalkUnfilled(kvn::NatSession&, DbkProcId_t, DbkThreadId_t) {
    return kvn::natNotImplemented("X86Crawler");
}
uint32_t natAsmEvaluatorUnfilled(kvn::NatSession&, DbkProcId_t, IDbkEvaluator** out) {
    if (out) *out = nullptr;
    return kvn::natNotImplemented("EvalAsm");
}

}  // namespace

namespace kvn {

uint32_t natNotImplemented(const char* name) {
    if (dbkDebugEnabled) dbkOds("DBK not implemented: %s", name);
    return kNatNotImplemented;
}

NatBackEnd unfilledBackEnd() {
    return NatBackEnd{natCreateUnfilled,      natAttachUnfilled,    natOsProcsUnfilled,     natWindowProcUnfilled,
                      natEventThreadUnfilled, natDispatchUnfilled,  natAddrBreakUnfilled,   natContinuesUnfilled,
                      natEventLogUnfilled,    natStackWalkUnfilled, natAsmEvaluatorUnfilled};
}

NatBackEnd& backEnd() {
    static NatBackEnd hooks = unfilledBackEnd();
    return hooks;
}

}  // namespace kvn
