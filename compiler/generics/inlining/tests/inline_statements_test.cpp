// Whole compiles through the library's start: where the statements of an expanded call land in the
// caller's tree, and what folding leaves of an expanded body.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "block_services.h"
#include "compile_fixture.h"
#include "decoding_fixture.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"

namespace {

std::map<std::string, std::string>* isTrees = nullptr;
void (*isGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;

class InlineStatementsTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        isTrees = &trees;
        isGenBody = blockServices.genBody;
        blockServices.genBody = [](Node* tree, Symbol* routine, std::uint8_t kind) {
            (*isTrees)[routine ? routine->name : "main"] = BdDump(tree);
            if (isGenBody) isGenBody(tree, routine, kind);
        };
    }
    void TearDown() override {
        isTrees = nullptr;
        CompileTest::TearDown();
    }
    // The caller's tree after expansion, and the messages with their lines.
    std::string CompileCaller(const std::string& routines, const std::string& statements,
                              std::vector<std::string>* messages) {
        ReleaseCompiledUnits();
        host.messages.clear();
        trees.clear();
        AddRuntimeUnits();
        Source("System", BdSystemSource());
        Source("U", "unit U; interface implementation\n" + routines +
                        "procedure Caller;\nvar A, C: Boolean; I, X, Y: Integer;\nbegin\n" + statements +
                        "\nend;\nend.");
        if (!Compile("U")) ADD_FAILURE() << "compile failed: " << (Messages().empty() ? "" : Messages()[0]);
        for (const HostMessage& m : host.messages) messages->push_back(std::to_string(m.line) + " " + m.text);
        auto it = trees.find("Caller");
        return it == trees.end() ? std::string("none") : it->second;
    }
    std::map<std::string, std::string> trees;
};

// F has statements of its own (the result is assigned twice), so an expanded call leaves them
// ahead of the place that uses the result; G is no inline routine and has side effects.
const char kRoutines[] =
    "function F(V: Integer): Integer; inline;\nbegin\n  Result := V;\n  Result := Result * 3;\nend;\n"
    "function B(V: Integer): Boolean; inline;\nbegin\n  Result := V > 0;\n  Result := not Result;\nend;\n"
    "function G: Integer; begin Result := 7; end;\n";

