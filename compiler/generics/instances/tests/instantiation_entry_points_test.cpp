// The entry points of instantiation: deferral inside a type section with E2086, one instantiation
// per instance, the stack head restored after a fatal error, the walk that instantiates what a type
// reaches, and members of a generic's self-instance.

#include "instantiation_entry_points.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "forward_lists.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "instance_members.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_clone_fixture.h"
#include "type_instantiation.h"
#include "type_records.h"

namespace {

// Builds generic types by hand, asks for instances of them and hands those to the instantiation
// entry points, then checks the record returned, inst.resolved and the messages reported. The type
// section state, the instantiation hooks and the head of the frame stack are global, so the
// fixture saves or clears them around each test. Tests that expect an internal error run the call
// through Trapped, which turns the abandoned call into a non-zero code and lets the checks go on.
class EntryPointsTest : public TypeCloneTest {
protected:
    void SetUp() override {
        TypeCloneTest::SetUp();
        StartGenInstRegistry();
        // Taken before the two lines below change the hooks, so that TearDown can put back what
        // was there, including after a test that replaces cloneMembers.
        savedHooks = typeInstantiationHooks;
        InstallInstanceMembers();
        typeInstantiationHooks.instantiateGenericTypeCore = InstantiateGenericTypeCore;
    }
    void TearDown() override {
        typeInstantiationHooks = savedHooks;
        // A test may end with the state still at 1, as the one about another unit's instance does;
        // left so, the next test would start inside a type section.
        symtabState.typeSectionState = 0;
        // The frame test leaves the head pointing at a local of its own body, which no longer
        // exists by now.
        SetCurrentInstFrame(nullptr);
        TypeCloneTest::TearDown();
    }
    // Appends through a pointer to the last link, so the list keeps the order of the arguments; no
    // arguments give null.
    static TypeList* Args(std::initializer_list<TypeRecord*> types) {
        TypeList* head = nullptr;
        TypeList** tail = &head;
        for (TypeRecord* t : types) {
            *tail = NewTypeList(t);
            tail = &(*tail)->next;
        }
        return head;
    }

    TypeInstantiationHooks savedHooks{};

    // TArr<T> = array[0..3] of T, declared in Main.
    TypeRecord* GenericArray() {
        // TypeParam needs the array as its owner, so the array is made first with Byte elements
        // and takes T as its element type afterwards.
        TypeRecord* array = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 3), StdType(kStdByte), 1);
        Symbol* param = TypeParam("T", array, 0);
        array->arr.elementType = param->type;
        array->gen.typeParams = param;
        DeclareType("TArr`1", array);
        return array;
    }
    // Counts the messages that contain the text; a message holding it twice still counts once.
    int Reports(const char* text) const {
        int n = 0;
        for (const auto& m : host.messages)
            if (m.text.find(text) != std::string::npos) ++n;
        return n;
    }
    // Runs fn under an error trap of its own; its code (0 when it ended normally).
    template <typename F>
    static int Trapped(F fn) {
        // The callable travels through the data pointer, so the inner lambda captures nothing. fn
        // is a parameter of Trapped and outlives the call that uses its address.
        return UnwindProtect(
            [](void* data) {
                (*static_cast<F*>(data))();
                return 0;
            },
            &fn);
    }
};

TEST_F(EntryPointsTest, InsideATypeSectionAnInstanceWaitsForTheSectionsEnd) {
    TypeRecord* generic = GenericArray();
    TypeRecord* instance = MakeGenericInstTypeImported(generic, Args({StdType(kStdWord)}), kGenInstMade);
    symtabState.typeSectionState = 1;
    // Getting the generic itself back is the sign that nothing was made: resolved stays null and
    // E2086 is reported.
    EXPECT_EQ(InstantiateGenericType(instance), generic);
    EXPECT_EQ(instance->inst.resolved, nullptr);
    EXPECT_EQ(Reports("E2086 Type 'TArr"), 1);
    // The section's end instantiates it; asked again, the same record comes back.
    TypeRecord* concrete = InstantiateAtSectionEnd(instance, kGenInstToInstantiate);
    ASSERT_NE(concrete, generic);
    EXPECT_EQ(concrete->arr.elementType, StdType(kStdWord));
    // The instance was requested as kGenInstMade; the call at the section's end raised it to the
    // state passed there.
    EXPECT_EQ(GenInstState(instance), kGenInstToInstantiate);
    // The section state is still 1 here, but an instance that has its concrete type is answered
    // with it. The last check of the test confirms that no second E2086 came of this.
    EXPECT_EQ(InstantiateGenericType(instance), concrete);
    symtabState.typeSectionState = 0;
    EXPECT_EQ(InstantiateGenericType(instance), concrete);
    // A new request with equal arguments must lead to the same concrete type, not to a second
    // copy.
    EXPECT_EQ(InstantiateGenericType(MakeGenericInstTypeImported(generic, Args({StdType(kStdWord)}), kGenInstMade)),
              concrete);
    EXPECT_EQ(GetInstantiatedType(instance), concrete);
    EXPECT_EQ(Reports("E2086"), 1);
}

