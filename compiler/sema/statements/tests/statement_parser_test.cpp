// Statements read from source through the statement parser: case with its label ranges, if,
// while and repeat with their loop groups, expression statements that may not drop their value,
// assignments by the target's type, goto and labels across exception blocks, try with its
// handlers, with scopes, and bodies.

#include <gmock/gmock.h>

#include <string>

#include "assignment_compatibility.h"
#include "attributes.h"
#include "block_services.h"
#include "diagnostics.h"
#include "expression_parser_fixture.h"
#include "expression_services.h"
#include "expression_state.h"
#include "field_access.h"
#include "options.h"
#include "routine_flags.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol_lookup.h"
#include "name_hash.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs one piece of Pascal source at a time through the installed statement parser and compares
// the tree, printed by Dump, with the messages collected by the host. Service tables, hooks, the
// loop group and the with list are globals, so SetUp and TearDown save, clear or restore them
// around a test. In the dumps a node appears as its kind number followed by its operands.
class StatementParserTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        // Both service tables are copied before InstallStatementParser runs. Copying them
        // afterwards would keep whatever the installation had written, and TearDown would then
        // hand that on to the next test.
        savedServices = expressionServices;
        savedBlocks = blockServices;
        // Clears the hooks before the installation. Derived fixtures set their own statement hooks
        // after calling this SetUp, since hooks set earlier would be wiped here.
        statementHooks = {};
        InstallStatementParser();
        for (const char* name : {"a", "b", "x", "y"}) Var(name, Std(kStdInteger));
        Var("p", Std(kStdBoolean));
        Var("bt", Std(kStdByte));
        Var("ch", Std(kStdAnsiChar));
        Var("cd", Std(kStdCardinal));
        Var("i64", Std(kStdInt64));
        Var("rl", Std(kStdExtended));
        // Types for handler clauses: EBase is a class and is accepted after "on", while TRec is a
        // record and draws E2021 there. The variables rec and obj have types of their own, not
        // these.
        DeclareType("EBase", NewInstanceType(nullptr));
        DeclareType("TRec", NewRecordType(nullptr));
        Var("rec", NewRecordType(nullptr));
        Var("obj", NewInstanceType(nullptr));
    }
    void TearDown() override {
        expressionServices = savedServices;
        blockServices = savedBlocks;
        statementHooks = {};
        // A statement abandoned halfway could leave these two globals pointing at a loop group or
        // with scope that no longer exists, so they are reset whatever the test did.
        curLoopGroup = nullptr;
        withScopeList = nullptr;
        ExprParserTest::TearDown();
    }
    // Parses the text as a single statement. Messages of earlier statements are dropped first, so
    // Texts() and Codes() afterwards speak of this text alone. The result stays null if the parse
    // is broken off before Stmt returns; the failed EXPECT then prints the source but does not
    // stop the test.
    Node* Statement(const std::string& text) {
        host.messages.clear();
        // Several tests expect the same message from two statements in a row, as
        // ReraiseOnlyInsideAnExceptPart does with E2145. With the cache left filled, the second
        // one could be held back.
        ClearMultipleMessageSupressionCache();
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = Stmt(ctxStmt);
                  }),
                  0)
            << text;
        return n;
    }
    // A null result type makes a procedure, any other type a function. The flags are added with
    // "or", so those that NewProcedureType has already set are kept.
    static TypeRecord* Routine(TypeRecord* result, std::uint32_t flags = 0) {
        TypeRecord* t = NewProcedureType();
        t->proc.resultType = result;
        t->proc.routineFlags |= flags;
        return t;
    }
    // A label of the current routine as the label section enters it.
    Symbol* Label(const char* name) {
        Symbol* s = Declare(kSymLabel, name, nullptr, 0);
        // The level ties the label to the routine being parsed. LabelsOfAnotherRoutine shifts it
        // by one to make the same label foreign.
        s->level = decLevel;
        s->slot = 0;
        s->memberNo = 0;
        return s;
    }
    // "low..high/branch" of the case node's ranges, the branches numbered from 0 in source order.
    static std::string Ranges(Node* caseNode) {
        std::string out;
        for (CaseLabel* l = caseNode->caseLabels; l; l = l->next) {
            int index = 0;
            // The branch number is found by walking the branch list up to the branch the label
            // points to. For "1: x := 1; 2: x := 2" the label 2 stops at the second branch and
            // prints "2..2/1".
            for (CaseBranch* b = caseNode->cs.branches; b && b != l->branch; b = b->next) ++index;
            if (!out.empty()) out += " ";
            out += std::to_string(l->low) + ".." + std::to_string(l->high) + "/" + std::to_string(index);
        }
        return out;
    }

    ExpressionServices savedServices{};
    BlockServices savedBlocks{};
};

