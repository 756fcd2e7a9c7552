// Expr's operator loop: precedence by context, left association, folding of constant operands,
// statements (assignments, sequences, the assignment written with = or :), recovery after a
// missing operator, the evaluator's refusal of statements, and the bound on nesting.

#include <gmock/gmock.h>

#include "diagnostics.h"
#include "expression_parser_fixture.h"
#include "options.h"
#include "scanner.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ExpressionParserTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        for (const char* name : {"a", "b", "c", "x", "y", "N"}) Var(name, Std(kStdInteger));
        Var("p", Std(kStdBoolean));
        Var("f", Std(kStdBoolean));
    }
};

TEST_F(ExpressionParserTest, PrecedenceAndAssociation) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"a - b - c", "(43 (43 a b) c)"},
        {"a < b = p", "(114 (116 a b) p)"},
        {"-x * y", "(44 (64 x) y)"},
        {"not a and b", "(47 (65 a) b)"},
        {"a + b * x", "(42 a (44 b x))"},
        {"a * b + x", "(42 (44 a b) x)"},
        {"(a + b) * x", "(44 (42 a b) x)"},
        {"a shl b or x", "(48 (50 a b) x)"},
        {"p or f and p", "(112 p (111 f p))"},
        {"a > b", "(118 a b)"},
        {"a >= b", "(119 a b)"},
        {"p < f >= p", "(119 (116 p f) p)"},  // the right operand of < leaves >= to the outer level
        {"a <> b", "(115 a b)"},
        {"2 + 3 * 4", "14"},
        {"10 - 4 - 3", "3"},
        {"(7)", "7"},
    };
    for (const Case& c : cases) {
        Node* n = Parse(c.text);
        EXPECT_EQ(Dump(n), c.tree) << c.text;
        EXPECT_EQ(::token.code, tEndOfFile) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ExpressionParserTest, GreaterAndEqualMergeOnlyWhenAdjacent) {
    EXPECT_EQ(Dump(Parse("a >= b")), "(119 a b)");
    // With a space the = is an operator of its own: (a > ) then "= b" is no operand.
    Parse("a > = b");
    EXPECT_FALSE(Errors().empty());
}

