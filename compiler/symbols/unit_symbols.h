// How a unit refers to other units: one unit symbol per unit it knows, namespace symbols for
// the dotted parts of unit names, and import entries, copies of foreign symbols kept in the
// current unit's table and in the import list of the unit symbol they come from. Also the
// answer to which unit a symbol or type record belongs to.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;
struct HZDesc;

// The import list of a unit symbol and the children of a namespace symbol stand in the
// symbol's type field; the unit record of a unit symbol in its value.
Symbol*& ImportListOf(Symbol* unitSym);
Symbol*& NsChildrenOf(Symbol* nsSym);
UnitRecord* UnitOfUnitSym(const Symbol* unitSym);

Symbol* GetUnitSym(UnitRecord* unit, const char* name);
void AttachUnitSymToNamespaceSymbol(Symbol* ns, Symbol* unitSym);

// Modes of AddNsSymsEx: 0 implicit, 1 explicit (the roots become visible), 2 for a unit name.
Symbol* AddNsSymsEx(const char* dottedName, int mode);
Symbol* ImplicitlyAddNsSyms(const char* dottedName);
Symbol* AddNsSyms(const char* dottedName);
Symbol* AddNamespaceSyms(const char* dottedName);
Symbol* GetNsSym(const char* dottedName);

// A negative length means a terminated text.
Symbol* LookupRootNsSym(UnitRecord* unit, const char* text, std::int32_t length);
Symbol* LookupSubNsSym(Symbol* firstChild, const char* text, std::int32_t length);
Symbol* LookupNsSym(UnitRecord* unit, const char* dottedName);
Symbol* SymLookupInNamespace(Symbol* ns, std::uint8_t hash, const char* name);

bool InImportList(const Symbol* sym, Symbol* unitSym);
Symbol* ImportedSymbol(Symbol* sym, Symbol* unitSym, std::uint8_t hash);
Symbol* EnterImport(Symbol* sym, Symbol* unitSym, std::uint8_t hash);
Symbol* EnterNestedImportIfExternal(Symbol* sym);
Symbol* ImportSymbolFromUnit(Symbol* sym, UnitRecord* unit);
Symbol* ImportSymbolIfExternal(Symbol* sym);
Symbol* ImportMethodOrVMT(Symbol* sym);
Symbol* ImportMethodOrProc(Symbol* sym);
Symbol* ImportTypeSymbol(TypeRecord* type);
Symbol* ImportSymbol(Symbol* sym);
TypeRecord* LocalConstType(TypeRecord* type);

// The unit magic word of units compiled for this target in the current string mode.
std::uint32_t CurrentUnitMagic();
UnitRecord* FindContainingUnit(const void* p);
UnitRecord* GetTypeUnit(const TypeRecord* type);
UnitRecord* GetHZUnit(const HZDesc* zone);
UnitRecord* GetUnitOf(const void* p);

// The string types of the current compile (the expression analyser keeps them); while null,
// constants of another unit get fresh records of the string form.
struct UnitSymServices {
    TypeRecord* (*stringType)(std::uint8_t form);
};
extern UnitSymServices unitSymServices;

// Connects importing to the attribute and symbol-table hooks.
void InitUnitSyms();

// Internal-error numbers (tag "SY").
enum : int {
    kSyLocalConstForm = 1058,
    kSyImportNotRoutine = 1209,
    kSyImportUnitLevel = 1271,
    kSyEnterImportLevel = 1287,
    kSyNestedImportKind = 1347,
    kSyUnitSymArgs = 7213,
    kSyUnitSymLevel = 7304,
    kSyMethodOwner = 7396,
    kSyTypeSymUnit = 7464,
    kSyImportLevel = 7476,
    kSyImportNoUnit = 7482,
    kSyNoContainingUnit = 7671,
    kSyPointerInNoZone = 7680,
};
