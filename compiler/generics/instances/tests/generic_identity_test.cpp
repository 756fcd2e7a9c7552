// Identity of generic types, matching across generic bases, and openness.

#include "generic_identity.h"

#include "assignment_compatibility.h"
#include "generic_fixture.h"
#include "generic_instances.h"
#include "name_hash.h"
#include "symbol.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

using GenericIdentityTest = GenericTest;

// An instance counts as the definition itself when its arguments are the definition's own
// parameters, each in its own place. The definition is passed on either side, because the answer
// must not depend on which operand carries the arguments.
TEST_F(GenericIdentityTest, InstanceAgainstItsDefinitionComparesArgumentsWithParameters) {
    TypeRecord* self = NewGenericInstType(pair, Args({k->type, v->type}));
    // Both arguments are parameters of pair, so checking that they belong to it is not enough;
    // their order has to be compared as well.
    TypeRecord* swapped = NewGenericInstType(pair, Args({v->type, k->type}));
    // The first argument agrees and the second does not, so a comparison that stopped after the
    // first match would wrongly answer 1.
    TypeRecord* oneOther = NewGenericInstType(pair, Args({k->type, foo}));
    EXPECT_EQ(IdenticalInstantiatedTypes(self, pair, nullptr, nullptr), 1);
    EXPECT_EQ(IdenticalInstantiatedTypes(pair, self, nullptr, nullptr), 1);
    EXPECT_EQ(IdenticalInstantiatedTypes(swapped, pair, nullptr, nullptr), 0);
    EXPECT_EQ(IdenticalInstantiatedTypes(oneOther, pair, nullptr, nullptr), 0);
    EXPECT_EQ(IdenticalInstantiatedTypes(pair, oneOther, nullptr, nullptr), 0);
    // The general identity hands the case to the same test.
    EXPECT_EQ(IdenticalTypes(self, pair), 1);
    EXPECT_EQ(IdenticalTypes(oneOther, pair), 0);
}

// Two instances of one generic type are identical when their argument lists agree in length, in
// order and element by element, with arguments that are instances themselves compared the same
// way.
TEST_F(GenericIdentityTest, InstancesCompareTheirArgumentLists) {
    struct Case {
        TypeList* a;
        TypeList* b;
        // Expected answer of both calls in the loop, the one on the instances and the one on the
        // bare lists.
        int identical;
    } cases[] = {
        {Args({foo, bar}), Args({foo, bar}), 1},
        {Args({foo, bar}), Args({bar, foo}), 0},
        {Args({foo, bar}), Args({foo}), 0},
        {Args({foo}), Args({foo, bar}), 0},
        {Args({foo, NewGenericInstType(pair, Args({baz, baz}))}),
         Args({foo, NewGenericInstType(pair, Args({baz, baz}))}), 1},
        {Args({foo, NewGenericInstType(pair, Args({baz, baz}))}),
         Args({foo, NewGenericInstType(pair, Args({baz, bar}))}), 0},
    };
    // Rows 2 and 3 hold lists of unequal length, once with the shorter on the right and once on
    // the left, so running out on either side must give 0. Rows 4 and 5 nest an instance: {baz,
    // baz} against {baz, baz} is 1, against {baz, bar} it is 0, which is found by descending into
    // the inner arguments. No row holds a type parameter, so null routine types are enough.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TypeRecord* a = NewGenericInstType(pair, cases[i].a);
        TypeRecord* b = NewGenericInstType(pair, cases[i].b);
        EXPECT_EQ(IdenticalInstantiatedTypes(a, b, nullptr, nullptr), cases[i].identical) << i;
        EXPECT_EQ(IdenticalGenericTypeArgsForProcParam(cases[i].a, cases[i].b, nullptr, nullptr), cases[i].identical)
            << i;
    }
    // Another generic type with the same arguments is another type; a named plain type is only
    // itself.
    TypeRecord* other = Class("TOther`2");
    // Two parameters, as pair has, so the number of arguments agrees and the generic type itself
    // is what sets the two instances apart.
    other->gen.typeParams = ParamList({TypeParam("A", other, 0), TypeParam("B", other, 1)});
    EXPECT_EQ(IdenticalInstantiatedTypes(NewGenericInstType(pair, Args({foo, bar})),
                                         NewGenericInstType(other, Args({foo, bar})), nullptr, nullptr),
              0);
    EXPECT_EQ(IdenticalInstantiatedTypes(foo, NewGenericInstType(pair, Args({foo, bar})), nullptr, nullptr), 0);
}

