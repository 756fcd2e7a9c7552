#include "WMCClassDerivation.h"

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "DbkTypes.h"
#include "IProc.h"
#include "WMCClass.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"
#include "WMCPCntrlReply.h"
#include "WMCScopeLookup.h"

namespace {

// The class a class derives from; null at the root of the hierarchy or when the parent cannot be
// found (an internal error then).
WMCClass* derivationParentOf(WMCClass* cls, const WMCClassReply& info) {
    uint32_t tok = info.word1;
    WMCClass* parent = nullptr;
    if ((tok & 0xFF000000u) == 0x01000000u) {
        const char* name = info.className;
        if (!name || !*name) return nullptr;
        WMCModule* mod = cls->module;
        WMCEvaluator* primary = mod ? mod->evaluator()->primary() : nullptr;
        parent = primary && primary->currAppDom ? findClass(primary->currAppDom, name) : nullptr;
    } else {
        if ((tok & 0x00FFFFFFu) == 0) return nullptr;
        WMCModule* mod = cls->module;
        dbkAssert(mod);
        if (!mod) return nullptr;
        parent = resolveClassToken(mod, tok);
    }
    dbkAssert(parent);
    return parent;
}

}  // namespace

bool isDerived(WMCClass* base, WMCClass* derived) {
    if (!base || !derived || base == derived) return false;
    bool answer = false;
    WMCClass* cur = derived;
    WMCClassReply* info = cur->classInfo();
    while (info) {
        if (cur == base) {
            answer = true;
            break;
        }
        cur = derivationParentOf(cur, *info);
        info = cur ? cur->classInfo() : nullptr;
    }
    if (dbkDebugEnabled) dbkOds("isDerived(base %s derived %s -> %d", base->name(), derived->name(), int(answer));
    return answer;
}

HRESULT DBK_CALL WMCEvaluator::isClassDerived(LPSTR baseName, LPSTR derivedName, uint32_t* result) {
    DBK_API_ENTER(_ourProc ? _ourProc->iDbk : nullptr, "WMCEvaluator::isClassDerived");
    if (dbkDebugEnabled) dbkOds(" args: base  %s derived %s", baseName ? baseName : "", derivedName ? derivedName : "");
    WMCAppDom* dom = primary()->currAppDom;
    WMCClass* base = dom && baseName ? findClass(dom, baseName) : nullptr;
    WMCClass* derived = dom && derivedName ? findClass(dom, derivedName) : nullptr;
    uint32_t answer = ICDR_PARENT_UNKNOWN;
    if (base && !derived) {
        answer = ICDR_CHILD_UNKNOWN;
    } else if (base) {
        if (dbkDebugEnabled) dbkOds(" found base  %s derived %s ", baseName, derivedName);
        answer = isDerived(base, derived) ? ICDR_DERIVED : ICDR_NOT_DERIVED;
    }
    if (result) *result = answer;
    return S_OK;
    DBK_API_LEAVE
}
