// Generic parameter and argument lists: units of types, counting and walking the lists, the
// arguments a type has inside its definition and those a container passes on, complete argument
// lists of nested generic types, and the argument lists of a generic method's body.
//
// Unit Pairs declares TPair<K,V> = class with TNode<X> = class, the plain class TInner and a set
// of K inside; unit Main declares TFoo, TBar and TBaz.

#include <gmock/gmock.h>

#include <vector>

#include "attributes.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "type_replace_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;

class GenericArgsTest : public GenericsTest {
protected:
    void SetUp() override {
        GenericsTest::SetUp();
        pairs = OpenUnit("Pairs");
        pair = Class("TPair`2");
        pair->gen.typeParams = Params({Param("K", pair, 0), Param("V", pair, 1)});
        K = pair->gen.typeParams->type;
        V = pair->gen.typeParams->next->type;
        node = Class("TNode`1", nullptr, pair);
        Symbol* x = Param("X", node, 2);
        X = x->type;
        node->gen.typeParams = CopyGenericParamsInForce(pair->gen.typeParams, 0);
        LinkGenericParamsAtEnd(&node->gen.typeParams, x);
        inner = Class("TInner", nullptr, pair);
        inner->gen.typeParams = CopyGenericParamsInForce(pair->gen.typeParams, 0);
        setOfK = NewSetType(K, 32);
        setOfK->outerType = pair;
        Resume(mainUnit);
        foo = Named("TFoo");
        bar = Named("TBar");
        baz = Named("TBaz");
        fooBar = MakeGenericInstType(pair, Types({foo, bar}), 0);
    }

    UnitRecord* pairs = nullptr;
    TypeRecord* pair = nullptr;
    TypeRecord* node = nullptr;
    TypeRecord* inner = nullptr;
    TypeRecord* setOfK = nullptr;
    TypeRecord* K = nullptr;
    TypeRecord* V = nullptr;
    TypeRecord* X = nullptr;
    TypeRecord* foo = nullptr;
    TypeRecord* bar = nullptr;
    TypeRecord* baz = nullptr;
    TypeRecord* fooBar = nullptr;  // TPair<TFoo,TBar>, made in Main
};

TEST_F(GenericArgsTest, TypesCountTheParametersOfTheGenericTypesAroundThem) {
    struct Case {
        const char* what;
        TypeRecord* type;
        int total;
        int own;
    } cases[] = {
        {"TPair", pair, 2, 2},
        {"TNode nested in TPair", node, 3, 1},
        {"a plain class nested in TPair", inner, 2, 0},
        {"a set nested in TPair", setOfK, 2, 0},
        {"a plain class", foo, 0, 0},
        {"no type", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountTotalGenericParams(c.type), c.total) << c.what;
        EXPECT_EQ(CountPartialGenericParams(c.type), c.own) << c.what;
    }
    EXPECT_EQ(GetGenericParamList(setOfK), nullptr);
    EXPECT_EQ(GetGenericParamList(node), node->gen.typeParams);
}

TEST_F(GenericArgsTest, TheUnitOfATypeIsTheUnitThatOwnsIt) {
    EXPECT_EQ(GetUnitOfType(pair), pairs);
    EXPECT_EQ(GetUnitOfType(foo), mainUnit);
    EXPECT_EQ(GetUnitOfType(fooBar), mainUnit);
    // A set keeps no unit: the zone that holds it tells.
    EXPECT_EQ(GetUnitOfType(setOfK), pairs);
    EXPECT_EQ(IsExternalType(pair), 1);
    EXPECT_EQ(TypeIsDefinedInThisUnit(pair), 0);
    EXPECT_EQ(IsExternalType(foo), 0);
    EXPECT_EQ(TypeIsDefinedInThisUnit(foo), 1);
    // A record outside every unit zone belongs to no unit, neither this one nor another.
    TypeRecord outside{};
    outside.form = kFormSet;
    EXPECT_EQ(GetUnitOfType(&outside), nullptr);
    EXPECT_EQ(IsExternalType(&outside), 0);
    EXPECT_EQ(TypeIsDefinedInThisUnit(&outside), 0);
}