TEST_F(StatementParserTest, CaseLabelRangesAndTheirMessages) {
    struct Case {
        const char* text;
        const char* ranges;
        std::vector<std::string> messages;
    };
    // Cardinal labels are held as signed 32-bit values, so a range across 2147483647 is split in
    // two. The upper end 2147484000 becomes 2147484000 - 4294967296 = -2147483296, which gives
    // -2147483648..-2147483296, sorted before 2147483000..2147483647.
    const Case cases[] = {
        {"case a of 1..3, 4..6: x := 1; end", "1..6/0", {}},
        {"case ch of 'a'..'z', 'A'..'Z': x := 1 end", "65..90/0 97..122/0", {}},
        {"case a of 1: x := 1; 2, 1: x := 2 end", "1..1/0 2..2/1", {"E2030 Duplicate case label"}},
        {"case a of 5..3: x := 1 end", "5..5/0", {"E2011 Low bound exceeds high bound"}},
        {"case bt of 300: x := 1 end", "300..300/0", {"W1018 Case label outside of range of case expression"}},
        {"case cd of 2147483000..2147484000: x := 1 end", "-2147483648..-2147483296/0 2147483000..2147483647/0", {}},
        // An empty branch does nothing without an else part: its values leave the statement.
        {"case a of 1: ; 2: x := 1 end", "2..2/1", {}},
        {"case a of 1: ; 2: x := 1 else end", "2..2/1", {}},
        {"case a of 1: ; 2: x := 1 else y := 1 end", "1..1/0 2..2/1", {}},
        // Int64 selectors are read as Integer.
        {"case i64 of 7: x := 1; end", "7..7/0", {}},
    };
    for (const Case& c : cases) {
        Node* n = Statement(c.text);
        // The kind is asserted first because Ranges reads the label and branch lists, which belong
        // to a case node; another kind of node must not reach it.
        ASSERT_EQ(n->kind, kNodeCase) << c.text;
        EXPECT_EQ(Ranges(n), c.ranges) << c.text;
        EXPECT_EQ(Texts(), c.messages) << c.text;
        // Reaching the end of the text shows that the statement was read up to its own "end", also
        // after a message.
        EXPECT_EQ(::token.code, tEndOfFile) << c.text;
    }
}

// The selector sits in op1 under a 187 wrapper, the branches form a list of their own, and the
// else part goes to op2, where its two statements are joined into a 177 list. A semicolon before
// this "else" is fine, unlike the one in an if statement. A real selector is refused with E2001.
TEST_F(StatementParserTest, CaseStatementParts) {
    Node* n = Statement("case a of 1: x := 1; 2: y := 2; else x := 3; y := 4; end");
    ASSERT_EQ(n->kind, kNodeCase);
    EXPECT_EQ(Dump(n->op1), "(187 a)");
    ASSERT_NE(n->cs.branches, nullptr);
    EXPECT_EQ(Dump(n->cs.branches->stmt), "(35 x 1)");
    EXPECT_EQ(Dump(n->cs.branches->next->stmt), "(35 y 2)");
    EXPECT_EQ(n->cs.branches->next->next, nullptr);
    EXPECT_EQ(Dump(n->op2), "(177 (35 x 3) (35 y 4))");
    EXPECT_THAT(Texts(), IsEmpty());

    Statement("case rl of 1: x := 1 end");
    EXPECT_THAT(Codes(), ElementsAre("E2001"));
}

// With a constant selector no case node remains: the statement of the matching branch is the
// result, or else the else part. When neither exists, as for 5 with the labels 1 and 2, an empty
// node that holds the selector is left.
TEST_F(StatementParserTest, ConstantSelectorChoosesItsBranch) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"case 2 of 1: x := 1; 2: x := 2 else x := 3 end", "(35 x 2)"},
        {"case 5 of 1: x := 1; 2: x := 2 else x := 3 end", "(35 x 3)"},
        {"case 5 of 1: x := 1; 2: x := 2 end", "(27 (187 5))"},
        {"case -1 of -1: x := 1; 2: x := 2 end", "(35 x 1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dump(Statement(c.text)), c.tree) << c.text;
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
    }
}

// Constant conditions of an if choose a part at once: "1 = 1" leaves the then part and "1 = 2" the
// else part. A repeat with a false condition is kept, with the condition folded to 0 and an empty
// node as its body, because its body has to run at least once.
TEST_F(StatementParserTest, IfWhileAndRepeat) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"if p then x := 1", "(178 (187 p) (35 x 1))"},
        {"if p then x := 1 else x := 2", "(179 (187 p) (35 x 1))"},
        {"if 1 = 1 then x := 1 else x := 2", "(35 x 1)"},
        {"if 1 = 2 then x := 1 else x := 2", "(35 x 2)"},
        {"while p do x := 1", "(180 (187 p) (35 x 1))"},
        {"repeat x := 1; y := 2 until p", "(181 (187 p) (177 (35 x 1) (35 y 2)))"},
        {"repeat until 1 = 2", "(181 (187 0) (27))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dump(Statement(c.text)), c.tree) << c.text;
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
    }
}

// Dump does not print the else part of an if node, so the chain is followed by hand through
// elsePart. Each further "else if" hangs directly in the elsePart of the one before, and the last
// plain else is found in the third node.
TEST_F(StatementParserTest, ElseIfChainsNestWithoutNestingStatements) {
    Node* n = Statement("if p then x := 1 else if p then x := 2 else if p then x := 3 else x := 4");
    ASSERT_EQ(n->kind, kNodeIfElse);
    Node* second = n->elsePart;
    ASSERT_EQ(second->kind, kNodeIfElse);
    Node* third = second->elsePart;
    ASSERT_EQ(third->kind, kNodeIfElse);
    EXPECT_EQ(Dump(third->op2), "(35 x 3)");
    EXPECT_EQ(Dump(third->elsePart), "(35 x 4)");
    EXPECT_THAT(Texts(), IsEmpty());
}

// A wrong condition is reported, but the statement is still built: the first case returns an
// ordinary if node, so parsing can go on behind it.
TEST_F(StatementParserTest, ConditionsMustBeBoolean) {
    Node* n = Statement("if x then y := 1");
    EXPECT_THAT(Texts(), ElementsAre("E2012 Type of expression must be BOOLEAN"));
    EXPECT_EQ(n->kind, kNodeIf);
    Statement("while rec do y := 1");
    EXPECT_THAT(Codes(), ElementsAre("E2012"));
    Statement("repeat y := 1 until 3");
    EXPECT_THAT(Codes(), ElementsAre("E2012"));
}

