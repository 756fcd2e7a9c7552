// The compilation units of a managed module: at most one, named for the module's image and
// spanning all its source files. Collected on the first read, so an orphaned module has none.
#pragma once

#include <cstdint>
#include <vector>

#include "IteratorBases.h"
#include "StringPool.h"

class WMCEvaluator;
class WMCModule;

class WMCCompUnits : public ICompUnits {
public:
    explicit WMCCompUnits(WMCModule* module);
    ~WMCCompUnits() override;

    HRESULT DBK_CALL skip(int32_t n) override;
    HRESULT DBK_CALL next(DbkCompUnit* buf, int32_t max, int32_t* got) override;

    std::vector<DbkCompUnit> entries;
    int32_t count = -1;  // -1 until collected
    int32_t cursor = 0;
    StringPool names;
    WMCModule* module;
    WMCEvaluator* evaluator;

private:
    void collect();
};
