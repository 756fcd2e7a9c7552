// Loading packages and the units of their directories.

#include "package_loading.h"

#include <cstring>
#include <string>

#include "compiler_files.h"
#include "diagnostics.h"
#include "dir_search.h"
#include "file_names.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "package_file.h"
#include "package_records.h"
#include "retired_units.h"
#include "symbol.h"
#include "time_stamps.h"
#include "unit.h"
#include "unit_compile_services.h"
#include "unit_file_loading.h"
#include "unit_list.h"

PackageBuildServices packageBuildServices = {};

namespace {

constexpr std::int32_t kMsgPkgNotFound = ErrId(26);                     // x1026
constexpr std::int32_t kMsgRequiredPackageNotFound = ErrId(284);        // E2202
constexpr std::int32_t kMsgBadPackageFile = ErrId(223);                 // x2141
constexpr std::int32_t kMsgNeverBuildRequiresAlwaysBuild = ErrId(548);  // E2466
constexpr std::int32_t kMsgCouldNotCompilePackage = ErrId(302);         // F2220
constexpr std::int32_t kMsgPkgWriteError = ErrId(124);                  // x2042
constexpr std::int32_t kMsgPkgReadError = ErrId(123);                   // x2041

// The compiler's implicit-build flag among the package-control bits, and the output extension's
// own flag.
constexpr std::uint8_t kPkgControlImplicitBuild = 0x10;
constexpr std::uint8_t kExtensionExplicit = 0x01;

// Units taken from a package lose the marks of a unit being compiled into one.
constexpr std::uint32_t kPkgUnitClearedFlags =
    kUnitPackage | kUnitPackageMember | kUnitImportsRedirected | kUnitWeakUnpackaged;

constexpr int kPkgDirListCompiled = 5;
constexpr int kPkgDirListDebug = 6;
constexpr int kPkgDirListSource = 3;

const char* PkgUnitName(const UnitRecord* unit) { return unit->unitSym ? unit->unitSym->name : unit->name; }

void PackageFileName(char* out, const PackageRecord* package, const char* extension) {
    FnStrMaxCpy(out, package->name, kFnMax);
    FnStrMaxCat(out, extension, kFnMax);
}

// Step 2 of a load: the package file's path, or "" when none was found; its stamp.
std::uint32_t LocatePackageFile(PackageRecord* package, char* path) {
    path[0] = '\0';
    if ((package->flags & kPkgExplicitFile) && package->path[0]) {
        FnStrMaxCpy(path, package->path, kFnMax);
        return FileNameDate(path);
    }
    if (FnFindName(package->name) != package->name) InternalError("P", kPNameWithDirectory);
    char file[kFnMax];
    PackageFileName(file, package, ".xqg");
    std::uint32_t stamp = GetTimeStamp(nullptr, kPkgDirListCompiled, file, path);
    if (!stamp) stamp = GetTimeStamp(nullptr, kPkgDirListDebug, file, path);
    if (stamp) return stamp;
    // The run-time library on the system's search path has its compiled package beside it.
    char library[kFnMax];
    int length = FnSearchPath(nullptr, package->name, ".vkp", kFnMax, library, nullptr);
    if (length <= 0 || length >= kFnMax) return 0;
    char directory[kFnMax];
    FnSepDir(library, directory);
    return GetTimeStamp(directory, 0, file, path);
}

enum class BuildOutcome { NoSource, Failed, Built };

// Step 3: the package compiled from its source on list 3 in the implicit-build state; the file
// written then is opened (file stays -1 when there is none).
BuildOutcome BuildMissingPackage(PackageRecord* package, char* path, std::uint32_t* stamp, FileHandle* file) {
    char source[kFnMax];
    char sourcePath[kFnMax];
    PackageFileName(source, package, ".xmk");
    if (!GetTimeStamp(nullptr, kPkgDirListSource, source, sourcePath)) return BuildOutcome::NoSource;
    auto* saved = static_cast<OptionsRecord*>(MemAlloc(sizeof(OptionsRecord)));
    std::memcpy(saved, &compOptions, sizeof(OptionsRecord));
    FnStrMaxCpy(package->path, sourcePath, kPkgPathMax);
    compOptions.packageFlags |= kPkgControlImplicitBuild;
    compOptions.extensionFlags &= static_cast<std::uint8_t>(~kExtensionExplicit);
    compOptions.outputExtension[0] = '\0';
    int ok = packageBuildServices.compilePackage ? packageBuildServices.compilePackage(package) : 0;
    if (ok) {
        ResetPackage(package);
        char compiled[kFnMax];
        PackageFileName(compiled, package, ".xqg");
        *stamp = GetTimeStamp(nullptr, kPkgDirListCompiled, compiled, path);
        if (*stamp) *file = FileOpen(path);
    }
    // The whole record back, after a failed build too: the implicit-build state ends with it.
    std::memcpy(&compOptions, saved, sizeof(OptionsRecord));
    MemFree(saved);
    return ok ? BuildOutcome::Built : BuildOutcome::Failed;
}

// Step 6: the required packages entered and loaded; 0 when one failed.
int LoadRequiredPackages(PackageRecord* package, int mode, bool* requiredFailed) {
    int result = 1;
    for (PackageRequire* r = package->required; r; r = r->next) {
        if (FindPackage(r->name)) continue;
        PackageRecord* entered = EnterPackage(r->name);
        if (entered->flags & ~kPkgForDebugger) InternalError("P", kPNewRecordFlags);
        entered->flags |= package->flags & kPkgForDebugger;
    }
    for (PackageRequire* r = package->required; r; r = r->next) {
        PackageRecord* required = FindPackage(r->name);
        if (!(required->flags & ~kPkgForDebugger) && !LoadPackage(required, mode)) {
            result = 0;
            *requiredFailed = true;
        }
        if ((package->flags & kPkgNeverBuild) && !(required->flags & (kPkgNeverBuild | kPkgExplicitFile))) {
            if (mode & (kPkgLoadQuiet | kPkgLoadKeepDirectory))
                result = 0;
            else
                Error(kMsgNeverBuildRequiresAlwaysBuild, package->name, required->name);
        }
    }
    return result;
}

UnitRecord* ReadPackageUnit(PackageRecord* package, const PackageDirNode* node, const char* name) {
    if (UnitRecord* unit = FindRetiredUnit(package->path, name)) {
        unit->state = kUnitStateLoaded;
        unit->ownerPackage = package;
        AttachUnit(unit);
        return unit;
    }
    UnitRecord* unit = LoadXQUfromHndl(package->file, package->path, name, static_cast<std::int32_t>(node->imageOffset),
                                       true, DamagedUnit::kReported);
    if (!unit) return nullptr;
    if (!(unit->flags & kUnitWeakPackage)) {
        unit->flags |= kUnitInPackage;
        unit->flags &= ~kPkgUnitClearedFlags;
    }
    unit->state = kUnitStateLoaded;
    unit->ownerPackage = package;
    AttachUnit(unit);
    SetUnitDir(unit, package->path);
    SetUnitPackageName(unit, package->path);
    return unit;
}

bool InNamespace(const UnitRecord* unit, const PackageRecord* package, const char* ns) {
    return unit->ownerPackage == package && unit->nsName && NameCmp(unit->nsName, ns) == 0;
}

struct RestoredPackage {
    const char* name;
    int loaded;
};

int RestoreOnePackage(void* arg) {
    auto* r = static_cast<RestoredPackage*>(arg);
    EnterPackageListEx(r->name, 0);
    PackageRecord* package = FindPackage(r->name);
    r->loaded = package && LoadPackage(package, kPkgLoadKeepDirectory);
    return 0;
}

}  // namespace

