// The instances waiting in the registry: the flush that makes their concrete types, and the
// instances of an implementation heading's temporary type parameters, which no flush makes.

#include "pending_instances.h"

#include <initializer_list>
#include <vector>

#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "temporary_instantiations.h"
#include "type_clone_fixture.h"

#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

// Requests instances of one generic array in chosen registry states, then checks which of them a
// flush gives a concrete type and how the pending chain is relinked. A flush makes those in state
// kGenInstToInstantiate and leaves kGenInstMade and kGenInstTemporary unresolved. The later tests
// cover the step that sets the temporary state: finding a heading's type parameter inside a type,
// and marking the instances built over it. All of this works on the current registry, which SetUp
// starts before any instance is requested.
class PendingInstancesTest : public TypeCloneTest {
protected:
    void SetUp() override {
        TypeCloneTest::SetUp();
        StartGenInstRegistry();
        list = GenericArray("TList`1");
    }
    static TypeList* Args(std::initializer_list<TypeRecord*> types) {
        TypeList* head = nullptr;
        TypeList** tail = &head;
        for (TypeRecord* t : types) {
            *tail = NewTypeList(t);
            tail = &(*tail)->next;
        }
        return head;
    }
    // A generic array of four elements of its parameter T, declared in Main.
    TypeRecord* GenericArray(const char* name) {
        // The element type starts as Byte and is replaced by T below, since the parameter can only
        // be made once its owning array exists.
        TypeRecord* array = NewArrayType(NewIndexType(StdType(kStdInteger), 0, 3), StdType(kStdByte), 1);
        Symbol* param = TypeParam("T", array, 0);
        array->arr.elementType = param->type;
        array->gen.typeParams = param;
        DeclareType(name, array);
        return array;
    }
    // Equal arguments give the same record again, and a request with a higher state raises it, so
    // a test can move an instance from made to waiting by asking twice.
    TypeRecord* Instance(TypeRecord* arg, std::uint8_t state) {
        return MakeGenericInstTypeImported(list, Args({arg}), state);
    }
    static std::vector<GenInstRec*> PendingWalk() {
        std::vector<GenInstRec*> out;
        GenInstRegistry* reg = CurrentGenInstRegistry();
        // Falls back to the creation list wherever the chain has no link: to head when no chain
        // exists yet, and to next after a record without nextPending. Records that are not chained
        // yet are thus visited too.
        for (GenInstRec* r = reg->pending ? reg->pending : reg->head; r; r = r->nextPending ? r->nextPending : r->next)
            out.push_back(r);
        return out;
    }
    // A method heading's routine type: procedure(A: paramType), with type parameter U at position 0.
    TypeRecord* Heading(TypeRecord* paramType, Symbol** u) {
        TypeRecord* proc = NewProcedureType();
        *u = TypeParam("U", proc, 0);
        proc->gen.typeParams = *u;
        // Without a paramType the parameter A is of type U itself.
        proc->proc.params = NewSymbol(kSymValParam, paramType ? paramType : (*u)->type, "A");
        return proc;
    }

    TypeRecord* list = nullptr;
};

TEST_F(PendingInstancesTest, AFlushMakesTheWaitingInstancesAndKeepsTheRestPending) {
    TypeRecord* integer = StdType(kStdInteger);
    TypeRecord* waitingA = Instance(StdType(kStdInt64), kGenInstToInstantiate);
    TypeRecord* made = Instance(StdType(kStdByte), kGenInstMade);
    TypeRecord* waitingB = Instance(integer, kGenInstToInstantiate);
    TypeRecord* temporary = Instance(StdType(kStdWord), kGenInstToInstantiate);
    // Written straight into the registry record, because no heading is marked in this test.
    FindGenInstRec(temporary)->state = kGenInstTemporary;

    // The result tells that something was made, not how much: two instances were waiting and it is
    // 1.
    EXPECT_EQ(FlushPendingGenInstTypes(), 1);
    ASSERT_NE(waitingA->inst.resolved, nullptr);
    ASSERT_NE(waitingB->inst.resolved, nullptr);
    EXPECT_EQ(waitingB->inst.resolved->arr.elementType, integer);
    // Four elements of 4 bytes each.
    EXPECT_EQ(waitingB->inst.resolved->size, 16);
    EXPECT_EQ(made->inst.resolved, nullptr);
    EXPECT_EQ(temporary->inst.resolved, nullptr);
    // The chain now runs over the two still without a concrete type, in creation order.
    EXPECT_EQ(CurrentGenInstRegistry()->pending, FindGenInstRec(made));
    EXPECT_EQ(FindGenInstRec(made)->nextPending, FindGenInstRec(temporary));
    EXPECT_EQ(FindGenInstRec(temporary)->nextPending, nullptr);
    // The walk starts at made, follows nextPending to temporary and ends there, as temporary is
    // also the last record created.
    EXPECT_EQ(PendingWalk(), (std::vector<GenInstRec*>{FindGenInstRec(made), FindGenInstRec(temporary)}));
    TypeRecord* concreteA = waitingA->inst.resolved;

    // Nothing new waits: nothing is made again.
    EXPECT_EQ(FlushPendingGenInstTypes(), 0);
    EXPECT_EQ(waitingA->inst.resolved, concreteA);

    // A made instance raised later is made by the next flush; then nothing is left pending that waits.
    EXPECT_EQ(Instance(StdType(kStdByte), kGenInstToInstantiate), made);
    EXPECT_EQ(FlushPendingGenInstTypes(), 1);
    EXPECT_NE(made->inst.resolved, nullptr);
    // Once made has its concrete type it leaves the chain, and the temporary instance becomes both
    // its head and its end.
    EXPECT_EQ(CurrentGenInstRegistry()->pending, FindGenInstRec(temporary));
    EXPECT_EQ(FindGenInstRec(temporary)->nextPending, nullptr);
}

