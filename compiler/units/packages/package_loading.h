#pragma once
// Loading packages: a package's file found along the search order (built from its source through
// the package builder when it is missing), read with its required packages, and the units of its
// directory loaded from the file on demand; the package list kept in the compile state; the link
// addresses of package units.

#include <cstdint>

#include "host_callbacks.h"

struct PackageDirNode;
struct PackageRecord;
struct UnitRecord;

// Mode bits of LoadPackage.
enum : int {
    kPkgLoadMissingFatal = 1,
    kPkgLoadQuiet = 2,
    kPkgLoadKeepDirectory = 4,  // quiet too
};

// What loading needs of the package builder. Null: a missing package is never built.
struct PackageBuildServices {
    // Compiles the package from its source (the record's path); non-zero when it was built.
    int (*compilePackage)(PackageRecord* package);
};
extern PackageBuildServices packageBuildServices;

// 1 when the package and its required packages are loaded.
int LoadPackage(PackageRecord* package, int mode);
// Every package of the list, quietly under syntax checks and code insight.
void LoadPackages(int flag);

UnitRecord* FindUnitInPackage(PackageRecord* package, const char* name);
// The unit of the directory read from the package file (or reused from the retired list), in
// state 4 at the end of the unit list; null when the directory has no such unit or the image is
// not read. The file is opened and closed again.
UnitRecord* LoadUnitFromPackage(PackageRecord* package, const char* name);

// Units of a namespace in a package.
UnitRecord* FindNsInPackage(PackageRecord* package, const char* ns);
struct PackageNsIterator {
    PackageRecord* package;
    const char* ns;
    UnitRecord* unit;
};
UnitRecord* IterNsInPackageStart(PackageNsIterator* iterator, PackageRecord* package, const char* ns);
UnitRecord* IterNsInPackageNext(PackageNsIterator* iterator);
void IterNsInPackageEnd();
UnitRecord* LoadNsFromPackage(PackageRecord* package, const char* ns);

// The names of the package list in the compile-state file: 0, or the message id of the failure
// (x2042 on writing, a short read, x1026 when some package did not load again).
std::int32_t SavePackageList(FileHandle file);
std::int32_t RestorePackageList(FileHandle file);

void ClosePackageFilesEXE();
// Packages entered for the debugger dropped; every unit's redirected imports restored.
void InvalidatePkgAddr();
// The section link addresses of loaded units copied into their directory nodes: those of the
// package named like the unit and of the packages it requires.
void SetLinkAddresses(PackageDirNode* directory);
void SetPackageLoadInfo(UnitRecord* unit);

// Package lookups of the options, the parser and the unit image loader.
void InstallPackages();
// Library reset: no package list, no retired units.
void ResetPackages();
