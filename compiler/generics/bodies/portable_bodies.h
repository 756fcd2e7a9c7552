#pragma once
// The record of a recorded body: the body of an inline routine, of a method of a generic type or of
// a generic routine, or a constant expression declared in a generic. Besides the node stream it
// carries a symbol table and a type table through which the stream names everything outside
// itself; once the walk is over each entry becomes a reference that does not depend on where the
// symbol or type lives, so the body can be stored in a compiled-unit file and rebuilt in this unit,
// in another, or for other type arguments.
//
// Node references in the stream are even (2 x node index), symbol references odd (2 x entry + 1),
// 0 is none; type index 0 is the null type, entered first.

#include <cstdint>

#include "member_refs.h"

struct CloneTypeContext;
struct GenericInfo;
struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

// One final symbol-table entry.
struct SymRefEntry {
    Symbol* symbol;  // null for a compiler temporary: the reader makes a fresh one of the type
    std::uint32_t typeIndex;
    std::int32_t fieldNumber;     // when reached through a structured type, else 0
    std::int32_t implementation;  // 1: the storage or code behind a member, or a routine
    std::uint32_t methodTypeArgCount;
    std::uint32_t* methodTypeArgs;  // type indexes
};

struct UnitGroupSym {
    UnitGroupSym* next;
    Symbol* symbol;
};

// Outside symbols by the unit they are imported from; a null unit symbol: the declaring unit.
struct UnitGroup {
    UnitGroup* next;
    Symbol* unitSym;
    UnitGroupSym* symbols;
};

// Type reference kinds.
enum : std::uint8_t {
    kTypeRefSymbolType = 0,
    kTypeRefLocalRoutine = 1,
    kTypeRefPlain = 2,
    kTypeRefGenericParam = 3,
    kTypeRefClassRef = 4,
    kTypeRefMethodParam = 5,
    kTypeRefOpenArrayIndex = 6,
    kTypeRefOpenArray = 7,
    kTypeRefKindCount = 8,
};

// One final type-table entry.
struct TypeRefEntry {
    std::uint8_t kind;
    TypeRecord* type;
    Symbol* symbol;
    std::uint32_t depth;  // anonymous pointer levels around the rebuilt type
    std::int32_t methodFieldNumber;
    std::uint32_t index;
};

enum : std::uint8_t { kBodyRoutine = 0, kBodyTypeConst = 1, kBodyRoutineConst = 2 };

constexpr std::uint32_t kPortableBodyVersion = 12;
constexpr std::uint32_t kBodyTableCapacity = 240;

struct PortableBody {
    std::uint32_t version;
    std::uint8_t bodyKind;
    Symbol* ownerSym;
    MemberRef declRef;
    std::int32_t blobLength;
    std::uint8_t* blob;
    std::uint32_t nodeCount;
    std::uint32_t localSymCount;
    std::int32_t rootRef;
    std::uint32_t resultRef;
    std::int32_t resultUseCount;
    Symbol* unitSym;
    UnitRecord* declUnit;
    std::uint32_t symCount;
    std::uint32_t symCapacity;
    std::uint32_t paramCount;
    std::uint32_t* paramFlags;
    std::int32_t baseLine;
    std::int32_t lineSpan;
    std::uint32_t lineCount;
    std::int32_t* lines;
    Symbol** symbols;
    std::int32_t lastLine;
    std::int32_t* useCounts;
    std::int32_t hasExit;
    std::int32_t* usageFlags;
    std::int32_t* symTypeIndexes;
    SymRefEntry* symRefEntries;
    std::uint32_t typeCount;
    std::uint32_t typeCapacity;
    TypeRecord** types;
    TypeRefEntry* typeRefs;
    UnitGroup* unitGroups;
    std::uint32_t lineCapacity;
    std::uint32_t wideValues;
};

// An import entry: the current unit's copy of another unit's symbol, at the negative level of the
// unit symbol whose import list holds it.
bool PBIsImportEntry(const Symbol* s);
// A routine, forward routine, method, constructor or destructor.
bool PBIsRoutineKind(std::uint8_t kind);
// An Instantiated record, or a form that can be generic carrying type arguments.
bool PBIsGenericInstance(const TypeRecord* t);

// ---- the record -----------------------------------------------------------------------------

// Not cleared: for readers and cloners that fill every field.
PortableBody* AllocPortableBody();
PortableBody* NewPortableBody(std::uint8_t kind, Symbol* declaringSym, Symbol* ownerSym);
UnitRecord* PBGetDeclUnit(PortableBody* body);
// Working tables on the tracked heap, 240 entries each.
void PBSetupEncode(PortableBody* body);
// Final tables in the unit zone, as a reader gives them.
void PBSetupSymRef(PortableBody* body, std::uint32_t count);
void PBSetupSymFlagsTab(PortableBody* body, std::uint32_t count);
void PBSetupTypeRef(PortableBody* body, std::uint32_t count);
void PBExpandSymTab(PortableBody* body, std::uint32_t capacity);
void PBExpandTypeTab(PortableBody* body, std::uint32_t capacity);
// A body read from a unit file that names something it cannot have: the unit is corrupt.
[[noreturn]] void PBCorrupt(const PortableBody* body);

