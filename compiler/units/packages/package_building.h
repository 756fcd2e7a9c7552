#pragma once
// Building packages: whether a package must be compiled again from its ".xmk" source, the nested
// and protected compile of that source, the packages built on request, and the package a uses
// clause requires.

#include <cstdint>

struct PackageRecord;
struct UnitRecord;

// > 0 the package was compiled again, 0 it is up to date (or may not be built), < 0 its source
// failed to compile. The caller's options record is the same afterwards.
std::int32_t BuildPackage(PackageRecord* package);
// Every package of the list loaded and built; with flag a missing package or a failed build
// stops the compilation (F2220). The host's entry is the export BuildPackages.
void BuildPackagesImpl(int flag);
// The package named in a requires clause, loaded and built when needed: F2220 when its build
// failed, E2202 when it cannot be found.
PackageRecord* UsePackage(const char* name);
// Compiles the package's source in a protected nested compile and writes its file (unless a -J
// option is on); 0, or the error code of the failed compile. The source's full path goes to
// scratch (kFnMax bytes).
int CompilePackage(PackageRecord* package, char* scratch, const char* sourcePath);
// The finished package unit's members collected and their symbols exported.
void ExportPackageToDLL(UnitRecord* packageUnit);
// The packages earlier jobs compiled as their main file dropped with the units put into them: a
// job's output is no run-time package of a later job, and its units are compiled or loaded anew.
void DropPackagesOfEarlierJobs();

// 1 while some package is being built or compiled.
int PackageBuildUnderWay();

// The package builder installed as the hooks of the package loader, the uses clauses and the
// compile engine.
void InstallPackageBuilding();
