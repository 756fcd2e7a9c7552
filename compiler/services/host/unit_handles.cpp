// UILoadUnit and the other unit-handle exports.

#include "unit_handles.h"

#include <cstring>

#include "compile_context.h"
#include "compile_engine.h"
#include "compile_jobs.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "memory.h"
#include "options.h"
#include "symbol.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_use.h"

namespace {

constexpr std::uint8_t kImplicitImport = 0x80;
constexpr int kDebugDirList = 6;

struct LoadRequest {
    const char* name;
    UnitHandle* handle;
};

int ProtectedLoadUnit(void* arg) {
    auto* request = static_cast<LoadRequest*>(arg);
    UnitHandle* h = request->handle;
    SetupCompile(&defOptions, nullptr, nullptr, kSetupCompile, true);
    UnitRecord* unit = UnitFindByAlias(request->name);
    if (unit) {
        h->wasLoaded = 1;
    } else {
        PushCompileEngine();
        try {
            // With the handle as status, a unit that would need compiling is answered as none.
            unit = UnitUseEx(request->name, nullptr, &h->failed, nullptr, 0);
            if (unit && CompileUnit(unit) != 0) h->failed = 1;
        } catch (...) {
            PopCompileEngine(false);
            throw;
        }
        PopCompileEngine(false);
    }
    h->unit = h->failed ? nullptr : unit;
    if (!h->unit) h->failed = 1;
    return 0;
}

}  // namespace

extern "C" UnitHandle* QX_HOSTCALL UILoadUnit(const char* unitName) {
    auto* handle = static_cast<UnitHandle*>(MemAlloc(sizeof(UnitHandle)));
    std::memset(handle, 0, sizeof *handle);
    OptionsRecord saved = compOptions;
    LoadRequest request{unitName, handle};
    if (UnwindProtect(ProtectedLoadUnit, &request) != 0) {
        ClearImportStack();
        handle->failed = 1;
        handle->unit = nullptr;
    }
    compOptions = saved;
    return handle;
}

extern "C" std::int32_t QX_HOSTCALL UIGetExplicitUnitImports(const UnitHandle* handle, Symbol** imports) {
    if (!handle || handle->failed || !handle->unit) return -1;
    std::int32_t count = 0;
    for (Symbol* e = handle->unit->unitSyms; e; e = e->next) {
        if (e->flags & kImplicitImport) continue;
        if (imports) imports[count] = e;
        ++count;
    }
    return count;
}

extern "C" void QX_HOSTCALL UIDiscardUnit(UnitHandle* handle) {
    if (!handle) return;
    if (handle->unit && !handle->wasLoaded) UnitFree(handle->unit);
    MemFree(handle);
}

extern "C" void QX_HOSTCALL UISetDebugDir(const char* paths) {
    if (paths) NewDirs(kDebugDirList, paths);
}
