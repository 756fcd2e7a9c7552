// The iterator over the function symbols of a module without debug information, walking the
// module's symbol table forward from a saved position.
#pragma once

#include <cstdint>

#include "IteratorBases.h"

class LinkUnitAsm;

class FuncEntriesAsm : public IFuncEntries {
public:
    // Holds a reference on the link unit from construction to destruction.
    explicit FuncEntriesAsm(LinkUnitAsm& lu);
    ~FuncEntriesAsm() override;

    // Moves the position forward, not beyond the symbol count.
    HRESULT DBK_CALL skip(int32_t nToSkip) override;
    // Copies the next function symbols; symbols passed over still use up positions.
    HRESULT DBK_CALL next(DbkFuncEntry* buf, int32_t nMax, int32_t* nCopied) override;

    LinkUnitAsm& _ourLinkUnit;
    // Win32 code: the next named exports in the image's name order.
    int32_t nextExports(DbkFuncEntry* buf, int32_t nMax);

    int32_t _curIndex = 0;
};