// Instances of two separately declared generics can still be one type when the generics are
// arrays: the element types are compared with the arguments put in. The classes of the previous
// test differ although their arguments agree.
TEST_F(GenericIdentityTest, StructuralWalkOverArraysAndPointersDeclaredApart) {
    Resume(pairs);
    // array of T declared twice, as the generic dynamic arrays TArr1<T> and TArr2<U>.
    auto dynArray = [&](const char* name, const char* param) {
        // The type parameter needs its owner to exist first, so the array starts with Integer as a
        // placeholder element, which is replaced once the parameter is made.
        TypeRecord* a = NewDynamicArrayType(StdType(kStdInteger));
        DeclareType(name, a);
        Symbol* p = TypeParam(param, a, 0);
        // A dynamic array keeps its element type in the array record it refers to, so the
        // placeholder is replaced there; the static array below holds the element in its own
        // record.
        a->dyn.arrayType->arr.elementType = p->type;
        a->gen.typeParams = ParamList({p});
        return a;
    };
    TypeRecord* arr1 = dynArray("TArr1`1", "T");
    TypeRecord* arr2 = dynArray("TArr2`1", "U");
    // Static arrays over one index type.
    TypeRecord* index = NewIndexType(StdType(kStdInteger), 0, 3);
    auto staticArray = [&](const char* name) {
        TypeRecord* a = NewArrayType(index, StdType(kStdInteger), 4);
        DeclareType(name, a);
        Symbol* p = TypeParam("T", a, 0);
        a->arr.elementType = p->type;
        a->gen.typeParams = ParamList({p});
        return a;
    };
    TypeRecord* fixed1 = staticArray("TFixed1`1");
    TypeRecord* fixed2 = staticArray("TFixed2`1");
    Resume(main);
    // With T = foo in one and U = foo in the other, both elements become foo, so the differing
    // parameter names do not matter. In the next check they become foo and bar, and the answer is
    // 0.
    EXPECT_EQ(IdenticalInstantiatedTypes(NewGenericInstType(arr1, Args({foo})), NewGenericInstType(arr2, Args({foo})),
                                         nullptr, nullptr),
              1);
    EXPECT_EQ(IdenticalInstantiatedTypes(NewGenericInstType(arr1, Args({foo})), NewGenericInstType(arr2, Args({bar})),
                                         nullptr, nullptr),
              0);
    EXPECT_EQ(IdenticalInstantiatedTypes(NewGenericInstType(fixed1, Args({baz})),
                                         NewGenericInstType(fixed2, Args({baz})), nullptr, nullptr),
              1);
    EXPECT_EQ(IdenticalInstantiatedTypes(NewGenericInstType(fixed1, Args({baz})),
                                         NewGenericInstType(fixed2, Args({foo})), nullptr, nullptr),
              0);
    // An array against a pointer over the same argument: other forms.
    TypeRecord* pointerGeneric = NewPointerType(StdType(kStdInteger), nullptr);
    DeclareType("TPtr`1", pointerGeneric);
    Symbol* p = TypeParam("T", pointerGeneric, 0);
    // The element reached is foo on both sides of the check below, so a walk that skipped the form
    // and compared just what lies beneath would answer 1.
    pointerGeneric->ptr.baseType = p->type;
    pointerGeneric->gen.typeParams = ParamList({p});
    EXPECT_EQ(IdenticalInstantiatedTypes(NewGenericInstType(arr1, Args({foo})),
                                         NewGenericInstType(pointerGeneric, Args({foo})), nullptr, nullptr),
              0);

    // ^K against ^V of TPair are different types; ^K declared twice is one.
    TypeRecord* toK = NewPointerType(k->type, nullptr);
    TypeRecord* toKAgain = NewPointerType(k->type, nullptr);
    TypeRecord* toV = NewPointerType(v->type, nullptr);
    EXPECT_EQ(IdenticalInstantiatedTypes(toK, toV, nullptr, nullptr), 0);
    EXPECT_EQ(IdenticalInstantiatedTypes(toK, toKAgain, nullptr, nullptr), 1);
}

