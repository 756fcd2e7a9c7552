// Assignments typed by their target: the node kind each target form gives, the parse context of
// the value, narrowing by overflow checking, interface stores left uncounted, and the forms no
// assignment takes.

#include <gmock/gmock.h>

#include "assignment_typing.h"
#include "attributes.h"
#include "expression_parser_fixture.h"
#include "expression_services.h"
#include "options.h"
#include "scanner.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AssignmentTypingTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        savedServices = expressionServices;
        for (const char* name : {"a", "x"}) Var(name, Std(kStdInteger));
    }
    void TearDown() override {
        expressionServices = savedServices;
        compOptions.switches['Q' - 'A'] = 0;
        ExprParserTest::TearDown();
    }
    static TypeRecord* Record() {
        TypeRecord* t = NewRecordType(nullptr);
        SetTypeSize(t, 8);
        return t;
    }
    static TypeRecord* MethodPointer() {
        TypeRecord* t = NewProcedureType();
        t->proc.routineFlags |= kRoutineOfObject;
        SetTypeSize(t, 2 * StdType(kStdPointer)->size);
        return t;
    }
    // Two variables A<name> and B<name> of the type; "A<name> := B<name>" assigns one to the other.
    void Pair(const std::string& name, TypeRecord* t) {
        names.push_back("A" + name);
        names.push_back("B" + name);
        Var(names[names.size() - 2].c_str(), t);
        Var(names.back().c_str(), t);
    }
    std::vector<std::string> names;  // the symbols keep pointers to their names
    ExpressionServices savedServices{};
};

TEST_F(AssignmentTypingTest, KindByTargetForm) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    struct Case {
        const char* name;
        TypeRecord* type;
        int kind;
    };
    const Case cases[] = {
        {"Int", Std(kStdInteger), 35},
        {"Byte", Std(kStdByte), 35},
        {"Bool", Std(kStdBoolean), 35},
        {"Char", Std(kStdAnsiChar), 35},
        {"Ptr", Std(kStdPointer), 35},
        {"Proc", NewProcedureType(), 35},
        {"Real", Std(kStdExtended), 36},
        {"Short", Type("string[20]"), 37},
        {"Rec", Record(), 38},
        {"Set", Type("set of 0..7"), 38},
        {"Arr", Type("array[0..3] of Integer"), 38},
        {"Meth", MethodPointer(), 38},
        {"Ansi", NewAnsiStringType(), 39},
        {"Uni", NewUnicodeStringType(), 39},
        {"Intf", intf, 40},
        {"Dyn", NewDynamicArrayType(Std(kStdInteger)), 41},
        {"I64", Std(kStdInt64), 69},
    };
    for (const Case& c : cases) Pair(c.name, c.type);
    for (const Case& c : cases) {
        std::string text = std::string("A") + c.name + " := B" + c.name;
        Node* n = Parse(text, ctxStmt);
        ASSERT_FALSE(IsSymbolLeaf(n)) << text;
        EXPECT_EQ(n->kind, c.kind) << text;
        EXPECT_EQ(n->type->form, kFormUntyped) << text;
        EXPECT_EQ(NodeSym(n->op1)->name, std::string("A") + c.name) << text;
        EXPECT_EQ(NodeTypeOf(n->op2), c.type) << text;
        EXPECT_EQ(::token.code, tEndOfFile) << text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(AssignmentTypingTest, DynamicArrayTargetIsMarkedAddressed) {
    Symbol* d = Declare(kSymVar, "D", NewDynamicArrayType(Std(kStdInteger)));
    Var("E", d->type);
    ASSERT_FALSE(d->flags & kSymFlagAddressTaken);
    Node* n = Parse("D := E", ctxStmt);
    EXPECT_EQ(n->kind, 41);
    EXPECT_TRUE(d->flags & kSymFlagAddressTaken);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(AssignmentTypingTest, FileTargetTakesNoValue) {
    Symbol* f = Declare(kSymVar, "F", NewFileType(Std(kStdInteger)));
    Var("G", f->type);
    Symbol* t = Declare(kSymVar, "T", NewTextType());
    for (Symbol* target : {f, t}) {
        host.messages.clear();
        int r = Protected([&] {
            Open("G; x := 1");
            Node* a = MakeStatement(kNodeAssignOrd, SymNode(target), nullptr);
            Node* n = TypeAssignmentValue(a);
            EXPECT_EQ(n, a);
            EXPECT_EQ(n->kind, 35);
            EXPECT_EQ(n->op2, ErrorNode());
            // The value's first token is still current: nothing of it was read.
            EXPECT_EQ(::token.code, tIdent);
        });
        EXPECT_EQ(r, 0);
        EXPECT_THAT(Errors(), ElementsAre("E2015 Operator not applicable to this operand type")) << target->name;
    }
    // Through the parser the value's tokens end the statement; no second report at them.
    host.messages.clear();
    Parse("F := G", ctxStmt);
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
}

TEST_F(AssignmentTypingTest, SmallerIntegerTargetNarrowsOrConvertsByOverflowChecking) {
    Var("B", Std(kStdByte));
    Var("W", Std(kStdWord));
    Node* plain = Parse("B := a", ctxStmt);
    compOptions.switches['Q' - 'A'] = 1;
    Node* checked = Parse("B := a", ctxStmt);
    EXPECT_NE(Dump(plain->op2), Dump(checked->op2));
    EXPECT_EQ(NodeTypeOf(plain->op2), Std(kStdByte));
    EXPECT_EQ(NodeTypeOf(checked->op2), Std(kStdByte));
    EXPECT_EQ(checked->op2->kind, kNodeConvert);
    EXPECT_NE(plain->op2->kind, kNodeConvert);
    // A wider target takes the value by conversion either way; one of the same size as it is.
    Node* wide = Parse("a := W", ctxStmt);
    EXPECT_EQ(wide->op2->kind, kNodeConvert);
    EXPECT_EQ(Dump(Parse("x := a", ctxStmt)), "(35 x a)");
    EXPECT_THAT(Errors(), IsEmpty());
    // A constant out of the target's range is reported.
    Parse("B := 300", ctxStmt);
    EXPECT_THAT(Errors(), ElementsAre("E1012 Constant expression violates subrange bounds"));
}

}  // namespace
