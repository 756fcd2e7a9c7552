// List literals: kept untyped where the context keeps them, a set everywhere else or as soon as
// an item is a range, and typed by their consumer: a dynamic array built item by item, a typed
// constant checked item by item, the set, open array or array of const of the chosen overload.

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "assignment_compatibility.h"
#include "call_building.h"
#include "constant_initialisers.h"
#include "expression_state.h"
#include "list_literals.h"
#include "lookup_services.h"
#include "overload_fixture.h"
#include "scanner.h"
#include "symbol_table.h"
#include "string_pointer_operators.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The designators' stand-in: a routine name is called unless a routine value is wanted.
Node* LiteralTestDesignator(Symbol* s, std::uint8_t context) {
    bool routine = (s->kind >= kSymProc && s->kind <= kSymExternalProc) || s->kind == kSymOverloadSet;
    if (!routine || context == ctxProcValue) return SymNode(s);
    TypeRecord* t = s->type;
    return MakeRawCall(SymNode(s), t && t->form == kFormProcedure ? FirstFormalArg(t) : nullptr, nullptr, 0, nullptr);
}

class ListLiteralTest : public OverloadTest {
protected:
    void SetUp() override {
        OverloadTest::SetUp();
        exprParserHooks.designator = LiteralTestDesignator;
        // As the analyser installs it: the operators on strings, pointers and lists.
        exprParserHooks.handleOp = HandleOp;
        lookupServices.concatOverload = [](Symbol* set, Symbol* routine) {
            return ConcatOverload(set, routine, nullptr);
        };
        ints = NewDynamicArrayType(Std(kStdInteger));
        DeclareType("TInts", ints);
        Var("D", ints);
        Var("V", Std(kStdInteger));
        Var("B", Std(kStdByte));
    }
    void TearDown() override {
        lookupServices.concatOverload = nullptr;
        systemTVarRec = nullptr;
        OverloadTest::TearDown();
    }
    static int Items(Node* list) {
        int n = 0;
        for (Node* c = list->op1; c; c = c->op2) ++n;
        return n;
    }
    // The values a dynamic array's building stores, in order: "tmp[offset]=value ...".
    static std::string Stores(Node* n) {
        std::string out;
        if (IsSymbolLeaf(n) || n->kind != kNodeSeq) return "not built";
        for (Node* s = n->op2; !IsSymbolLeaf(s) && s->kind == kNodeSeq; s = s->op2) {
            Node* target = s->op1->op1;
            out += (out.empty() ? "" : " ") + std::to_string(target->ivalue) + "=" + Dump(s->op1->op2);
        }
        return out;
    }
    // The first argument's value of a call.
    static Node* FirstArgument(Node* call) {
        return call && !IsSymbolLeaf(call) && call->op2 ? call->op2->op1 : nullptr;
    }
    TypeRecord* ints = nullptr;
};

TEST_F(ListLiteralTest, ListsStayUntypedOnlyWhereTheContextKeepsThem) {
    struct Case {
        const char* text;
        std::uint8_t context;
        int items;  // -1: a set
    };
    const Case cases[] = {
        {"[1, V]", ctxListExpr | ctxKeepList, 2},
        {"[]", ctxListExpr | ctxKeepList, 0},
        {"[[1, 2], 3]", ctxListExpr | ctxKeepList, 2},
        // A range makes the set at once.
        {"[1..3, V]", ctxListExpr | ctxKeepList, -1},
        {"[1, V]", ctxExpr, -1},
        {"[1, 2] * [2]", ctxExpr, -1},
    };
    for (const Case& c : cases) {
        Node* n = Parse(c.text, c.context);
        if (c.items < 0) {
            EXPECT_EQ(NodeTypeOf(n)->form, kFormSet) << c.text;
        } else {
            ASSERT_TRUE(IsUntypedListLiteral(n)) << c.text;
            EXPECT_EQ(Items(n), c.items) << c.text;
        }
    }
    EXPECT_THAT(Codes(), IsEmpty());
    // A nested list stays a list inside the outer one.
    EXPECT_TRUE(IsUntypedListLiteral(Parse("[[1, 2], 3]", ctxListExpr | ctxKeepList)->op1->op1));
}

TEST_F(ListLiteralTest, DynamicArraysAreBuiltFromTheItemsInOrder) {
    Node* joined = Parse("D := [1, 2] + [V]", ctxStmt);
    ASSERT_EQ(joined->kind, 41) << Dump(joined);
    EXPECT_EQ(Stores(joined->op2), "0=1 4=2 8=V");
    Node* value = joined->op2;
    EXPECT_EQ(GetInt64Value(value->op1->op2->op2->op2->op1), 3);  // the length
    EXPECT_EQ(NodeTypeOf(value), ints);

    Node* empty = Parse("D := []", ctxStmt);
    EXPECT_EQ(empty->op2->kind, kNodeConst);
    EXPECT_EQ(empty->op2->type, ints);
    EXPECT_EQ(empty->op2->value, nullptr);

    // A list joined to a dynamic array is built into one of the array's type first.
    Node* appended = Parse("D + [3, 4]", ctxListExpr | ctxKeepList);
    ASSERT_EQ(appended->kind, 150);
    EXPECT_EQ(Stores(appended->op2), "0=3 4=4");
    EXPECT_EQ(Stores(Parse("[5] + D", ctxListExpr | ctxKeepList)->op1), "0=5");
    EXPECT_THAT(Codes(), IsEmpty());

    Parse("D := [1, 'a']", ctxStmt);
    EXPECT_THAT(Errors(), ElementsAre("E2010 Incompatible types: 'Integer' and 'Char'"));
}