TEST_F(EntryPointsTest, AFatalErrorInsideAnInstantiationRestoresTheStackHead) {
    TypeRecord* rec = Record("TRec`1");
    rec->gen.typeParams = TypeParam("T", rec, 0);
    TypeRecord* instance = MakeGenericInstTypeImported(rec, Args({StdType(kStdByte)}), kGenInstMade);
    InstFrame outer{};
    // A known frame at the head lets the test tell the frame pushed by the instantiation from the
    // one that has to come back.
    SetCurrentInstFrame(&outer);
    // Static, because the hook is a lambda without captures and could not reach ordinary locals.
    static InstFrame* seen = nullptr;
    static InstFrame* seenOuter = nullptr;
    typeInstantiationHooks.cloneMembers = [](TypeRecord*, TypeRecord*) {
        seen = CurrentInstFrame();
        seenOuter = seen ? seen->outerFrame : nullptr;
        // Leaves the instantiation midway, while its own frame is still the head of the stack.
        InternalError("G", 1);
    };
    int code = Trapped([&] { InstantiateGenericType(instance); });
    EXPECT_NE(code, 0);
    // The failure came from inside the frame the instantiation pushed.
    EXPECT_NE(seen, &outer);
    // This also rules out a null seen, which would pass the check above: seenOuter equals &outer
    // only if a frame was current and linked to it.
    EXPECT_EQ(seenOuter, &outer);
    EXPECT_EQ(CurrentInstFrame(), &outer);
}

TEST_F(EntryPointsTest, AnInstanceNeverInstantiatedHasNoInstantiatedType) {
    TypeRecord* instance = MakeGenericInstTypeImported(GenericArray(), Args({StdType(kStdByte)}), kGenInstMade);
    // Asking for the concrete type of an instance that has none is an internal error, not a null
    // result.
    EXPECT_NE(Trapped([&] { GetInstantiatedType(instance); }), 0);
    EXPECT_EQ(Reports("Internal Error: G2492"), 1);
    // Another unit's instance inside a type section cannot be made here.
    Resume(other);
    TypeRecord* foreign = MakeGenericInstTypeImported(box, Args({StdType(kStdByte)}), kGenInstMade);
    Resume(main);
    symtabState.typeSectionState = 1;
    // An instance of this unit would get E2086 and the generic back in the same state; for the
    // other unit's instance the call ends in an internal error.
    EXPECT_NE(Trapped([&] { InstantiateGenericType(foreign); }), 0);
    EXPECT_EQ(Reports("Internal Error: G2491"), 1);
}

TEST_F(EntryPointsTest, TheWalkInstantiatesTheInstancesATypeOfThisUnitReaches) {
    TypeRecord* generic = GenericArray();
    auto recordWithArrayOf = [](const char* name, TypeRecord* element) {
        TypeRecord* rec = NewRecordType(nullptr);
        // The instance sits two steps down, as the element of an array that is the type of a
        // field, so the walk has to go through both to reach it.
        Symbol* field = FldEnterEx(rec, HashName(name), name, 0);
        field->kind = kSymField;
        field->type = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 1), element, 1);
        return rec;
    };
    TypeRecord* instance = MakeGenericInstTypeImported(generic, Args({StdType(kStdByte)}), kGenInstMade);
    TypeRecord* own = recordWithArrayOf("A", instance);
    own->st.declUnit = main;
    TypeRecord* otherInstance = MakeGenericInstTypeImported(generic, Args({StdType(kStdWord)}), kGenInstMade);
    TypeRecord* foreign = recordWithArrayOf("B", otherInstance);
    foreign->st.declUnit = other;
    // Measured before both walks: the heap zone must end at the same size even though the second
    // walk makes a concrete type.
    std::int32_t heap = HZSize(heapZone);
    // The record's declUnit decides: it belongs to the other unit, so the walk leaves its instance
    // alone although that instance was requested from Main.
    MakeSureInstantiatedType(foreign);
    EXPECT_EQ(otherInstance->inst.resolved, nullptr);
    MakeSureInstantiatedType(own);
    ASSERT_NE(instance->inst.resolved, nullptr);
    EXPECT_EQ(instance->inst.resolved->arr.elementType, StdType(kStdByte));
    EXPECT_EQ(HZSize(heapZone), heap);
}

TEST_F(EntryPointsTest, AMemberSeenInsideAGenericIsItsSelfInstancesMemberAtTheSamePlace) {
    TypeRecord* generic = Class("TG`1");
    generic->gen.typeParams = TypeParam("T", generic, 0);
    Symbol* first = Member(generic, kSymMethod, "First");
    Symbol* second = Member(generic, kSymMethod, "Second");
    for (Symbol* m : {first, second}) m->type->outerType = generic;
    // Not made yet, and not asked to be: the member itself.
    EXPECT_EQ(GetInstantiatedMember(generic, second, 0), second);
    Symbol* found = GetInstantiatedMember(generic, second, 1);
    ASSERT_NE(found, second);
    EXPECT_STREQ(found->name, "Second");
    TypeRecord* self = SelfInstantiateGenericType(generic, 0);
    ASSERT_NE(self, nullptr);
    // Finding the member in the self-instance yields the very same symbol, so it belongs to that
    // instance and is no loose copy.
    EXPECT_EQ(FindMember(self, found), found);
    EXPECT_EQ(GetInstantiatedMember(generic, first, 0)->name, std::string("First"));
    // The same call with 0 as for Second above, but the self-instance exists by now, so its member
    // is returned instead of the generic's.
    EXPECT_NE(GetInstantiatedMember(generic, first, 0), first);
    // A type that is not generic gives the member as it is.
    TypeRecord* plain = Class("TPlain");
    Symbol* own = Member(plain, kSymMethod, "M");
    EXPECT_EQ(GetInstantiatedMember(plain, own, 1), own);
}

