// The compile and link driver.

#include "compile_driver.h"

#include <cstring>
#include <vector>

#include "compile_context.h"
#include "compile_engine.h"
#include "compiler_files.h"
#include "diagnostics.h"
#include "file_names.h"
#include "import_links.h"
#include "lookup_services.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "package_building.h"
#include "package_loading.h"
#include "package_records.h"
#include "package_writing.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "time_stamps.h"
#include "token_codes.h"
#include "unique_names.h"
#include "unit.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_proper_names.h"
#include "unit_symbols.h"
#include "output_extension.h"

std::uint32_t lastRSMTimeStamp = 0;
CompileDriverServices compileDriverServices = {};

namespace {

constexpr std::int32_t kMsgSourceNotFound = ErrId(26);  // x1026
constexpr std::uint8_t kSpecialSystem = 0x01;
constexpr std::uint8_t kSpecialVariants = 0x04;
constexpr std::uint8_t kExtensionForPackages = 0x02;
constexpr char kStubName[] = "32STUB.EXE";

struct CompileRequest {
    const char* name;
    bool isMain;
    char* sourcePath;
    UnitRecord* unit;
};

int ProtectedCompile(void* arg) {
    auto* request = static_cast<CompileRequest*>(arg);
    // Only the name as written, relative to the current directory (no search list): first as a
    // unit, then as a project.
    char tried[kFnMax];
    char found[kFnMax];
    FnStrMaxCpy(tried, request->name, kFnMax);
    FnDefExt(tried, ".pas");
    FnStrMaxCpy(found, tried, kFnMax);
    std::uint32_t stamp = FileNameDate(found);
    if (!stamp) {
        FnStrMaxCpy(tried, request->name, kFnMax);
        FnDefExt(tried, ".qpr");
        FnStrMaxCpy(found, tried, kFnMax);
        stamp = FileNameDate(found);
    }
    if (!stamp) Fatal(kMsgSourceNotFound, tried);
    if (request->sourcePath) FnStrMaxCpy(request->sourcePath, found, kFnMax);
    PrepareLinkImports();
    // The run-time packages named for the compile supply their units from their files. A package
    // source compiled while packages are built finds them as the build left them: loading would
    // take the package being built for an up-to-date one and hand out its old units.
    if (packageList && !PackageBuildUnderWay()) LoadPackages(0);
    char base[kFnMax];
    FnSepName(tried, base);
    request->unit = CompileSrc(found, tried, stamp, request->isMain, 0, nullptr, base);
    return 0;
}

// The unit list reordered from one unit: its used units first, depth first, the unit last.
void VisitForOrder(UnitRecord* unit) {
    std::vector<UnitRecord*> used;
    for (Symbol* import = unit->unitSyms; import; import = import->next) {
        UnitRecord* u = UnitOfUnitSym(import);
        if (u && (u->flags & kUnitVisited)) used.push_back(u);
    }
    // The import list is newest first: the uses clauses' order is its reverse.
    for (auto it = used.rbegin(); it != used.rend(); ++it) {
        if (!((*it)->flags & kUnitVisited)) continue;
        (*it)->flags &= ~kUnitVisited;
        VisitForOrder(*it);
    }
    KillUnit(unit);
    AttachUnit(unit);
}

struct LinkCall {
    UnitRecord* unit;
    const char* outputName;
    const char* stubName;
    bool written;
};

constexpr int kWarnUnsupportedFeature = 25;  // x1025

}  // namespace

void CacheResetAll() {
    CacheReset(&cache_SearchUnitNameInNS);
    CacheReset(&cache_FileSystem);
    CacheReset(&cache_UnitFindByAlias);
}

void CacheEndAll() {
    CacheEnd(&cache_SearchUnitNameInNS);
    CacheEnd(&cache_FileSystem);
    CacheEnd(&cache_UnitFindByAlias);
}

UnitRecord* Compile(const char* name, bool isMain, char* sourcePath) {
    CacheResetAll();
    char full[kFnMax];
    FnExpand(name, full);
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!(u->flags & kUnitMain)) continue;
        UnitFree(u);
        break;
    }
    char base[kFnMax];
    FnSepName(full, base);
    if (UnitRecord* found = UnitFindByAlias(base)) {
        if (compOptions.compileMode == 3 && NameCmp(base, "System") == 0) {
            // Code insight never compiles System: the job ends without a message.
            errStatus = 1;
            CacheEndAll();
            FatalTerminate();
        }
        if (found->flags & kUnitCompletedThisBuild) {
            CacheEnd(&cache_SearchUnitNameInNS);
            return found;
        }
        UnitFree(found);
    }
    if (NameCmp(base, "System") == 0) specialUnits = static_cast<std::uint8_t>(specialUnits & ~kSpecialSystem);
    if (NameCmp(base, "System.Variants") == 0)
        specialUnits = static_cast<std::uint8_t>(specialUnits & ~kSpecialVariants);
    CompileRequest request{full, isMain, sourcePath, nullptr};
    int rc = UnwindProtect(ProtectedCompile, &request);
    CacheEndAll();
    if (rc) throw FatalUnwind{rc};
    ReorderUnitList(request.unit);
    return request.unit;
}