int LoadPackage(PackageRecord* package, int mode) {
    if (!package) return 0;
    if (package->flags & (kPkgLoaded | kPkgLoading)) {
        package->flags &= ~kPkgBeingBuilt;
        return 1;
    }
    if (package->flags == kPkgBuiltOrChecked) return 0;
    char path[kFnMax];
    std::uint32_t stamp = LocatePackageFile(package, path);
    FileHandle file = path[0] ? FileOpen(path) : kInvalidFileHandle;
    bool built = false;
    if (file == kInvalidFileHandle && !(mode & (kPkgLoadQuiet | kPkgLoadKeepDirectory))) {
        BuildOutcome outcome = BuildMissingPackage(package, path, &stamp, &file);
        if (outcome == BuildOutcome::Failed) return 0;
        built = outcome == BuildOutcome::Built;
    }
    if (file == kInvalidFileHandle) {
        if (mode & kPkgLoadMissingFatal) Fatal(kMsgRequiredPackageNotFound, package->name);
        return 0;
    }
    FnStrMaxCpy(package->path, path, kPkgPathMax);
    package->timeStamp = stamp;
    package->file = file;
    PackageFileCheck check = ReadPackageFile(package, file);
    FileClose(file);
    package->file = kInvalidFileHandle;
    if (check != PackageFileCheck::Good) {
        if (!(mode & (kPkgLoadQuiet | kPkgLoadKeepDirectory))) Fatal(kMsgBadPackageFile, path);
        return 0;
    }
    package->flags |= kPkgLoading;
    bool requiredFailed = false;
    int result = LoadRequiredPackages(package, mode, &requiredFailed);
    if (requiredFailed && !(mode & kPkgLoadKeepDirectory)) DropContains(package, 0);
    if (HasDuplicateUnits(package)) {
        if (!(mode & (kPkgLoadQuiet | kPkgLoadKeepDirectory))) Fatal(kMsgCouldNotCompilePackage, package->name);
        result = 0;
    }
    package->flags &= ~kPkgLoading;
    package->flags |= kPkgLoaded | (built ? std::uint32_t{kPkgBuiltOrChecked} : 0u);
    return result;
}

