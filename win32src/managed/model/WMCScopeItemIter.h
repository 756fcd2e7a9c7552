// The items of one type in one scope as a client reads them: the classes of a namespace or the
// methods of a class, numbered from 1, their texts copied into the iterator's own pool.
#pragma once

#include <cstdint>

#include "IteratorBases.h"
#include "StringPool.h"

class WMCEvaluator;
class WMCScope;

class WMCScopeItemIter : public IScopeItemIter {
public:
    WMCScopeItemIter(WMCEvaluator* eval, int32_t itemType, DbkScope handle, WMCScope* scope);
    ~WMCScopeItemIter() override;

    HRESULT DBK_CALL count(int32_t* n) override;
    // Skips the first `first` items, then fills at most nMax records; *nCopied is the number filled.
    HRESULT DBK_CALL get(uint32_t first, DbkScopeItemInfo* buf, int32_t nMax, int32_t* nCopied) override;

    WMCEvaluator* evaluator;
    int32_t itemType;
    DbkScope handle;
    WMCScope* scope;
    StringPool pool;  // the records' texts; they live as long as the iterator
};
