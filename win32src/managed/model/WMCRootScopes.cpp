#include "WMCRootScopes.h"

#include "ApiLock.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "WMCAppDom.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCNamespace.h"
#include "WMCScopeInfo.h"

namespace {

// A class or one of the classes nested in it, at any depth.
WMCScope* findInClass(WMCScope* cls, DbkScope handle) {
    if (wmcScopeHandle(cls) == handle) return cls;
    for (WMCScope* nested : cls->subScopes)
        if (WMCScope* s = findInClass(nested, handle)) return s;
    return nullptr;
}

}  // namespace

WMCScope* findLiveScope(WMCEvaluator* eval, DbkScope handle) {
    if (!eval || !handle) return nullptr;
    IListIter<WMCAppDom> it(eval->primary()->appDoms);
    while (WMCAppDom* dom = it.next()) {
        if (wmcScopeHandle(dom) == handle) return dom;
        for (WMCNamespace* ns : dom->namespaces) {
            if (wmcScopeHandle(ns) == handle) return ns;
            for (WMCClass* c : ns->classes)
                if (WMCScope* s = findInClass(c, handle)) return s;
        }
    }
    return nullptr;
}

void WMCEvaluator::getRootScopesInternal(DbkScope* vec, int32_t n, int32_t* count) {
    if (dbkDebugEnabled) dbkOds("WMCEvaluator::rootScopes");
    // The Ostrel evaluator holds no domains: the primary evaluator answers for both.
    WMCEvaluator* p = primary();
    if (count) *count = 0;
    int32_t stored = 0, counted = 0;
    IListIter<WMCAppDom> it(p->appDoms);
    while (WMCAppDom* dom = it.next()) {
        if (vec && stored < n) {
            vec[stored++] = wmcScopeHandle(dom);
            if (dbkDebugEnabled) dbkOds("wmcScope 0x%x", unsigned(uintptr_t(wmcScopeHandle(dom))));
        }
        ++counted;
        if (dbkDebugEnabled) dbkOds("WMCEvaluator::rootScopes appDom %s", dom->name());
    }
    if (count) *count = counted;
}

IDbkScopeInfo* WMCEvaluator::getScopeInfoInternal(DbkScope handle) {
    WMCScope* scope = findLiveScope(this, handle);
    if (dbkDebugEnabled)
        dbkOds("getScopeInfo wmcScope 0x%x %s", unsigned(uintptr_t(handle)), scope ? scope->eyeCatcher : "unknown");
    if (!scope) return nullptr;
    return new WMCScopeInfo(this, handle, scope);
}

HRESULT DBK_CALL WMCEvaluator::getScopeInfo(DbkScope handle, IDbkScopeInfo** info) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "IEvaluator::getScopeInfo");
    if (!findLiveScope(this, handle)) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    if (info) *info = getScopeInfoInternal(handle);
    return S_OK;
    DBK_API_LEAVE
}