TEST_F(GenericArgsTest, ListsAreWalkedByCountAndByPosition) {
    Symbol* params = node->gen.typeParams;
    EXPECT_EQ(SkipParamList(params, 2)->type, X);
    EXPECT_EQ(SkipParamList(params, 3), nullptr);
    EXPECT_EQ(SkipParamList(params, 4), nullptr);
    EXPECT_EQ(GetNthGenericParamInList(params, 2)->type, X);
    EXPECT_EQ(GetNthGenericParamInList(params, 3), nullptr);
    EXPECT_EQ(GetGenericParamIndex(SkipParamList(params, 2)), 2);
    // A typed-type symbol stands for the parameter it records.
    Symbol* typed = NewSymbol(kSymType, X, "Y");
    typed->memberNo = 7;
    SetTypedTypeBaseTypeSym(typed, SkipParamList(params, 2));
    EXPECT_EQ(GetGenericParamIndex(typed), 2);

    TypeList* args = Types({foo, bar, baz});
    EXPECT_EQ(SkipTypeArgList(args, 1)->type, bar);
    EXPECT_EQ(SkipTypeArgList(args, 4), nullptr);
    EXPECT_EQ(GetNthGenericTypeArgInList(args, 2), baz);
    EXPECT_EQ(GetNthGenericTypeArgInList(args, 3), nullptr);
    TypeList* head = nullptr;
    EXPECT_EQ(LinkTypeArgsAtEnd(&head, args), args);
    EXPECT_EQ(head, args);
    EXPECT_THAT(Items(LinkTypeArgsAtEnd(&head, Types({foo}))), ElementsAre(foo, bar, baz, foo));
    // Parameter lists are joined the same way; an owner is given only to parameters without one.
    Symbol* a = Param("A", nullptr, 0);
    Symbol* b = Param("B", pair, 1);
    Symbol* joined = nullptr;
    EXPECT_EQ(LinkGenericParamsAtEnd(&joined, a), a);
    EXPECT_EQ(LinkGenericParamsAtEnd(&joined, b), a);
    EXPECT_EQ(a->next, b);
    SetGenericTypeToGenericParamList(joined, node);
    EXPECT_EQ(a->type->param.owner, node);
    EXPECT_EQ(b->type->param.owner, pair);
    EXPECT_THAT(Items(MakeGenericTypeArgsFromGenericParamsN(params, 2)),
                ElementsAre(node->gen.typeParams->type, node->gen.typeParams->next->type));
}

TEST_F(GenericArgsTest, ContainersPassTheirParametersOrArgumentsOn) {
    // Outer then inner parameters, each the parameter's own type.
    EXPECT_THAT(Items(CloneContainerTypeArgsOfContainer(node)), ElementsAre(K, V, X));
    EXPECT_THAT(Items(CloneContainerTypeArgs(node)), ElementsAre(K, V));
    EXPECT_THAT(Items(CloneContainerTypeArgsOfContainer(fooBar)), ElementsAre(foo, bar));
    EXPECT_NE(CloneContainerTypeArgsOfContainer(fooBar), fooBar->gen.typeArgs);
    EXPECT_EQ(CloneContainerTypeArgsOfContainer(setOfK), nullptr);
    EXPECT_EQ(CloneContainerTypeArgs(pair), nullptr);

    // Seen from inside its definition a type has its parameters as arguments.
    EXPECT_THAT(Items(MakeNormalGenericTypeArgsFromTypeParams(node)), ElementsAre(K, V, X));
    EXPECT_THAT(Items(MakeNormalGenericTypeArgsFromTypeParams(fooBar)), ElementsAre(foo, bar));
    EXPECT_EQ(MakeNormalGenericTypeArgsFromTypeParams(foo), nullptr);
    EXPECT_EQ(MakeNormalGenericTypeArgsFromTypeParams(nullptr), nullptr);
}