// Records and classes become conditions through their conversion operators; a Variant is converted.
TEST_F(StatementParserTest, ConditionsOfOtherTypesConvert) {
    // The hook is a lambda without captures, so it can reach a counter only if that is static. The
    // value outlives the test, hence the reset before use.
    static int conversions;
    conversions = 0;
    exprParserHooks.tryConversion = [](TypeRecord*, TypeRecord* source, Node*, int) -> Node* {
        ++conversions;
        // Null means that no conversion was found. The record therefore gets a constant True,
        // while the class is left without a conversion and ends in E2012.
        return source->form == kFormRecord ? MakeBoolConst(1) : nullptr;
    };
    EXPECT_EQ(Dump(Statement("if rec then x := 1")), "(35 x 1)");  // the conversion's constant True
    EXPECT_THAT(Texts(), IsEmpty());
    Statement("if obj then x := 1");
    EXPECT_THAT(Codes(), ElementsAre("E2012"));
    // One request for the record and one for the class. The count is checked before the Variant
    // statement, so it says nothing about how that one is converted.
    EXPECT_EQ(conversions, 2);
    Var("v", NewVariantType(0));
    Node* n = Statement("while v do x := 1");
    EXPECT_THAT(Texts(), IsEmpty());
    // The first op1 is the wrapper around the condition and the second is the condition itself,
    // which must be Boolean by now although v is a Variant.
    EXPECT_EQ(NodeTypeOf(n->op1->op1)->form, kFormBoolean);
}

// The condition folds to False, so the loop disappears together with its body, leaving an empty
// node and a hint. A repeat cannot be dropped this way, since it tests its condition after the
// first pass.
TEST_F(StatementParserTest, WhileFalseIsDeleted) {
    Node* n = Statement("while 1 > 2 do x := 1");
    EXPECT_EQ(n->kind, kNodeEmpty);
    EXPECT_THAT(Texts(), ElementsAre("H2135 FOR or WHILE loop executes zero times - deleted"));
}

// After the message the if statement is closed without an else part (kind 178, not 179), and the
// statement behind "else" becomes the next one of the enclosing list.
TEST_F(StatementParserTest, SemicolonBeforeElseReportsAndGoesOn) {
    Node* n = Statement("begin if p then x := 1; else y := 2 end");
    EXPECT_THAT(Texts(), ElementsAre("E2153 ';' not allowed before 'ELSE'"));
    EXPECT_EQ(Dump(n), "(177 (178 (187 p) (35 x 1)) (35 y 2))");
    EXPECT_EQ(::token.code, tEndOfFile);
}

// The stray expression is reported, yet it stays in the tree under a 175 node, the same kind that
// wraps calls whose result is dropped. The assignment after it is parsed as usual.
TEST_F(StatementParserTest, ExpressionsAreNoStatements) {
    Node* n = Statement("begin x + 1; y := 2 end");
    EXPECT_THAT(Texts(), ElementsAre("E2014 Statement expected, but expression of type 'Integer' found"));
    EXPECT_EQ(Dump(n), "(177 (175 (42 x 1)) (35 y 2))");
    Statement("p");
    EXPECT_THAT(Texts(), ElementsAre("E2014 Statement expected, but expression of type 'Boolean' found"));
    // The error type has been reported already.
    Statement("begin 1 + end");
    EXPECT_THAT(Codes(), ::testing::Not(::testing::Contains("E2014")));
}

// A function called as a statement drops its result only with extended syntax; a procedure
// call always may.
TEST_F(StatementParserTest, FunctionResultsAreDroppedWithExtendedSyntax) {
    TypeRecord* function = Routine(Std(kStdInteger));
    TypeRecord* procedure = Routine(nullptr);
    Node* f = Var("F", function, kSymProc);
    Node* q = Var("Q", procedure, kSymProc);
    Node* callF = MakeOp(kNodeCall, Std(kStdInteger), f, nullptr);
    Node* callQ = MakeOp(kNodeCall, VoidType(), q, nullptr);
    for (int x : {0, 1}) {
        // Option switches are indexed by their letter, counted from 'A'; X is extended syntax.
        // With 0 the function call is reported and the procedure call is not, so exactly one
        // message is expected from the two DropValue calls. The node kind is 175 in both rounds.
        compOptions.switches['X' - 'A'] = static_cast<std::uint8_t>(x);
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        EXPECT_EQ(DropValue(callF)->kind, 175);
        EXPECT_EQ(DropValue(callQ)->kind, 175);
        if (x)
            EXPECT_THAT(Texts(), IsEmpty());
        else
            EXPECT_THAT(Texts(), ElementsAre("E2014 Statement expected, but expression of type 'Integer' found"));
    }
}

// A call inside a sequence (its result assigned to a temporary, the temporary the value) is what
// decides whether the value may be dropped.
TEST_F(StatementParserTest, CallsAreFoundInsideSequences) {
    Node* f = Var("F", Routine(Std(kStdInteger)), kSymProc);
    Node* temp = Var("T", Std(kStdInteger));
    Node* call = MakeOp(kNodeCall, Std(kStdInteger), f, nullptr);
    // The value of the sequence is the plain variable T, which on its own could not be dropped.
    // DropValue has to look at the assignment before it to find the call that T was filled from.
    Node* sequence = NewSeqNode(MakeStatement(kNodeAssignOrd, temp, call), temp);
    for (int x : {0, 1}) {
        compOptions.switches['X' - 'A'] = static_cast<std::uint8_t>(x);
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        Node* n = DropValue(sequence);
        EXPECT_EQ(n->kind, 175);
        EXPECT_EQ(n->op1, sequence);  // the expression as it was given
        EXPECT_EQ(Codes().size(), x ? 0u : 1u) << x;
    }
    // Not a call at all: never dropped.
    compOptions.switches['X' - 'A'] = 1;
    host.messages.clear();
    // The same shape with a variable in place of the call. Extended syntax is on here, which shows
    // that the switch helps calls and not values in general.
    DropValue(NewSeqNode(MakeStatement(kNodeAssignOrd, temp, Var("b2", Std(kStdInteger))), temp));
    EXPECT_THAT(Codes(), ElementsAre("E2014"));
}