// Past 2 GB the instance is reported and laid out on from non-negative offsets, so that nothing
// later (type information, emission, a type containing it) meets a negative offset or size.
TEST_F(EntryPointsTest, AnInstancePastTwoGigabytesKeepsNoNegativeOffset) {
    // 1500000000 bytes still fit a signed 32-bit size, whose limit is 2147483647, but two such
    // fields do not.
    TypeRecord* big = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 1499999999), StdType(kStdByte), 1500000000);
    DeclareType("TBig", big);
    ASSERT_EQ(big->size, 1500000000);
    TypeRecord* rec = Record("TRec`1");
    TypeRecord* obj = NewObjectType(nullptr);
    DeclareType("TObj`1", obj);
    for (TypeRecord* g : {rec, obj}) {
        g->gen.typeParams = TypeParam("T", g, 0);
        // Three fields are needed to push an offset past the limit: in the record A starts at 0, B
        // at 1500000000 and C would start at 3000000000.
        for (const char* name : {"A", "B", "C"}) Member(g, kSymField, name)->type = g->gen.typeParams->type;
    }
    Symbol* virtualMethod = Member(obj, kSymMethod, "M");
    virtualMethod->flags = 0x40;
    virtualMethod->type->outerType = obj;
    for (TypeRecord* g : {rec, obj}) {
        SCOPED_TRACE(g->typeSym->name);
        // Cleared for each generic, so that the record's report cannot satisfy the check for the
        // object.
        host.messages.clear();
        TypeRecord* concrete = InstantiateGenericType(MakeGenericInstTypeImported(g, Args({big}), kGenInstMade));
        ASSERT_NE(concrete, nullptr);
        ASSERT_NE(concrete, g);
        EXPECT_GE(Reports("E2543 Instantiated data type '"), 1);
        for (Symbol* m = concrete->st.members; m; m = m->next) {
            if (m->kind == kSymField) {
                // Read as a signed 32-bit number, because an offset of 3000000000 looks harmless
                // in a wider type but is -1294967296 here.
                EXPECT_GE(static_cast<std::int32_t>(m->value), 0) << m->name;
            }
        }
        EXPECT_GE(concrete->size, 0);
        if (g == obj) {
            EXPECT_GE(concrete->st.cls.vmtOffset, 0);
            EXPECT_GE(static_cast<std::int32_t>(concrete->st.cls.instanceSize), 0);
        }
    }
}

// A class variable's storage is the instance's own, and joins the unit's declarations only when
// the instance's static members are generated.
TEST_F(EntryPointsTest, AClassVariableGetsItsStorageListedWhenStaticMembersAreGenerated) {
    TypeRecord* generic = Class("TC`1");
    generic->gen.typeParams = TypeParam("T", generic, 0);
    Symbol* v = Member(generic, kSymClassVar, "V");
    v->type = generic->gen.typeParams->type;
    Symbol* genericStorage = NewClassStaticVarSym(generic, "V", v->type, kVisPublic, 0);
    // A class variable's value holds the address of its storage symbol; the instances' members are
    // read back the same way below.
    v->value = reinterpret_cast<std::uintptr_t>(genericStorage);
    auto listed = [] {
        int n = 0;
        for (Symbol* s = symtabState.unitScope->symList; s; s = s->next)
            if (s->kind == kSymClassVarStorage) ++n;
        return n;
    };
    // Only the generic's own storage is listed at the start.
    ASSERT_EQ(listed(), 1);
    std::vector<Symbol*> storages;
    for (TypeRecord* arg : {StdType(kStdByte), StdType(kStdWord)}) {
        TypeRecord* concrete = InstantiateGenericType(MakeGenericInstTypeImported(generic, Args({arg}), kGenInstMade));
        ASSERT_NE(concrete, generic);
        Symbol* member = FindFieldByName(concrete, v->hash, "V");
        ASSERT_NE(member, nullptr);
        auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(member->value));
        ASSERT_NE(storage, nullptr);
        EXPECT_NE(storage, genericStorage);
        EXPECT_EQ(storage->type, arg);
        storages.push_back(storage);
    }
    EXPECT_NE(storages[0], storages[1]);
    // Both instances have their storage by now, yet the unit's list still shows just the
    // generic's.
    EXPECT_EQ(listed(), 1);
    FlushPendingGenSym();
    // The flush adds one storage for Byte and one for Word to the generic's: 1 + 2 = 3.
    EXPECT_EQ(listed(), 3);
}

}  // namespace
