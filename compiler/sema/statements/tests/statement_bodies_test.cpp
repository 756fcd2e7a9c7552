// Routine bodies of a unit parsed into statement trees once the statement parser is installed:
// labels of the label section, locals and the checks at the end of the routine's scope.

#include <gmock/gmock.h>

#include <string>

#include "block_fixture.h"
#include "block_services.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "routine_blocks.h"
#include "statement_parser.h"
#include "symbol.h"
#include "tree_nodes.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StatementBodiesTest : public BlockTest {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        InitExpr();
        savedServices = expressionServices;
        exprParserHooks = {};
        statementHooks = {};
        InstallStatementParser();
    }
    void TearDown() override {
        exprParserHooks = {};
        expressionServices = savedServices;
        BlockTest::TearDown();
    }
    // The statement tree handed over for the routine.
    Node* TreeOf(const char* routine) const {
        for (const FlushedTree& t : flushedTrees)
            if (t.routine && std::string(t.routine->name) == routine) return t.tree;
        return nullptr;
    }
    static std::string Kinds(Node* list) {
        std::string out;
        if (!list || list->kind != kNodeStmtList) return list ? std::to_string(list->kind) : "null";
        for (Node* s = list->op1; s; s = s->op4) out += (out.empty() ? "" : " ") + Kinds(s);
        return "(" + out + ")";
    }

    ExpressionServices savedServices{};
};

TEST_F(StatementBodiesTest, LabelsOfTheLabelSectionAreSetAndJumpedTo) {
    Unit(
        "procedure P;\n"
        "label L;\n"
        "var i: Integer;\n"
        "begin\n"
        "  L: i := 1;\n"
        "  goto L;\n"
        "end;\n"
        "end.");
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(Kinds(TreeOf("P")), "(185 (35 184))");  // the label joined with the rest
}

TEST_F(StatementBodiesTest, ExceptionBlocksAreCheckedInBodies) {
    Unit(
        "procedure P;\n"
        "label L;\n"
        "var i: Integer;\n"
        "begin\n"
        "  try goto L; finally i := 2; end;\n"
        "  L: i := 1;\n"
        "end;\n"
        "end.");
    EXPECT_THAT(Errors(), ElementsAre("E2127 'GOTO L' leads into or out of TRY statement, or out of FOR-IN statement "
                                      "whose enumerator has destructor"));
    EXPECT_THAT(ErrorLines(), ElementsAre(6));
}

// A label jumped to but never set is still reported when the routine's scope closes.
TEST_F(StatementBodiesTest, ALabelNeverSetIsReported) {
    Unit(
        "procedure P;\n"
        "label L;\n"
        "begin\n"
        "  goto L;\n"
        "end;\n"
        "end.");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0].substr(0, 5), "E2074");
}

}  // namespace