// MakeAssign checks the target and converts the value before it picks the node kind. A target that
// cannot be assigned is reported, but an assignment node is returned all the same, so callers
// still get a tree.
TEST_F(StatementParserTest, AssignmentsCheckTheTargetAndConvertTheValue) {
    Node* n = MakeAssign(MakeIntConst(Std(kStdInteger), 1), MakeIntConst(Std(kStdInteger), 2));
    EXPECT_THAT(Texts(), ElementsAre("E2064 Left side cannot be assigned to"));
    EXPECT_EQ(n->kind, 35);
    host.messages.clear();
    n = MakeAssign(Var("r8", Std(kStdExtended)), MakeIntConst(Std(kStdInteger), 2));
    EXPECT_THAT(Texts(), IsEmpty());
    EXPECT_EQ(n->kind, 36);
    EXPECT_EQ(NodeTypeOf(n->op2), Std(kStdExtended));  // the value converted to the target's type
}

// The target's type alone picks the assignment kind. Ordinals, pointers, classes and plain routine
// pointers share 35. Records, sets, static arrays and method pointers share 38, a method pointer
// being a code and an instance pointer together. Reals, short strings, long strings, interfaces,
// dynamic arrays and Int64 have kinds of their own.
TEST_F(StatementParserTest, AssignmentKindsFollowTheTarget) {
    TypeRecord* intf = NewInterfaceType(nullptr);
    struct Case {
        TypeRecord* type;
        int kind;
    };
    const Case cases[] = {
        {Std(kStdInteger), 35},
        {Std(kStdExtended), 36},
        {NewStringType(20), 37},
        {NewRecordType(nullptr), 38},
        {Type("set of 0..7"), 38},
        {Type("array[0..3] of Byte"), 38},
        {Routine(nullptr, kProcFlagOfObject), 38},
        {Routine(nullptr), 35},
        {NewAnsiStringType(), 39},
        {NewUnicodeStringType(), 39},
        {intf, 40},
        {NewDynamicArrayType(Std(kStdByte)), 41},
        {Std(kStdInt64), 69},
        {NewInstanceType(nullptr), 35},
        {NewPointerType(Std(kStdByte), nullptr), 35},
    };
    for (const Case& c : cases) {
        Symbol* v = Declare(kSymVar, "t", c.type, 3);
        // Nil is passed for every type, even for those it does not fit, because this lower-level
        // function looks at the target for its choice; checking the value is the work of
        // MakeAssign.
        EXPECT_EQ(MakeAssignStmt(SymNode(v), MakeNil())->kind, c.kind) << c.kind;
    }
    // Interfaces stored without reference counting: an [Unsafe] variable, a volatile field.
    Symbol* unsafe = Declare(kSymVar, "u", intf, 3);
    SetSymFlagsEx(unsafe, kSymExUnsafe);
    EXPECT_EQ(MakeAssignStmt(SymNode(unsafe), MakeNil())->kind, 35);
    Node* field = MakeField(SymNode(Declare(kSymVar, "r", NewRecordType(nullptr), 3)), 0, intf);
    EXPECT_EQ(MakeAssignStmt(field, MakeNil())->kind, 40);
    // The same field node is used twice, so the added flag is the one difference between the two
    // results: 40 before and 35 after.
    field->nodeFlags |= kAccessVolatile;
    EXPECT_EQ(MakeAssignStmt(field, MakeNil())->kind, 35);
}

TEST_F(StatementParserTest, LoopGroupsCollectBreakAndContinueOfTheirOwnLoop) {
    // Stands in for Break: marks the innermost loop group.
    exprParserHooks.designator = [](Symbol* s, std::uint8_t) -> Node* {
        if (std::string(s->name) != "brk") return SymNode(s);
        // curLoopGroup is dereferenced without a test for null, so "brk" may be used only inside a
        // loop, as it is in the sources below.
        static_cast<LoopGroup*>(curLoopGroup)->flags |= kNodeHasBreak;
        return MakeOp(kNodeCall, VoidType(), SymNode(s), nullptr);
    };
    Var("brk", VoidType(), kSymProc);
    struct Case {
        const char* text;
        bool outerBreaks;
        bool innerBreaks;
    };
    const Case cases[] = {
        {"while p do begin x := 1; repeat brk until p end", false, true},
        {"while p do begin repeat x := 1 until p; brk end", true, false},
        {"repeat while p do brk; brk until p", true, true},
    };
    for (const Case& c : cases) {
        Node* outer = Statement(c.text);
        ASSERT_TRUE(outer->kind == kNodeWhile || outer->kind == kNodeRepeat) << c.text;
        Node* body = outer->op2;
        ASSERT_EQ(body->kind, kNodeStmtList) << c.text;
        // The inner loop is the first or the second statement of the outer body, depending on the
        // case. In these two-statement lists op1 is the first and op2 the second; for "begin x :=
        // 1; repeat ..." op1 is an assignment, so op2 is taken.
        Node* inner = body->op1->kind == kNodeWhile || body->op1->kind == kNodeRepeat ? body->op1 : body->op2;
        // The mark is looked for on the body, op2 of the loop, and not on the loop node. A break
        // in the inner loop must not show on the outer body, nor the other way round, which is why
        // the first two cases are mirror images.
        EXPECT_EQ((body->nodeFlags & kNodeHasBreak) != 0, c.outerBreaks) << c.text;
        EXPECT_EQ((inner->op2->nodeFlags & kNodeHasBreak) != 0, c.innerBreaks) << c.text;
        EXPECT_EQ(curLoopGroup, nullptr) << c.text;
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
    }
}

