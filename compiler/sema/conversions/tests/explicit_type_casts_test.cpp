// Explicit type casts: reinterpretation of same-size values, narrowing that leaves no variable,
// real conversions by value, the invalid casts, suspicious character-pointer casts, and the class
// and interface casts that come first.

#include <gmock/gmock.h>

#include <string>

#include "class_types.h"
#include "diagnostics.h"
#include "explicit_type_casts.h"
#include "expression_hooks.h"
#include "expression_parser_fixture.h"
#include "interface_entries.h"
#include "options.h"
#include "scanner_state.h"
#include "string_conversions.h"
#include "symbol_names.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ExplicitTypeCastTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        DeclareSystemStringTypes();
        msgOptions.warnStates[44] = msgOptions.warnStates[48] = 1;
        savedQ = compOptions.switches['Q' - 'A'];
        compOptions.switches['Q' - 'A'] = 0;
        // A type parameter's nil is the analyser's generic cast here, whether or not an earlier
        // test started the library (whose code emission makes it Default's deferred call).
        savedDefault = expressionHooks.defaultValue;
        expressionHooks.defaultValue = nullptr;
        single = Type("Single");
        r8a = Record("R8A");
        SetTypeSize(r8a, 8);
        r8b = Record("R8B");
        SetTypeSize(r8b, 8);
        r4 = Record("R4");
        SetTypeSize(r4, 4);
    }
    void TearDown() override {
        compOptions.switches['Q' - 'A'] = savedQ;
        expressionHooks.defaultValue = savedDefault;
        ExprParserTest::TearDown();
    }
    Node* (*savedDefault)(TypeRecord*, Symbol*) = nullptr;
    std::string Outcome(Node* n) const {
        if (n == ErrorNode()) return "error";
        return Dump(n);
    }
    // The operand under a chain of conversions.
    static Node* Innermost(Node* n) {
        while (!IsSymbolLeaf(n) && n->kind == kNodeConvert) n = n->op1;
        return n;
    }
    void Clear() {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
    }
    std::uint8_t savedQ = 0;
    TypeRecord* single = nullptr;
    TypeRecord* r8a = nullptr;
    TypeRecord* r8b = nullptr;
    TypeRecord* r4 = nullptr;
};

struct CastCase {
    TypeRecord* target;
    Node* operand;
    const char* tree;
    std::vector<std::string> codes;
};

TEST_F(ExplicitTypeCastTest, CastsByTheFormsOfTheTwoTypes) {
    Node* i = Var("I", Std(kStdInteger));
    Node* s = Var("S", single);
    Node* ra = Var("RA", r8a);
    Node* rs = Var("RS", r4);
    Node* u = Var("U", UnicodeStringType());
    Node* f = Var("F", NewProcedureType(), kSymProc);
    Node* untyped = Var("X", Std(kStdUntyped), kSymVarParam);
    Node* value = Var("Y", Std(kStdUntyped), kSymValParam);
    const CastCase cases[] = {
        {r8b, ra, "(29 null RA)", {"W1048"}},  // same size: the memory seen as the other record
        {r8b, rs, "error", {"E2089"}},
        {Std(kStdInteger), s, "error", {"E2089"}},
        {Std(kStdInteger), f, "error", {"E2089"}},
        {PCharType(), u, "(29 null U)", {"W1044"}},
        {Std(kStdByte), untyped, "(29 null X)", {}},
        {Std(kStdByte), value, "error", {"E2089"}},
        {Std(kStdInt64), i, "(174 I)", {}},
        {Std(kStdInteger), Int(7), "7", {}},
    };
    for (const CastCase& c : cases) {
        Clear();
        Node* n = TypeCastOf(c.target, c.operand);
        EXPECT_EQ(Outcome(n), c.tree) << GetTypeName(c.target) << "(" << Dump(c.operand) << ")";
        EXPECT_EQ(Codes(), c.codes) << GetTypeName(c.target) << "(" << Dump(c.operand) << ")";
        if (n != ErrorNode()) {
            EXPECT_EQ(n->type, c.target);
        }
    }
    // By value; the x86 build may go through Extended on the way.
    Clear();
    Node* real = TypeCastOf(single, i);
    EXPECT_EQ(real->kind, kNodeConvert);
    EXPECT_EQ(real->type, single);
    EXPECT_EQ(Innermost(real), i);
    Clear();
    TypeCastOf(r4, ra);
    EXPECT_THAT(Texts(), ElementsAre("E2089 Invalid typecast"));
}