TEST_F(GenericArgsTest, FullArgumentListsOfReferencesToGenericTypes) {
    TypeList* own = Types({baz});
    struct Case {
        const char* what;
        TypeRecord* container;
        TypeRecord* type;
        TypeList* ownArgs;
        std::vector<TypeRecord*> full;
    } cases[] = {
        {"TNode<TBaz> through TPair<TFoo,TBar>", fooBar, node, Types({baz}), {foo, bar, baz}},
        {"TNode<TBaz> inside TPair", nullptr, node, Types({baz}), {K, V, baz}},
        {"TNode<TBaz> through TPair itself", pair, node, Types({baz}), {K, V, baz}},
        {"TPair<TFoo,TBar>, nested in nothing", nullptr, pair, Types({foo, bar}), {foo, bar}},
        {"the plain TInner inside TPair", nullptr, inner, nullptr, {K, V}},
        {"the plain TInner through TPair<TFoo,TBar>", fooBar, inner, nullptr, {foo, bar}},
        {"a plain class", nullptr, foo, nullptr, {}},
        {"TPair without arguments", nullptr, pair, nullptr, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Items(MakeFullTypeArgs(c.container, nullptr, c.type, c.ownArgs)), c.full) << c.what;
    // No type, or the error type: the own arguments as they are.
    EXPECT_EQ(MakeFullTypeArgs(fooBar, nullptr, nullptr, own), own);
    EXPECT_EQ(MakeFullTypeArgs(fooBar, nullptr, errorType, own), own);
    // An instance of a nested type keeps the enclosing part of its own arguments.
    TypeRecord* fooBarBaz = MakeGenericInstType(node, Types({foo, bar, baz}), 0);
    EXPECT_THAT(Items(MakeFullTypeArgs(nullptr, nullptr, fooBarBaz, Types({foo}))), ElementsAre(foo, bar, foo));
}

TEST_F(GenericArgsTest, ArgumentListsWithTheTypesOwnParametersOrInExpressions) {
    EXPECT_THAT(Items(MakeFullTypeArgsWithParamList(nullptr, node, Types({foo, bar}))), ElementsAre(foo, bar, X));
    // Given parameters are skipped by the enclosing type's count too.
    Symbol* given = Params({Param("A", nullptr, 0), Param("B", nullptr, 1), Param("C", nullptr, 2)});
    EXPECT_THAT(Items(MakeFullTypeArgsWithParamList(given, node, Types({foo}))),
                ElementsAre(foo, given->next->next->type));
    // A plain class nested in TPair has no own parameters.
    EXPECT_THAT(Items(MakeFullTypeArgsWithParamList(nullptr, inner, Types({foo, bar}))), ElementsAre(foo, bar));

    // A generic record local to a method of TPair: the method's class's parameters come first.
    TypeRecord* method = NewProcedureType();
    method->outerType = pair;
    TypeRecord* local = NewRecordType(nullptr);
    local->gen.typeParams = CopyGenericParamsInForce(pair->gen.typeParams, 0);
    Symbol* r = Param("R", local, 2);
    LinkGenericParamsAtEnd(&local->gen.typeParams, r);
    Symbol* localSym = NewSymbol(kSymType, local, "TLocal`1");
    local->typeSym = localSym;
    SetOuterProcSym(localSym, NewSymbol(kSymMethod, method, "Run"));
    EXPECT_THAT(Items(MakeFullTypeArgsWithParamList(nullptr, local, Types({foo, bar}))),
                ElementsAre(foo, bar, r->type));
    // The same record outside any routine has no enclosing parameters to skip.
    SetOuterProcSym(localSym, nullptr);
    EXPECT_EQ(CountTypeList(MakeFullTypeArgsWithParamList(nullptr, local, nullptr)), 3);

    EXPECT_THAT(Items(MakeFullTypeArgsInExpr(node, Types({baz}))), ElementsAre(K, V, baz));
    TypeRecord* fooBarBaz = MakeGenericInstType(node, Types({foo, bar, baz}), 0);
    EXPECT_THAT(Items(MakeFullTypeArgsInExpr(fooBarBaz, Types({foo}))), ElementsAre(foo, bar, foo));
}

TEST_F(GenericArgsTest, TheCommonContainerIsTheFirstTypeBothChainsShare) {
    EXPECT_EQ(FindCommonContainerTypeParams(node, inner), pair);
    EXPECT_EQ(CountCommonContainerTypeParams(node, inner), 2);
    EXPECT_EQ(FindCommonContainerTypeParams(node, node), node);
    EXPECT_EQ(CountCommonContainerTypeParams(node, node), 3);
    EXPECT_EQ(FindCommonContainerTypeParams(node, foo), nullptr);
    EXPECT_EQ(CountCommonContainerTypeParams(node, foo), 0);
    EXPECT_EQ(FindCommonContainerTypeParams(nullptr, node), nullptr);
}

class GenericMethodBodyTest : public GenericArgsTest {
protected:
    // The body of TPair<K,V>.Map<M>: the scope's record holds copies of K, V and M.
    void Enter(bool routineListIsComplete) {
        TypeRecord* routine = NewProcedureType();
        routine->outerType = pair;
        Symbol* m = Param("M", routine, 2);
        M = m->type;
        routine->gen.typeParams = m;
        if (routineListIsComplete) {
            routine->gen.typeParams = CopyGenericParamsInForce(pair->gen.typeParams, 0);
            LinkGenericParamsAtEnd(&routine->gen.typeParams, m);
        }
        TypeRecord* pseudo = NewRecordType(nullptr);
        pseudo->gen.typeParams = Params({Param("K", pseudo, 0), Param("V", pseudo, 1), Param("M", pseudo, 2)});
        copyOfM = pseudo->gen.typeParams->next->next->type;
        copyOfK = pseudo->gen.typeParams->type;
        body = Scope{};
        body.outer = symtabState.curScope;
        body.owner = NewSymbol(kSymProc, routine, "Map");
        body.genericType = pseudo;
        symtabState.curScope = &body;
    }
    void TearDown() override {
        if (symtabState.curScope == &body) symtabState.curScope = body.outer;
        symtabState.typeSectionState = 0;
        GenericArgsTest::TearDown();
    }
    Scope body{};
    TypeRecord* M = nullptr;
    TypeRecord* copyOfM = nullptr;
    TypeRecord* copyOfK = nullptr;
};

TEST_F(GenericMethodBodyTest, OutsideAGenericMethodsBodyTheListIsReturnedAsItIs) {
    TypeList* args = Types({foo, K});
    EXPECT_EQ(FixGenericMethodTypeParamList(args), args);
    Enter(false);
    EXPECT_EQ(FixGenericMethodTypeParamList(nullptr), nullptr);
}

TEST_F(GenericMethodBodyTest, InsideTheBodyTheCopiesStandForTheMethodsParameters) {
    for (bool complete : {false, true}) {
        Enter(complete);
        EXPECT_THAT(Items(FixGenericMethodTypeParamList(Types({copyOfM, foo}))), ElementsAre(M, foo)) << complete;
        // The copies of the class's parameters are no method parameters.
        EXPECT_THAT(Items(FixGenericMethodTypeParamList(Types({copyOfK}))), ElementsAre(copyOfK)) << complete;
        // While a deferred reference is resolved in the method's scope the direction turns.
        symtabState.typeSectionState = 2;
        EXPECT_THAT(Items(FixGenericMethodTypeParamList(Types({M}))), ElementsAre(copyOfM)) << complete;
        symtabState.typeSectionState = 0;
        symtabState.curScope = body.outer;
    }
}

}  // namespace