TEST_F(PendingInstancesTest, AFlushOfAnEmptyRegistryDoesNothing) {
    EXPECT_EQ(FlushPendingGenInstTypes(), 0);
    EXPECT_EQ(CurrentGenInstRegistry()->pending, nullptr);
}

TEST_F(PendingInstancesTest, TheParametersATypeMentionsAreFoundThroughEveryForm) {
    Symbol* u = nullptr;
    TypeRecord* heading = Heading(nullptr, &u);
    TypeRecord* uType = u->type;
    // V has the same owner as U and differs in position and symbol, so a match on the owner alone
    // would wrongly count it.
    TypeRecord* otherParam = TypeParam("V", heading, 1)->type;
    // This type carries U in its argument list only, so it is found just when typeArgs is
    // searched.
    TypeRecord* withArgs = NewInstanceType(nullptr);
    withArgs->gen.typeArgs = Args({uType});
    TypeRecord* proc = NewProcedureType();
    // U is two steps away here, inside the dynamic array that is the routine's result.
    proc->proc.resultType = NewDynamicArrayType(uType);
    struct Case {
        const char* what;
        TypeRecord* type;
        int uses;
    } cases[] = {
        {"the parameter itself", uType, 1},
        {"a pointer to it", NewPointerType(uType, nullptr), 1},
        {"a set of it", NewSetType(uType, 32), 1},
        {"a dynamic array of it", NewDynamicArrayType(uType), 1},
        {"an array of it", NewArrayType(NewIndexType(StdType(kStdInteger), 0, 1), uType, 2), 1},
        {"a file of it", NewFileType(uType), 1},
        {"a routine whose result is built of it", proc, 1},
        {"a routine with a parameter of it", heading, 1},
        {"an instance over it", Instance(NewPointerType(uType, nullptr), kGenInstMade), 1},
        {"a class carrying it as argument", withArgs, 1},
        {"another parameter", otherParam, 0},
        {"a pointer to another parameter", NewPointerType(otherParam, nullptr), 0},
        {"a closed instance", Instance(StdType(kStdInteger), kGenInstMade), 0},
        {"a plain type", StdType(kStdInteger), 0},
        {"none", nullptr, 0},
    };
    // Each type is searched for U alone, which is why the types over V give 0 although V belongs
    // to the same heading.
    for (const Case& c : cases) EXPECT_EQ(TypeUsesTempTypeParam(c.type, u), c.uses) << c.what;
}

TEST_F(PendingInstancesTest, AHeadingMarksOnlyTheInstancesOverItsTemporaryParameters) {
    Symbol* u = nullptr;
    TypeRecord* heading = Heading(nullptr, &u);
    // procedure(A: TList<^U>; B: array of TList<U>): TList<Integer>, and an instance over V.
    TypeRecord* overPointer = Instance(NewPointerType(u->type, nullptr), kGenInstToInstantiate);
    TypeRecord* overU = Instance(u->type, kGenInstToInstantiate);
    TypeRecord* closed = Instance(StdType(kStdInteger), kGenInstToInstantiate);
    TypeRecord* v = TypeParam("V", heading, 1)->type;
    // Waiting like the others and also over a parameter of this heading, but V is not the
    // parameter handed to the marking below.
    TypeRecord* overV = Instance(v, kGenInstToInstantiate);
    // Replaces the parameter A of type U that Heading made, so the heading mentions U only through
    // instances.
    heading->proc.params = NewSymbol(kSymValParam, overPointer, "A");
    heading->proc.params->next = NewSymbol(kSymValParam, NewDynamicArrayType(overU), "B");
    heading->proc.params->next->next = NewSymbol(kSymValParam, overV, "C");
    heading->proc.resultType = closed;
    // One of them has its concrete type already, with its type information pending.
    TypeRecord* concrete = InstantiateType(overU);
    ASSERT_NE(concrete->typeSym, nullptr);
    // Set by hand, to show that marking withdraws it from an instance that was made before the
    // heading matched.
    concrete->typeSym->extraFlags |= kSymExRttiPending;

    MarkTemporaryInstantiation(heading, u);
    EXPECT_EQ(FindGenInstRec(overPointer)->state, kGenInstTemporary);
    // Reached through the dynamic array of parameter B; having a concrete type already does not
    // keep it from being marked.
    EXPECT_EQ(FindGenInstRec(overU)->state, kGenInstTemporary);
    EXPECT_EQ(concrete->typeSym->extraFlags & kSymExRttiPending, 0);
    // The result type is looked at in the same heading, but its argument is Integer, so it goes on
    // waiting for the flush.
    EXPECT_EQ(FindGenInstRec(closed)->state, kGenInstToInstantiate);
    EXPECT_EQ(FindGenInstRec(overV)->state, kGenInstToInstantiate);
    // The flush leaves the temporary ones alone.
    FlushPendingGenInstTypes();
    // Still without a concrete type after the flush, while closed, requested in the same state,
    // has one.
    EXPECT_EQ(overPointer->inst.resolved, nullptr);
    EXPECT_NE(closed->inst.resolved, nullptr);
}

}  // namespace