TEST_F(ListLiteralTest, OnlyListsWhoseItemsFitAreAssignable) {
    EXPECT_EQ(IsAssCompat(ints, VoidType(), Parse("[1, V, B]", ctxListExpr | ctxKeepList)), 1);
    EXPECT_EQ(IsAssCompat(ints, VoidType(), Parse("[]", ctxListExpr | ctxKeepList)), 1);
    EXPECT_EQ(IsAssCompat(ints, VoidType(), Parse("[1, 'a']", ctxListExpr | ctxKeepList)), 0);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(ListLiteralTest, AnEmptyListHoldsNothing) {
    Node* in = Parse("V in []");
    ASSERT_EQ(in->kind, kNodeConst);
    EXPECT_EQ(in->type->form, kFormBoolean);
    EXPECT_EQ(GetInt64Value(in), 0);
    Node* three = Parse("V in [1, 3]");
    EXPECT_EQ(three->kind, 142);
    EXPECT_EQ(NodeTypeOf(three->op2)->form, kFormSet);
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_EQ(ListLiteralElementType(Parse("[]", ctxListExpr | ctxKeepList)), nullptr);
    EXPECT_EQ(ListLiteralElementType(Parse("[1000]", ctxListExpr | ctxKeepList)), Std(kStdByte));
}

TEST_F(ListLiteralTest, TypedConstantsCheckEachItem) {
    auto read = [&](const std::string& text) {
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = InitExprOfType(ints);
                  }),
                  0);
        return n;
    };
    Node* empty = read("[]");
    EXPECT_EQ(empty->kind, kNodeConst);
    EXPECT_EQ(empty->type, ints);
    EXPECT_EQ(empty->value, nullptr);
    Node* constants = read("[1, 2]");
    ASSERT_EQ(constants->kind, kNodeListLiteral);
    EXPECT_EQ(Items(constants), 2);
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_EQ(read("[1, V]")->type, errorType);
    EXPECT_THAT(Errors(), ElementsAre("E2026 Constant expression expected"));
}

TEST_F(ListLiteralTest, TheChosenOverloadTypesTheList) {
    Resume(sys);
    systemTVarRec = Record("TVarRec")->typeSym;
    Resume(main);
    Declare(kSymProc, "Fn", Heading(": Integer", kProcFlagFunction));
    DeclareType("TIntFunc", Type("function: Integer"));
    Var("C", NewRealType(kRealComp, 8, 0));
    Routine("S", "(X: TByteSet)");
    Routine("S", "(X: string)");
    Routine("O", "(const X: array of Integer)");
    Routine("O", "(X: string)");
    Routine("R", "(const X: array of TIntFunc)");
    Routine("R", "(X: string)");
    Routine("K", "(const X: array of const)");
    Routine("K", "(X: string)");

    Node* set = FirstArgument(Parse("S([])"));
    ASSERT_EQ(set->kind, kNodeConst);
    EXPECT_EQ(set->type->form, kFormSet);

    // An open array passes its data and high bound: the empty array's bound is -1.
    Node* none = Parse("O([])");
    ASSERT_NE(none->op2, nullptr);
    ASSERT_NE(none->op2->op2, nullptr);
    EXPECT_EQ(GetInt64Value(none->op2->op2->op1), -1);

    auto items = [&](const char* text) {
        Node* data = FirstArgument(Parse(text));
        if (data && !IsSymbolLeaf(data) && data->kind == kNodeAddressOf) data = data->op1;
        std::vector<Node*> out;
        if (!data || IsSymbolLeaf(data) || data->kind != kNodeListLiteral) return out;
        for (Node* c = data->op1; c; c = c->op2) out.push_back(c->op1);
        return out;
    };
    std::vector<Node*> called = items("O([Fn, 2])");
    ASSERT_EQ(called.size(), 2u);
    EXPECT_EQ(called[0]->kind, kNodeCall);
    std::vector<Node*> kept = items("R([Fn])");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0]->kind, kNodeCall);
    std::vector<Node*> varRecs = items("K([B, C, Fn])");
    ASSERT_EQ(varRecs.size(), 3u);
    EXPECT_EQ(NodeTypeOf(varRecs[0])->form, kFormInteger);
    EXPECT_EQ(NodeTypeOf(varRecs[0])->size, 4);
    EXPECT_EQ(NodeTypeOf(varRecs[1])->real.subtype, kRealComp);
    EXPECT_EQ(varRecs[2]->kind, kNodeCall);
    EXPECT_THAT(Codes(), IsEmpty());

    // No overload chosen: the list is the error node.
    Node* failed = Parse("S(['a'])");
    EXPECT_EQ(FirstArgument(failed), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2250"));
}

}  // namespace
