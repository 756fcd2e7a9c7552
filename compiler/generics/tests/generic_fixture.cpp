// The two units of generic types shared by the names and identity tests.

#include "generic_fixture.h"

#include "generic_instances.h"

#include "generic_identity.h"
#include "name_hash.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"

// Builds generic declarations directly as records, with no source text, and leaves Main as the
// unit opened last. The lists made by ParamList hold clones, so k, v and x are not the symbols
// found in a type's list; only their types are shared, and a match has to go by type. TNode's list
// repeats K and V before X, which is why X takes position 2.
void GenericTest::SetUp() {
    LookupTest::SetUp();
    // The instances of earlier tests went with their unit zones.
    ResetGenericInstances();
    InstallGenericIdentityServices();
    pairs = OpenUnit("Pairs");
    pair = Class("TPair`2");
    k = TypeParam("K", pair, 0);
    v = TypeParam("V", pair, 1);
    pair->gen.typeParams = ParamList({k, v});
    node = Class("TNode`1", nullptr, pair);
    x = TypeParam("X", node, 2);
    node->gen.typeParams = ParamList({k, v, x});
    main = OpenUnit("Main");
    foo = Class("TFoo");
    bar = Class("TBar");
    baz = Class("TBaz");
}

Symbol* MakeTestTypeParam(const char* name, TypeRecord* owner, std::uint16_t pos) {
    Symbol* s = NewSymbol(kSymType, nullptr, name);
    s->hash = HashName(name);
    s->memberNo = pos;
    s->type = NewGenericParamType(s, owner, nullptr);
    return s;
}

Symbol* GenericTest::TypeParam(const char* name, TypeRecord* owner, std::uint16_t pos) {
    return MakeTestTypeParam(name, owner, pos);
}

Symbol* GenericTest::ParamList(std::initializer_list<Symbol*> params) {
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* p : params) {
        Symbol* copy = CloneSymbol(p);
        // Cuts any link the clone came with, so the list ends at the last parameter given even
        // when the source symbol sits in another list.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

TypeList* GenericTest::Args(std::initializer_list<TypeRecord*> types) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (TypeRecord* t : types) {
        *tail = NewTypeList(t);
        tail = &(*tail)->next;
    }
    return head;
}

TypeRecord* GenericTest::GenericMethodType(std::uint16_t pos, Symbol** param) {
    TypeRecord* r = NewProcedureType();
    r->proc.routineFlags = kRoutineMethod;
    Symbol* t = TypeParam("T", r, pos);
    r->gen.typeParams = ParamList({t});
    // Hands out the symbol made here, not its clone in the routine's list; both carry the same
    // type.
    if (param) *param = t;
    return r;
}
