// Building packages: the rebuild decision, the nested compile of a package source and the
// packages built on request or named by a requires clause.

#include "package_building.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "compile_context.h"
#include "compile_driver.h"
#include "compile_engine.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "emission_state.h"
#include "file_names.h"
#include "host_callbacks.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "package_exports.h"
#include "package_import_stubs.h"
#include "package_loading.h"
#include "package_members.h"
#include "package_records.h"
#include "package_writing.h"
#include "resource_files.h"
#include "retired_units.h"
#include "symbol.h"
#include "symbol_table.h"
#include "time_stamps.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_file_names.h"
#include "unit_freeing.h"
#include "unit_list.h"
#include "unit_symbols.h"

namespace {

constexpr std::int32_t kMsgPackageBuildFailed = ErrId(302);   // F2220
constexpr std::int32_t kMsgUsedPackageNotFound = ErrId(284);  // E2202
constexpr int kWarnPackageNotWritten = 31;                    // x1031

constexpr int kPkgSourceDirList = 3;
constexpr int kPkgLoadForBuild = kPkgLoadMissingFatal;
// The compiler's implicit-build flag among the package-control bits, and the output extension's
// own flag.
constexpr std::uint8_t kBuildControlImplicit = 0x10;
constexpr std::uint8_t kBuildExtensionExplicit = 0x01;
// Syntax checks and code insight never build a package.
constexpr std::uint8_t kPurposeSyntaxCheck = 1;
constexpr std::uint8_t kPurposeCodeInsight = 3;
// A unit that keeps its record when the package's own units are let go.
constexpr std::uint32_t kUnitKeptByPackage = kUnitWeakPackage | kUnitInPackage;

// While a loaded package's source is compiled only to compare it with the package's file, its
// unit is not made a package: the file's directory and the units' owners stay as they are.
bool checkingPackageSource = false;

const char* PackageBareName(const char* name) { return name[0] == '.' ? name + 1 : name; }
const char* BuildUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

bool NoPackageBuilds() {
    return compOptions.compileMode == kPurposeSyntaxCheck || compOptions.compileMode == kPurposeCodeInsight;
}

// The loaded unit of a directory entry: the unit of that name the package owns.
UnitRecord* LoadedDirUnit(PackageRecord* package, const char* name) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (u->ownerPackage == package && NameCmp(PackageBareName(BuildUnitName(u)), PackageBareName(name)) == 0)
            return u;
    return nullptr;
}

// The same name compiled or loaded outside any package, not a package unit itself.
UnitRecord* UnitOutsidePackages(const char* name) {
    for (UnitRecord* u = unitList; u; u = u->next)
        if (!u->ownerPackage && !(u->flags & kUnitPackage) && NameCmp(BuildUnitName(u), name) == 0) return u;
    return nullptr;
}

bool WeakAlreadyPackaged(const UnitRecord* unit) {
    return (unit->flags & (kUnitWeakPackage | kUnitWeakUnpackaged)) == kUnitWeakPackage;
}

bool PackageRequires(const PackageRecord* package, const char* name) {
    for (PackageRequire* r = package->required; r; r = r->next)
        if (NameCmp(r->name, PackageBareName(name)) == 0) return true;
    return false;
}

// The caller's whole options record, put back however the build ends.
class SavedOptions {
public:
    SavedOptions() : saved_(static_cast<OptionsRecord*>(MemAlloc(sizeof(OptionsRecord)))) {
        std::memcpy(saved_, &compOptions, sizeof(OptionsRecord));
    }
    ~SavedOptions() {
        std::memcpy(&compOptions, saved_, sizeof(OptionsRecord));
        MemFree(saved_);
    }
    SavedOptions(const SavedOptions&) = delete;
    SavedOptions& operator=(const SavedOptions&) = delete;

private:
    OptionsRecord* saved_;
};

