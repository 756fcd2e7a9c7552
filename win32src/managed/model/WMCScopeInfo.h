// A client's view of one scope of a managed process: its summary, name, link unit, parent,
// sub-scopes and the iterators over its items. The scope is looked up among the live scopes on
// every call: one whose domain or module has gone answers 0xE0000009.
#pragma once

#include <cstdint>

#include "IteratorBases.h"

class WMCEvaluator;
class WMCScope;

class WMCScopeInfo : public IScopeInfo {
public:
    WMCScopeInfo(WMCEvaluator* eval, DbkScope handle, WMCScope* scope);
    ~WMCScopeInfo() override;

    HRESULT DBK_CALL getSummary(int32_t* nSubScopes, int32_t* count2, int32_t* kind) override;
    HRESULT DBK_CALL getItemCount(uint32_t itemType, int32_t* count) override;
    HRESULT DBK_CALL getItemIter(uint32_t itemType, IDbkScopeItemIter** iter) override;
    HRESULT DBK_CALL getName(LPSTR* name) override;
    HRESULT DBK_CALL getLinkUnitId(DbkLinkUnitId_t* id) override;
    HRESULT DBK_CALL getParent(DbkScope* parent) override;
    HRESULT DBK_CALL getSubScopes(DbkScope* vec, int32_t vecNelem, int32_t* nAvail) override;

    WMCEvaluator* evaluator;
    DbkScope handle;
    WMCScope* scope;

private:
    bool live() const;
};

// The items of one type in a scope, as an iterator walks them: the classes of a namespace
// (type 4) and the methods of a class (type 1); every other pairing has none.
int32_t wmcScopeItemCount(const WMCScope* scope, int32_t itemType);