// ---- the symbol table -----------------------------------------------------------------------

std::int32_t PBRecordNewSym(PortableBody* body, Symbol* symbol);
// The reference, or -1 when absent.
std::int32_t PBFindSym(const PortableBody* body, const Symbol* symbol);
std::int32_t PBRecordSym(PortableBody* body, Symbol* symbol);
// 1 when the symbol is reached through a structured type: the member and the type.
int GetClassMember(Symbol* symbol, Symbol** member, TypeRecord** container);
// An outside symbol in the form any unit may refer to. unit: the unit it must come from, or null.
Symbol* PBImportSymbol(CloneTypeContext* ctx, Symbol* symbol, UnitRecord* unit, const char* errorArg);
Symbol* PBImportSymbolIfExternal(Symbol* symbol);
Symbol* PBImportVMTSymbol(CloneTypeContext* ctx, Symbol* symbol, UnitRecord* unit, const char* errorArg);
Symbol* PBImportSymbol_Const1(Symbol* constant);
Symbol* PBImportSymbol_Const2(Symbol* constant);
Symbol* PBImportSymbol_Const3(Symbol* constant, Symbol* unitSym, UnitRecord* unit);
void PBSetSymRefBase(SymRefEntry* entry, Symbol* symbol);
void PBSetSymRefMTypeArgs(PortableBody* body, SymRefEntry* entry, Symbol* routine);
void PBBuildSymRef(PortableBody* body);
// The closing steps, in this order (the parameter flags come between the first and the second).
void PBMakePermanentSym(PortableBody* body);
void PBShrinkTable(PortableBody* body);
void PBFinalizeGlobalSym(PortableBody* body, std::uint32_t index, Symbol* symbol);
void PBFinalize(PortableBody* body);

// ---- the type table -------------------------------------------------------------------------

std::int32_t PBRecordNewType(PortableBody* body, TypeRecord* type);
std::int32_t PBFindType(const PortableBody* body, const TypeRecord* type);
std::int32_t PBRecordType(PortableBody* body, TypeRecord* type);
TypeRecord* PBImportType(CloneTypeContext* ctx, TypeRecord* type);
TypeList* PBImportTypeList(CloneTypeContext* ctx, TypeList* list);
// The clone-time callbacks: type replacement routed to PBImportType (the outer context in the
// callback data) and to PBCloneType (the body in the callback data).
TypeRecord* PBITReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type);
TypeRecord* PBFIPTReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type);
// A copied type's own type-parameter list.
void PBCloneGenericInfo(CloneTypeContext* ctx, GenericInfo* holder, TypeRecord* type);
void PBITFixImportProcType(CloneTypeContext* ctx, TypeRecord* copy);
TypeRecord* PBMakeLocalGenericInstType(CloneTypeContext* ctx, TypeRecord* type, int wantSymbol, const char* errorArg);
int PBIsExternalType(TypeRecord* type);
void PBEnterMTypeArgs(PortableBody* body);
int IsAcceptableLocalType(TypeRecord* type);
int PBFindLocalType(const PortableBody* body, const TypeRecord* type, Symbol** routine, std::uint32_t* position);
std::int32_t FindOpenArrayIndex(const PortableBody* body, const TypeRecord* type);
int PBSetTypeRef(PortableBody* body, TypeRefEntry* entry, TypeRecord* type, std::uint32_t depth, int mayClone);
int PBBuildTypeRef(PortableBody* body);
TypeRecord* PBCloneType(PortableBody* body, TypeRecord* type);
void PBFixImportProcType(PortableBody* body, TypeRecord* copy);

// Gives the symbol of the body's routine's parameter at a position (from 0).
using PBParamCallback = Symbol* (*)(PortableBody* body, std::uint32_t position, void* data);
TypeRecord* PBBuildTypeRefType(PortableBody* body, const TypeRefEntry* entry, PBParamCallback callback, void* data);
TypeRecord* PBGetGenericParamType(PortableBody* body, const TypeRefEntry* entry, int wrap);
TypeRecord* PBGetGenericMethodParamType(PortableBody* body, const TypeRefEntry* entry, int wrap);
TypeRecord* PBGetClassRefType(PortableBody* body, const TypeRefEntry* entry);

// Internal-error numbers (tag "I").
enum : int {
    kIDeclUnitKind = 3101,
    kIDeclUnitNoRoutine = 3102,
    kIImportWrongUnit = 3103,
    kIConstNoImportList = 3104,
    kIConstMissing = 3105,
    kITypeSymNoType = 3106,
    kIGroupNoImportList = 3107,
    kIMethodNotFound = 3108,
    kIParamOwnerNoSymbol = 3109,
    kIOpenArrayAtZero = 3110,
    kIAnonymousClass = 3111,
    kINoParamCallback = 3112,
    kIParamListShort = 3113,
    kIUnexpectedForm = 3114,
    kIGenericNoParams = 3115,
};
