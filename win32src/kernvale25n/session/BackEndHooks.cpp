/*
 * Builds the table of function pointers through which the session reaches its native back end.
 * Each entry first gets a stub that clears its out pointer, where it has one, and answers the
 * not-implemented error; the real functions are then laid over the stubs. The finished table is a
 * single object, made at the first request and handed out by reference, so every caller works on
 * the same hooks.
 */
#include "BackEndHooks.h"

#include "NatInspect32.h"
#include "ContinueParms.h"
#include "DbkTrace.h"
#include "EvHndlrs.h"
#include "SynchWndProc.h"
#include "W32AsmEval.h"
#include "IHLEvBkPt.h"
#include "W32BkPtHooks.h"
#include "W32XEvBkPt.h"
#include "W32ProcLog.h"
#include "PsHelperSnapshot.h"
#include "RunHndlr.h"
#include "W32Proc.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Like the other stubs with an out parameter, it clears the caller's pointer before it answers the
// error, so no stale object is left there to be used. A null out is accepted.
uint32_t natNewProcessUnfilled(kvn::NatSession&, DbkProcId_t, IDbkProcClntOps*, kvn::NatProc** out) {
    if (out) *out = nullptr;
    return kvn::natNotImplemented("W32Proc");
}
uint32_t natSnapshotUnfilled(kvn::NatSession&, kvn::NatProcSnapshot** out) {
    if (out) *out = nullptr;
    return kvn::natNotImplemented("PsHelper");
}
intptr_t natWindowProcUnfilled(kvn::NatSession&, void* window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Both ends belong to the kernel's range: 1814 and 1826 answer the error, while 1813 and 1827
    // fall through to the default handling below.
    if (msg >= 1814 && msg <= 1826) return intptr_t(kvn::natNotImplemented("Idbk::WndProc"));
#ifdef _WIN32
    if (window) return DefWindowProcA(static_cast<HWND>(window), msg, wParam, lParam);
#endif
    // Reached without a window, as in a poll handler's call, and in builds without Windows: a
    // message outside the kernel's range counts as handled with 0.
    return 0;
}
uint32_t natDispatchUnfilled(kvn::NatSession&, DbkProcId_t) { return kvn::natNotImplemented("EvHndlrs::doEvent"); }
uint32_t natContinuesUnfilled(kvn::NatSession&) { return kvn::natNotImplemented("ContinueParms::apply"); }
uint32_t natContinueUnfilled(kvn::NatSession&, kvn::NatProc&, uint32_t) {
    return kvn::natNotImplemented("ContinueParms::setContinue");
}
uint32_t natHoldUnfilled(kvn::NatSession&, kvn::NatProc&, kvn::NatThread&) {
    return kvn::natNotImplemented("ContinueParms::setNoContinue");
}
uint32_t natRunNoContinueUnfilled(kvn::NatProc&) { return kvn::natNotImplemented("RunHndlr::procHandleNoContinue"); }
uint32_t natLogThreadUnfilled(kvn::NatProc&, uint32_t, uint32_t) { return kvn::natNotImplemented("LogEvMgr::add"); }
uint32_t natClearHandlersUnfilled(kvn::NatProc&) { return kvn::natNotImplemented("EvHndlrs::clear"); }
uint32_t natHLEvBkPtUnfilled(kvn::NatProc&, IDbkBkPtClntOps*, IDbkHLEvBkPt** out) {
    if (out) *out = nullptr;
    return kvn::natNotImplemented("HLEvBkPt");
}
uint32_t natXEvBkPtUnfilled(kvn::NatProc&, IDbkBkPtClntOps*, IXEvBkPt** out) {
    if (out) *out = nullptr;
    return kvn::natNotImplemented("W32XEvBkPt");
}
uint32_t natAddrBkPtUnfilled(kvn::NatProc&, IDbkBkPtClntOps*, uint32_t, int32_t, DbkMemAcc_t, IDbkAddrBkPt** out) {
    if (out) *out = nullptr;
    return kvn::natNotImplemented("AddrBkPt");
}
uint32_t natDelAllBkPtsUnfilled(kvn::NatProc&) { return kvn::natNotImplemented("BkPtList::delAll"); }
uint32_t natReloadImageUnfilled(kvn::NatProc&, DbkLinkUnitId_t, const char*) {
    return kvn::natNotImplemented("PEFile::reload");
}
uint32_t natOrphanUnfilled(IInspect&) { return kvn::natNotImplemented("IInspect::orphan"); }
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
    // Only the trace depends on the debug switch; the error is answered either way.
    if (dbkDebugEnabled) dbkOds("DBK not implemented: %s", name);
    return kNatNotImplemented;
}

NatBackEnd unfilledBackEnd() {
    // The braces set every pointer to null. A hook added to the struct therefore needs its stub
    // assigned here too, or a call through it before it is filled would jump to null.
    NatBackEnd b{};
    b.newProcess = natNewProcessUnfilled;
    b.osProcSnapshot = natSnapshotUnfilled;
    b.windowProc = natWindowProcUnfilled;
    b.dispatchEvent = natDispatchUnfilled;
    b.applyContinues = natContinuesUnfilled;
    b.continueProcess = natContinueUnfilled;
    b.holdNoContinue = natHoldUnfilled;
    b.runNoContinue = natRunNoContinueUnfilled;
    b.logThreadEvent = natLogThreadUnfilled;
    b.clearHandlers = natClearHandlersUnfilled;
    b.newHLEvBkPt = natHLEvBkPtUnfilled;
    b.newXEvBkPt = natXEvBkPtUnfilled;
    b.newAddrBkPt = natAddrBkPtUnfilled;
    b.delAllBkPts = natDelAllBkPtsUnfilled;
    b.reloadImage = natReloadImageUnfilled;
    b.orphanInspector = natOrphanUnfilled;
    b.eventLogNotify = natEventLogUnfilled;
    b.stackWalk = natStackWalkUnfilled;
    b.asmEvaluator = natAsmEvaluatorUnfilled;
    return b;
}

NatBackEnd filledBackEnd() {
    // Starting from the stubs keeps every entry callable: one that none of the steps below
    // replaces still answers the error. Where two steps set the same entry the later one wins, so
    // their order matters.
    NatBackEnd b = unfilledBackEnd();
    b.osProcSnapshot = psHelperSnapshot;
    b.newProcess = newW32Proc;
    b.orphanInspector = natOrphanInspector;
    fillContinueHooks(b);
    fillDispatchHooks(b);
    fillWindowHooks(b);
    fillLogHooks(b);
    fillBkPtHooks(b);
    fillHLEvBkPtHooks(b);
    fillXEvBkPtHooks(b);
    fillAsmEvalHooks(b);
    fillRunHooks(b);
    fillImageHooks(b);
    return b;
}

NatBackEnd& backEnd() {
    // Built once, on the first call, and the language makes concurrent first calls wait for it. As
    // callers get a reference, an entry replaced through it stays replaced for all later calls.
    static NatBackEnd hooks = filledBackEnd();
    return hooks;
}

}  // namespace kvn