// A jump is judged by the blocks of the goto and its label, whichever comes first: the first case
// meets the goto before the label, the second the label before the goto, and both give E2127.
// Within one block both directions are allowed. A name that is no label, such as the variable x,
// gives E2031.
TEST_F(StatementParserTest, GotosAndLabelsAcrossBlocks) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"begin try goto L finally end; L: x := 1 end",
         {"E2127 'GOTO L' leads into or out of TRY statement, or out of FOR-IN statement whose enumerator has "
          "destructor"}},
        {"begin L: x := 1; try goto L except end end",
         {"E2127 'GOTO L' leads into or out of TRY statement, or out of FOR-IN statement whose enumerator has "
          "destructor"}},
        {"begin try L: x := 1; goto L finally end end", {}},
        {"begin goto L; L: x := 1; goto L end", {}},
        {"begin L: x := 1; L: x := 2 end", {"E2073 Label already defined: 'L'"}},
        {"begin goto x end", {"E2031 Label expected"}},
    };
    for (const Case& c : cases) {
        // Each case needs a new L: a label already set by the case before would be reported with
        // E2073 when it is set again.
        Label("L");
        Statement(c.text);
        EXPECT_EQ(Texts(), c.messages) << c.text;
    }
}

TEST_F(StatementParserTest, GotoCountsItsUses) {
    Symbol* l = Label("L");
    Node* n = Statement("begin goto L; goto L; L: x := 1 end");
    EXPECT_THAT(Texts(), IsEmpty());
    // Two gotos make two uses; setting the label does not add a third.
    EXPECT_EQ(LabelUseCount(l), 2);
    EXPECT_TRUE(l->flags & kSymFlagReferenced);
    EXPECT_TRUE(l->flags & kSymFlagUsed);
    // The label points to its node, which precedes the labelled statement.
    ASSERT_NE(l->type, nullptr);
    // For a label the type field holds its tree node instead of a type record, hence the cast.
    // Code that walks symbols must look at the kind before it treats this field as a type.
    Node* labelNode = reinterpret_cast<Node*>(l->type);
    EXPECT_EQ(labelNode->kind, 185);
    EXPECT_EQ(Dump(n), "(177 (184 L) (184 L) (177 (185 L) (35 x 1)))");
}

TEST_F(StatementParserTest, LabelsOfAnotherRoutine) {
    Symbol* outer = Label("L");
    // The label now belongs to a different level than the routine being parsed. A goto to it is
    // refused with E2093 and is not counted as a use. Setting it gives E2003 and creates a new
    // label, so the foreign one stays untouched.
    outer->level = static_cast<std::int8_t>(decLevel + 1);
    Statement("goto L");
    EXPECT_THAT(Texts(), ElementsAre("E2093 Label 'L' is not declared in current procedure"));
    EXPECT_EQ(LabelUseCount(outer), 0);
    Node* n = Statement("L: x := 1");
    EXPECT_THAT(Texts(), ElementsAre("E2003 Undeclared identifier: 'L'"));
    // A fresh label of this routine takes the definition.
    ASSERT_EQ(n->kind, kNodeStmtList);
    // The first statement of the list is the label node, and its op1 is the leaf of the symbol
    // that was really set.
    Symbol* fresh = NodeSym(n->op1->op1);
    EXPECT_NE(fresh, outer);
    EXPECT_EQ(fresh->level, decLevel);
    EXPECT_TRUE(fresh->flags & kSymFlagUsed);
    EXPECT_FALSE(outer->flags & kSymFlagUsed);
}

// Finally statements have kind 197 and except statements 196, with the guarded part in op1 and the
// other part in op2. If neither keyword follows, E2125 is reported, a 196 node is returned and the
// closing "end" is still consumed.
TEST_F(StatementParserTest, TryStatements) {
    Node* n = Statement("try x := 1; y := 2 finally x := 3 end");
    EXPECT_EQ(Dump(n), "(197 (177 (35 x 1) (35 y 2)) (35 x 3))");
    n = Statement("try x := 1 except y := 2 end");
    EXPECT_EQ(Dump(n), "(196 (35 x 1) (35 y 2))");
    EXPECT_THAT(Texts(), IsEmpty());
    n = Statement("try x := 1 end");
    EXPECT_THAT(Texts(), ElementsAre("E2125 EXCEPT or FINALLY expected"));
    EXPECT_EQ(n->kind, 196);
    EXPECT_EQ(::token.code, tEndOfFile);
    // The block numbering is restored whatever the statement held.
    EXPECT_EQ(excBlock, 0);
    EXPECT_EQ(inExcHandler, 0);
}

