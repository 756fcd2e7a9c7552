// The unit's registry of generic instances: one record per generic and arguments, the states, the
// pending marker and its chain.

#include "generic_instance_registry.h"

#include <vector>

#include "generic_fixture.h"
#include "generic_instances.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_symbols.h"

namespace {

class GenInstRegistryTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        StartGenInstRegistry();
    }
    TypeRecord* Make(TypeRecord* generic, TypeList* args, std::uint8_t state = kGenInstMade) {
        return MakeGenericInstTypeCore(generic, nullptr, args, state);
    }
    static std::vector<GenInstRec*> CreationOrder() {
        std::vector<GenInstRec*> out;
        for (GenInstRec* r = CurrentGenInstRegistry()->head; r; r = r->next) out.push_back(r);
        return out;
    }
    // The records a flush visits: from the marker along the pending chain (or creation order).
    static std::vector<GenInstRec*> PendingWalk() {
        std::vector<GenInstRec*> out;
        GenInstRegistry* reg = CurrentGenInstRegistry();
        for (GenInstRec* r = reg->pending ? reg->pending : reg->head; r; r = r->nextPending ? r->nextPending : r->next)
            out.push_back(r);
        return out;
    }
};

TEST_F(GenInstRegistryTest, IdenticalArgumentsFindTheRecordMadeFirst) {
    TypeRecord* pfoo = NewPointerType(foo, nullptr);
    DeclareType("PFoo", pfoo);
    TypeRecord* pfooCopy = NewPointerType(foo, pfoo->typeSym);
    TypeRecord* first = Make(pair, Args({foo, bar}));
    TypeRecord* withPointer = Make(pair, Args({pfoo, bar}));
    struct Case {
        const char* what;
        TypeRecord* generic;
        TypeList* args;
        TypeRecord* expected;  // null: a new instance
    } cases[] = {
        {"the same arguments again", pair, Args({foo, bar}), first},
        {"the generic named through one of its instances", first, Args({foo, bar}), first},
        {"the generic named by its imported type", ImportTypeSymbol(pair)->type, Args({foo, bar}), first},
        {"an argument and its copy under one symbol", pair, Args({pfooCopy, bar}), withPointer},
        {"swapped arguments", pair, Args({bar, foo}), nullptr},
        {"fewer arguments", pair, Args({foo}), nullptr},
        {"another generic", node, Args({foo, bar}), nullptr},
    };
    for (const Case& c : cases) {
        std::size_t before = CreationOrder().size();
        TypeRecord* got = Make(c.generic, c.args);
        if (c.expected) {
            EXPECT_EQ(got, c.expected) << c.what;
            EXPECT_EQ(CreationOrder().size(), before) << c.what;
        } else {
            EXPECT_NE(got, first) << c.what;
            EXPECT_NE(got, withPointer) << c.what;
            EXPECT_EQ(CreationOrder().size(), before + 1) << c.what;
            EXPECT_EQ(FindGenInstRec(got)->instance, got) << c.what;
            EXPECT_EQ(Make(c.generic, c.args), got) << c.what << " (found again)";
        }
    }
    // Records are numbered in creation order, and every instance is its generic's.
    std::vector<GenInstRec*> order = CreationOrder();
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->id, static_cast<std::int32_t>(i));
    // The generic is recorded as this unit sees it, through its import entry.
    EXPECT_EQ(first->gen.genericType, ImportTypeSymbol(pair)->type);
}

TEST_F(GenInstRegistryTest, APartlyOpenInstanceIsNeverFoundAgain) {
    Symbol* params = ParamList({TypeParam("T", pair, 0)});
    TypeRecord* open1 = MakeGenericInstTypeCore(pair, params, Args({foo, bar}), kGenInstMade);
    TypeRecord* open2 = MakeGenericInstTypeCore(pair, params, Args({foo, bar}), kGenInstMade);
    EXPECT_NE(open1, open2);
    EXPECT_EQ(open1->gen.typeParams, params);
    TypeRecord* closed = Make(pair, Args({foo, bar}));
    EXPECT_NE(closed, open1);
    EXPECT_NE(closed, open2);
    EXPECT_EQ(closed->gen.typeParams, nullptr);
    EXPECT_EQ(Make(pair, Args({foo, bar})), closed);
}

TEST_F(GenInstRegistryTest, AStateIsRaisedOnceAndNeverLowered) {
    TypeRecord* inst = Make(pair, Args({foo, bar}));
    GenInstRec* rec = FindGenInstRec(inst);
    EXPECT_EQ(rec->state, kGenInstMade);
    EXPECT_EQ(Make(pair, Args({foo, bar}), kGenInstToInstantiate), inst);
    EXPECT_EQ(rec->state, kGenInstToInstantiate);
    EXPECT_EQ(Make(pair, Args({foo, bar}), kGenInstMade), inst);
    EXPECT_EQ(rec->state, kGenInstToInstantiate);
    TypeRecord* other = Make(pair, Args({bar, bar}));
    UpdateInstantiatedTypeFlagCore(other, kGenInstMade);
    EXPECT_EQ(FindGenInstRec(other)->state, kGenInstMade);
    UpdateInstantiatedTypeFlagCore(other, kGenInstToInstantiate);
    EXPECT_EQ(FindGenInstRec(other)->state, kGenInstToInstantiate);
}

