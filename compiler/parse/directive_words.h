#pragma once
// Directive words (absolute, virtual, stdcall, deprecated ...) and the class-operator names:
// ordinary identifiers that mean something only where a declaration parser asks, found through
// a small hash index over one table.

#include <cstdint>

struct TypeRecord;

struct DirEntry {
    std::uint8_t code;  // position + 1
    std::uint8_t hash;  // filled by InitDecl
    char name[22];
    // Class operators: the check of a declaration's parameters (InstallClassOperators); null for words.
    void (*verifier)(int code, TypeRecord* declaringType, TypeRecord* routineType);
    DirEntry* next;  // in the same hash bucket, filled by InitDecl
};

constexpr int kDirEntryCount = 94;

// Codes of the directive words the declaration parsers test for.
enum : std::uint8_t {
    kDirAbsolute = 1,
    kDirAlign = 3,
    kDirDeprecated = 10,
    kDirExperimental = 13,
    kDirInline = 23,
    kDirLibrary = 24,
    kDirPlatform = 34,
    kDirVirtual = 54,
    kDirOperatorFirst = 59,
    kDirOperatorIn = 93,
};

extern DirEntry dirTab[kDirEntryCount];
extern DirEntry* dirHashTab[64];

// The type parsers' packed-declaration and variant-record flags, cleared by InitDecl.
extern std::int32_t packedFlag;
extern std::int32_t inVariantRecordFlag;

// Once per compiler start: the standard-name hashes, the type parsers' flags and the index.
void InitDecl();
const DirEntry* GetDirEntry(int code);
const char* GetDirName(int code);
// Code of the current token as a directive word, 0 when it is none.
int GetCurrentDirective();

#ifdef QX_TARGET_X86
// Code-coverage probe routines of the x86 code generator, named by the low bits the -Y option
// keeps in specialUnits.
extern const char* cvrProbeName;
extern const char* cvrStmtProbeName;
extern std::uint8_t cvrProbeHash;
extern std::uint8_t cvrStmtProbeHash;
#endif
