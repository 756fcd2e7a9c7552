#pragma once
// Lookups for the expression parser that keep the helper in force where a symbol was declared:
// when a different helper is in force for the symbol's type now, the symbol's type is replaced,
// until the expression arena is reset, by a clone whose helper is fixed to the declaration's.
// The replaced type slots are kept in an undo list that the arena's reset reverts.

#include <cstdint>

#include "unit_code_tables.h"

struct Scope;
struct Symbol;
struct TypeRecord;
struct UnitRecord;

// One replaced type slot, newest first.
struct TypeFixup {
    TypeFixup* next;
    TypeRecord** slot;
    TypeRecord* saved;
    UnitRecord* unit;
};
extern TypeFixup* typeFixups;
// The fill offsets of code emission's fixup and scope tables at the first helped clone since the
// last clean-up; -1 when none was made.
extern std::int32_t firstHelpedFixupOffset;
extern std::int32_t firstHelpedScopeOffset;

// Bytes of an entry of code emission's scope table; its first word points to a type.
constexpr std::int32_t kEmissionScopeEntrySize = static_cast<std::int32_t>(sizeof(ScopeRecord));

Symbol* AttachHelpedType(Symbol* sym);
TypeRecord* CloneAsHelpedType(TypeRecord* type, TypeRecord* helper);
TypeFixup* NewTypeFixup(UnitRecord* unit, TypeRecord** slot);
void RevertFixedHelperTypes();
void NotifyUnitFreeForFixedHelperTypes(UnitRecord* unit);
void CleanFixedHelpersFromScope();

Symbol* ExprSymLookup(std::uint8_t hash, const char* name, std::uint8_t* foundOutside);
Symbol* ExprTrySymLookup(std::uint8_t hash, const char* name, std::uint8_t* foundOutside);
Symbol* ExprObjFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope);
Symbol* ExprObjFldLookupEx(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope,
                           std::uint16_t flags);
Symbol* ExprObjFldLookupEx2(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope,
                            TypeRecord* context, std::uint16_t flags);
Symbol* ExprGenericFldLookup(TypeRecord* type, std::uint8_t hash, const char* name, UnitRecord* scope,
                             TypeRecord* context, std::uint16_t flags, TypeRecord** foundIn);

// A type as the current unit sees it; a helped clone of a class keeps its fixed helper.
TypeRecord* ExprImportType(TypeRecord* type);
// A class's VMT symbol usable in the current unit (a generic class's over its own parameters).
Symbol* ImportVMTSym(TypeRecord* classType);

// Connects the arena's reset, the freeing of units and the block parser's clean-up to the list.
void InstallHelpedTypeHooks();
