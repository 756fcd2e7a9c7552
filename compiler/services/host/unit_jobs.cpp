// The get-unit job and the capsule frame it runs in.

#include "unit_jobs.h"

#include <cstring>

#include "compile_context.h"
#include "compile_engine.h"
#include "compile_jobs.h"
#include "compiler_files.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "name_hash.h"
#include "options.h"
#include "package_building.h"
#include "package_loading.h"
#include "symbol.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_file_names.h"
#include "unit_list.h"
#include "unit_use.h"
#include "x87_control.h"

namespace {

constexpr std::uint32_t kUnitOfInsight = 0x400;
constexpr std::uint8_t kUnitComplete = 8;

struct GetUnitRequest {
    const char* commandLine;
    const char* sourceFile;
    const char* unitName;
    bool discardInsightUnits;
    bool lookUpOnly;
    UnitRecord* unit;
    bool setUp;  // the job set the options up
};

// The loaded unit of that name or, for a plain name other than System, of a namespace prefix
// (directory list 7) and the name.
UnitRecord* UnitFindWithPrefixes(const char* name) {
    if (UnitRecord* u = UnitFindByAlias(name)) return u;
    if (std::strchr(name, '.') || NameCmp(name, "System") == 0) return nullptr;
    void* cursor = nullptr;
    while (const char* prefix = GetDir(kNamespaceList, &cursor)) {
        char full[kFnMax];
        FnStrMaxCpy(full, prefix, kFnMax);
        FnStrMaxCat(full, ".", kFnMax);
        FnStrMaxCat(full, name, kFnMax);
        if (UnitRecord* u = UnitFindByAlias(full)) return u;
    }
    return nullptr;
}

bool CurrentUnitFromInsight() { return symtabState.curUnit && (symtabState.curUnit->flags & kUnitOfInsight); }

int ProtectGetUnit(void* arg) {
    auto* request = static_cast<GetUnitRequest*>(arg);
    UnitRecord* unit = UnitFindWithPrefixes(request->unitName);
    if (request->lookUpOnly) {
        request->unit = unit;
        return 0;
    }
    bool insight = CurrentUnitFromInsight();
    if (unit && !insight && (unit->state < kUnitComplete || (unit->flags & kUnitAggregate))) unit = nullptr;
    if (!unit) {
        request->setUp = true;
        SetupCompile(nullptr, request->commandLine, request->sourceFile, kSetupGetUnit,
                     insight && request->discardInsightUnits);
        defOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildMake);
        compOptions.buildFlags &= static_cast<std::uint8_t>(~kBuildMake);
        InvalidatePkgAddr();
        BuildPackagesImpl(0);
        PushCompileEngine();
        try {
            if (request->sourceFile && request->sourceFile[0]) SetUnitFileName(request->unitName, request->sourceFile);
            unit = UnitUseEx(request->unitName, nullptr, nullptr, nullptr, DefaultUnitUseFlags());
            // A unit started from its source runs through the engine in its own context.
            CompileContext* context = unit && unit->state == 0 ? FindCompileContext(unit) : nullptr;
            int rc = context ? CompileEngine(context, nullptr, 0, true) : unit ? CompileUnit(unit) : 0;
            if (context && rc == 0) unit = UnitFindByAlias(request->unitName);
            if (rc != 0) unit = nullptr;
        } catch (...) {
            PopCompileEngine(false);
            throw;
        }
        PopCompileEngine(false);
    }
    request->unit = unit;
    return 0;
}

UnitRecord* GetUnit(const char* commandLine, const char* sourceFile, const char* unitName, std::int32_t discard,
                    std::int32_t lookUpOnly) {
    GetUnitRequest request{commandLine, sourceFile, unitName ? unitName : "", discard != 0, lookUpOnly != 0,
                           nullptr,     false};
    int rc = CompileCapsule(ProtectGetUnit, &request);
    if (request.setUp) FinalizeCompile(true);
    return rc == 0 ? request.unit : nullptr;
}

}  // namespace

int CompileCapsule(int (*fn)(void*), void* arg) {
    std::uint16_t controlWord = SaveAndResetX87();
    OptionsRecord saved = compOptions;
    silentBackgroundCompile = 1;
    int rc = UnwindProtect(fn, arg);
    if (rc != 0) ClearImportStack();
    UnlinkVirtualFiles();
    silentBackgroundCompile = 0;
    compOptions = saved;
    RestoreX87(controlWord);
    return rc;
}

extern "C" UnitRecord* QX_HOSTCALL CompilerGetUnitCmdLine(const char* commandLine, const char* sourceFile,
                                                          const char* unitName, std::int32_t discardInsightUnits,
                                                          std::int32_t lookUpOnly) {
    return GetUnit(commandLine, sourceFile, unitName, discardInsightUnits, lookUpOnly);
}

extern "C" Symbol* QX_HOSTCALL CompilerGetUnitSymbolCmdLine(const char* commandLine, const char* sourceFile,
                                                            const char* unitName, std::int32_t discardInsightUnits,
                                                            std::int32_t lookUpOnly) {
    UnitRecord* unit = GetUnit(commandLine, sourceFile, unitName, discardInsightUnits, lookUpOnly);
    return unit ? unit->unitSym : nullptr;
}