TEST_F(ExpressionParserTest, SubrangeHighBoundStopsAtEqual) {
    Node* n = Parse("N = 5", ctxSubrangeHigh);
    EXPECT_EQ(Dump(n), "N");
    EXPECT_EQ(::token.code, tEqual);
    n = Parse("N < 5", ctxSubrangeHigh);
    EXPECT_EQ(Dump(n), "(116 N 5)");
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(ExpressionParserTest, OperatorNodesCarryTheirOperandsFlagsAndTheOverflowMark) {
    Node* n = Parse("a + b");
    EXPECT_EQ(n->valueFlags, kValYields);  // never addressable, not constant
    EXPECT_EQ(n->nodeFlags, 0);
    compOptions.switches['Q' - 'A'] = 1;
    for (const char* text : {"a + b", "a - b", "a * b", "-a"}) {
        n = Parse(text);
        EXPECT_EQ(n->nodeFlags, kNodeOverflowCheck) << text;
    }
    for (const char* text : {"a div b", "a and b", "a < b"}) {
        n = Parse(text);
        EXPECT_EQ(n->nodeFlags, 0) << text;
    }
}

TEST_F(ExpressionParserTest, AssignmentWrittenWithEqualOrColon) {
    for (const char* text : {"x = 5; end", "x : 5; end"}) {
        host.messages.clear();
        Node* n = Parse(text, ctxStmtList);
        EXPECT_EQ(Dump(n), "(35 x 5)") << text;
        EXPECT_THAT(Errors(), ElementsAre(testing::StartsWith("E2029 ':=' expected but"))) << text;
        EXPECT_EQ(::token.code, tEnd);
    }
}

TEST_F(ExpressionParserTest, MissingOperatorDropsWhatCameBefore) {
    Node* n = Parse("x := 1 y := 2", ctxStmt);
    EXPECT_EQ(Dump(n), "(35 y 2)");
    EXPECT_THAT(Errors(), ElementsAre("E2066 Missing operator or semicolon"));
    host.messages.clear();
    // A literal after a value is the same fault in any context.
    n = Parse("a 5", ctxExpr);
    EXPECT_EQ(Dump(n), "5");
    EXPECT_THAT(Errors(), ElementsAre("E2066 Missing operator or semicolon"));
}

TEST_F(ExpressionParserTest, StatementSequences) {
    Node* n = Parse("x := 1; y := 2; end", ctxStmtList);
    EXPECT_EQ(Dump(n), "(177 (35 x 1) (35 y 2))");
    EXPECT_THAT(Errors(), IsEmpty());
    // Empty statements between semicolons are no error.
    n = Parse("x := 1;; end", ctxStmtList);
    EXPECT_EQ(Dump(n), "(177 (35 x 1) (27))");
    EXPECT_THAT(Errors(), IsEmpty());
    // A value used as a statement becomes an expression statement.
    n = Parse("a + b; end", ctxStmtList);
    EXPECT_EQ(Dump(n), "(175 (42 a b))");
    n = Parse("x := 1; else y := 2; end", ctxStmtList);
    EXPECT_EQ(Dump(n), "(177 (35 x 1) (35 y 2))");
    EXPECT_THAT(Errors(), ElementsAre("E2153 ';' not allowed before 'ELSE'"));
}

TEST_F(ExpressionParserTest, AssignmentTargetMustBeAssignable) {
    Parse("(x) := 1", ctxStmt);
    EXPECT_THAT(Errors(), ElementsAre("E2064 Left side cannot be assigned to"));
    host.messages.clear();
    Parse("5 := 1", ctxStmt);
    EXPECT_THAT(Errors(), ElementsAre("E2064 Left side cannot be assigned to"));
}

TEST_F(ExpressionParserTest, AssignmentValueGoesThroughItsHook) {
    static Node* seen;
    seen = nullptr;
    exprParserHooks.assignValue = [](Node* a) {
        seen = a;
        a->op2 = Expr(ctxExpr);
        a->kind = 36;
        return a;
    };
    Node* n = Parse("x := a + 1", ctxStmt);
    EXPECT_EQ(seen, n);
    EXPECT_EQ(Dump(n), "(36 x (42 a 1))");
}

TEST_F(ExpressionParserTest, EvaluatorRefusesStatementsBeforeParsing) {
    dbugExprFlag = 1;
    int unwound = 0;
    Parse("if a = 1 then x := 2", ctxExpr, &unwound);
    EXPECT_EQ(unwound, 1);
    EXPECT_THAT(Errors(), ElementsAre("E2156 Expression too complicated"));
    EXPECT_EQ(::token.code, tIf);  // nothing of it was read
}

TEST_F(ExpressionParserTest, RecoveryAtATokenThatStartsNothing) {
    Node* n = Parse(") + 1", ctxExpr);
    EXPECT_EQ(n, ErrorNode());
    EXPECT_THAT(Errors(), ElementsAre(testing::StartsWith("E2029 Expression expected but ')' found")));
    host.messages.clear();
    // A statement context skips to the next statement start and parses it.
    n = Parse(") x := 1", ctxStmt);
    EXPECT_EQ(Dump(n), "(35 x 1)");
    EXPECT_THAT(Errors(), ElementsAre(testing::StartsWith("E2029 Statement expected but ')' found")));
    host.messages.clear();
    // In the evaluator an expression that cannot start is fatal.
    dbugExprFlag = 1;
    int unwound = 0;
    Parse(")", ctxExpr, &unwound);
    EXPECT_EQ(unwound, 1);
    EXPECT_THAT(Codes(), testing::Contains("E2015"));
}

TEST_F(ExpressionParserTest, DeepNestingEndsInTooComplicated) {
    const std::string open(100000, '('), close(100000, ')');
    int unwound = 0;
    Parse(open + "1" + close, ctxExpr, &unwound);
    EXPECT_EQ(unwound, 1);
    EXPECT_THAT(Errors(), ElementsAre("E2156 Expression too complicated"));
    host.messages.clear();
    Parse(std::string(100000, '-') + "a", ctxExpr, &unwound);
    EXPECT_EQ(unwound, 1);
    EXPECT_THAT(Errors(), ElementsAre("E2156 Expression too complicated"));
}

}  // namespace

namespace {

// Broken input: every parse gives a node without unwinding, and a statement reports its fault (in
// an expression context some of these are a complete expression followed by the caller's token).
TEST_F(ExpressionParserTest, BrokenInputEndsWithANodeAndAReport) {
    const char* texts[] = {
        "(((",   "a +",  "a + + ",  "raise",   "@",    "inherited", "begin",       "begin x := 1",
        "x := ", ")))",  "a * ) b", "[1, 2",   "not",  "- - -",     "x := 1 := 2", "a in",
        "a is",  "a as", "string",  "string(", "goto", "^",         "a :=",
    };
    for (std::uint8_t context : {ctxStmtList, ctxStmt, ctxExpr}) {
        for (const char* text : texts) {
            host.messages.clear();
            int unwound = 0;
            Node* n = Parse(text, context, &unwound);
            EXPECT_EQ(unwound, 0) << text << " in context " << int(context);
            EXPECT_NE(n, nullptr) << text << " in context " << int(context);
            if (context != ctxExpr) {
                EXPECT_FALSE(Errors().empty()) << text << " in context " << int(context);
            }
        }
    }
}

}  // namespace