// The parameter of a method's declaration and that of its implementation are separate records with
// separate owners. They are taken for one when they have the same position and the caller names
// the two routines they belong to.
TEST_F(GenericIdentityTest, GenericMethodParametersMatchByPositionWithinTheirRoutines) {
    Symbol* forwardT = nullptr;
    Symbol* bodyT = nullptr;
    // Both methods put their parameter at position 2, the place the class parameter below has in
    // TNode, so an equal position alone cannot explain a match.
    TypeRecord* forward = GenericMethodType(2, &forwardT);
    TypeRecord* body = GenericMethodType(2, &bodyT);
    TypeRecord* classParam = x->type;  // position 2 of TNode
    TypeList* forwardArgs = Args({forwardT->type});
    TypeList* bodyArgs = Args({bodyT->type});
    EXPECT_EQ(IdenticalGenericTypeArgsForProcParam(forwardArgs, bodyArgs, forward, body), 1);
    // Positions are equal here, 2 and 2, but one parameter belongs to a routine and the other to a
    // class, so they stay different; the next line exchanges the sides.
    EXPECT_EQ(IdenticalGenericTypeArgsForProcParam(forwardArgs, Args({classParam}), forward, node), 0);
    EXPECT_EQ(IdenticalGenericTypeArgsForProcParam(Args({classParam}), bodyArgs, node, body), 0);
    // Inside an instance of a generic type, as parameter types of the two declarations.
    TypeRecord* a = NewGenericInstType(pair, Args({forwardT->type, foo}));
    TypeRecord* b = NewGenericInstType(pair, Args({bodyT->type, foo}));
    EXPECT_EQ(IdenticalInstantiatedTypes(a, b, forward, body), 1);
    // Without the routines, the two parameters belong to owners that are not one type.
    EXPECT_EQ(IdenticalInstantiatedTypes(a, b, nullptr, nullptr), 0);
    // The compatibility test of parameter types reaches the same answer through its hooks.
    EXPECT_EQ(SameParType(forwardT->type, bodyT->type, forward, body, nullptr, nullptr), 1);
    EXPECT_EQ(SameParType(forwardT->type, classParam, forward, body, nullptr, nullptr), 0);

    Symbol* otherT = nullptr;
    // Position 1 instead of 2, so the position test has a case to refuse.
    TypeRecord* other = GenericMethodType(1, &otherT);
    EXPECT_EQ(IdenticalGenericMethodParamPos(forwardT->type, otherT->type), 0);
    // The position test ignores the owner and accepts the two parameters, while the stricter test
    // below also needs one owner and refuses the same pair.
    EXPECT_EQ(IdenticalGenericMethodParamPos(forwardT->type, bodyT->type), 1);
    (void)other;
    // One owner: the parameter is identical to itself by position and owner.
    EXPECT_EQ(IdenticalGenericMethodParam(forwardT->type, forwardT->type), 1);
    EXPECT_EQ(IdenticalGenericMethodParam(forwardT->type, bodyT->type), 0);
}

// Asking for compatibility reports an error on a mismatch, while asking for identity gives the
// same answer without a message. Callers that merely probe need the silent one.
TEST_F(GenericIdentityTest, CompatibilityOfMethodParametersReportsAMismatch) {
    Symbol* t = nullptr;
    Symbol* u = nullptr;
    TypeRecord* method = GenericMethodType(0, &t);
    TypeRecord* other = GenericMethodType(1, &u);
    (void)other;
    EXPECT_EQ(CompTypes(t->type, t->type), 1);
    // Checked before the failing call, so that the single message counted afterwards is known to
    // come from the mismatch and not from the successful comparison.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(CompTypes(t->type, u->type), 0);
    // An assertion that ends the test, because the next line reads the first message and there may
    // be none.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.substr(0, 5), "E2008") << host.messages[0].text;
    // The same question through the general identity stays silent.
    EXPECT_EQ(IdenticalTypes(t->type, u->type), 0);
    // Still the one message from before: the identity test added nothing.
    EXPECT_EQ(host.messages.size(), 1u);
    (void)method;
}

