#pragma once
// Packages known to the compiler: the package list of records, each with the names of the packages
// it requires and its directory of units; entering packages by name or from a run-time package
// list, the checks across packages (a unit in two packages, a package requiring itself) and
// dropping them again.

#include <cstdint>

#include "host_callbacks.h"
#include "unit.h"

struct Symbol;

// Bits of a package record's flags.
enum : std::uint32_t {
    kPkgNeverBuild = 0x01,
    kPkgBeingBuilt = 0x02,
    kPkgLoaded = 0x04,
    kPkgBuiltOrChecked = 0x08,
    kPkgVisiting = 0x10,
    kPkgForDebugger = 0x20,
    kPkgExplicitFile = 0x40,
    kPkgLoading = 0x80,
    // Entered for the package unit a compile exported, not named by the package list or a
    // requires clause.
    kPkgOfMainCompile = 0x100,
};

constexpr int kPkgPathMax = 260;
// The stand-in for a link address of a unit that is being put into the package.
constexpr std::uint32_t kPkgUnlinkedAddress = 0xDEAFD00Du;

struct PackageRequire {
    PackageRequire* next;
    char name[1];
};

// A unit of a package's directory.
struct PackageDirNode {
    PackageDirNode* next;
    std::uint32_t imageOffset;  // 0xFFFFFFFF for a unit being put into the package
    std::uint32_t timeStamp;
    std::uint32_t optionsFingerprint;
    std::uint32_t linkAddresses[kUnitSections];
    std::uint32_t unitFlags;    // the unit's flags within kUnitImageFlags
    const char* namespaceName;  // the stored namespace, or name itself
    std::uint8_t nameHash;
    char name[1];  // followed by the namespace when it differs
};

struct PackageRecord {
    PackageRecord* next;
    std::uint32_t timeStamp;   // of the package file found; 0 none
    PackageRequire* required;  // newest first
    PackageDirNode* contains;
    std::uint32_t flags;
    FileHandle file;  // -1 while closed
    char path[kPkgPathMax];
    char libraryName[kPkgPathMax];
    std::uint32_t imageBase;
    char dot;  // always '.', so that dot and name read as the package's unit name
    char name[1];
};

extern PackageRecord* packageList;

// Internal errors of the package code (tag "P").
enum : int {
    kPNameWithDirectory = 1,
    kPNewRecordFlags = 2,
    kPNoPackageForUnit = 3,
    kPDropFromEmptyList = 4,
    kPNoDirEntry = 5,
    kPNoPackageNamedLikeUnit = 6,
    kPNoSymbolToTest = 7,
    kPMemberNotAnImport = 8,
    kPMemberNotLoaded = 9,
    kPNeverBuildRebuilt = 10,
    kPNoSysInit = 11,
    kPBadUnitFormat = 12,
    kPPackageUnitNotWritten = 13,
    kPExportNotAtUnitLevel = 14,
    kPNoLoaderEntry = 15,
    kPBadStubSize = 16,
    kPExternalWithoutImport = 17,
    kPNoDelayLibrary = 18,
    kPPackageNameWithoutDot = 19,
};

// Case-insensitive; a leading '.' is ignored; null for a null name.
PackageRecord* FindPackage(const char* name);
// Finds the record or appends a fresh one (flags 0, file closed, nothing found yet).
PackageRecord* EnterPackage(const char* name);
// Enters each package of a ';'-separated list; an entry with a directory part must name an
// existing file (x1026, fatal with mustExist; else the entry is skipped). 1 when every entry was
// found.
int EnterPackageListEx(const char* list, int mustExist);
int EnterPackageList(const char* list);
// 1 when some package's run-time library name is the name.
int isPackage(const char* name);
int IsPackageInPackageList(const PackageRecord* package);

// The directory node of the unit name (hash first), or null.
PackageDirNode* FindContents(const PackageRecord* package, std::uint8_t hash, const char* name);
// Directory nodes of a package file's entries and of units put into the package.
PackageDirNode* NewDirNode(const char* name, const char* namespaceName);
void AddRequires(PackageRecord* package, const char* name);
void AddMember(PackageRecord* package, UnitRecord* unit);

// Each pair of entries naming one unit in this and another package is E2199 (unless both are
// aggregates); 1 when any was found.
int HasDuplicateUnits(PackageRecord* package);
// E2200 for the first package that holds the unit.
void MultiPackageUnitError(Symbol* unitSym);
// 1 when a chain of required packages leads from the package to the name.
int HasCycle(PackageRecord* package, const char* name);
void UnmarkPackages();

// Mode bit 2: the loaded units of the directory stay.
void DropContains(PackageRecord* package, int mode);
void DropRequires(PackageRecord* package);
// Back to unloaded: directory and requires dropped, all imports unlinked, file closed.
void ResetPackage(PackageRecord* package);
void DropPackage(PackageRecord* package, int mode);
void DropPackageList();

// The one-entry cache of FindPackageOfUnit.
struct PackageOfUnitCache {
    PackageRecord* package;
    PackageRecord* listHead;
};
extern PackageOfUnitCache packageOfUnitCache;
PackageRecord* FindPackageOfUnit(const char* name);
