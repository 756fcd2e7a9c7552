#include "WMCScopeInfo.h"

#include <algorithm>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"
#include "WMCNamespace.h"
#include "WMCRootScopes.h"
#include "WMCScope.h"
#include "WMCScopeItemIter.h"

namespace {

IDbk* wmcScopeInfoSession(WMCEvaluator* e) { return e && e->_ourProc ? e->_ourProc->iDbk : nullptr; }

HRESULT wmcScopeGone() { return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr()); }

}  // namespace

int32_t wmcScopeItemCount(const WMCScope* scope, int32_t itemType) {
    if (!scope) return 0;
    if (scope->kind == WMCScope_NAMESPACE && itemType == WMCItem_CLASSES)
        return int32_t(static_cast<const WMCNamespace*>(scope)->classes.size());
    if (scope->kind == WMCScope_CLASS && itemType == WMCItem_METHODS)
        return int32_t(static_cast<const WMCClass*>(scope)->methods.size());
    return 0;
}

WMCScopeInfo::WMCScopeInfo(WMCEvaluator* eval, DbkScope h, WMCScope* s) : evaluator(eval), handle(h), scope(s) {
    if (dbkDebugEnabled) dbkOds("WMCScopeInfo::WMCScopeInfo()");
}

WMCScopeInfo::~WMCScopeInfo() {
    if (dbkDebugEnabled) dbkOds("WMCScopeInfo::~WMCScopeInfo()");
}

bool WMCScopeInfo::live() const { return findLiveScope(evaluator, handle) == scope; }

HRESULT DBK_CALL WMCScopeInfo::getSummary(int32_t* nSubScopes, int32_t* count2, int32_t* kind) {
    DBK_API_ENTER(wmcScopeInfoSession(evaluator), "WMCScopeInfo::getSummary");
    if (!live()) return wmcScopeGone();
    if (nSubScopes) *nSubScopes = int32_t(scope->subScopes.size());
    if (count2) *count2 = 0;
    if (kind) *kind = scope->kind;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCScopeInfo::getItemCount(uint32_t itemType, int32_t* count) {
    DBK_API_ENTER(wmcScopeInfoSession(evaluator), "WMCScopeInfo::getItemCount");
    if (!live()) return wmcScopeGone();
    if (count) *count = wmcScopeItemCount(scope, int32_t(itemType));
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCScopeInfo::getItemIter(uint32_t itemType, IDbkScopeItemIter** iter) {
    DBK_API_ENTER(wmcScopeInfoSession(evaluator), "WMCScopeInfo::getItemIter");
    if (!live()) return wmcScopeGone();
    if (!iter) return S_OK;
    *iter = nullptr;
    bool hasItems = (scope->kind == WMCScope_NAMESPACE && int32_t(itemType) == WMCItem_CLASSES) ||
                    (scope->kind == WMCScope_CLASS && int32_t(itemType) == WMCItem_METHODS);
    if (hasItems) *iter = new WMCScopeItemIter(evaluator, int32_t(itemType), handle, scope);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCScopeInfo::getName(LPSTR* name) {
    DBK_API_ENTER(wmcScopeInfoSession(evaluator), "WMCScopeInfo::getName");
    if (!live()) return wmcScopeGone();
    dbkAssert(scope);
    if (name) *name = const_cast<LPSTR>(scope->name());
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCScopeInfo::getLinkUnitId(DbkLinkUnitId_t* id) {
    DBK_API_ENTER(wmcScopeInfoSession(evaluator), "WMCScopeInfo:getLinkUnitId()");
    if (!live()) return wmcScopeGone();
    if (!id) return S_OK;
    *id = 0x80000000u;
    if (scope->kind == WMCScope_CLASS) {
        const WMCModule* mod = static_cast<WMCClass*>(scope)->module;
        if (mod) *id = mod->moduleId | 0x80000000u;
    }
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCScopeInfo::getParent(DbkScope* parent) {
    DBK_API_ENTER(wmcScopeInfoSession(evaluator), "WMCScopeInfo::getParent");
    if (!live()) return wmcScopeGone();
    if (parent) *parent = scope->parent ? wmcScopeHandle(scope->parent) : nullptr;
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCScopeInfo::getSubScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) {
    DBK_API_ENTER(wmcScopeInfoSession(evaluator), "WMCScopeinfo::getSubScopes");
    if (!live()) return wmcScopeGone();
    int32_t n = int32_t(scope->subScopes.size());
    if (vec)
        for (int32_t i = 0; i < std::min(n, vecNelem); ++i) vec[i] = wmcScopeHandle(scope->subScopes[size_t(i)]);
    if (nAvail) *nAvail = n;
    return S_OK;
    DBK_API_LEAVE
}