// Class references over one generic are told apart by their argument lists when they have them,
// and by their parameter lists when they refer to the definition.
TEST_F(GenericIdentityTest, ClassReferencesCompareArgumentsAndParameterNames) {
    // Each reference names pair both as its class and as its generic type, so two of them can
    // differ only in the lists passed in. A null list leaves that side out.
    auto classRef = [&](TypeList* args, Symbol* params) {
        TypeRecord* r = NewClassRefType(pair);
        r->gen.genericType = pair;
        r->gen.typeArgs = args;
        r->gen.typeParams = params;
        return r;
    };
    EXPECT_EQ(IdenticalClassRefType(classRef(Args({foo, bar}), nullptr), classRef(Args({foo, bar}), nullptr)), 1);
    EXPECT_EQ(IdenticalClassRefType(classRef(Args({foo, bar}), nullptr), classRef(Args({foo, baz}), nullptr)), 0);
    EXPECT_EQ(IdenticalClassRefType(classRef(nullptr, ParamList({k, v})), classRef(nullptr, ParamList({k, v}))), 1);
    // Same owner and same position as V but another name: for class references the name of a
    // parameter counts, not just its place.
    Symbol* renamed = TypeParam("W", pair, 1);
    EXPECT_EQ(IdenticalClassRefType(classRef(nullptr, ParamList({k, v})), classRef(nullptr, ParamList({k, renamed}))),
              0);
    // Through the compatibility test of class references.
    EXPECT_EQ(CompTypesNoError(NewClassRefType(pair), NewClassRefType(pair)), 1);
    EXPECT_EQ(CompTypesNoError(NewClassRefType(pair), NewClassRefType(foo)), 0);
    // References to two different classes never match.
    EXPECT_EQ(IdenticalClassRefType(NewClassRefType(foo), NewClassRefType(bar)), 0);
    // Two separate records referring to one class are the same type, so the records themselves are
    // not what is compared.
    EXPECT_EQ(IdenticalClassRefType(NewClassRefType(foo), NewClassRefType(foo)), 1);
}

// Parameter lists agree when they have the same length, names that are equal apart from case, and
// the same constraints and constraint flags.
TEST_F(GenericIdentityTest, ParameterListsCompareNamesWithoutCaseAndConstraints) {
    Symbol* lowerK = TypeParam("k", pair, 0);
    EXPECT_EQ(IdenticalGenericParamList(ParamList({k, v}), ParamList({lowerK, v})), 1);
    EXPECT_EQ(IdenticalGenericParamList(ParamList({k, v}), ParamList({k})), 0);
    // The parameters made from here on share the name K, the owner and the position, so the checks
    // below turn on constraints and flags alone.
    Symbol* constrained = TypeParam("K", pair, 0);
    constrained->type->param.constraints = Args({foo});
    Symbol* constrainedAgain = TypeParam("K", pair, 0);
    constrainedAgain->type->param.constraints = Args({foo});
    Symbol* otherConstraint = TypeParam("K", pair, 0);
    otherConstraint->type->param.constraints = Args({bar});
    Symbol* classConstraint = TypeParam("K", pair, 0);
    classConstraint->type->param.constraints = Args({foo});
    // The constraint list equals that of constrained, so the flags are the sole difference and
    // have to be compared too.
    classConstraint->type->param.flags = 4;
    EXPECT_EQ(IdenticalGenericParamList(ParamList({constrained}), ParamList({constrainedAgain})), 1);
    EXPECT_EQ(IdenticalGenericParamList(ParamList({constrained}), ParamList({otherConstraint})), 0);
    EXPECT_EQ(IdenticalGenericParamList(ParamList({constrained}), ParamList({classConstraint})), 0);
    EXPECT_EQ(IdenticalGenericParamList(ParamList({constrained}), ParamList({k})), 0);
}

// A type parameter's place is expressed relative to a base type: how many levels outwards its
// owner lies, and its index among the parameters of that level.
TEST_F(GenericIdentityTest, RelativePositionsOfTypeParameters) {
    struct Case {
        TypeRecord* param;
        TypeRecord* base;
        std::int32_t level;
        std::int32_t relative;
    };
    // A copy of K owned by the nested class sits one level outwards.
    Symbol* nodeK = TypeParam("K", node, 0);
    Symbol* nodeV = TypeParam("V", node, 1);
    // TNode repeats K and V at positions 0 and 1 before its own parameter at position 2, so that
    // one has level 0 and relative position 2 - 2 = 0, while the repeated K and V have level 1 and
    // keep 0 and 1. The last row asks about the pair's own K, which TNode does not own, and
    // expects level -1.
    const Case cases[] = {
        {x->type, node, 0, 0},     {k->type, pair, 0, 0},     {v->type, pair, 0, 1},
        {nodeK->type, node, 1, 0}, {nodeV->type, node, 1, 1}, {k->type, node, -1, 0},
    };
    for (const Case& c : cases) {
        // No row expects 99, so an output the call leaves unset shows up as a failure instead of
        // passing by chance.
        std::int32_t level = 99, relative = 99;
        GetTypeParamRelPos(c.param, c.base, &level, &relative);
        EXPECT_EQ(level, c.level) << c.param->typeSym->name;
        EXPECT_EQ(relative, c.relative) << c.param->typeSym->name;
    }
}