// The mark statements carry upward reaches the try node from each of its parts.
TEST_F(StatementParserTest, TryNodesTakeTheCarriedMarkOfTheirParts) {
    exprParserHooks.designator = [](Symbol* s, std::uint8_t) -> Node* {
        if (std::string(s->name) != "mark") return SymNode(s);
        Node* call = MakeOp(kNodeCall, VoidType(), SymNode(s), nullptr);
        // The mark is put on the call itself, deep inside the statement, so the try node can show
        // it only if the levels between pass it on.
        call->nodeFlags = kNodeCarried;
        return call;
    };
    Var("mark", VoidType(), kSymProc);
    struct Case {
        const char* text;
        bool carried;
    };
    // The marked call stands once in each place a try statement can hold code. In the third case
    // it is in the second handler, so looking at the first handler of the chain would not be
    // enough. The last two cases show that the mark does not appear by itself.
    const Case cases[] = {
        {"try mark finally end", true},
        {"try x := 1 finally mark end", true},
        {"try x := 1 except on EBase do x := 2; on EBase do mark end", true},
        {"try x := 1 except on EBase do x := 2 else mark end", true},
        {"try x := 1 except on EBase do x := 2 end", false},
        {"try x := 1 finally x := 2 end", false},
    };
    for (const Case& c : cases) {
        Node* n = Statement(c.text);
        EXPECT_THAT(Texts(), IsEmpty()) << c.text;
        EXPECT_EQ((n->nodeFlags & kNodeCarried) != 0, c.carried) << c.text;
    }
}

// A bare raise needs an except part around it. Neither the guarded part nor a finally part counts,
// even where an outer except follows, as in the third statement.
TEST_F(StatementParserTest, ReraiseOnlyInsideAnExceptPart) {
    Statement("try x := 1 except raise end");
    EXPECT_THAT(Texts(), IsEmpty());
    Statement("try raise except end");
    EXPECT_THAT(Codes(), ElementsAre("E2145"));
    Statement("try try x := 1 finally raise end except end");
    EXPECT_THAT(Codes(), ElementsAre("E2145"));
}

TEST_F(StatementParserTest, HandlersNamedUnnamedAndElse) {
    Node* n =
        Statement("begin try x := 1 except on E: EBase do raise E; on EBase do x := 2 else y := 3 end; raise E end");
    EXPECT_THAT(Codes(), ElementsAre("E2003"));  // the handler variable is gone after its handler
    ASSERT_EQ(n->kind, kNodeStmtList);
    Node* t = n->op1;
    ASSERT_EQ(t->kind, 196);
    // Handlers are chained: op2 of the try node is the first, op2 of a handler the next, and op1
    // of a handler its statement. The else part is the last link, a handler of the same kind
    // without a class type.
    Node* h1 = t->op2;
    ASSERT_EQ(h1->kind, 198);
    Symbol* e = HandlerVariable(h1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "E");
    EXPECT_EQ(e->kind, kSymVar);
    EXPECT_EQ(e->flags, 3);
    EXPECT_EQ(e->type, HandlerClassType(h1));
    EXPECT_EQ(h1->op1->op1, SymNode(e));  // raise E inside the handler names the variable
    Node* h2 = h1->op2;
    ASSERT_EQ(h2->kind, 198);
    EXPECT_EQ(HandlerVariable(h2), nullptr);
    EXPECT_NE(HandlerClassType(h2), nullptr);
    EXPECT_EQ(Dump(h2->op1), "(35 x 2)");
    Node* h3 = h2->op2;
    ASSERT_EQ(h3->kind, 198);
    EXPECT_EQ(HandlerClassType(h3), nullptr);
    EXPECT_EQ(Dump(h3->op1), "(35 y 3)");
    EXPECT_EQ(h3->op2, nullptr);

    Statement("try x := 1 except on E: TRec do x := 2 end");
    EXPECT_THAT(Texts(), ElementsAre("E2021 Class type required"));
    // Unlike in an if statement, the semicolon before this "else" draws no message.
    Statement("try x := 1 except on E: EBase do x := 2; else y := 3 end");
    EXPECT_THAT(Texts(), IsEmpty());
    // Ordinary code ends its last handler with ";" too.
    n = Statement("try x := 1 except on EBase do x := 2; on E: EBase do y := 3; end");
    EXPECT_THAT(Texts(), IsEmpty());
    ASSERT_EQ(n->kind, 196);
    ASSERT_NE(n->op2, nullptr);
    ASSERT_NE(n->op2->op2, nullptr);
    // The semicolon after the last handler ends it and must not add an empty third one to the
    // chain.
    EXPECT_EQ(n->op2->op2->op2, nullptr);
}

TEST_F(StatementParserTest, WithScopesWhileTheBodyIsParsed) {
    static std::vector<WithScope*>* seen;
    std::vector<WithScope*> scopes;
    // The hook cannot capture the local vector, so it reaches it through this static pointer,
    // which is valid only while the test runs. The list is recorded when "y" is parsed, that is,
    // with all three scopes open.
    seen = &scopes;
    exprParserHooks.designator = [](Symbol* s, std::uint8_t) -> Node* {
        if (std::string(s->name) == "y")
            for (auto* w = static_cast<WithScope*>(withScopeList); w; w = w->next) seen->push_back(w);
        return SymNode(s);
    };
    Node* n = Statement("with rec, obj do with rec do y := 1");
    EXPECT_THAT(Texts(), IsEmpty());
    // Innermost first; variables are reached directly, without temporaries or assignments.
    ASSERT_EQ(scopes.size(), 3u);
    for (WithScope* w : scopes) EXPECT_EQ(w->temp, nullptr);
    EXPECT_EQ(Dump(scopes[0]->designator), "rec");
    EXPECT_EQ(Dump(scopes[1]->designator), "obj");
    EXPECT_EQ(scopes[1]->type->form, kFormClass);
    EXPECT_EQ(scopes[2]->type->form, kFormRecord);
    // A with statement on variables leaves no node of its own: the result is just the body.
    EXPECT_EQ(Dump(n), "(35 y 1)");
    EXPECT_EQ(withScopeList, nullptr);

    Statement("with x do y := 1");
    EXPECT_THAT(Texts(), ElementsAre("E2018 Record, object or class type required"));
}

