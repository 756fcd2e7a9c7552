// Scopes and symbol tables: the unit table (256 buckets by the full name hash), the chain of
// local tables (32 buckets by the hash's low five bits) and the declaration list of every scope;
// entering, linking and unlinking symbols, and the checks made when a scope closes.
#pragma once

#include <cstdint>

#include "symbol.h"

struct UnitRecord;

struct ScopeTable {
    ScopeTable* outer;
    Symbol* buckets[32];
};

// Entry of a forward list: a declaration checked when its scope closes.
struct FwdEntry {
    FwdEntry* next;
    Symbol* symbol;
    std::int32_t line;
};

struct Scope {
    Scope* outer;
    Symbol* symList;
    Symbol** symTail;
    Symbol* owner;
    std::int32_t ownerKind;
    Symbol* resultVar;
    Symbol* failureLabel;
    FwdEntry* fwdList;
    FwdEntry** fwdTail;
    // Routine scopes: what preparing the body found (0x01 the return address is read, 0x08 a
    // finalisation frame is needed, 0x10 locals other than plain variables are finalised, 0x20 no
    // variable may be kept in a register), and whether anything volatile was touched.
    std::uint8_t routineFlags;
    std::uint32_t volatileMark;
    // Cleared after every try statement of the body; the code generator's allocation of locals
    // reads it.
    std::uint32_t tryMark;
    std::int32_t frameOffset;
    std::int32_t scopeKind;  // 16 in the scopes of the bodies the compiler makes itself
    void* reserved2[2];
    std::int32_t frameUpward;
    void* pendingAttrs;
    TypeRecord* genericType;
    std::int32_t inGeneric;
    ScopeTable table;    // local scopes only
    Scope* retiredNext;  // closed local scopes waiting for reuse
};

// A request to mark a special symbol, resolved when the unit scope closes.
struct SpecialSymRequest {
    SpecialSymRequest* next;
    const char* name;
    std::int32_t line;
    std::int32_t kind;
    void* data;
};

struct GenFwdRecord;
struct PendingGenRecord;
struct HashMap;
struct TypeList;

struct SymtabState {
    ScopeTable* scopeTables;
    Scope* curScope;
    Scope* unitScope;
    UnitRecord* curUnit;
    TypeRecord* stdTypes;
    TypeRecord* bodyType;
    TypeRecord* contextType;
    TypeRecord* declType;
    Symbol* typeParams;
    Symbol* selfParam;
    Symbol* curMethod;
    Symbol* systemUnitSym;
    Symbol* enumTypeSym;
    Symbol* enumLiterals;
    Symbol* sysinitUnitSym;
    Symbol* variantsUnitSym;
    std::int32_t genSymCount;
    std::int32_t procBlockCount;
    Symbol* typeCopies;  // type-copy entries through hashNext
    Symbol* qualUnit;
    Symbol* refCountSym;
    Symbol* packageFinal;
    Symbol* finalizationSym;
    SpecialSymRequest* specialRequests;
    void* initTables[8];
    std::int32_t pendingCodeBlocks;
    GenFwdRecord* genFwdSyms;
    GenFwdRecord** genFwdTail;
    std::int32_t typeSectionState;
    PendingGenRecord* pendingGenSyms;
    PendingGenRecord** pendingGenTail;
    std::int32_t instantiating;
    // The unit's shared records of structurally equal anonymous types: all of them, newest first,
    // and their chains by structural hash (made on first use, on the unit's temporary zone).
    TypeList* commonAnonTypes;
    HashMap* commonAnonMap;
};

extern SymtabState symtabState;

// Predefined types and symbols of the run-time units, set for the whole compile.
extern TypeRecord* systemChar;
extern TypeRecord* systemWChar;
extern TypeRecord* systemAChar;
extern Symbol* systemTVarRec;
extern Symbol* systemTDateTime;
extern Symbol* systemTGUID;

// The debugger's expression evaluator works through these while they are installed: no import
// entries or placeholders are made then.
using DbugSymLookupProc = Symbol* (*)(std::uint8_t hash, const char* name);
using DbugObjFldLookupProc = Symbol* (*)(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* unit);
using DbugFindExecutionUnitProc = UnitRecord* (*)();
extern DbugSymLookupProc dbugSymLookupProc;
extern DbugObjFldLookupProc dbugObjFldLookupProc;
extern DbugFindExecutionUnitProc dbugFindExecutionUnitProc;

void InitDbugSymtab(DbugSymLookupProc lookup, DbugObjFldLookupProc memberLookup, DbugFindExecutionUnitProc unit);
void DeinitDbugSymtab();
TypeRecord* DbugType(const char* name);
extern std::int8_t decLevel;  // 0 at unit level, +1 per open local scope, -1 between units

