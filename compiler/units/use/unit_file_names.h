#pragma once
// The explicit file of a unit, as a uses clause ("in 'file'") or the host gives it: the unit
// search takes that file instead of searching. Most recently used first; a later entry for a
// unit hides an earlier one.

struct UnitFileName;

// A {unit name, file name} pair of SetUnitFileNames; the array ends at a null unit name.
struct UnitFileNamePair {
    const char* unitName;
    const char* fileName;
};

void SetUnitFileName(const char* unitName, const char* fileName);
const char* GetUnitFileName(const char* unitName);
void DeleteUnitFileNames();
// Where the unit's file is looked for: the recorded file's directory, base name and extension,
// else no directory, the unit name and the default extension. Each out holds kFnMax bytes.
void GetUnitFileParts(const char* unitName, const char* defaultExt, char* directory, char* base, char* ext);
void SetUnitFileNames(const UnitFileNamePair* pairs);
// A nested compile puts the current list aside and starts an empty one, then frees its own and
// takes the saved one back.
void StartNewUnitFileNameList(UnitFileName** saved);
void RestoreUnitFileNameList(UnitFileName* saved);
// Library reset: the list forgotten (its memory went with the tracked heap).
void InitUnitFileNameList();
