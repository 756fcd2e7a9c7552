#pragma once
// The compile and link driver: a source name turned into a compiled unit with every unit it needs,
// the unit list put in dependency order, the caches that live for one compile, build-all mode,
// the output file names, and the link that writes the image and the compile-state file.

#include <cstdint>

struct UnitRecord;

// The time stamp of the compile-state file last written, 0 when none.
extern std::uint32_t lastRSMTimeStamp;

// What the driver needs of the linker and the compile-state file. Null: nothing written.
struct CompileDriverServices {
    // Writes the program, library or package image of the unit; true when the file was written.
    bool (*linkToDisk)(UnitRecord* unit, const char* outputName, const char* stubName);
    void (*saveCompState)(const char* fileName);
};
extern CompileDriverServices compileDriverServices;

// Internal-error number (tag "U"): a source compile asked for with a non-zero fifth argument.
enum : int { kUCompileSrcArgument = 15226 };

// The caches of one compile: proper unit names, file-system time stamps, unit lookups by alias.
void CacheResetAll();
void CacheEndAll();

// Compiles the named source (a project or a unit) and returns its unit; the source's path goes
// to sourcePath (kFnMax bytes) when given. A fatal error is passed on after the caches ended.
UnitRecord* Compile(const char* name, bool isMain, char* sourcePath);
// One source compiled through the engine at an engine level of its own.
UnitRecord* CompileSrc(const char* sourcePath, const char* sourceName, std::uint32_t stamp, bool isMain, int mustBeZero,
                       UnitRecord* client, const char* unitName);
// Units the given one does not reach keep their order at the front; the others follow, each after
// every unit it uses, the given unit last.
void ReorderUnitList(UnitRecord* unit);

// Build-all on (the time it started) or off; no unit counts as completed during this build.
void SetCompileEngineBuildFlag(bool buildAll);
void EnterCompileEngineForceBuildFile(const char* fileName);

// Appends the version to text (kFnMax bytes), after a dot unless it starts with one.
void MakeLibPackageVersion(const char* version, char* text);
// Library prefix + name + library suffix and version + extension (kFnMax bytes).
void MakeLibPackageName(char* out, const char* name);
// The name (null: the output file name) with its extension replaced (kFnMax bytes).
void MakeExtOutputFileName(char* out, const char* name, const char* extension);
// Sets and returns the output file name of the main unit compiled from mainSource.
const char* SetOutputExeName(UnitRecord* unit, const char* mainSource);
// Links and writes the output, and with -VR the compile-state file; the output file name, or null
// when no image was written.
const char* LinkUnitsToDisk(UnitRecord* unit, const char* mainSource);
// A link step without the image writer, for tests of the driver: a package is written by the
// package writer; any other image is not, which warning W1025 tells.
bool WriteOutputWithoutLinker(UnitRecord* unit, const char* outputName, const char* stubName);