// The listing's name of the compile under way, put back however a package's build ends.
class SavedResourceFileName {
public:
    SavedResourceFileName() { SaveResourceFileName(name_, kFnMax); }
    ~SavedResourceFileName() { RestoreResourceFileName(name_); }
    SavedResourceFileName(const SavedResourceFileName&) = delete;
    SavedResourceFileName& operator=(const SavedResourceFileName&) = delete;

private:
    char name_[kFnMax] = "";
};

struct SourceCompile {
    const char* sourcePath;
    char* scratch;
    UnitRecord* unit;
};

// The package source compiled with an empty list of explicit unit files of its own.
int CompilePackageSource(const char* sourcePath, char* scratch, UnitRecord** unit) {
    UnitFileName* savedNames = nullptr;
    StartNewUnitFileNameList(&savedNames);
    SourceCompile call{sourcePath, scratch, nullptr};
    int rc = UnwindProtect(
        [](void* arg) {
            auto* c = static_cast<SourceCompile*>(arg);
            c->unit = Compile(c->sourcePath, true, c->scratch);
            return 0;
        },
        &call);
    RestoreUnitFileNameList(savedNames);
    *unit = call.unit;
    return rc;
}

// Units in state 5 stay out of the link; they go back to the front of the list however it ends.
class DetachedUnits {
public:
    DetachedUnits() {
        for (UnitRecord* u = unitList; u;) {
            UnitRecord* next = u->next;
            if (u->state == kUnitStateNotNeeded) {
                KillUnit(u);
                units_.push_back(u);
            }
            u = next;
        }
    }
    ~DetachedUnits() {
        for (auto it = units_.rbegin(); it != units_.rend(); ++it) {
            (*it)->next = unitList;
            unitList = *it;
            if (!unitLast) unitLast = *it;
        }
    }
    DetachedUnits(const DetachedUnits&) = delete;
    DetachedUnits& operator=(const DetachedUnits&) = delete;

private:
    std::vector<UnitRecord*> units_;
};

// Step 3 of the protected compile: the package linked and written, unless a -J option is on.
void LinkPackage(UnitRecord* unit, const char* sourcePath) {
    DetachedUnits detached;
    ObjOutState savedEmission = objOutState;
    try {
        if (compOptions.buildFlags & kBuildMainCompiled) {
            if (compOptions.objOutput) {
                Warn(kWarnPackageNotWritten, PackageBareName(BuildUnitName(unit)));
            } else {
                char savedOutput[sizeof compOptions.outputFileName];
                std::memcpy(savedOutput, compOptions.outputFileName, sizeof savedOutput);
                try {
                    LinkUnitsToDisk(unit, sourcePath);
                } catch (...) {
                    std::memcpy(compOptions.outputFileName, savedOutput, sizeof savedOutput);
                    throw;
                }
                std::memcpy(compOptions.outputFileName, savedOutput, sizeof savedOutput);
            }
        }
    } catch (...) {
        objOutState = savedEmission;
        throw;
    }
    objOutState = savedEmission;
}

struct ProtectedCall {
    PackageRecord* package;
    char* scratch;
    const char* sourcePath;
};

int ProtectedCompilePackage(void* arg) {
    auto* c = static_cast<ProtectedCall*>(arg);
    PackageRecord* package = c->package;
    package->flags |= kPkgLoading;
    InitResource(c->sourcePath);
    UnitRecord* unit = nullptr;
    if (int rc = CompilePackageSource(c->sourcePath, c->scratch, &unit)) return rc;
    if (unit) LinkPackage(unit, c->sourcePath);
    package->flags &= ~kPkgForDebugger;

    // The units compiled for the package come from its file from now on.
    for (PackageDirNode* n = package->contains; n; n = n->next) {
        UnitRecord* loaded = LoadedDirUnit(package, n->name);
        if (loaded && !(loaded->flags & kUnitKeptByPackage)) {
            if (loaded == unit) unit = nullptr;
            UnitFree(loaded);
        }
        DropRetiredUnit(package->path, n->name);
    }
    if (unit && !(package->flags & kPkgExplicitFile)) {
        if (!(unit->flags & kUnitInPackage)) InternalError("P", kPPackageUnitNotWritten);
        UnitFree(unit);
    }
    package->flags &= ~kPkgLoading;
    return 0;
}

