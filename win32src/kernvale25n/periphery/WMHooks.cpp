#include "WMHooks.h"

#include "DbkAssert.h"
#include "DbkTrace.h"
#include "NatDesktopApi.h"
#include "NatDynaApi.h"
#include "NatSession.h"
#include "W32Thread.h"
#include "WMHookProcs.h"

namespace kvn {

namespace {

// The hook's procedure is the export of this library's own module, found by name, so that the
// system can load the same library into the hooked processes.
void* wmInstall(NatSession& session, int32_t kind, const char* procName, const char* trace, const char* assertion) {
    void* procedure = session.moduleHandle ? natWinLibs().procAddress(session.moduleHandle, procName) : nullptr;
    void* hook = procedure ? natDesktopApi().setWindowsHookExA(kind, procedure, session.moduleHandle, 0) : nullptr;
    if (!hook) {
        if (dbkDebugEnabled) dbkOds(trace, int(natDesktopApi().lastError()));
        dbkAssertFct(assertion, __FILE__, __LINE__);
    }
    return hook;
}

void wmRelease(void*& hook, int32_t& users) {
    if (--users == 0 && hook) {
        natDesktopApi().unhookWindowsHookEx(hook);
        hook = nullptr;
    }
}

}  // namespace

WMHooks::~WMHooks() {
    if (sentHook) natDesktopApi().unhookWindowsHookEx(sentHook);
    if (postedHook) natDesktopApi().unhookWindowsHookEx(postedHook);
}

void* WMHooks::getWMSentHook() {
    if (!sentHook)
        sentHook =
            wmInstall(iDbk, kNatWhCallWndProc, "SENTHOOKPROC", "IDbk::getWMSentHook could not set SENTHOOKPROC err %d",
                      "(!\"IDbk::getWMSentHook  could not set SENTHOOKPROC\")");
    ++nSentUsers;
    return sentHook;
}

void* WMHooks::getWMPostedHook() {
    if (!postedHook)
        postedHook = wmInstall(iDbk, kNatWhGetMessage, "POSTEDHOOKPROC",
                               "IDbk::getWMPostedHook could not set POSTEDHOOKPROC err %d",
                               "(!\"IDbk::getWMPostedHook  could not set POSTEDHOOKPROC\")");
    ++nPostedUsers;
    return postedHook;
}

void WMHooks::releaseWMSentHook() { wmRelease(sentHook, nSentUsers); }
void WMHooks::releaseWMPostedHook() { wmRelease(postedHook, nPostedUsers); }

void W32Thread::checkWMHooks() {
    if (!iProc) return;
    const uint32_t mask = iProc->iProcOpts.tracedEvents;
    WMHooks& hooks = session.wmHooks;
    if (mask & DbkEv_WM_SENT) {
        if (!wmSentHook) {
            if (dbkDebugEnabled) dbkOds("W32Thread::checkWMHooks() adding WMSentHook");
            wmSentHook = hooks.getWMSentHook();
            if (!wmSentHook) dbkAssertFct("(wmSentHook)", __FILE__, __LINE__);
        }
    } else if (wmSentHook) {
        if (dbkDebugEnabled) dbkOds("W32Thread::checkWMHooks() deleting WMSentHook");
        hooks.releaseWMSentHook();
        wmSentHook = nullptr;
    }
    if (mask & DbkEv_WM_POSTED) {
        if (!wmPostedHook) {
            if (dbkDebugEnabled) dbkOds("W32Thread::checkWMHooks() adding WMPostedHook");
            wmPostedHook = hooks.getWMPostedHook();
            if (!wmPostedHook) dbkAssertFct("(wmPostedHook)", __FILE__, __LINE__);
        }
    } else if (wmPostedHook) {
        if (dbkDebugEnabled) dbkOds("W32Thread::checkWMHooks() deleting WMPostedHook");
        hooks.releaseWMPostedHook();
        wmPostedHook = nullptr;
    }
}

}  // namespace kvn