UnitRecord* CompileSrc(const char* sourcePath, const char* sourceName, std::uint32_t stamp, bool isMain, int mustBeZero,
                       UnitRecord* client, const char* unitName) {
    if (mustBeZero) InternalError("U", kUCompileSrcArgument);
    PushCompileEngine();
    CompileContext* context = StartCompile(nullptr, client, nullptr, stamp, sourcePath, sourceName, unitName, isMain);
    int rc = CompileEngine(context, nullptr, 0, true);
    if (rc) throw FatalUnwind{rc};
    std::uint8_t kind = context == currentCompileContext ? scannerState.unitKind : context->saved.scanner.unitKind;
    UnitRecord* unit = context->unit;
    if (unit && unit != symtabState.curUnit) SwitchCompileContext(context);
    bool mainCompiled = (compOptions.buildFlags & kBuildMainCompiled) != 0;
    bool asMain = isMain && (kind != tUnit || mainCompiled);
    PopCompileEngine(asMain);
    // Found again on their next use.
    if (symtabState.curUnit && symtabState.curUnit == systemUnit) systemUnit = nullptr;
    if (symtabState.curUnit && symtabState.curUnit == sysinitUnit) sysinitUnit = nullptr;
    if (asMain) {
        compOptions.buildFlags |= kBuildMainCompiled;
        if (unit) unit->flags |= kUnitMain;
        SetupFilenameDefaults(kind);
    }
    return unit;
}

void ReorderUnitList(UnitRecord* unit) {
    if (!unit || !unitList || !unitList->next) return;
    for (UnitRecord* u = unitList; u; u = u->next) u->flags |= kUnitVisited;
    unit->flags &= ~kUnitVisited;
    VisitForOrder(unit);
    for (UnitRecord* u = unitList; u; u = u->next) u->flags &= ~kUnitVisited;
}

void SetCompileEngineBuildFlag(bool buildAll) {
    makeAllTime = buildAll ? GetCurTime() : 0;
    for (UnitRecord* u = unitList; u; u = u->next) {
        if (!UnitMagicAcceptable(u->magic)) break;
        u->flags &= ~kUnitCompletedThisBuild;
    }
}

void EnterCompileEngineForceBuildFile(const char* fileName) {
    char base[kFnMax];
    FnSepName(fileName, base);
    EnterForceBuildUnitName(base);
}

void MakeLibPackageVersion(const char* version, char* text) {
    if (!version || !version[0]) return;
    if (version[0] != '.') FnStrMaxCat(text, ".", kFnMax);
    FnStrMaxCat(text, version, kFnMax);
}

void MakeLibPackageName(char* out, const char* name) {
    FnStrMaxCpy(out, compOptions.libPrefix, kFnMax);
    FnStrMaxCat(out, name, kFnMax);
    FnStrMaxCat(out, compOptions.libSuffix, kFnMax);
    MakeLibPackageVersion(compOptions.libVersion, out);
    FnStrMaxCat(out, (compOptions.extensionFlags & kExtensionForPackages) ? compOptions.outputExtension : ".vkp",
                kFnMax);
}

void MakeExtOutputFileName(char* out, const char* name, const char* extension) {
    FnStrMaxCpy(out, name ? name : compOptions.outputFileName, kFnMax);
    FnSetExt(out, extension);
}

const char* SetOutputExeName(UnitRecord* unit, const char* mainSource) {
    char base[kFnMax];
    bool package = (unit->flags & kUnitPackage) != 0;
    if (unit->flags & (kUnitPackage | kUnitLibrary)) {
        char name[kFnMax];
        FnSepName(mainSource, name);
        MakeLibPackageName(base, name);
    } else {
        FnStrMaxCpy(base, mainSource, kFnMax);
    }
    char namePart[kFnMax];
    FnSepName(base, namePart);
    if (compOptions.exeOutputDir[0] && !package) {
        FnMerge(compOptions.outputFileName, compOptions.exeOutputDir, namePart, compOptions.outputExtension);
    } else if (package && compOptions.packageOutputDir[0]) {
        FnMerge(compOptions.outputFileName, compOptions.packageOutputDir, namePart, compOptions.outputExtension);
    } else if (!compOptions.outputFileName[0]) {
        FnStrMaxCpy(compOptions.outputFileName, base, kFnMax);
        FnSetExt(compOptions.outputFileName, compOptions.outputExtension);
    }
    return compOptions.outputFileName;
}

const char* LinkUnitsToDisk(UnitRecord* unit, const char* mainSource) {
    const char* outputName = SetOutputExeName(unit, mainSource);
    char stub[kFnMax];
    FnSepDir(mainSource, stub);
    FnStrMaxCat(stub, kStubName, kFnMax);
    HZDesc* savedZone = utmpZone;
    utmpZone = HZNew();
    LinkCall call{unit, outputName, stub, false};
    int rc = UnwindProtect(
        [](void* arg) {
            auto* c = static_cast<LinkCall*>(arg);
            c->written = compileDriverServices.linkToDisk &&
                         compileDriverServices.linkToDisk(c->unit, c->outputName, c->stubName);
            return 0;
        },
        &call);
    HZDispose(utmpZone);
    utmpZone = savedZone;
    lastRSMTimeStamp = 0;
    if (rc) throw FatalUnwind{rc};
    // No file is named that was not written, nor the state file of an image that does not exist.
    if (!call.written) return nullptr;
    if (compOptions.featureFlags & kFeatureRemoteDebug) {
        char stateFile[kFnMax];
        MakeExtOutputFileName(stateFile, outputName, ".rsm");
        if (compileDriverServices.saveCompState) compileDriverServices.saveCompState(stateFile);
        lastRSMTimeStamp = FileNameDate(stateFile);
    }
    return outputName;
}

bool WriteOutputWithoutLinker(UnitRecord* unit, const char*, const char*) {
    if (unit->flags & kUnitPackage) {
        WritePackage(unit);
        return true;
    }
    Warn(kWarnUnsupportedFeature, "linking");
    return false;
}