void LoadPackages(int flag) {
    std::uint8_t purpose = compOptions.compileMode;
    int mode = (purpose == 1 || purpose == 3) ? (flag ? 5 : 4) : (flag ? 1 : 0);
    for (PackageRecord* p = packageList; p; p = p->next) LoadPackage(p, mode);
}

UnitRecord* FindUnitInPackage(PackageRecord* package, const char* name) {
    for (UnitRecord* u = unitList; u; u = u->next) {
        bool ours = u->ownerPackage == package || (!u->ownerPackage && (u->flags & kUnitWeakUnpackaged));
        if (ours && NameCmp(PkgUnitName(u), name) == 0) return u;
    }
    if (FindContents(package, HashName(name), name)) return LoadUnitFromPackage(package, name);
    return nullptr;
}

UnitRecord* LoadUnitFromPackage(PackageRecord* package, const char* name) {
    if (!package) return nullptr;
    PackageDirNode* node = FindContents(package, HashName(name), name);
    if (!node) return nullptr;
    if (package->file == kInvalidFileHandle) {
        if (package->path[0]) package->file = FileOpen(package->path);
        if (package->file == kInvalidFileHandle) {
            char file[kFnMax];
            char found[kFnMax];
            PackageFileName(file, package, ".xqg");
            FnStrMaxCpy(package->path, GetTimeStamp(nullptr, kPkgDirListCompiled, file, found) ? found : file,
                        kPkgPathMax);
            package->file = FileOpen(package->path);
            if (package->file == kInvalidFileHandle) Fatal(kMsgPkgNotFound, package->path);
        }
    }
    UnitRecord* unit = ReadPackageUnit(package, node, name);
    FileClose(package->file);
    package->file = kInvalidFileHandle;
    return unit;
}

UnitRecord* FindNsInPackage(PackageRecord* package, const char* ns) {
    for (PackageDirNode* n = package->contains; n; n = n->next)
        if (NameCmp(n->namespaceName, ns) == 0) return FindUnitInPackage(package, n->name);
    return nullptr;
}

UnitRecord* IterNsInPackageStart(PackageNsIterator* iterator, PackageRecord* package, const char* ns) {
    *iterator = {package, ns, unitList};
    for (; iterator->unit; iterator->unit = iterator->unit->next)
        if (InNamespace(iterator->unit, package, ns)) return iterator->unit;
    return nullptr;
}

UnitRecord* IterNsInPackageNext(PackageNsIterator* iterator) {
    if (!iterator->unit) return nullptr;
    for (iterator->unit = iterator->unit->next; iterator->unit; iterator->unit = iterator->unit->next)
        if (InNamespace(iterator->unit, iterator->package, iterator->ns)) return iterator->unit;
    return nullptr;
}

void IterNsInPackageEnd() {}

UnitRecord* LoadNsFromPackage(PackageRecord* package, const char* ns) {
    UnitRecord* last = nullptr;
    for (PackageDirNode* n = package->contains; n; n = n->next) {
        if (NameCmp(n->namespaceName, ns) != 0) continue;
        if (UnitRecord* unit = FindUnitInPackage(package, n->name)) last = unit;
    }
    return last;
}