TEST_F(InlineStatementsTest, ExpandedStatementsRunWhereTheCallIsEvaluated) {
    struct Case {
        const char* what;
        const char* statements;
        const char* tree;
    };
    const Case cases[] = {
        // The condition is evaluated at every turn: its call stays; the body's call is expanded.
        {"while condition", "  while B(X) do\n    Y := F(X);",
         "(180 (187 (173 B X)) (177 (35 tmp X) (35 tmp (44 tmp (28 #3))) (35 Y tmp)))"},
        {"repeat condition", "  repeat\n    Y := F(X);\n  until B(Y);",
         "(181 (187 (173 B Y)) (177 (35 tmp X) (35 tmp (44 tmp (28 #3))) (35 Y tmp)))"},
        // A first; B's statements only when A holds; the then-part only when both hold.
        {"and in an if condition", "  if A and B(X) then\n    Y := 1;",
         "(178 (187 A) (177 (35 tmp (118 X (28 #0))) (35 tmp (113 tmp)) (178 (187 tmp) (35 Y (28 #1)))))"},
        // B's statements only when A is false; the value through a Boolean temporary.
        {"or into a variable", "  C := A or B(X);",
         "(177 (179 (187 A) (35 tmp (28 #1)) (177 (35 tmp (118 X (28 #0))) (35 tmp (113 tmp)) (35 tmp tmp))) (35 C "
         "tmp))"},
        // The start stays the constant; F's statements run before the loop, which counts to their result.
        {"for to an inline call", "  for I := 1 to F(X) do\n    Y := I;",
         "(177 (35 tmp X) (35 tmp (44 tmp (28 #3))) (183 [(35 tmp (43 (28 #1) tmp))] I (28 #1) to tmp do (35 Y I)))"},
        // G's value is kept before F's statements run.
        {"sum of a call and an inline call", "  Y := G + F(X);",
         "(177 (35 tmp (173 G)) (177 (35 tmp X) (35 tmp (44 tmp (28 #3)))) (35 Y (42 tmp tmp)))"},
        // A call in the condition of an if-else: its statements before the statement, both parts kept.
        {"if-else condition", "  if B(X) then\n    Y := 1\n  else\n    Y := F(X);",
         "(177 (35 tmp (118 X (28 #0))) (35 tmp (113 tmp)) (179 (187 tmp) (35 Y (28 #1)) (177 (35 tmp X) (35 tmp (44 "
         "tmp (28 #3))) (35 Y tmp))))"},
        // A call in a case selector: its statements before the case statement.
        {"case selector", "  case F(X) of\n    1: Y := 2;\n  end;",
         "(177 (35 tmp X) (35 tmp (44 tmp (28 #3))) (182 (187 tmp) 1..1:(35 Y (28 #2)) else -))"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        std::string tree = CompileCaller(kRoutines, c.statements, &messages);
        for (const std::string& m : messages) ADD_FAILURE() << c.what << ": " << m;
        EXPECT_EQ(tree, c.tree) << c.what;
    }
}

// The walk meets every kind of statement a routine holds, with an expanded call among them.
TEST_F(InlineStatementsTest, EveryKindOfStatementIsWalked) {
    std::vector<std::string> messages;
    std::string tree = CompileCaller(kRoutines,
                                     "  Inc(X); Dec(Y, 2);\n  if X > 0 then Exit;\n"
                                     "  while X < 10 do begin Inc(X); if X = 5 then Break; end;\n"
                                     "  try X := 1; finally Y := 2; end;\n  try X := 1; except Y := 3; end;\n"
                                     "  case X of 1: Y := 1; else Y := 2; end;\n  for I := 1 to 3 do Continue;\n"
                                     "  repeat Inc(X) until X > 3;\n  Y := F(X);\n",
                                     &messages);
    for (const std::string& m : messages) ADD_FAILURE() << m;
    // Only the last statement changes; the whole routine is folded afterwards and keeps the rest.
    EXPECT_EQ(tree,
              "(177/4 (52 X (28 #1)) (53 Y (28 #2)) (178/4 (187 (118 X (28 #0))) (193/4 -)) (180 (187 (116 X (28 "
              "#10))) (177/20 (52 X (28 #1)) (178/20 (187 (114 X (28 #5))) (191/20 ^180)))) (197 (177 (35 X (28 #1)) "
              "(27)) (35 Y (28 #2))) (196 (177 (35 X (28 #1)) (27)) (35 Y (28 #3))) (182 (187 X) 1..1:(35 Y (28 #1)) "
              "else (35 Y (28 #2))) (183 [(35 I (28 #1))] I (28 #1) to (28 #3) do (192 ^183)) (181 (187 (118 X (28 "
              "#3))) (52 X (28 #1))) (177 (35 tmp X) (35 tmp (44 tmp (28 #3))) (35 Y tmp)))");
}

Node* (*isExpandInline)(Node*) = nullptr;
Symbol* isConditionVar = nullptr;

// Y := A ? F(X) : F(I): a conditional expression, made from the sum the source writes.
Node* MakeConditional(Node* tree) {
    isConditionVar = nullptr;
    for (Symbol* s = symtabState.curScope ? symtabState.curScope->symList : nullptr; s; s = s->next)
        if (std::string(s->name) == "A") isConditionVar = s;
    if (!isConditionVar) return isExpandInline(tree);
    IterateNode(
        tree,
        [](IterateNodeContext*, Node* node, void*) {
            if (node->kind != kNodeAssignOrd || !node->op2 || IsSymbolLeaf(node->op2) || node->op2->kind != kNodeAdd)
                return 1;
            Node* sum = node->op2;
            Node* pair = MakeOp(kNodeArg, sum->type, sum->op1, sum->op2);
            node->op2 = MakeOp(205, sum->type, SymNode(isConditionVar), pair);
            return 0;
        },
        nullptr);
    return isExpandInline(tree);
}

// Each branch of a conditional expression runs only its own expanded statements.
TEST_F(InlineStatementsTest, EachBranchOfAConditionalExpressionRunsItsOwnStatements) {
    isExpandInline = blockServices.expandInline;
    blockServices.expandInline = MakeConditional;
    std::vector<std::string> messages;
    std::string tree = CompileCaller(kRoutines, "  Y := F(X) + F(I);", &messages);
    blockServices.expandInline = isExpandInline;
    for (const std::string& m : messages) ADD_FAILURE() << m;
    // if A then (F(X)'s statements; T := its result) else (F(I)'s statements; T := its result); Y := T.
    EXPECT_EQ(tree,
              "(177 (179 (187 A) (177 (35 tmp X) (35 tmp (44 tmp (28 #3))) (35 tmp tmp)) (177 (35 tmp I) (35 tmp (44 "
              "tmp (28 #3))) (35 tmp tmp))) (35 Y tmp))");
}

// Bodies with constant arguments: what folding leaves of them, and the hint for loops that vanish.
TEST_F(InlineStatementsTest, ExpandedBodiesAreFoldedWithTheirConstantArguments) {
    const std::string routines =
        "function Side: Boolean; begin Result := True; end;\n"
        "procedure PIf(K: Boolean; var R: Integer); inline;\nbegin\n  if K then R := 1;\nend;\n"
        "procedure PIfElse(K: Boolean; var R: Integer); inline;\nbegin\n  if K then R := 1 else R := 2;\nend;\n"
        "procedure PWhile(K: Boolean; var R: Integer); inline;\nbegin\n  while K do R := R + 1;\nend;\n"
        "procedure PCase(K: Integer; var R: Integer); inline;\nbegin\n  case K of\n    1: R := 1;\n"
        "    2..3: R := 2;\n  end;\nend;\n"
        "procedure PCaseElse(K: Integer; var R: Integer); inline;\nbegin\n  case K of\n    1: R := 1;\n"
        "  else R := 3;\n  end;\nend;\n"
        "function AndSide(M: Boolean): Boolean; inline;\nbegin\n  Result := Side and M;\nend;\n"
        "function AndPlain(L, M: Boolean): Boolean; inline;\nbegin\n  Result := L and M;\nend;\n"
        "function OrPlain(L, M: Boolean): Boolean; inline;\nbegin\n  Result := L or M;\nend;\n"
        "function Lim(V: Integer): Integer; inline;\nbegin\n  Result := V - 10;\nend;\n"
        "procedure PFor(N: Integer; var R: Integer); inline;\nvar J: Integer;\nbegin\n  for J := 1 to N do R := J;\n"
        "end;\n";
    struct Case {
        const char* what;
        const char* statement;  // on line 53 of the unit
        const char* tree;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"if true", "  PIf(True, Y);", "(35 Y (28 #1))", {}},
        {"if false without else", "  PIf(False, Y);", "(27)", {}},
        {"if false with else", "  PIfElse(False, Y);", "(35 Y (28 #2))", {}},
        {"while false", "  PWhile(False, Y);", "(27)", {"53 H2135 FOR or WHILE loop executes zero times - deleted"}},
        {"while true stays", "  PWhile(True, Y);", "(180 (187 (28 #1)) (35 Y (42 Y (28 #1))))", {}},
        {"case label range", "  PCase(2, Y);", "(35 Y (28 #2))", {}},
        {"case no label no else", "  PCase(5, Y);", "(27)", {}},
        {"case no label with else", "  PCaseElse(5, Y);", "(35 Y (28 #3))", {}},
        // The left operand's call must still run.
        {"and false after a side effect", "  C := AndSide(False);", "(35 C (29 +0 (111 (173 Side) (28 #0))))", {}},
        {"and false after a variable", "  C := AndPlain(A, False);", "(35 C (28 #0))", {}},
        {"and true", "  C := AndPlain(A, True);", "(35 C A)", {}},
        {"or false", "  C := OrPlain(A, False);", "(35 C A)", {}},
        {"or true after a variable", "  C := OrPlain(A, True);", "(35 C (28 #1))", {}},
        // Constant bounds that run backwards once the call is folded.
        {"for to a constant below the start",
         "  for I := 5 to Lim(3) do Y := I;",
         "(27)",
         {"53 H2135 FOR or WHILE loop executes zero times - deleted"}},
        {"for of a body over constant bounds",
         "  PFor(0, Y);",
         "(27)",
         {"53 H2135 FOR or WHILE loop executes zero times - deleted"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        std::string tree = CompileCaller(routines, c.statement, &messages);
        EXPECT_EQ(tree, c.tree) << c.what;
        EXPECT_EQ(messages, c.messages) << c.what;
    }
}

}  // namespace