// Step 5 of a build of a loaded package: 1 when one of its units or requirements changed since
// its file was written, 0 when not, -1 when its source does not compile.
std::int32_t CheckLoadedPackage(PackageRecord* package, const char* sourcePath, char* scratch, bool* compiled) {
    std::int32_t result = 0;
    for (PackageRequire* r = package->required; r; r = r->next) {
        PackageRecord* required = FindPackage(r->name);
        // A package still being built is one that requires itself through this one: its own build
        // goes on, and the file it writes reports the cycle.
        if (!required || (required->flags & (kPkgBuiltOrChecked | kPkgBeingBuilt))) continue;
        std::int32_t built = BuildPackage(required);
        if (built < 0) Fatal(kMsgPackageBuildFailed, required->name);
        result |= built;
    }
    MarkAllUnitsNotNeeded();
    InitResource(sourcePath);
    UnitRecord* unit = nullptr;
    *compiled = true;
    checkingPackageSource = true;
    int rc = CompilePackageSource(sourcePath, scratch, &unit);
    checkingPackageSource = false;
    if (rc != 0 || !unit) return -1;
    if (result > 0) return result;

    for (PackageDirNode* n = package->contains; n; n = n->next) {
        UnitRecord* now = UnitOutsidePackages(n->name);
        if (now && (now->timeStamp > n->timeStamp || now->optionsFingerprint != n->optionsFingerprint)) return 1;
    }
    UnitRecord* sysInit = UnitFind("SysInit");
    if (!sysInit) InternalError("P", kPNoSysInit);
    for (Symbol* entry = unit->unitSyms; entry; entry = entry->next) {
        if (entry->name[0] == '.') continue;
        UnitRecord* used = UnitOfUnitSym(entry);
        if (!used || used == sysInit || (used->flags & kUnitInPackage) || WeakAlreadyPackaged(used)) continue;
        if (!FindContents(package, HashName(entry->name), entry->name)) return 1;
    }
    for (Symbol* named = unit->packages; named; named = named->next)
        if (FindPackage(named->name) && !PackageRequires(package, named->name)) return 1;
    return 0;
}

// Step 7: the units the package source reached let go before the package is compiled again.
void FreeImportsOfPackageUnit(PackageRecord* package) {
    UnitRecord* unit = LoadedDirUnit(package, package->name);
    if (!unit) unit = UnitFind(package->name);
    if (!unit || !(unit->flags & kUnitPackage)) return;
    std::vector<std::string> names;
    for (Symbol* entry = unit->unitSyms; entry; entry = entry->next)
        if (entry->name[0] != '.') names.emplace_back(entry->name);
    for (const std::string& name : names) {
        UnitRecord* used = nullptr;
        for (Symbol* entry = unit->unitSyms; entry && !used; entry = entry->next)
            if (NameCmp(entry->name, name.c_str()) == 0) used = UnitOfUnitSym(entry);
        if (!used) used = LoadedDirUnit(package, name.c_str());
        if (used) {
            if (!UnitMagicAcceptable(used->magic)) InternalError("P", kPBadUnitFormat);
            if (!(used->flags & kUnitKeptByPackage)) UnitFree(used);
        }
        DropRetiredUnit(package->path, name.c_str());
    }
}

// Step 8 and 9: the package's units let go, and the package read from its file again.
void FreeDirUnits(PackageRecord* package) {
    for (PackageDirNode* n = package->contains; n; n = n->next) {
        UnitRecord* loaded = LoadedDirUnit(package, n->name);
        if (loaded && !(loaded->flags & kUnitKeptByPackage)) UnitFree(loaded);
        DropRetiredUnit(package->path, n->name);
    }
}