std::int32_t SavePackageList(FileHandle file) {
    std::string names;
    for (PackageRecord* p = packageList; p; p = p->next) names.append(p->name, std::strlen(p->name) + 1);
    auto total = static_cast<std::uint32_t>(names.size());
    std::uint8_t count[4];
    for (int i = 0; i < 4; ++i) count[i] = static_cast<std::uint8_t>(total >> (8 * i));
    if (FileWrite(file, count, 4) != 4) return kMsgPkgWriteError;
    if (total && FileWrite(file, names.data(), static_cast<std::int32_t>(total)) != static_cast<std::int32_t>(total))
        return kMsgPkgWriteError;
    return 0;
}

std::int32_t RestorePackageList(FileHandle file) {
    std::uint8_t count[4];
    if (FileRead(file, count, 4) != 4) return kMsgPkgReadError;
    std::uint32_t total = static_cast<std::uint32_t>(count[0]) | static_cast<std::uint32_t>(count[1]) << 8 |
                          static_cast<std::uint32_t>(count[2]) << 16 | static_cast<std::uint32_t>(count[3]) << 24;
    // A count the file cannot hold is a short read, found before anything is allocated for it.
    std::int32_t here = FileSeek(file, 0, 1);
    std::int32_t end = FileSeek(file, 0, 2);
    if (here < 0 || end < here || FileSeek(file, here, 0) != here || total > static_cast<std::uint32_t>(end - here))
        return kMsgPkgReadError;
    std::string names(total, '\0');
    if (total && FileRead(file, names.data(), static_cast<std::int32_t>(total)) != static_cast<std::int32_t>(total))
        return kMsgPkgReadError;
    std::int32_t result = 0;
    for (std::size_t at = 0; at < names.size();) {
        std::size_t nul = names.find('\0', at);
        if (nul == std::string::npos) nul = names.size();
        std::string name = names.substr(at, nul - at);
        at = nul + 1;
        if (name.empty()) continue;
        RestoredPackage restored{name.c_str(), 0};
        if (UnwindProtect(RestoreOnePackage, &restored) != 0 || !restored.loaded) result = kMsgPkgNotFound;
    }
    return result;
}

void ClosePackageFilesEXE() {
    for (PackageRecord* p = packageList; p; p = p->next) {
        if (p->file == kInvalidFileHandle) continue;
        FileClose(p->file);
        p->file = kInvalidFileHandle;
    }
}

void InvalidatePkgAddr() {
    for (PackageRecord* p = packageList; p;) {
        PackageRecord* next = p->next;
        if (p->flags & kPkgForDebugger) DropPackage(p, 0);
        p = next;
    }
    for (UnitRecord* u = unitList; u; u = u->next) RestoreImports(u);
}

void SetLinkAddresses(PackageDirNode* directory) {
    for (PackageDirNode* n = directory; n; n = n->next) {
        UnitRecord* unit = UnitFind(n->name);
        if (!unit) continue;
        for (int s = 0; s < kUnitSections; ++s) n->linkAddresses[s] = unit->sectionInfo[s].address;
    }
}

void SetPackageLoadInfo(UnitRecord* unit) {
    PackageRecord* package = FindPackage(PkgUnitName(unit));
    if (!package) InternalError("P", kPNoPackageNamedLikeUnit);
    for (PackageRequire* r = package->required; r; r = r->next)
        if (PackageRecord* required = FindPackage(r->name)) SetLinkAddresses(required->contains);
    SetLinkAddresses(package->contains);
}

void InstallPackages() {
    optionServices.enterPackageList = [](const char* text) { return *text ? EnterPackageList(text) : 0; };
    unitCompileServices.findPackage = [](const char* name) -> void* {
        PackageRecord* package = FindPackage(name);
        return package && (package->flags & kPkgLoaded) ? package : nullptr;
    };
    unitCompileServices.multiPackageUnitError = MultiPackageUnitError;
    unitPackageLoading.loadUnitFromPackage = [](void* package, const char* name) {
        return LoadUnitFromPackage(static_cast<PackageRecord*>(package), name);
    };
}

void ResetPackages() {
    // The records live on the tracked heap, which the reset empties after this.
    packageList = nullptr;
    retiredUnits = nullptr;
    packageOfUnitCache = {nullptr, nullptr};
    packageBuildServices = {};
    packageImportServices = {};
}
