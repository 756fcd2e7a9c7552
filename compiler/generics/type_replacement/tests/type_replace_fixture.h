#pragma once
// Test scaffolding for the generics lists and maps: type-parameter symbols, named types with a
// second record reached through the same type symbol, and lists of types, built in code inside
// a unit "Main".

#include <initializer_list>
#include <vector>

#include "lookup_fixture.h"

struct Symbol;
struct TypeList;
struct TypeRecord;

class GenericsTest : public LookupTest {
protected:
    void SetUp() override;

    // A type-parameter symbol at a position of its owner's list, entered nowhere.
    static Symbol* Param(const char* name, TypeRecord* owner, int position);
    // Parameter symbols linked in order, the first returned.
    static Symbol* Params(std::initializer_list<Symbol*> params);
    // A record type declared under name in the current unit.
    TypeRecord* Named(const char* name);
    // A second record of a named type: its type symbol records the original.
    static TypeRecord* CopyOf(TypeRecord* named);
    static TypeList* Types(std::initializer_list<TypeRecord*> types);
    static std::vector<TypeRecord*> Items(const TypeList* list);

    UnitRecord* mainUnit = nullptr;
};

// Three named types T, U and V of unit Main to replace one another.
class TypeReplaceTest : public GenericsTest {
protected:
    void SetUp() override;

    TypeRecord* T = nullptr;
    TypeRecord* U = nullptr;
    TypeRecord* V = nullptr;
};