// Parameters of two unrelated generic types correspond when each has the same place within its own
// base. Class parameters are matched with class parameters and method parameters with method
// parameters.
TEST_F(GenericIdentityTest, ParametersMatchAcrossBasesByTheirPlace) {
    TypeRecord* other = Class("TOther`2");
    Symbol* a = TypeParam("A", other, 0);
    Symbol* b = TypeParam("B", other, 1);
    other->gen.typeParams = ParamList({a, b});
    Symbol* methodT = nullptr;
    Symbol* otherMethodT = nullptr;
    // Both method parameters have position 0, as K and A do among the class parameters, so the
    // position alone cannot tell the two kinds apart.
    TypeRecord* method = GenericMethodType(0, &methodT);
    TypeRecord* otherMethod = GenericMethodType(0, &otherMethodT);
    // A base joins a generic type with one of its routines. The first type of a comparison is
    // placed by the first base and the second type by the second, so types and bases must be
    // passed in the same order.
    GenericBase basePair, baseOther;
    InitGenericBaseType(&basePair, pair, nullptr, method);
    InitGenericBaseType(&baseOther, other, nullptr, otherMethod);
    EXPECT_EQ(basePair.baseType, pair);
    EXPECT_EQ(basePair.routineType, method);
    // K is at place 0 of TPair and A at place 0 of TOther, so they correspond; B is at place 1 and
    // does not.
    EXPECT_EQ(MatchingGenericParamGB(k->type, a->type, &basePair, &baseOther), 1);
    EXPECT_EQ(MatchingGenericParamGB(k->type, b->type, &basePair, &baseOther), 0);
    EXPECT_EQ(MatchingGenericParamGB(methodT->type, otherMethodT->type, &basePair, &baseOther), 1);
    // A method parameter never matches a class parameter at the same position.
    EXPECT_EQ(MatchingGenericParamGB(methodT->type, a->type, &basePair, &baseOther), 0);
    EXPECT_EQ(MatchingGenericParamGB(k->type, otherMethodT->type, &basePair, &baseOther), 0);
    // A method parameter of another routine than the base's does not take its place.
    Symbol* strayT = nullptr;
    // The returned routine type is dropped because neither base refers to it; the position is 0
    // again, so the owner is the reason for the refusal.
    GenericMethodType(0, &strayT);
    EXPECT_EQ(MatchingGenericParamGB(strayT->type, otherMethodT->type, &basePair, &baseOther), 0);

    // A base owns the parameters of its type and those of its routine; A belongs to the other base
    // and is refused.
    EXPECT_EQ(IsOwnGenParam(k->type, &basePair), 1);
    EXPECT_EQ(IsOwnGenParam(methodT->type, &basePair), 1);
    EXPECT_EQ(IsOwnGenParam(a->type, &basePair), 0);

    // Instances over the two bases' parameters in the same places.
    TypeRecord* list = Class("TList`1");
    list->gen.typeParams = ParamList({TypeParam("T", list, 0)});
    // All three are instances of one generic, so the result depends on where the argument lies in
    // its base: K and A at place 0, B at place 1.
    TypeRecord* overPair = NewGenericInstType(list, Args({k->type}));
    TypeRecord* overOther = NewGenericInstType(list, Args({a->type}));
    TypeRecord* overOtherB = NewGenericInstType(list, Args({b->type}));
    EXPECT_EQ(MatchingInstantiatedTypesGB(overPair, overOther, &basePair, &baseOther), 1);
    EXPECT_EQ(MatchingInstantiatedTypesGB(overPair, overOtherB, &basePair, &baseOther), 0);
    // The lists mix both kinds of comparison: K and A match by place, foo is matched as an
    // ordinary type. In the check after it the second list ends early, which gives 0.
    EXPECT_EQ(IdenticalGenericTypeArgsForProcParamGB(Args({k->type, foo}), Args({a->type, foo}), &basePair, &baseOther),
              1);
    EXPECT_EQ(IdenticalGenericTypeArgsForProcParamGB(Args({k->type, foo}), Args({a->type}), &basePair, &baseOther), 0);
    // Two generic definitions match only when they are one.
    EXPECT_EQ(MatchingInstantiatedTypesGB(pair, pair, &basePair, &baseOther), 1);
    EXPECT_EQ(MatchingInstantiatedTypesGB(pair, other, &basePair, &baseOther), 0);
    // A plain side gives no match.
    EXPECT_EQ(MatchingInstantiatedTypesGB(foo, overPair, &basePair, &baseOther), 0);
}

