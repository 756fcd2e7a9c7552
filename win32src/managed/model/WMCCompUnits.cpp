#include "WMCCompUnits.h"

#include <algorithm>
#include <cstring>

#include "ApiLock.h"
#include "DbkAssert.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "WMCEvaluator.h"
#include "WMCModule.h"

namespace {

IDbk* wmcCompUnitsSession(WMCEvaluator* e) { return e && e->_ourProc ? e->_ourProc->iDbk : nullptr; }

}  // namespace

WMCCompUnits::WMCCompUnits(WMCModule* m) : module(m), evaluator(m->evaluator()) {
    if (dbkDebugEnabled) dbkOds("WMCCompUnits::WMCCompUnits(WMCModule %s)", module->imageModuleName());
    entries.reserve(1);
    module->AddRef();
}

WMCCompUnits::~WMCCompUnits() {
    if (dbkDebugEnabled) dbkOds("WMCCompUnits::~WMCCompUnits() WMCModule %s", module->imageModuleName());
    module->Release();
}

void WMCCompUnits::collect() {
    if (count >= 0) return;
    static DbkTimingInfo collectSite("WMCCompUnits::collect", __FILE__, __LINE__);
    EntryTrace scope(collectSite);
    if (dbkDebugEnabled) scope.trace(" WMCCompUnits::collect()");
    count = 0;
    // Slot 0 is the module's placeholder: only real source files make a unit.
    if (module->orphaned() || module->sourceFileCount <= 1) return;
    int32_t last = module->sourceFileCount - 1;
    entries.push_back(DbkCompUnit{names.addString(module->imageModuleName()), 1, 1, last});
    count = 1;
    if (!dbkDebugEnabled) return;
    scope.trace(" compUnitName %s sourceIndices %d-%d", entries[0].compUnitName, 1, int(last));
    for (int32_t i = 1; i <= last; ++i) {
        WMCSourceFile* f = module->sourceFile(i);
        scope.trace("source file[%d] %s %d %d", int(i), f ? f->name : "", f ? int(f->maxLineNum) : 0,
                    f ? int(f->index) : 0);
    }
}

HRESULT DBK_CALL WMCCompUnits::skip(int32_t n) {
    DBK_API_ENTER(wmcCompUnitsSession(evaluator), "WMCCompUnits::skip");
    collect();
    cursor = std::min(cursor + std::max(n, int32_t(0)), count);
    return S_OK;
    DBK_API_LEAVE
}

HRESULT DBK_CALL WMCCompUnits::next(DbkCompUnit* buf, int32_t max, int32_t* got) {
    DBK_API_ENTER(wmcCompUnitsSession(evaluator), "WMCCompUnits::next");
    collect();
    int32_t n = std::max(std::min(max, count - cursor), int32_t(0));
    if (n != 0) {
        dbkAssert(buf);
        if (!buf) n = 0;
    }
    if (n != 0) {
        std::memcpy(buf, &entries[size_t(cursor)], sizeof(DbkCompUnit) * size_t(n));
        cursor += n;
    }
    if (got) *got = n;
    return S_OK;
    DBK_API_LEAVE
}
