// Class and interface casts: derivation through generic ancestors, conversion of a class value to
// the exact interface it lists, is and as decided while compiling or left to run time, and the
// rating of explicit casts of type parameters.

#include <gmock/gmock.h>

#include <string>

#include "class_casts.h"
#include "class_types.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_parser_fixture.h"
#include "interface_entries.h"
#include "symbol_names.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ClassCastTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        // The generic types here are made by hand, without bodies to instantiate: derivation is
        // decided on the instances as they stand, whatever an earlier test of the program installed.
        expressionHooks.instantiateGenericType = nullptr;
        tObject = Class("TObject");
        tObject->st.cls.vmtSym = NewVMT(tObject);
        unknown = Interface("IInterface", nullptr, true);
        withGuid = Interface("IGuid", unknown, true);
        noGuid = Interface("INoGuid", unknown, false);
        derivedIntf = Interface("IDerived", noGuid, false);
        tMine = Class("TMine", tObject);
        tMine->st.cls.vmtSym = NewVMT(tMine);
        tUnrelated = Class("TUnrelated", tObject);
        // TImpl lists IInterface (its root entry, at offset 8), INoGuid at offset 16 and IDerived.
        tImpl = Class("TImpl", tObject);
        Implement(tImpl, unknown, 8);
        Implement(tImpl, noGuid, 16);
        Implement(tImpl, derivedIntf, 24);
        tPlain = Class("TPlain", tObject);
        Implement(tPlain, derivedIntf, 8);
    }
    TypeRecord* Interface(const char* name, TypeRecord* ancestor, bool guid) {
        TypeRecord* t = NewInterfaceType(nullptr);
        t->st.ancestor = ancestor;
        t->st.intf.intfFlags = guid ? 1 : 0;
        DeclareType(name, t);
        return t;
    }
    static void Implement(TypeRecord* k, TypeRecord* i, std::int32_t offset) {
        InterfaceEntry* e = NewInterface(i);
        SetInterfaceSlotOffset(e, offset);
        InterfaceEntry** tail = &k->st.interfaces;
        while (*tail) tail = &(*tail)->next;
        *tail = e;
        k->st.cls.classFlags |= kClassFlagHasInterfaces;
    }
    static Node* TypeOperand(TypeRecord* t) { return SymNode(t->typeSym); }
    TypeRecord* tObject = nullptr;
    TypeRecord* unknown = nullptr;
    TypeRecord* withGuid = nullptr;
    TypeRecord* noGuid = nullptr;
    TypeRecord* derivedIntf = nullptr;
    TypeRecord* tMine = nullptr;
    TypeRecord* tUnrelated = nullptr;
    TypeRecord* tImpl = nullptr;
    TypeRecord* tPlain = nullptr;
};

TEST_F(ClassCastTest, DerivationFollowsGenericAncestorsWithTheDerivedArguments) {
    // TBase<T> = class; TDerived<U> = class(TBase<U>)
    TypeRecord* base = Class("TBase", tObject);
    Symbol* t = NewSymbol(kSymType, nullptr, "T");
    t->type = NewGenericParamType(t, base, nullptr);
    base->gen.typeParams = t;
    TypeRecord* derived = Class("TDerived");
    Symbol* u = NewSymbol(kSymType, nullptr, "U");
    u->type = NewGenericParamType(u, derived, nullptr);
    derived->gen.typeParams = u;
    derived->st.ancestor = NewGenericInstType(base, NewTypeList(u->type));

    TypeRecord* integer = Std(kStdInteger);
    TypeRecord* derivedOfInteger = NewGenericInstType(derived, NewTypeList(integer));
    EXPECT_EQ(IsDerived(derivedOfInteger, NewGenericInstType(base, NewTypeList(integer))), 1);
    EXPECT_EQ(IsDerived(derivedOfInteger, NewGenericInstType(base, NewTypeList(Std(kStdInt64)))), 0);
    EXPECT_EQ(IsDerived(derivedOfInteger, tObject), 1);
    EXPECT_EQ(IsDerived(NewGenericInstType(base, NewTypeList(integer)), derivedOfInteger), 0);
}

TEST_F(ClassCastTest, DerivationByFormPairs) {
    Symbol* p = NewSymbol(kSymType, nullptr, "P");
    TypeRecord* classParam = NewGenericParamType(p, nullptr, nullptr);
    classParam->param.flags = 4;
    Symbol* q = NewSymbol(kSymType, nullptr, "Q");
    TypeRecord* mineParam = NewGenericParamType(q, nullptr, NewTypeList(tMine));
    struct Case {
        TypeRecord* a;
        TypeRecord* b;
        int derived;
    };
    const Case cases[] = {
        {tMine, tObject, 1},
        {tObject, tMine, 0},
        {NewClassRefType(tMine), NewClassRefType(tObject), 1},  // class references by their classes
        {derivedIntf, unknown, 1},
        {classParam, tObject, 1},  // the class constraint reaches the root class
        {classParam, tMine, 0},
        {mineParam, tObject, 1},  // through the constraint
        {mineParam, unknown, 0},
        {Std(kStdInteger), Std(kStdInteger), 0},  // not a pair that derives
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDerived(c.a, c.b), c.derived) << GetTypeName(c.a) << " " << GetTypeName(c.b);
    EXPECT_EQ(CheckIsDerived(tUnrelated, tMine), 0);
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
}

