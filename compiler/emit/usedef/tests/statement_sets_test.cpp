// The use and definition sets the temporaries walk gives statements, through whole compiles whose
// bodies are taken where code generation receives them (without the common-subexpression walk, so
// the trees are the parser's).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "body_preparation.h"
#include "calc_temps.h"
#include "need_words.h"
#include "symbol.h"
#include "temp_fields.h"
#include "temp_pass_state.h"
#include "temps_fixture.h"
#include "tree_nodes.h"
#include "variable_table.h"

namespace {

constexpr int kRaise = 195;
constexpr int kExit = 193;
constexpr int kHandler = 198;
constexpr int kTryExcept = 196;

// A set as the sorted names of its variables; "all" for the set of every variable.
std::string Names(std::uint32_t set) {
    if (set == 0xFFFFFFFFu) return "all";
    std::vector<std::string> names;
    for (int j = 0; j < tempcalc::varCnt; ++j) {
        Symbol* s = tempcalc::varTab[static_cast<std::size_t>(j)].sym;
        if (s && (set & SymVarBit(s))) names.emplace_back(s->name);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ",") + n;
    return text;
}

std::string Print(const Node* statement) {
    const StmtSets& s = StmtSetsOf(statement);
    return "use " + Names(s.use) + "; dDef " + Names(s.dDef) + "; pDef " + Names(s.pDef);
}

const char* kDeclarations =
    "type E = class end; var g: Integer; ex: E; "
    "procedure P; var x, y: Integer; c: Boolean; b: Byte; w: Int64; q: ^Integer; begin ";

class StatementSetsTest : public TempsTest {
protected:
    void SetUp() override {
        TempsTest::SetUp();
        // Raising needs a class.
        Source("System", "unit System; interface type TObject = class end; implementation end.");
    }

