#include "WMCScopeItemIter.h"

#include "ApiLock.h"
#include "DbkRecords.h"
#include "DbkRetVal.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCFunction.h"
#include "WMCModule.h"
#include "WMCNamespace.h"
#include "WMCRootScopes.h"
#include "WMCScope.h"
#include "WMCScopeInfo.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// The record a 32-bit client reads.
static_assert(sizeof(DbkScopeItemInfo) == 44);
#endif

namespace {

IDbk* wmcItemIterSession(WMCEvaluator* e) { return e && e->_ourProc ? e->_ourProc->iDbk : nullptr; }

// Numbers the items from 1, passes over the first `skip` and fills up to `max` records.
class WMCItemFiller {
public:
    WMCItemFiller(uint32_t skip, DbkScopeItemInfo* buf, int32_t max, int32_t type, StringPool& pool)
        : toSkip(skip), out(buf), room(max), itemType(type), strings(pool) {}

    // The next record to fill, or null when the item is skipped or there is no room.
    DbkScopeItemInfo* next() {
        ++num;
        if (toSkip > 0) {
            --toSkip;
            return nullptr;
        }
        if (stored >= room) return nullptr;
        DbkScopeItemInfo* r = &out[stored++];
        *r = DbkScopeItemInfo{};
        r->itemNum = num;
        r->itemType = uint32_t(itemType);
        r->value = const_cast<LPSTR>(strings.addString(""));
        r->typeName = const_cast<LPSTR>(strings.addString(""));
        r->addr.form = DAF_WMCIL;
        return r;
    }
    void setName(DbkScopeItemInfo* r, const char* name) {
        r->name = const_cast<LPSTR>(strings.addString(name ? name : ""));
    }
    int32_t filled() const { return stored; }

private:
    uint32_t toSkip;
    DbkScopeItemInfo* out;
    int32_t room;
    int32_t itemType;
    StringPool& strings;
    uint32_t num = 0;
    int32_t stored = 0;
};

}  // namespace

WMCScopeItemIter::WMCScopeItemIter(WMCEvaluator* eval, int32_t type, DbkScope h, WMCScope* s)
    : evaluator(eval), itemType(type), handle(h), scope(s) {
    if (dbkDebugEnabled) dbkOds("WMCScopeItemIter::WMCScopeItemIter()");
}

WMCScopeItemIter::~WMCScopeItemIter() {
    if (dbkDebugEnabled) dbkOds("WMCScopeItemIter::~WMCScopeItemIter()");
}

HRESULT DBK_CALL WMCScopeItemIter::count(int32_t* n) {
    DBK_API_ENTER(wmcItemIterSession(evaluator), "WMCScopeItemIter::count");
    if (findLiveScope(evaluator, handle) != scope) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    if (n) *n = wmcScopeItemCount(scope, itemType);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCScopeItemIter::get(uint32_t first, DbkScopeItemInfo* buf, int32_t nMax, int32_t* nCopied) {
    DBK_API_ENTER(wmcItemIterSession(evaluator), "WMCScopeItemIter::get");
    if (findLiveScope(evaluator, handle) != scope) return HRESULT(DbkRetVal(DbkErr_INVALID_REQUEST, false).hr());
    WMCItemFiller fill(first, buf, buf ? nMax : 0, itemType, pool);
    if (buf && scope->kind == WMCScope_NAMESPACE && itemType == WMCItem_CLASSES) {
        for (WMCClass* c : static_cast<WMCNamespace*>(scope)->classes) {
            DbkScopeItemInfo* r = fill.next();
            if (!r) continue;
            fill.setName(r, c->name());
            r->scope = wmcScopeHandle(c);
            r->token = c->token;
        }
    } else if (buf && scope->kind == WMCScope_CLASS && itemType == WMCItem_METHODS) {
        for (WMCFunction* f : static_cast<WMCClass*>(scope)->methods) {
            DbkScopeItemInfo* r = fill.next();
            if (!r) continue;
            fill.setName(r, f->name);
            const WMCModule* mod = f->cls ? f->cls->module : nullptr;
            // IL offset 0: the method's start.
            r->addr.u.wmcil = {mod ? mod->moduleId : 0, f->token, 0x80000000u};
            r->token = f->token;
        }
    }
    if (nCopied) *nCopied = fill.filled();
    return S_OK;
    DBK_API_LEAVE
}