TEST_F(ClassCastTest, ClassesBecomeOnlyTheInterfacesTheyList) {
    Node* impl = Var("Impl", tImpl);
    Node* cast = CastClassToInterface(impl, noGuid);
    ASSERT_EQ(cast->kind, kNodeSub);
    EXPECT_EQ(cast->type, noGuid);
    EXPECT_EQ(cast->op1, impl);
    EXPECT_EQ(cast->op2->ivalue, -16);

    // TPlain lists IDerived only: INoGuid, its ancestor, is not listed.
    EXPECT_EQ(CastClassToInterface(Var("Plain", tPlain), noGuid), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
    EXPECT_EQ(SupportsInterface(tPlain, noGuid), 1);
    EXPECT_EQ(SupportsInterface(tPlain, withGuid), 0);
    EXPECT_EQ(SupportsInterface(Std(kStdInteger), noGuid), 0);
    EXPECT_EQ(SupportsIUnknownInterface(tImpl)->interfaceType, unknown);
    EXPECT_EQ(SupportsIUnknownInterface(tPlain), nullptr);
}

struct IsAsCase {
    Node* left;
    TypeRecord* right;
    bool as;
    const char* tree;
    std::vector<std::string> codes;
};

TEST_F(ClassCastTest, IsAndAsDecidedWhileCompilingWherePossible) {
    Node* o = Var("O", tMine);
    Node* base = Var("Base", tObject);
    Node* intf = Var("Intf", derivedIntf);
    Node* impl = Var("Impl", tImpl);
    const IsAsCase cases[] = {
        {o, tObject, false, "(115 O nil)", {}},
        {o, tUnrelated, false, "error", {"E2010"}},
        {base, tMine, false, "(199 Base (209 .TMine))", {}},
        {intf, withGuid, false, "error", {"E2015"}},
        {base, tMine, true, "(200 Base .TMine)", {}},
        {o, tObject, true, "(174 O)", {}},
        {intf, withGuid, true, "(174 Intf)", {}},
        {intf, noGuid, true, "error", {"E2232"}},
        {impl, noGuid, true, "(174 Impl)", {}},
        {impl, withGuid, true, "(174 (43 Impl -8))", {}},
        {o, withGuid, true, "error", {"E2015"}},  // a class without interfaces
    };
    for (const IsAsCase& c : cases) {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        Node* n = c.as ? MakeStaticAsExpr(c.left, TypeOperand(c.right), 1)
                       : MakeStaticIsExpr(c.left, TypeOperand(c.right), 1);
        std::string what = Dump(c.left) + (c.as ? " as " : " is ") + GetTypeName(c.right);
        EXPECT_EQ(n == ErrorNode() ? "error" : Dump(n), c.tree) << what;
        EXPECT_EQ(Codes(), c.codes) << what;
    }
    host.messages.clear();
    ClearMultipleMessageSupressionCache();
    MakeStaticAsExpr(intf, TypeOperand(noGuid), 1);
    EXPECT_THAT(Texts(), ElementsAre("E2232 Interface 'INoGuid' has no interface identification"));
}

TEST_F(ClassCastTest, WithoutReportsIsAndAsFallBackSilently) {
    Node* o = Var("O", tMine);
    Node* intf = Var("Intf", derivedIntf);
    EXPECT_EQ(Dump(MakeStaticIsExpr(o, TypeOperand(tUnrelated), 0)), "0");
    EXPECT_EQ(Dump(MakeStaticIsExpr(intf, TypeOperand(withGuid), 0)), "0");
    EXPECT_EQ(MakeStaticAsExpr(intf, TypeOperand(noGuid), 0)->kind, kNodeAs);
    EXPECT_EQ(MakeStaticAsExpr(o, TypeOperand(tUnrelated), 0)->kind, kNodeAs);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(ClassCastTest, IsOnATypeParameterWaitsForTheInstance) {
    Symbol* p = NewSymbol(kSymType, nullptr, "P");
    TypeRecord* param = NewGenericParamType(p, nullptr, nullptr);
    param->param.flags = 4;
    p->type = param;
    Node* n = MakeStaticIsExpr(Var("Base", tObject), SymNode(p), 1);
    ASSERT_EQ(n->kind, kNodeIs);
    EXPECT_EQ(n->spare & kNodeDecidedAtInstantiation, kNodeDecidedAtInstantiation);
    EXPECT_EQ(n->op2->kind, kNodeWeakRef);
    Node* plain = MakeStaticIsExpr(Var("B2", tObject), TypeOperand(tMine), 1);
    EXPECT_EQ(plain->spare & kNodeDecidedAtInstantiation, 0);
}

TEST_F(ClassCastTest, TypeParameterCastsAreRatedByConstraints) {
    auto param = [](std::uint32_t flags, TypeList* constraints) {
        TypeRecord* t = NewGenericParamType(NewSymbol(kSymType, nullptr, "T"), nullptr, constraints);
        t->param.flags = flags;
        return t;
    };
    TypeRecord* classParam = param(4, nullptr);
    TypeRecord* mineParam = param(0, NewTypeList(tMine));
    TypeRecord* unrelatedParam = param(0, NewTypeList(tUnrelated));
    TypeRecord* intfParam = param(0, NewTypeList(derivedIntf));
    TypeRecord* plain = param(0, nullptr);
    struct Case {
        TypeRecord* p;
        TypeRecord* t;
        int rating;
    };
    const Case cases[] = {
        {classParam, tMine, 1},
        {classParam, noGuid, 2},
        {classParam, Std(kStdPointer), 3},
        {classParam, Std(kStdByte), 2},
        {plain, tMine, 0},
        {mineParam, tObject, 3},  // related class constraint
        {unrelatedParam, tMine, 1},
        {intfParam, noGuid, 2},
        {intfParam, withGuid, 0},
        {mineParam, Std(kStdPointer), 3},
        {intfParam, Std(kStdPointer), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsGenericParamCastable(c.p, c.t), c.rating) << GetTypeName(c.t);
}

}  // namespace
