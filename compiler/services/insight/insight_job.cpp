// The code-insight job in the frame of the compile jobs.

#include "insight_job.h"

#include <cstring>

#include "code_insight.h"
#include "compile_driver.h"
#include "compile_engine.h"
#include "compile_jobs.h"
#include "compiler_files.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "file_names.h"
#include "lookup_services.h"
#include "options.h"
#include "package_building.h"
#include "package_loading.h"
#include "scanner_state.h"
#include "symbol.h"
#include "tamblor_recording.h"
#include "tamblor_context.h"
#include "unit.h"
#include "unit_list.h"
#include "uses_clauses.h"
#include "x87_control.h"

// Runs a compile that is meant to be cut short and hands back what the parse knew at that moment.
// TamblorCompilerCmdLine installs the recorders and runs ProtectInsight through RunTrapped; a
// recorder reached during the parse throws, and the record it names comes back as an integer
// address, while ordinary endings come back as small trap codes. The options, the x87 control
// word, the recorder hooks and tamblorContext are shared global state, so they are saved or
// cleared before the compile and put back on the one path after it. The result is filled in before
// the cleanup calls run.
InsightJobHooks insightJobHooks;

namespace {

constexpr std::uint8_t kSymbolReferencesAndDefinitions = 2;  // switch Y
constexpr std::uint8_t kInsightCompileMode = 3;
constexpr std::uint8_t kNothingFound = 1;

struct InsightRequest {
    const char* commandLine;
    const char* sourceFile;
    const UnitFileNamePair* unitFileNames;
    const char* insightFile;
    std::int32_t line;
    std::int32_t column;
    bool compileMainUnit;
};

// Compares addresses and never reads through the argument, so it can be asked about a record that
// has already been freed.
bool InUnitList(const UnitRecord* unit) {
    for (const UnitRecord* u = unitList; u; u = u->next)
        if (u == unit) return true;
    return false;
}

// A unit kept from an earlier job whose imports name a record since freed would reach freed
// memory: it is lowered to "not needed" and its imports are linked again when it is used.
void LowerUnitsWithStaleImports() {
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (u->unitSym && IsSystemUnit(u->unitSym->name)) continue;
        bool stale = false;
        // An import whose value is 0 is not linked yet and does not count as stale.
        for (Symbol* imp = u->unitSyms; imp && !stale; imp = imp->next)
            stale = imp->value && !InUnitList(reinterpret_cast<UnitRecord*>(static_cast<std::uintptr_t>(imp->value)));
        if (!stale) continue;
        u->state = kUnitStateNotNeeded;
        // Once one import is stale, the links of the whole unit are dropped, the good ones
        // included, so that all are made again together.
        for (Symbol* imp = u->unitSyms; imp; imp = imp->next) {
            imp->value = 0;
            imp->flags |= kUnitImportRelink;
        }
    }
}

// Returning 0 means the parse ended without a recorder being reached; the entry point turns that
// into a result of kind 1.
int ProtectInsight(void* arg) {
    auto* request = static_cast<InsightRequest*>(arg);
    SetupCompile(nullptr, request->commandLine, request->sourceFile, kSetupInsight, true);
    for (OptionsRecord* options : {&defOptions, &compOptions}) {
        // The switches are indexed by letter: 'Y' - 'A' is slot 24.
        options->switches['Y' - 'A'] = kSymbolReferencesAndDefinitions;
        options->buildFlags &= static_cast<std::uint8_t>(~kBuildMake);
    }
    compOptions.compileMode = kInsightCompileMode;
    DeleteUnitFileNames();
    InvalidatePkgAddr();
    BuildPackagesImpl(0);
    // The insight point must be in place before Compile starts; the entry point clears it again
    // afterwards.
    SetTamblor(request->insightFile, request->line, request->column);
    if (request->unitFileNames) SetUnitFileNames(request->unitFileNames);
    if (insightJobHooks.forgetContext) insightJobHooks.forgetContext();
    systemUnit = nullptr;
    LowerUnitsWithStaleImports();
    char sourcePath[kFnMax] = "";
    Compile(request->sourceFile, request->compileMainUnit, sourcePath);
    return 0;
}

// A parse that reached the insight point unwinds with the record instead of returning.
struct TrappedCall {
    int (*body)(void*);
    void* arg;
    const void* record;
};

// Lets any exception other than TamblorUnwind pass on to the surrounding trap. The 0 returned here
// is not looked at, because RunTrapped tests the record first.
int CatchInsightPoint(void* data) {
    auto* call = static_cast<TrappedCall*>(data);
    try {
        return call->body(call->arg);
    } catch (const TamblorUnwind& unwind) {
        call->record = unwind.record;
        return 0;
    }
}

std::uintptr_t RunTrapped(int (*body)(void*), void* arg) {
    // An installed hook bypasses CatchInsightPoint, so it has to return the record's address
    // itself.
    if (insightJobHooks.runTrapped) return insightJobHooks.runTrapped(body, arg);
    TrappedCall call{body, arg, nullptr};
    int rc = UnwindProtect(CatchInsightPoint, &call);
    return call.record ? reinterpret_cast<std::uintptr_t>(call.record) : static_cast<std::uintptr_t>(rc);
}

}  // namespace

extern "C" void QX_HOSTCALL TamblorCompilerCmdLine(const char* commandLine, const char* sourceFile,
                                                   const UnitFileNamePair* unitFileNames, const char* insightFile,
                                                   std::int32_t line, std::int32_t column, std::uint8_t compileMainUnit,
                                                   TamblorResult* result) {
    std::uint16_t controlWord = SaveAndResetX87();
    OptionsRecord saved = compOptions;
    InsightRequest request{commandLine, sourceFile, unitFileNames, insightFile, line, column, compileMainUnit != 0};
    tamblorContext = nullptr;
    InstallTamblorRecorders();
    std::uintptr_t rc = RunTrapped(ProtectInsight, &request);
    RemoveTamblorRecorders();
    tamblorContext = nullptr;
    ClearImportStack();
    SetTamblor(nullptr, 0, 0);
    // A trap code such as 2 is not above 65536 and takes the else branch; a record's address is
    // above it.
    if (rc > kTamblorTrapLimit) {
        std::memcpy(result, reinterpret_cast<const TamblorResult*>(rc), sizeof *result);
        // The recorders leave the position zero, so it is taken from the scanner, still standing
        // where the parse stopped. The casts keep the low 16 bits, the same form in which
        // TamblorGetFileName compares file numbers.
        result->fileIndex = static_cast<std::uint16_t>(scannerState.fileIndex);
        result->line = static_cast<std::uint16_t>(scannerState.line);
        result->column = static_cast<std::uint16_t>(token.column);
    } else {
        std::memset(result, 0, sizeof *result);
        result->kind = kNothingFound;
    }
    // True for trap codes 1 and 2 alone; 0 and a record's address both pass false.
    UnitCleanup(rc == 1 || rc == 2);
    UnlinkVirtualFiles();
    if (compileJobHooks.resetBrowser) compileJobHooks.resetBrowser();
    FinalizeCompile(true);
    silentBackgroundCompile = 0;
    compOptions = saved;
    RestoreX87(controlWord);
}
