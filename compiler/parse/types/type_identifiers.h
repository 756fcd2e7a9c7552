#pragma once
// Type identifiers: unit- and namespace-qualified names, generic names with their argument lists,
// nested type paths, and the words string and file used as types.

#include <cstdint>

struct Symbol;
struct TypeList;
struct TypeRecord;
struct UnitRecord;

// Options of TypeIdentifierEx.
enum : std::uint32_t {
    kTypeIdOpenAllowed = 0x1,
    kTypeIdIncompleteAllowed = 0x2,
};
// An option of TypeIdentifierEx: the types code insight offers for a name being typed there (a
// filter of TamblorType; without one, any type identifier).
constexpr std::uint32_t TypeIdInsightFilter(int filter) { return static_cast<std::uint32_t>(filter) << 8; }

TypeRecord* TypeIdentifier(Symbol** typeSym);
TypeRecord* TypeIdentifierEx(Symbol** typeSym, std::uint32_t options);
// A type identifier, or the words string and file; code insight offers the types of the filter
// there (a filter of TamblorType).
TypeRecord* TypeIdStringFile(int openAllowed, int insightFilter = 1);
Symbol* StringTypeSym();

// Reads a type name like TypeIdentifierEx; when constantsAllowed, a constant or standard routine
// (plain, or an element reached through a nested name) is returned too, the current token then
// being the one after its name. Null after a reported failure; *errorSym may then hold the error
// type symbol made for a missing nested name.
Symbol* ReadTypeName(std::uint32_t options, bool constantsAllowed, Symbol** errorSym);

using QualLookup = Symbol* (*)(UnitRecord* unit, std::uint8_t hash, const char* name, Symbol** unitSym);
Symbol* QualId(Symbol* qualifier);
Symbol* QualIdEx(Symbol* qualifier, int insightKind, QualLookup lookup);
TypeRecord* QualTypeId(Symbol* qualifier, int openAllowed);
TypeRecord* GetTypeIdentifier(std::uint8_t hash, const char* name);
TypeRecord* IncompleteTypeId(int stringAllowed);
Symbol* NestedTypeID(Symbol* typeSym);
void SkipNestedTypeID();
void SkipTypeArgs();
TypeList* ParseTypeArgs();
Symbol* ErrorTypeSymbol(std::uint8_t hash, const char* name);
// A symbol, entered nowhere, through which a use names the instance. The instance does not take
// it as its own name: a unit's file numbers only the symbols of the unit's lists, and an
// instance's own symbol comes from the unit's list when it has one.
Symbol* FakeGenInstTypeSymbol(TypeRecord* type);

// The instance of a generic type over the arguments, recorded in the type section.
TypeRecord* MakeGenericInstance(TypeRecord* genericType, TypeList* args);