// A type is open when a type parameter can be reached through its parts: base, element, result,
// routine parameters or instance arguments. The generic definition itself is not open in this
// sense, as it has no arguments, although the test of generic types further down does call it
// open.
TEST_F(GenericIdentityTest, OpennessFollowsTheStructure) {
    TypeRecord* dynOfK = NewDynamicArrayType(k->type);
    TypeRecord* dynOfFoo = NewDynamicArrayType(foo);
    TypeRecord* routineWithResult = NewProcedureType();
    routineWithResult->proc.resultType = k->type;
    TypeRecord* routineWithParam = NewProcedureType();
    // The result mentions no parameter, so the answer has to come from the parameter list, where V
    // lies behind a pointer.
    routineWithParam->proc.resultType = StdType(kStdUntyped);
    routineWithParam->proc.params = NewSymbol(kSymValParam, NewPointerType(v->type, nullptr), "A");
    // Result and parameter are both filled in with closed types, so both places have to be
    // examined before the answer can be 0.
    TypeRecord* closedRoutine = NewProcedureType();
    closedRoutine->proc.resultType = foo;
    closedRoutine->proc.params = NewSymbol(kSymValParam, bar, "A");
    struct Case {
        const char* what;
        TypeRecord* type;
        int open;
    } cases[] = {
        {"type parameter", k->type, 1},
        {"pointer to parameter", NewPointerType(k->type, nullptr), 1},
        {"pointer to class", NewPointerType(foo, nullptr), 0},
        {"dynamic array of parameter", dynOfK, 1},
        {"dynamic array of class", dynOfFoo, 0},
        {"array of parameter", NewArrayType(NewIndexType(StdType(kStdInteger), 0, 1), v->type, 2), 1},
        {"set of parameter", NewSetType(k->type, 4), 1},
        {"routine with open result", routineWithResult, 1},
        {"routine with open parameter", routineWithParam, 1},
        {"closed routine", closedRoutine, 0},
        {"file of parameter", NewFileType(k->type), 1},
        {"open instance", NewGenericInstType(pair, Args({foo, k->type})), 1},
        {"closed instance", NewGenericInstType(pair, Args({foo, bar})), 0},
        {"instance over an open instance",
         NewGenericInstType(pair, Args({foo, NewGenericInstType(pair, Args({k->type, bar}))})), 1},
        {"plain class", foo, 0},
        {"generic definition", pair, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOpenConstructedType(c.type), c.open) << c.what;
    // A missing type is accepted and counts as not open, so callers need no check of their own.
    EXPECT_EQ(IsOpenConstructedType(nullptr), 0);
    // One open element makes the whole list open, even when a closed one comes before it.
    EXPECT_EQ(IsOpenConstructedGenericTypeArgs(Args({foo, dynOfK})), 1);
    EXPECT_EQ(IsOpenConstructedGenericTypeArgs(Args({foo, dynOfFoo})), 0);
    EXPECT_EQ(IsOpenGenericInstType(NewGenericInstType(pair, Args({k->type, bar}))), 1);
    EXPECT_EQ(IsOpenGenericInstType(NewGenericInstType(pair, Args({foo, bar}))), 0);
}

// The instances are built by hand from class records, so what decides is the generic type and the
// arguments stored in them. A definition counts as open, and a class with no generic information
// as closed.
TEST_F(GenericIdentityTest, OpenAndClosedGenericTypes) {
    TypeRecord* openInstance = Class("TOpen");
    openInstance->gen.genericType = pair;
    openInstance->gen.typeArgs = Args({k->type, foo});
    TypeRecord* closedInstance = Class("TClosed");
    closedInstance->gen.genericType = pair;
    closedInstance->gen.typeArgs = Args({bar, foo});
    EXPECT_EQ(IsOpenInstantiatedType(pair), 1);
    EXPECT_EQ(IsClosedInstantiatedType(pair), 0);
    EXPECT_EQ(IsOpenInstantiatedType(foo), 0);
    EXPECT_EQ(IsClosedInstantiatedType(foo), 1);
    EXPECT_EQ(IsOpenInstantiatedType(openInstance), 1);
    EXPECT_EQ(IsClosedInstantiatedType(openInstance), 0);
    EXPECT_EQ(IsOpenInstantiatedType(closedInstance), 0);
    EXPECT_EQ(IsClosedInstantiatedType(closedInstance), 1);
    // A form that carries no generic information is neither.
    TypeRecord* set = NewSetType(k->type, 4);
    EXPECT_EQ(IsOpenInstantiatedType(set), 0);
    EXPECT_EQ(IsClosedInstantiatedType(set), 0);
    // The compatibility tests see the same answer through their hook.
    ASSERT_NE(typeCheckServices.isOpenInstantiatedType, nullptr);
    EXPECT_EQ(typeCheckServices.isOpenInstantiatedType(openInstance), 1);
}

// The walk has to remember the types it has entered, or a type that is its own argument would send
// it round without end.
TEST_F(GenericIdentityTest, ATypeReachingItselfThroughAnInstanceDoesNotLoop) {
    // PNode = ^TBox<PNode>, with TBox<T> a generic record.
    TypeRecord* box = Record("TBox`1");
    box->gen.typeParams = ParamList({TypeParam("T", box, 0)});
    // The pointer is created without a base because the instance it points to needs the pointer as
    // its argument; setting the base afterwards closes the loop.
    TypeRecord* pointer = NewPointerType(nullptr, nullptr);
    DeclareType("PNode", pointer);
    pointer->ptr.baseType = NewGenericInstType(box, Args({pointer}));
    EXPECT_EQ(IsOpenConstructedType(pointer), 0);
    // The same loop with a parameter beside it is open.
    TypeRecord* openPointer = NewPointerType(nullptr, nullptr);
    TypeRecord* twoBox = Record("TTwo`2");
    twoBox->gen.typeParams = ParamList({TypeParam("A", twoBox, 0), TypeParam("B", twoBox, 1)});
    // The loop comes first in the list and K second. Meeting a type again may end that branch
    // only, since the walk must still go on to K to find the type open.
    openPointer->ptr.baseType = NewGenericInstType(twoBox, Args({openPointer, k->type}));
    EXPECT_EQ(IsOpenConstructedType(openPointer), 1);
}

// A type shared by several arguments must be examined once and its result kept, otherwise the time
// doubles with each level.
TEST_F(GenericIdentityTest, InstancesSharedBySeveralArgumentsAreExaminedOnce) {
    // Each level names the one below twice: walked path by path, the test would visit 2^100 types.
    TypeRecord* level = NewGenericInstType(pair, Args({foo, bar}));
    // The loop adds 100 instances to the first one, so 101 records stand behind the 2^100 paths.
    for (int i = 0; i < 100; ++i) level = NewGenericInstType(pair, Args({level, level}));
    EXPECT_EQ(IsOpenConstructedType(level), 0);
    EXPECT_EQ(IsOpenConstructedGenericTypeArgs(Args({level, level})), 0);
    TypeRecord* open = NewGenericInstType(pair, Args({level, k->type}));
    // The closed chain occurs twice here, beside the open instance and inside it. Skipping it the
    // second time must not hide the K that follows.
    EXPECT_EQ(IsOpenConstructedType(NewGenericInstType(pair, Args({level, open}))), 1);
}

// The walk refuses a form it does not know with an internal error instead of treating the type as
// closed.
TEST_F(GenericIdentityTest, AFormBeyondTheLastIsAnInternalError) {
    TypeRecord* broken = NewPointerType(foo, nullptr);
    // The form is overwritten after creation, which turns an otherwise valid pointer into a record
    // no form matches.
    broken->form = kFormCount;
    // The call runs under Protected, which answers non-zero when the internal error cuts it short,
    // so the test can go on and look at the message.
    EXPECT_NE(Protected([&] { IsOpenConstructedType(broken); }), 0);
    // Reading the last message of an empty list would be undefined, so the test ends here if
    // nothing was reported.
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("G2472"), std::string::npos) << host.messages.back().text;
}

}  // namespace
