#pragma once
// The make rule of --depends: the files a compiled program, library or package was built from
// (its own source and include files, the compiled files of the units it uses or the package
// files that hold them), collected from the root unit and written as one rule into a ".d" file.

#include <cstdint>

struct UnitRecord;

// One file name with the files it depends on; one record per name (case-sensitive).
struct DependencyRecord {
    char* name;  // null for the root until it is named
    std::int32_t count;
    DependencyRecord** entries;  // count slots, filled from the top down; a slot may stay null
    DependencyRecord* next;      // in its hash bucket
};

// The root's record, the package file of a package compile and the ".d" beside it.
extern DependencyRecord* RootModule;
extern char* PackageXQGName;
extern char* PackageDepName;

void GenDependencies(UnitRecord* rootUnit);
// 1 when the unit was queued, 0 when it is null or already queued.
int InsertUnit(UnitRecord* unit, const char* name);
void GetUniqueUnits(UnitRecord* unit);
void GenUnitDependencies();

DependencyRecord* AllocModuleDependency();
DependencyRecord* LookupDependency(const char* name);
int DependencyAlreadyExists(const DependencyRecord* record, const DependencyRecord* entry);

// Names the root: rootName (with a package compile, compileFlags 0x2 or 0x4, also the package
// file in the package output directory and the ".d" beside it), or without one sourceName
// with ".xqu".
void SetRootDependencyName(const char* rootName, std::uint32_t compileFlags, const char* sourceName);
// Writes the root's rule into its ".d" file: F2039 when it cannot be created, x2042 when a
// write falls short, x2043 when the close fails.
void DumpProjectDependencyInfo();
void DumpDeps(const DependencyRecord* record);

// Null records mean the root; GetDependency answers for 1 <= index < count.
std::int32_t GetDependencyCount(const DependencyRecord* record);
DependencyRecord* GetDependency(const DependencyRecord* record, std::int32_t index);
const char* GetDependencyName(const DependencyRecord* record);

void ClearDependencies();

// After a successful compile of the main file with the dependency option on: the main unit is
// the root, named by the output file (outputName; null: the name the link would give it).
void WriteMainUnitDependencies(UnitRecord* mainUnit, const char* mainSource, const char* outputName);