// What the tables need of the modules above them. Each may be null: the tables then do without
// (no documentation, no reference information, names as declared, no lookups).
struct SymtabServices {
    void (*setSymDoc)(Symbol* sym);
    // A definition entry for the reference information; line 0 means the current line.
    void (*genDefEntry)(Symbol* sym, std::int32_t memberNo, std::int32_t line);
    // The full name of a symbol as messages show it, built on the heap zone.
    const char* (*fullName)(const Symbol* sym);
    // Non-zero when the object type of the method being compiled already has a member so named.
    int (*methodMemberClash)(std::uint8_t hash, const char* name);
    // Form number of a type record (10 for routine types), -1 for none.
    int (*typeForm)(const TypeRecord* type);
    // Flag word of a routine type (method never-used checks look at bits 0x01 and 0x80).
    std::uint32_t (*routineFlags)(const TypeRecord* type);
    // Non-zero when a type record carries the type-information flag.
    int (*typeHasTypeInfo)(const TypeRecord* type);
    // Appends a symbol to the parameter list of a routine's type.
    void (*appendParam)(Symbol* routine, Symbol* sym);
    // Makes a list of declarations (through next) the parameter list of a routine's type.
    void (*setParamList)(Symbol* routine, Symbol* list);
    // Name lookup for special-symbol requests; overload sets are walked with overloadNext
    // (null prev gives the first member).
    Symbol* (*lookup)(const char* name);
    Symbol* (*overloadNext)(Symbol* set, Symbol* prev);
    // The unit a symbol belongs to, or null.
    UnitRecord* (*unitOf)(const Symbol* sym);
    void (*newSpecialSymInfo)(UnitRecord* unit, Symbol* sym, std::int32_t kind, void* data);
    // Routine and structured types as body scopes see them.
    Symbol* (*routineParams)(const TypeRecord* routineType);
    int (*hasTypeParams)(const TypeRecord* type);
    int (*possibleGenericType)(const TypeRecord* type);
    TypeRecord* (*declaringType)(const TypeRecord* routineType);
    TypeRecord* (*helperExtendedType)(const TypeRecord* helper);
    // The generic type of an instantiated one, or null.
    TypeRecord* (*genericOf)(const TypeRecord* type);
    // Makes helper the cached helper of type, stamped with a fresh helper sequence number.
    void (*cacheHelper)(TypeRecord* type, TypeRecord* helper);
    // Invalidates the helper types cached for lookups (a new scope may bring other helpers).
    void (*bumpHelperSequence)();
    // A unit starts: the generics engine starts the unit's instances afresh.
    void (*startUnitGenerics)();
};
extern SymtabServices symtabServices;

// Options of SymEnterHash and SymEnterEx.
enum : std::uint32_t {
    kEnterCheckDup = 0x01,
    kEnterDefEntry = 0x02,
    kEnterImportConflict = 0x04,
    kEnterDoc = 0x08,
    kEnterNoBucket = 0x10,
};

void InitSymtab();
void StartSymtab(UnitRecord* unit);
std::int32_t EnterScope();
void ExitScope();
// Closed local scopes stay valid while routine blocks or delayed actions may still refer to them.
// Once a top-level routine is generated, the scopes closed since RetiredScopesMark() was taken
// at its start are reused by later EnterScope calls, unless a delayed action is still pending.
Scope* RetiredScopesMark();
void RecycleScopesSince(Scope* mark);

Symbol* SymEnterHash(std::uint8_t hash, const char* name, Symbol** bucket, std::uint32_t options);
Symbol* SymEnterEx(std::uint8_t hash, const char* name, std::uint32_t options);
Symbol* SymEnterScope(std::uint8_t hash, const char* name, Scope* scope, Symbol** bucket);
Symbol* EnterTypeSymToUnitScope(const char* name, TypeRecord* type, std::uint32_t options);
Symbol* ProcEnter(std::uint8_t hash, const char* name, int append);
Symbol* ProcEnterInUnitScope(std::uint8_t hash, const char* name);
void SymReenter(Symbol* sym);

void LinkSymbolToUnitScope(Symbol* sym);
// Whether sym is the latest declaration of the unit scope, as a routine is right after it was
// entered while the unit scope is current.
bool IsLastInUnitScope(const Symbol* sym);
void LinkSymbolToTopScope(Symbol* sym);
void LinkTypeSymbol(Symbol* sym);
void LinkLocalTypeSymbol(Symbol* owner, Scope* scope, Symbol* sym);
void DelayedLinkTypeSymbol(Symbol* sym);

void UnlinkSymbolFromUnitScope(Symbol* sym);
void UnlinkSymbolFromHashTab(Symbol* sym);
void FixHashTabForOverloadedMethod(TypeRecord* type, Symbol* method);
void FinalizeScopeSymList(Symbol* routine);
void VerifyForwardDecls();

// Preparing the freshly entered scope for a body. Option 0x01 of the Ex forms: only the owner,
// code and declaration list are set.
void SetupMethodScopeEx(TypeRecord* bodyType, Symbol* method, Symbol* owner, std::int32_t code, TypeRecord* routineType,
                        std::uint32_t options);
void SetupMethodScope(std::int32_t code, Symbol* method);
void SetupHelperMethodScopeEx(TypeRecord* helper, Symbol* method, Symbol* owner, std::int32_t code,
                              TypeRecord* routineType, std::uint32_t options);
void SetupHelperMethodScope(std::int32_t code, Symbol* method);
void SetupProcScope(std::int32_t code, Symbol* routine);
void SetupMethodRTTIScope(std::int32_t code, Symbol* method);
TypeRecord* GetGenericFlavorType();
void UnsatisfiedForwardRefError(const Symbol* sym, std::int32_t line);

// The bucket a name of this hash goes to at the current level (null with no table).
Symbol** CurrentBucket(std::uint8_t hash);

// Back to the state between units.
void ResetSymtab();

// Internal-error numbers of the symbol tables (tag "SY").
enum : int {
    kSyNotRoutineType = 3170,
    kSyAttrKey = 2870,
    kSyAttrAlloc = 2871,
    kSyAttrWrongKey = 2872,
    kSyCustomAttrArg = 2873,
};