// A package named by the requires clause of the package being compiled: one of its package
// symbols, in clause order, read back when its file is written.
void RecordRequiredPackage(const char* name) {
    UnitRecord* unit = symtabState.curUnit;
    if (!unit) return;
    Symbol** tail = &unit->packages;
    while (*tail) tail = &(*tail)->next;
    *tail = NewSymbol(kSymUnit, nullptr, name);
    (*tail)->next = nullptr;
}

}  // namespace

int CompilePackage(PackageRecord* package, char* scratch, const char* sourcePath) {
    bool checking = checkingPackageSource;
    checkingPackageSource = false;
    CompileEngineLevel level{};
    SaveCompileEngine(&level);
    ProtectedCall call{package, scratch, sourcePath};
    int rc = UnwindProtect(ProtectedCompilePackage, &call);
    RestoreCompileEngine(&level, false);
    // A failed compile leaves the package unloaded, not loading for ever.
    package->flags &= ~kPkgLoading;
    checkingPackageSource = checking;
    return rc;
}

std::int32_t BuildPackage(PackageRecord* package) {
    if ((package->flags & kPkgBuiltOrChecked) || !(compOptions.buildFlags & kBuildMake) || NoPackageBuilds()) return 0;
    char source[kFnMax];
    char sourcePath[kFnMax] = "";
    FnStrMaxCpy(source, package->name, kFnMax);
    FnStrMaxCat(source, ".xmk", kFnMax);
    bool haveSource = GetTimeStamp(nullptr, kPkgSourceDirList, source, sourcePath) != 0;
    if (!haveSource && (package->flags & kPkgLoaded)) return 0;
    if (!haveSource) FnStrMaxCpy(sourcePath, source, kFnMax);

    SavedOptions savedOptions;
    char scratch[kFnMax] = "";
    std::int32_t result = (compOptions.buildFlags & kBuildAll) ? 1 : 0;
    for (PackageDirNode* n = package->contains; n; n = n->next)
        if (UnitRecord* loaded = LoadedDirUnit(package, n->name)) loaded->flags &= ~kUnitInPackage;
    package->flags |= kPkgBeingBuilt;
    // A build left through an error is over too: the package list outlives the job in a compiler
    // library, and a package still marked would keep later jobs from loading the list again.
    struct BuildMark {
        PackageRecord* package;
        int unwinding = std::uncaught_exceptions();
        ~BuildMark() {
            if (std::uncaught_exceptions() > unwinding) package->flags &= ~kPkgBeingBuilt;
        }
    } mark{package};

    bool compiled = false;
    if (result == 0)
        result = (package->flags & kPkgLoaded) ? CheckLoadedPackage(package, sourcePath, scratch, &compiled) : 1;
    if (result > 0 && (package->flags & kPkgNeverBuild)) InternalError("P", kPNeverBuildRebuilt);

    if (result > 0) {
        if (compiled) FreeImportsOfPackageUnit(package);
        ResetPackage(package);
        if (!UIImplicitPackageBuild(package->name)) {
            package->flags &= ~kPkgBeingBuilt;
            Terminate(kMsgUserBreak);
        }
        compOptions.packageFlags |= kBuildControlImplicit;
        compOptions.extensionFlags &= static_cast<std::uint8_t>(~kBuildExtensionExplicit);
        compOptions.outputExtension[0] = '\0';
        if (int rc = CompilePackage(package, scratch, sourcePath)) throw FatalUnwind{rc};
    } else if (!(package->flags & kPkgExplicitFile)) {
        FreeDirUnits(package);
    }

    for (PackageDirNode* n = package->contains; n; n = n->next)
        if (UnitRecord* loaded = LoadedDirUnit(package, n->name)) MarkUnitNotNeeded(loaded);
    ResetPackage(package);
    LoadPackage(package, kPkgLoadForBuild);
    if (result >= 0) package->flags |= kPkgBuiltOrChecked;
    return result;
}

