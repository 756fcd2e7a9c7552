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
    kDirAbstract = 2,
    kDirAlign = 3,
    kDirAssembler = 4,
    kDirAutomated = 5,
    kDirCdecl = 6,
    kDirContains = 7,
    kDirDefault = 8,
    kDirDelayed = 9,
    kDirDeprecated = 10,
    kDirDispId = 11,
    kDirDynamic = 12,
    kDirExperimental = 13,
    kDirExport = 14,
    kDirExternal = 15,
    kDirFar = 16,
    kDirFinal = 17,
    kDirForward = 18,
    kDirFragment = 19,
    kDirImplements = 21,
    kDirIndex = 22,
    kDirInline = 23,
    kDirLibrary = 24,
    kDirLocal = 25,
    kDirMessage = 26,
    kDirName = 27,
    kDirNear = 28,
    kDirNoDefault = 29,
    kDirOperator = 30,
    kDirOverload = 31,
    kDirOverride = 32,
    kDirPascal = 33,
    kDirPlatform = 34,
    kDirPrivate = 35,
    kDirProtected = 36,
    kDirPublic = 37,
    kDirPublished = 38,
    kDirRead = 39,
    kDirReadOnly = 40,
    kDirRegister = 42,
    kDirReintroduce = 43,
    kDirRequires = 44,
    kDirResident = 45,
    kDirSafecall = 46,
    kDirSealed = 47,
    kDirStatic = 48,
    kDirStdcall = 49,
    kDirStored = 50,
    kDirStrict = 51,
    kDirUnsafe = 52,
    kDirVarargs = 53,
    kDirVirtual = 54,
    kDirWinapi = 55,
    kDirWrite = 56,
    kDirWriteOnly = 57,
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
// Chooses them by the special-unit bits in force (at the library's start and at each unit that is
// instrumented, as the -Y option may have changed them).
void ChooseCoverageProbeNames();
#endif