    // The printed sets of the first statement of the kind in P's body ("" when P was not prepared).
    std::string SetsOf(const std::string& statements, int kind, const std::function<void(Node*)>& look = {}) {
        std::string printed;
        bool prepared = Prepare(std::string(kDeclarations) + statements + " end;", "P", [&](Node* body) {
            Node* n = First(body, kind);
            if (!n) return;
            printed = Print(n);
            if (look) look(n);
        });
        if (prepared) return printed;
        std::string text = "not prepared:";
        for (const std::string& m : Messages()) text += " " + m;
        return text;
    }
};

TEST_F(StatementSetsTest, EachStatementKindSummarisesWhatItReadsAndWrites) {
    struct Case {
        const char* statements;
        int kind;
        const char* sets;
    } cases[] = {
        // A variable read on the right of its own assignment is read first.
        // (x is read afterwards, so that the assignment is not dead.)
        {"x := x + 1; g := x", kNodeAssignOrd, "use x; dDef ; pDef x"},
        {"x := y; g := x", kNodeAssignOrd, "use y; dDef x; pDef x"},
        // A global lives in memory: storing it is no definition the propagation tracks.
        {"g := y", kNodeAssignOrd, "use y; dDef ; pDef "},
        {"x := 1; y := x", kNodeStmtList, "use ; dDef x,y; pDef x,y"},
        {"y := x; x := 1", kNodeStmtList, "use x; dDef y; pDef x,y"},
        // The raising branch does not weaken the join.
        {"if c then x := 1 else raise ex", kNodeIfElse, "use c; dDef x; pDef x"},
        {"if c then x := 1 else y := 1", kNodeIfElse, "use c; dDef ; pDef x,y"},
        {"if c then x := y", kNodeIf, "use c,y; dDef ; pDef x"},
        {"if c then raise ex", kNodeIf, "use c; dDef ; pDef "},
        // Short-circuit operands: the right one only possibly runs.
        {"if c and (x > 0) then y := 1 else y := 2", kNodeIfElse, "use c,x; dDef y; pDef y"},
        {"while c do x := 1", kNodeWhile, "use c; dDef ; pDef x"},
        {"while True do begin x := y; break end", kNodeWhile, "use y; dDef x; pDef x"},
        // The break comes before anything on the loop's path and hands it nothing.
        {"repeat break; x := 1 until False", kNodeRepeat, "use ; dDef all; pDef "},
        {"repeat x := y until c", kNodeRepeat, "use c,y; dDef x; pDef x"},
        {"case b of 0: x := 1; 1: x := 2 end", kNodeCase, "use b; dDef ; pDef x"},
        {"case b of 0: x := 1; 1: x := 2 else x := 3 end", kNodeCase, "use b; dDef x; pDef x"},
        {"case b of 0..127: x := 1; 128..255: x := 2 end", kNodeCase, "use b; dDef x; pDef x"},
        {"try x := 1 finally y := x end", kNodeTryFinally, "use x; dDef x,y; pDef x,y"},
        {"try x := 1; y := 2 except x := y; raise end", kTryExcept, "use y; dDef x; pDef x,y"},
        {"try x := 1; y := 2 except y := 3 end", kTryExcept, "use ; dDef y; pDef x,y"},
        {"try x := 1 except on E do x := 2 end", kHandler, "use ; dDef ; pDef x"},
        {"try x := 1 except on E do x := 2 else x := 3 end", kHandler, "use ; dDef x; pDef x"},
        // A body that surely runs defines what it defines; the control variable is no read.
        {"for x := 1 to 10 do y := x", kNodeFor, "use ; dDef x,y; pDef x,y"},
        {"for x := y to 10 do y := x", kNodeFor, "use y; dDef x; pDef x,y"},
        // A control variable in memory is read by the loop.
        {"q := @x; for x := 1 to 10 do y := x", kNodeFor, "use x; dDef y; pDef y"},
    };
    for (const Case& c : cases) EXPECT_EQ(SetsOf(c.statements, c.kind), c.sets) << c.statements;
}

TEST_F(StatementSetsTest, AFullRangeCaseWithoutElseTakesItsLastBranchAsElse) {
    struct Case {
        const char* statements;
        bool rewritten;
    } cases[] = {
        {"case b of 0..127: x := 1; 128..255: x := 2 end", true},
        {"case b of 0..127: x := 1; 128..254: x := 2 end", false},
    };
    for (const Case& c : cases) {
        bool hasElse = false;
        std::size_t branches = 0;
        SetsOf(c.statements, kNodeCase, [&](Node* n) {
            hasElse = n->op2 != nullptr;
            for (CaseBranch* b = n->cs.branches; b; b = b->next) ++branches;
        });
        EXPECT_EQ(hasElse, c.rewritten) << c.statements;
        EXPECT_EQ(branches, c.rewritten ? 1u : 2u) << c.statements;
    }
}

TEST_F(StatementSetsTest, LeavingTheRoutineReadsWhatLivesOnExitAndARaiseDefinesEverything) {
    std::string exitSets;
    bool prepared = Prepare(
        "function F(y: Integer): Integer; var x: Integer; begin x := y; if x > 0 then Exit; "
        "Result := x; end;",
        "F", [&](Node* body) { exitSets = Print(First(body, kExit)); });
    ASSERT_TRUE(prepared);
    EXPECT_EQ(exitSets, "use Result; dDef ; pDef ");

    struct Case {
        const char* statements;
        const char* sets;
        bool needsEAX;
    } cases[] = {
        {"raise ex", "use ; dDef all; pDef ", true},
        // Inside a protected block the handler may see the variables.
        {"try raise ex except end", "use ; dDef ; pDef ", true},
        {"try x := 1 except raise end", "use ; dDef all; pDef ", false},
    };
    for (const Case& c : cases) {
        NeedWord need = 0;
        // The handler's re-raise is the last raise of the body.
        std::string printed;
        Prepare(std::string(kDeclarations) + c.statements + " end;", "P", [&](Node* body) {
            std::vector<Node*> raises = All(body, kRaise);
            ASSERT_FALSE(raises.empty()) << c.statements;
            printed = Print(raises.back());
            need = NodeTemps(raises.back());
            EXPECT_EQ(tempcalc::tryExceptLevel, 0) << c.statements;
        });
        EXPECT_EQ(printed, c.sets) << c.statements;
        EXPECT_EQ((need & kNeedEAX) != 0, c.needsEAX) << c.statements;
    }
}

TEST_F(StatementSetsTest, TheForHeaderNeedsRegistersForItsControlVariable) {
    struct Case {
        const char* statements;
        int generalRegisters;
        NeedWord fixed;
    } cases[] = {
        {"for x := 1 to 10 do y := x", 2, 0},
        {"for w := 1 to 10 do y := 1", 4, kNeedEAX | kNeedEDX},
    };
    for (const Case& c : cases) {
        NeedWord need = 0;
        SetsOf(c.statements, kNodeFor, [&](Node* n) { need = NodeTemps(n->op1); });
        EXPECT_GE(NeedGCount(need), c.generalRegisters) << c.statements;
        EXPECT_EQ(need & c.fixed, c.fixed) << c.statements;
    }
}

TEST_F(StatementSetsTest, AConditionOfAnotherKindIsAnInternalError) {
    bool prepared = Prepare(std::string(kDeclarations) + "if c then x := 1 end;", "P", {},
                            [](Node* body) { First(body, kNodeIf)->op1 = SymNode(Local("c")); });
    EXPECT_FALSE(prepared);
    EXPECT_EQ(FatalText(), "F2084 Internal Error: T3104");
}

#ifdef QX_TARGET_X86
TEST_F(StatementSetsTest, TheLibrarysBodyHookGivesStatementsTheirSets) {
    static void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
    static std::string printed;
    libraryGenBody = savedBlocks.genBody;
    ASSERT_EQ(libraryGenBody, &PrepareRoutineBody);
    printed.clear();
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
        libraryGenBody(body, routine, kind);
        if (Node* n = First(body, kNodeIfElse)) printed = Print(n);
    };
    Source("T",
           "unit T; interface implementation type E = class end; var ex: E; procedure P(c: Boolean); var x: Integer; "
           "begin if c then x := 1 else raise ex; x := x + 1; end; end.");
    ASSERT_NE(Compile("T"), nullptr);
    // The common-subexpression walk numbers the global too.
    EXPECT_EQ(printed, "use c,ex; dDef x; pDef x");
}
#endif

}  // namespace