TEST_F(GenInstRegistryTest, RaisingAnEarlierInstanceMovesThePendingMarkerBack) {
    TypeRecord* a = Make(pair, Args({foo, foo}));
    TypeRecord* b = Make(pair, Args({bar, bar}));
    TypeRecord* c = Make(pair, Args({baz, baz}));
    TypeRecord* d = Make(pair, Args({foo, bar}));
    GenInstRegistry* reg = CurrentGenInstRegistry();
    EXPECT_EQ(reg->pending, FindGenInstRec(a));
    // As after a flush that instantiated a, b and c: the marker stands at d.
    a->inst.resolved = foo;
    b->inst.resolved = bar;
    c->inst.resolved = baz;
    reg->pending = FindGenInstRec(d);
    // Instances that already have their concrete type leave the marker where it is.
    UpdateInstantiatedTypeFlagCore(a, kGenInstToInstantiate);
    EXPECT_EQ(reg->pending, FindGenInstRec(d));
    // An earlier instance still to be built becomes the marker; the chain skips the built ones.
    c->inst.resolved = nullptr;
    a->inst.resolved = nullptr;
    FindGenInstRec(a)->state = kGenInstMade;
    EXPECT_EQ(Make(pair, Args({foo, foo}), kGenInstToInstantiate), a);
    EXPECT_EQ(reg->pending, FindGenInstRec(a));
    EXPECT_EQ(PendingWalk(), (std::vector<GenInstRec*>{FindGenInstRec(a), FindGenInstRec(c), FindGenInstRec(d)}));
    // A later one changes nothing.
    UpdateInstantiatedTypeFlagCore(d, kGenInstToInstantiate);
    EXPECT_EQ(reg->pending, FindGenInstRec(a));
    // A new record joins the end of both chains.
    TypeRecord* e = Make(node, Args({foo, bar, baz}));
    EXPECT_EQ(PendingWalk().back(), FindGenInstRec(e));
}

TEST_F(GenInstRegistryTest, EachUnitStartsAnEmptyRegistry) {
    TypeRecord* inMain = Make(pair, Args({foo, bar}));
    Resume(pairs);
    EXPECT_EQ(CurrentGenInstRegistry()->head, nullptr);
    TypeRecord* inPairs = Make(pair, Args({foo, bar}));
    EXPECT_NE(inPairs, inMain);
    EXPECT_EQ(CurrentGenInstRegistry()->head->id, 0);
}

// Another unit's instance stands for this unit's instance of the same generic over the imported
// arguments: importing it or raising its state makes or raises that one.
TEST_F(GenInstRegistryTest, AnotherUnitsInstanceIsReplacedByThisUnitsOwn) {
    Resume(pairs);
    TypeRecord* other = Class("TOther");
    TypeRecord* foreign = MakeGenericInstType(pair, Args({other, other}), kGenInstMade);
    Resume(main);
    StartGenInstRegistry();
    TypeRecord* own = ImportGenericInstType(foreign, kGenInstMade);
    ASSERT_NE(own, foreign);
    EXPECT_EQ(own->inst.instUnit, main);
    EXPECT_EQ(own->gen.genericType, ImportTypeSymbol(pair)->type);
    ASSERT_NE(own->gen.typeArgs, nullptr);
    EXPECT_EQ(own->gen.typeArgs->type, ImportTypeSymbol(other)->type);
    EXPECT_EQ(GenInstState(own), kGenInstMade);
    UpdateInstantiatedTypeFlag(foreign, kGenInstToInstantiate);
    EXPECT_EQ(GenInstState(own), kGenInstToInstantiate);
    EXPECT_EQ(ImportGenericInstType(foreign, kGenInstMade), own);
    EXPECT_EQ(ImportGenericInstType(own, kGenInstMade), own);
    EXPECT_EQ(CreationOrder().size(), 1u);
    // The imported arguments name the same instance as the unit's own request.
    EXPECT_EQ(MakeGenericInstType(pair, Args({other, other}), kGenInstMade), own);
}

TEST_F(GenInstRegistryTest, RaisingAnUnregisteredInstanceIsAnInternalError) {
    TypeRecord* stray = NewGenericInstType(pair, Args({foo, bar}));
    EXPECT_NE(Protected([&] { UpdateInstantiatedTypeFlagCore(stray, kGenInstToInstantiate); }), 0);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("G2473"), std::string::npos) << host.messages.back().text;
}

// The symbol versions of a unit take the routines of its instantiated types that are still
// forward declarations, and only those.
TEST_F(GenInstRegistryTest, TheForwardRoutinesOfInstantiatedTypesAreVisited) {
    TypeRecord* first = Make(pair, Args({foo, bar}));
    Make(pair, Args({bar, foo}));  // never instantiated
    TypeRecord* concrete = Class("TPairFooBar");
    first->inst.resolved = concrete;
    struct Member {
        std::uint8_t kind;
        std::uint8_t implKind;  // 0: no implementation symbol
        bool visited;
    } members[] = {
        {kSymMethod, kSymForwardProc, true},
        {kSymConstructor, kSymForwardProc, true},
        {kSymDestructor, kSymForwardProc, true},
        {kSymMethod, kSymProc, false},
        {kSymMethod, 0, false},
        {kSymField, kSymForwardProc, false},
    };
    std::vector<Symbol*> expected;
    Symbol** tail = &concrete->st.members;
    for (const Member& m : members) {
        Symbol* member = NewSymbol(m.kind, nullptr, "M");
        if (m.implKind) {
            Symbol* impl = NewSymbol(m.implKind, nullptr, "M");
            member->value = reinterpret_cast<std::uintptr_t>(impl);
            if (m.visited) expected.push_back(impl);
        }
        *tail = member;
        tail = &member->next;
    }
    std::vector<Symbol*> seen;
    ForEachGenInstForwardRoutine(
        main, [](Symbol* routine, void* data) { static_cast<std::vector<Symbol*>*>(data)->push_back(routine); }, &seen);
    EXPECT_EQ(seen, expected);
}

}  // namespace
