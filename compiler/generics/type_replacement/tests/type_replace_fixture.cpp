// Test scaffolding for the generics lists and maps.

#include "type_replace_fixture.h"

#include "generic_instances.h"
#include "name_hash.h"
#include "symbol.h"
#include "type_records.h"

void GenericsTest::SetUp() {
    LookupTest::SetUp();
    // The instances of earlier tests went with their units' zones.
    ResetGenericInstances();
    mainUnit = OpenUnit("Main");
}

// The symbol is made before its type because NewGenericParamType takes it; the result is then
// stored back, so walks over a parameter list can read each key from the symbol's type field. The
// position is narrowed to 16 bits.
Symbol* GenericsTest::Param(const char* name, TypeRecord* owner, int position) {
    Symbol* s = NewSymbol(kSymType, nullptr, name);
    s->hash = HashName(name);
    s->type = NewGenericParamType(s, owner, nullptr);
    s->memberNo = static_cast<std::uint16_t>(position);
    return s;
}

// Relinks the symbols passed in rather than copying them. Clearing next first drops any earlier
// chain, and a symbol may appear only once: passed twice in a row it would be linked to itself. No
// symbols give null.
Symbol* GenericsTest::Params(std::initializer_list<Symbol*> params) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* p : params) {
        p->next = nullptr;
        *tail = p;
        tail = &p->next;
    }
    return head;
}

TypeRecord* GenericsTest::Named(const char* name) { return Record(name); }

// Sharing the type symbol is what makes the two records one key, though their addresses differ.
TypeRecord* GenericsTest::CopyOf(TypeRecord* named) {
    TypeRecord* copy = NewRecordType(nullptr);
    copy->typeSym = named->typeSym;
    return copy;
}

TypeList* GenericsTest::Types(std::initializer_list<TypeRecord*> types) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (TypeRecord* t : types) {
        *tail = NewTypeList(t);
        tail = &(*tail)->next;
    }
    return head;
}

std::vector<TypeRecord*> GenericsTest::Items(const TypeList* list) {
    std::vector<TypeRecord*> out;
    for (; list; list = list->next) out.push_back(list->type);
    return out;
}

void TypeReplaceTest::SetUp() {
    GenericsTest::SetUp();
    T = Named("T");
    U = Named("U");
    V = Named("V");
}