TEST_F(StatementParserTest, StatementsCarryTheLinesTheyStartAt) {
    Node* n = Statement(
        "begin\n"
        "  x := 1;\n"
        "  while p do\n"
        "    y := 2;\n"
        "  try\n"
        "    x := 3\n"
        "  except\n"
        "    on EBase do y := 4\n"
        "  end\n"
        "end");
    EXPECT_THAT(Texts(), IsEmpty());
    ASSERT_EQ(n->kind, kNodeStmtList);
    Node* assign = n->op1;
    Node* loop = assign->op4;
    Node* guarded = loop->op4;
    ASSERT_EQ(guarded->kind, 196);
    EXPECT_EQ(assign->line, 2);
    EXPECT_EQ(loop->line, 3);
    EXPECT_EQ(loop->op1->line, 3);  // the condition's wrapper
    EXPECT_EQ(loop->op2->line, 4);
    EXPECT_EQ(guarded->line, 5);
    EXPECT_EQ(guarded->op1->line, 6);
    EXPECT_EQ(guarded->op2->line, 8);  // the handler
}

TEST_F(StatementParserTest, BodyParsesUpToItsEnd) {
    // Values that a routine body must not inherit. Body has to start its block numbering afresh,
    // so 7, 9 and 1 turn into 0, 1 and 0.
    excBlock = 7;
    excBlockNext = 9;
    inExcHandler = 1;
    Node* n = nullptr;
    ASSERT_EQ(Protected([&] {
                  Open("x := 1; y := 2 end");
                  n = blockServices.body();
              }),
              0);
    EXPECT_EQ(Dump(n), "(177 (35 x 1) (35 y 2))");
    // Body stops at the closing "end" without consuming it; the caller has to read it.
    EXPECT_EQ(::token.code, tEnd);
    EXPECT_EQ(excBlock, 0);
    EXPECT_EQ(excBlockNext, 1);
    EXPECT_EQ(inExcHandler, 0);

    // An assembler block alone becomes a statement list.
    exprParserHooks.assemblerBlock = [] {
        Node* a = MakeStatement(194, nullptr, nullptr);
        Scan();
        Scan();
        return a;
    };
    ASSERT_EQ(Protected([&] {
                  Open("asm end end");
                  n = Body();
              }),
              0);
    EXPECT_EQ(Dump(n), "(177 (194) (27))");
}

}  // namespace

namespace {

// With expressions that are no variables: values of calls and records reached through pointers
// are held in temporaries assigned before the body, and the debug scopes name what members are
// reached through.
class WithTemporariesTest : public StatementParserTest {
protected:
    // The parser is set up first because the base SetUp clears statementHooks; the hooks below
    // would be lost if they were set before it. They have no captures and find the fixture through
    // the static pointer "current".
    void SetUp() override {
        StatementParserTest::SetUp();
        recType = NewRecordType(nullptr);
        recType->size = 16;
        inner = NewRecordType(nullptr);
        inner->size = 8;
        current = this;
        f = Declare(kSymProc, "F", Routine(recType));
        c = Declare(kSymProc, "C", Routine(NewInstanceType(nullptr)));
        ptr = Declare(kSymVar, "ptr", NewPointerType(recType, nullptr), 3);
        r = Declare(kSymVar, "r", recType, 3);
        // These names are declared only so that looking them up succeeds. Their Integer type plays
        // no part, since Designator returns a node of its own for each of them.
        for (const char* name : {"fr", "fc", "pr", "rf"}) Declare(kSymConst, name, Std(kStdInteger));
        // Stands in for the designators: calls, a dereference and a field by name.
        exprParserHooks.designator = [](Symbol* s, std::uint8_t) -> Node* { return current->Designator(s); };
        statementHooks.openScope = [](TypeRecord* type, Symbol* base, std::int64_t offset, std::int32_t) {
            current->opened.push_back({type, base, offset});
            // The position in "opened" serves as the scope's handle, starting at 0, and closeScope
            // is expected to bring the same number back.
            return static_cast<std::int32_t>(current->opened.size() - 1);
        };
        statementHooks.closeScope = [](std::int32_t index, std::int32_t) { current->closed.push_back(index); };
    }
    Node* Designator(Symbol* s) {
        std::string name = s->name;
        if (name == "fr") return Call(f, recType);
        if (name == "fc") return Call(c, c->type->proc.resultType);
        if (name == "pr") return MakeIndir(SymNode(ptr), 0, recType);
        // A field at offset 4 inside a field at offset 4, so the debug scope must add them up to 8
        // from the start of r.
        if (name == "rf") return MakeField(MakeField(SymNode(r), 4, recType), 4, inner);
        if (name == "y" && withScopeList) {
            auto* w = static_cast<WithScope*>(withScopeList);
            // Takes the flags of the innermost scope's temporary at the moment the body is parsed,
            // as they may change once it ends. The value is -1 for a scope without a temporary and
            // stays -2 if "y" was never read inside a with.
            tempFlagsInBody = w->temp ? w->temp->flags : -1;
        }
        return SymNode(s);
    }
    static Node* Call(Symbol* routine, TypeRecord* result) {
        Node* n = MakeOp(kNodeCall, result, SymNode(routine), nullptr);
        n->valueFlags = kValYields;
        return n;
    }
    struct Opened {
        TypeRecord* type;
        Symbol* base;
        std::int64_t offset;
    };