TEST_F(ExplicitTypeCastTest, NarrowingLeavesNoVariable) {
    Node* i = Var("I", Std(kStdInteger));
    Node* narrowed = TypeCastOf(Std(kStdByte), i);
    EXPECT_EQ(narrowed->type, Std(kStdByte));
    EXPECT_EQ(narrowed->valueFlags & kValAssignable, 0);
    EXPECT_NE(narrowed, i);

    compOptions.switches['Q' - 'A'] = 1;
    Node* checked = TypeCastOf(Std(kStdByte), i);
    EXPECT_EQ(Dump(checked), "(174 I)");
    EXPECT_EQ(checked->valueFlags & kValAssignable, 0);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(ExplicitTypeCastTest, ClassAndInterfaceCastsComeFirst) {
    TypeRecord* tObject = Class("TObject");
    TypeRecord* tMine = Class("TMine", tObject);
    tMine->st.cls.vmtSym = NewVMT(tMine);
    TypeRecord* intf = NewInterfaceType(nullptr);
    DeclareType("IThing", intf);
    InterfaceEntry* entry = NewInterface(intf);
    SetInterfaceSlotOffset(entry, 12);
    tMine->st.interfaces = entry;
    tMine->st.cls.classFlags |= kClassFlagHasInterfaces;

    Node* o = Var("O", tObject);
    Node* m = Var("M", tMine);
    Node* it = Var("It", intf);
    EXPECT_EQ(TypeCastOf(tObject, o), o);
    EXPECT_EQ(Dump(TypeCastOf(tMine, o)), "(29 null O)");
    EXPECT_EQ(Dump(TypeCastOf(intf, m)), "(43 M -12)");
    EXPECT_EQ(Dump(TypeCastOf(tMine, it)), "(218 .TMine It)");
    EXPECT_EQ(Outcome(TypeCastOf(intf, o)), "error");  // TObject lists no interface
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
}

TEST_F(ExplicitTypeCastTest, TheOperandIsReadUpToTheClosingParenthesis) {
    Var("I", Std(kStdInteger));
    Node* n = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open("I + 1) ");
                  n = TypeCast(single);
              }),
              0);
    EXPECT_EQ(n->type, single);
    EXPECT_EQ(Dump(Innermost(n)), "(42 I 1)");
    EXPECT_EQ(::token.code, tEndOfFile);
    EXPECT_THAT(Codes(), IsEmpty());
}

}  // namespace

namespace {

TEST_F(ExplicitTypeCastTest, ExpandedGenericCastsViewOrConvert) {
    Node* i = Var("I", Std(kStdInteger));
    Node* p = Var("P", Std(kStdPointer));
    EXPECT_EQ(Dump(ExpandGenericCast(Std(kStdCardinal), i)), "(29 null I)");
    EXPECT_TRUE(ExpandGenericCast(Std(kStdCardinal), i)->valueFlags & kValYields);
    TypeRecord* routine = NewProcedureType();
    Node* asRoutine = ExpandGenericCast(routine, p);
    if (routine->size == Std(kStdPointer)->size) {
        EXPECT_EQ(asRoutine->kind, kNodeField);
        EXPECT_FALSE(asRoutine->valueFlags & kValYields);  // a routine value is called, not read
    }
    Node* widened = ExpandGenericCast(Std(kStdInt64), i);
    EXPECT_EQ(widened->type, Std(kStdInt64));
    EXPECT_NE(widened->kind, kNodeField);
    EXPECT_EQ(ExpandGenericCast(Type("Single"), i), nullptr);  // left to the caller
}

}  // namespace

namespace {

TEST_F(ExplicitTypeCastTest, TypeParameterCastsFollowTheirRating) {
    TypeRecord* objects = NewGenericParamType(NewSymbol(kSymType, nullptr, "T"), nullptr, nullptr);
    objects->param.flags = 4;
    TypeRecord* plain = NewGenericParamType(NewSymbol(kSymType, nullptr, "U"), nullptr, nullptr);
    TypeRecord* tObject = Class("TObject");
    Node* o = Var("O", tObject);
    Node* p = Var("P", Std(kStdPointer));
    Node* b = Var("B", Std(kStdByte));

    EXPECT_EQ(Dump(TypeCastOf(objects, o)), "(29 null O)");
    Node* pointerSized = TypeCastOf(objects, p);
    EXPECT_EQ(pointerSized->kind, kNodeGenericCast);
    EXPECT_TRUE(pointerSized->valueFlags & kValAssignable);  // stays a variable
    Node* other = TypeCastOf(objects, b);
    EXPECT_EQ(other->kind, kNodeGenericCast);
    EXPECT_FALSE(other->valueFlags & kValAssignable);
    EXPECT_EQ(TypeCastOf(objects, MakeConst(Std(kStdPointer), 0))->kind, kNodeGenericCast);  // nil: its default
    EXPECT_THAT(Codes(), ElementsAre("W1048"));  // the reinterpreted class value, with UNSAFE_CAST on
    EXPECT_EQ(TypeCastOf(plain, o), ErrorNode());
    EXPECT_EQ(TypeCastOf(tObject, Var("X", plain)), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("W1048", "E2089"));
}

}  // namespace
