#pragma once
// Compiled units from files: an image read from an open file (a unit file or a package) after its
// magic word is checked against this compiler, and the rule that names every output file.

#include <cstdint>

#include "host_callbacks.h"

struct UnitRecord;

// What a damaged image (a length the file cannot hold, or one the reader rejects) is: the unit is
// missing (a caller with the source compiles it again), or it is reported as a bad unit format
// ("F2048 Bad unit format", for a packaged unit "E2213 Bad packaged unit format"), which ends the
// compilation.
enum class DamagedUnit : std::uint8_t { kMissing, kReported };

// The image at the offset of the open file, or null when the image is not this compiler's (and may
// be compiled again) or is damaged. A packaged image of another format is E2213; a unit file of
// another version is F2048 unless it only needs compiling again.
UnitRecord* LoadXQUfromHndl(FileHandle file, const char* fileName, const char* unitName, std::int32_t offset,
                            bool packaged, DamagedUnit damaged = DamagedUnit::kMissing);
// Opens, loads and closes the unit file; a unit read is appended to the unit list in state 4.
UnitRecord* UnitLoad(const char* path, const char* unitName, DamagedUnit damaged = DamagedUnit::kMissing);

// Reading one unit of a compiled package; null (no unit) until package records exist.
struct UnitPackageLoading {
    UnitRecord* (*loadUnitFromPackage)(void* package, const char* unitName);
};
extern UnitPackageLoading unitPackageLoading;
// The package's image of the unit, in state 4; null when it has none or it cannot be read.
UnitRecord* CXLoadUnitFromPackage(void* package, const char* unitName);

constexpr int kOutputNameMax = 260;
// destination (kOutputNameMax bytes): the unit output directory (or the name's own directory), the
// default namespace when the name has no dot of its own, the name and the extension.
void BuildOutputFileName(char* destination, const char* name, const char* extension, bool nameHasExtension);