    static WithTemporariesTest* current;
    TypeRecord* recType = nullptr;
    TypeRecord* inner = nullptr;
    Symbol* f = nullptr;
    Symbol* c = nullptr;
    Symbol* ptr = nullptr;
    Symbol* r = nullptr;
    std::vector<Opened> opened;
    std::vector<std::int32_t> closed;
    int tempFlagsInBody = -2;
};
WithTemporariesTest* WithTemporariesTest::current = nullptr;

TEST_F(WithTemporariesTest, CallResultsAreHeldAndReadOnlyDuringTheBody) {
    Node* n = Statement("with fr do y := 1");
    EXPECT_THAT(Texts(), IsEmpty());
    ASSERT_EQ(n->kind, kNodeStmtList);
    Node* assign = n->op1;
    EXPECT_EQ(assign->kind, 38);  // the record copied into the temporary
    ASSERT_TRUE(IsSymbolLeaf(assign->op1));
    Symbol* temp = NodeSym(assign->op1);
    EXPECT_EQ(temp->type, recType);
    EXPECT_EQ(assign->op2->kind, kNodeCall);
    EXPECT_EQ(Dump(n->op2), "(35 y 1)");
    // Its fields cannot be assigned while the body is parsed; the temporary is whole again after.
    EXPECT_EQ(tempFlagsInBody & 2, 0);
    EXPECT_EQ(temp->flags & 2, 2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].base, temp);
    EXPECT_THAT(closed, ElementsAre(0));
}

// The temporary holds the address and not a copy of the record, so an assignment in the body
// reaches the record itself. That is why a simple pointer assignment (35) is enough and the
// temporary stays assignable.
TEST_F(WithTemporariesTest, RecordsThroughPointersKeepTheirAddress) {
    Node* n = Statement("with pr do y := 1");
    EXPECT_THAT(Texts(), IsEmpty());
    ASSERT_EQ(n->kind, kNodeStmtList);
    Node* assign = n->op1;
    EXPECT_EQ(assign->kind, 35);
    Symbol* temp = NodeSym(assign->op1);
    EXPECT_EQ(temp->type->form, kFormPointer);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(tempFlagsInBody & 2, 2);  // assignable through the pointer
}

// A class value is already a reference, so the temporary has the class type and receives it with a
// simple assignment; no object is copied.
TEST_F(WithTemporariesTest, ClassResultsAreHeldAsTheirClass) {
    Node* n = Statement("with fc do y := 1");
    EXPECT_THAT(Texts(), IsEmpty());
    ASSERT_EQ(n->kind, kNodeStmtList);
    Node* assign = n->op1;
    EXPECT_EQ(assign->kind, 35);
    EXPECT_EQ(NodeSym(assign->op1)->type->form, kFormClass);
}

// Fields at fixed offsets in a variable can be reached directly, so nothing is assigned before the
// body and the result is the body alone. The scopes open in source order; the order in which they
// close is left open.
TEST_F(WithTemporariesTest, FieldsOfVariablesNeedNoTemporary) {
    Node* n = Statement("with rf, r do y := 1");
    EXPECT_THAT(Texts(), IsEmpty());
    EXPECT_EQ(Dump(n), "(35 y 1)");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].base, r);
    EXPECT_EQ(opened[0].offset, 8);
    EXPECT_EQ(opened[1].base, r);
    EXPECT_EQ(opened[1].offset, 0);
    EXPECT_EQ(tempFlagsInBody, -1);
    EXPECT_THAT(closed, ::testing::UnorderedElementsAre(0, 1));
}

// The x86 build's code coverage: probes of conditions, handlers, finally parts and labels.
class CoverageProbesTest : public StatementParserTest {
protected:
    void SetUp() override {
        StatementParserTest::SetUp();
        // The list is static because the capture-free hooks write to it, so it must be emptied
        // before each test.
        points.clear();
        statementHooks.statementProbe = [](int kind, std::int32_t) {
            points.push_back(kind);
            return MakeStatement(kNodeCall, MakeIntConst(StdType(kStdInteger), kind), nullptr);
        };
        statementHooks.conditionProbe = [](Node* condition, int kind, std::int32_t) {
            points.push_back(kind);
            // The probe takes the condition as its operand and keeps its type, so that the
            // statement around it still sees a Boolean.
            return MakeOp(kNodeCall, NodeTypeOf(condition), condition, MakeIntConst(StdType(kStdInteger), kind));
        };
    }
    static std::vector<int> points;
};
std::vector<int> CoverageProbesTest::points;

TEST_F(CoverageProbesTest, ProbesOfTheX86Build) {
    Label("L");
    Node* n = Statement(
        "begin while p do x := 1; repeat x := 2 until p; try x := 3 except on EBase do x := 4 else x := 5 end; "
        "try x := 6 except x := 7 end; try x := 8 finally x := 9 end; L: x := 10 end");
    EXPECT_THAT(Texts(), IsEmpty());
#ifdef QX_TARGET_X86
    // In source order: 6 for the while condition, 5 for the repeat condition, 9 for the "on"
    // handler, 9 for its else part, 9 for the except part without handlers, 10 for the finally
    // part and 11 for the label.
    EXPECT_THAT(points, ElementsAre(6, 5, 9, 9, 9, 10, 11));
    EXPECT_EQ(Dump(n->op1), "(180 (187 (173 p 6)) (35 x 1))");
    // From the while loop two steps along op4 lead to the first try statement, whose op2 is its
    // first handler. The probe stands before the handler's own statement, so both are joined in a
    // list.
    Node* handler = n->op1->op4->op4->op2;
    EXPECT_EQ(Dump(handler->op1), "(177 (173 9) (35 x 4))");
#else
    // The hooks are installed here too, but on other targets the parser must not call them, and
    // the tree is the same as without coverage.
    EXPECT_THAT(points, IsEmpty());
    EXPECT_EQ(Dump(n->op1), "(180 (187 p) (35 x 1))");
#endif
}

}  // namespace