void BuildPackagesImpl(int flag) {
    int mode = flag ? kPkgLoadMissingFatal : 0;
    if (NoPackageBuilds()) mode |= kPkgLoadKeepDirectory;
    for (PackageRecord* p = packageList; p; p = p->next) {
        if ((p->flags & kPkgLoaded) && (p->flags & kPkgExplicitFile) && !FileNameDate(p->path)) {
            ResetPackage(p);
            p->path[0] = '\0';
        }
    }
    for (PackageRecord* p = packageList; p; p = p->next)
        if (!(p->flags & kPkgNeverBuild)) p->flags &= ~kPkgBuiltOrChecked;
    for (PackageRecord* p = packageList; p; p = p->next) LoadPackage(p, mode);
    for (PackageRecord* p = packageList; p; p = p->next) {
        std::int32_t result = BuildPackage(p);
        if (result >= 0)
            p->flags |= kPkgBuiltOrChecked;
        else if (flag)
            Fatal(kMsgPackageBuildFailed, p->name);
    }
}

PackageRecord* UsePackage(const char* name) {
    char file[kFnMax];
    FnStrMaxCpy(file, name, kFnMax);
    FnStrMaxCat(file, ".xmk", kFnMax);
    CheckAlreadyCompiling(file, true);
    PackageRecord* package = EnterPackage(name);
    if (package->flags & kPkgBuiltOrChecked) return package;
    std::int32_t result = 0;
    {
        // The build names the package's own listing; the compile that uses it keeps its own.
        SavedResourceFileName savedName;
        LoadPackage(package, kPkgLoadForBuild);
        if (package->flags & kPkgLoaded) result = BuildPackage(package);
    }
    if (result < 0) Fatal(kMsgPackageBuildFailed, package->name);
    if (!(package->flags & kPkgLoaded)) Fatal(kMsgUsedPackageNotFound, package->name);
    return package;
}

void ExportPackageToDLL(UnitRecord* packageUnit) {
    const char* name = PackageBareName(BuildUnitName(packageUnit));
    bool known = FindPackage(name) != nullptr;
    PackageRecord* package = EnterPackage(name);
    if (!package) InternalError("P", kPNoPackageNamedLikeUnit);
    if (!known) package->flags |= kPkgOfMainCompile;
    IncludeMembers(package, packageUnit);
    for (UnitRecord* u = unitList; u; u = u->next)
        if ((u->flags & kUnitPackageMember) && !(u->flags & kUnitWeakPackage)) ExportUnit(u);
}

void DropPackagesOfEarlierJobs() {
    for (PackageRecord* p = packageList; p;) {
        PackageRecord* next = p->next;
        if (p->flags & kPkgOfMainCompile) DropPackage(p, 0);
        p = next;
    }
}

int PackageBuildUnderWay() {
    for (PackageRecord* p = packageList; p; p = p->next)
        if (p->flags & (kPkgBeingBuilt | kPkgLoading)) return 1;
    return 0;
}

void InstallPackageBuilding() {
    packageBuildServices.compilePackage = [](PackageRecord* package) {
        char scratch[kFnMax] = "";
        char sourcePath[kFnMax];
        FnStrMaxCpy(sourcePath, package->path, kFnMax);
        return CompilePackage(package, scratch, sourcePath) == 0 ? 1 : 0;
    };
    unitCompileServices.usePackage = [](const char* name) -> Symbol* {
        UsePackage(name);
        return nullptr;
    };
    unitCompileServices.makeDllSym = RecordRequiredPackage;
    packageWriteServices.makeImportStubs = MakeImportStubs;
    packageWriteServices.finalMarks = FinalMarks;
    compileEngineServices.exportPackageToDll = [](UnitRecord* unit) {
        if (!checkingPackageSource) ExportPackageToDLL(unit);
    };
}
