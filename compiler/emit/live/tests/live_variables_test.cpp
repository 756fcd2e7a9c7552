// The live-variable propagation over whole routine bodies, compiled from source and taken where
// code generation receives them, then run through the temporaries pass without the
// common-subexpression walk: the warnings at their lines, dead assignments, jumps that need more
// than one pass, the conflicts of the variable table and finally parts entered on several paths.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "calc_temps.h"
#include "need_words.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_fields.h"
#include "temp_pass_state.h"
#include "temps_fixture.h"
#include "tree_nodes.h"
#include "variable_table.h"

namespace {

constexpr int kExprStmt = 175;
constexpr int kHeaderLines = 4;  // unit, interface, implementation, the WriteLn stand-in

struct Reported {
    std::string text;
    int line;
    bool operator==(const Reported& o) const { return text == o.text && line == o.line; }
};

std::ostream& operator<<(std::ostream& out, const Reported& r) { return out << r.line << ": " << r.text; }

class LiveVariablesTest : public TempsTest {
protected:
    void SetUp() override {
        TempsTest::SetUp();
        // Methods need a class.
        Source("System", "unit System; interface type TObject = class end; implementation end.");
    }

    // Compiles unit M whose implementation holds a WriteLn(Integer) stand-in and then the lines
    // given (the first of them is line kHeaderLines + 1); true when the routine was prepared.
    bool PrepareUnit(const std::vector<std::string>& lines, const char* routine,
                     const std::function<void(Node*)>& inspect = {}, const std::function<void(Node*)>& before = {}) {
        routineName = routine;
        inspector = inspect;
        preparer = before;
        prepared = false;
        ReleaseCompiledUnits();
        host.messages.clear();
        std::string text = "unit M;\ninterface\nimplementation\nprocedure WriteLn(a: Integer); begin end;\n";
        for (const std::string& l : lines) text += l + "\n";
        Source("M", text + "end.\n");
        Compile("M");
        return prepared;
    }

    // The propagation's messages (W1035 to W1037, H2077) with their lines.
    std::vector<Reported> LiveMessages() const {
        std::vector<Reported> out;
        for (const HostMessage& m : host.messages)
            for (const char* code : {"W1035", "W1036", "W1037", "H2077"})
                if (m.text.rfind(code, 0) == 0) out.push_back({m.text, m.line});
        return out;
    }

    static std::string Joined(const std::vector<std::string>& texts) {
        std::string out;
        for (const std::string& t : texts) out += "\n" + t;
        return out;
    }

    static int Line(int index) { return kHeaderLines + 1 + index; }

    static VarEntry& EntryOf(const char* name) {
        return tempcalc::varTab[static_cast<std::size_t>(SymVarNum(Local(name)))];
    }
};

TEST_F(LiveVariablesTest, VariablesReadBeforeAnyAssignmentAreWarnedAboutAtTheirFirstUse) {
    struct Case {
        std::vector<std::string> lines;
        const char* routine;
        std::vector<Reported> expected;
    } cases[] = {
        // The result is named by the routine's full name: its type's name and its own.
        {{"type U = class function F(c: Boolean): Integer; end;", "function U.F(c: Boolean): Integer;", "begin",
          "  if c then Result := 1;", "  WriteLn(Result);", "end;"},
         "U.F",
         {{"W1035 Return value of function 'U.F' might be undefined", Line(4)}}},
        {{"function F(c: Boolean): Integer;", "begin", "  if c then Result := 1;", "  WriteLn(Result);", "end;"},
         "F",
         {{"W1035 Return value of function 'F' might be undefined", Line(3)}}},
        {{"function F(c: Boolean): Integer;", "begin", "  if c then Result := 1 else Result := 2;",
          "  WriteLn(Result);", "end;"},
         "F",
         {}},
        {{"procedure P;", "var x: Integer;", "begin", "  WriteLn(1);", "  WriteLn(x)", "end;"},
         "P",
         {{"W1036 Variable 'x' might not have been initialized", Line(4)}}},
        // Read on one branch only, defined on the other: still possibly undefined at the read.
        {{"procedure P(c: Boolean);", "var x: Integer;", "begin", "  if c then", "    x := 1", "  else",
          "    WriteLn(x);", "  WriteLn(x)", "end;"},
         "P",
         {{"W1036 Variable 'x' might not have been initialized", Line(6)}}},
        // The first read inside a compound statement: its condition, its selector, its body.
        {{"procedure P;", "var x: Integer;", "begin", "  WriteLn(0);", "  while x < 3 do", "    x := x + 1", "end;"},
         "P",
         {{"W1036 Variable 'x' might not have been initialized", Line(4)}}},
        {{"procedure P;", "var x: Integer;", "begin", "  case x of", "    1: WriteLn(0)", "  end", "end;"},
         "P",
         {{"W1036 Variable 'x' might not have been initialized", Line(3)}}},
        {{"procedure P(c: Boolean);", "var x: Integer;", "begin", "  repeat", "    WriteLn(0);", "    WriteLn(x)",
          "  until c", "end;"},
         "P",
         {{"W1036 Variable 'x' might not have been initialized", Line(5)}}},
        // Structured values are filled in place and get no warning.
        {{"type R = record a: Integer; end;", "procedure P;", "var r: R;", "begin", "  WriteLn(r.a)", "end;"}, "P", {}},
        // The control variable read after its loop, unless a break may have left it.
        {{"procedure P;", "var i: Integer;", "begin", "  for i := 1 to 10 do", "    WriteLn(0);", "  WriteLn(i)",
          "end;"},
         "P",
         {{"W1037 FOR-Loop variable 'i' may be undefined after loop", Line(5)}}},
        {{"procedure P(c: Boolean);", "var i: Integer;", "begin", "  for i := 1 to 10 do", "    if c then break;",
          "  WriteLn(i)", "end;"},
         "P",
         {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PrepareUnit(c.lines, c.routine)) << c.lines[0] << Joined(Messages());
        EXPECT_EQ(LiveMessages(), c.expected) << c.lines[0] << " " << c.lines[c.lines.size() - 2];
    }
}

TEST_F(LiveVariablesTest, CompilerNamesAreNeverWarnedAbout) {
    struct Case {
        const char* name;
        bool reported;
    } cases[] = {{"x", true}, {" ", true}, {"\x01", false}, {"\x1f", false}, {".", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PrepareUnit({"procedure P;", "var x: Integer;", "begin", "  WriteLn(x)", "end;"}, "P", {},
                                [&](Node*) { std::strcpy(Local("x")->name, c.name); }));
        std::vector<Reported> expected;
        if (c.reported)
            expected.push_back(
                {std::string("W1036 Variable '") + c.name + "' might not have been initialized", Line(3)});
        EXPECT_EQ(LiveMessages(), expected) << static_cast<int>(c.name[0]);
    }
}

TEST_F(LiveVariablesTest, DeadAssignmentsAreHintedAndWithOptimisationRemoved) {
    struct Case {
        const char* optimise;
        const char* first;  // the statement before x := 2; WriteLn(x)
        bool volatileX;
        int firstKind;  // what the first statement becomes
        bool hinted;
    } cases[] = {
        {"{$O+}", "x := 1", false, kNodeEmpty, true},
        // The call has effects of its own: it stays, without the store.
        {"{$O+}", "x := G", false, kExprStmt, true},
        {"{$O-}", "x := 1", false, kNodeAssignOrd, true},
        {"{$O+}", "x := 1", true, kNodeAssignOrd, false},
        {"{$O+}", "x := x + 1", false, kNodeEmpty, true},
        // An assignment operator on a register local: removed whole.
        {"{$O+}", "Inc(x)", false, kNodeEmpty, true},
    };
    for (const Case& c : cases) {
        int kind = -1;
        Node* kept = nullptr;
        ASSERT_TRUE(PrepareUnit(
            {c.optimise, "function G: Integer; begin Result := 3; end;", "procedure P;", "var x: Integer;", "begin",
             std::string("  ") + c.first + ";", "  x := 2;", "  WriteLn(x)", "end;"},
            "P",
            [&](Node* body) {
                Node* first = body->op1;
                kind = first->kind;
                if (kind == kExprStmt) kept = first->op1;
            },
            [&](Node*) {
                if (c.volatileX) SetSymFlagsEx(Local("x"), kSymExVolatile);
            }))
            << c.first;
        EXPECT_EQ(kind, c.firstKind) << c.optimise << c.first;
        if (c.firstKind == kExprStmt) EXPECT_TRUE(kept && kept->kind == kNodeCall) << c.first;
        std::vector<Reported> expected;
        if (c.hinted) expected.push_back({"H2077 Value assigned to 'x' never used", Line(5)});
        EXPECT_EQ(LiveMessages(), expected) << c.optimise << c.first << (c.volatileX ? " volatile" : "");
    }
}

TEST_F(LiveVariablesTest, GlobalsStoredByTheUnitsOwnBlockAreNeitherRemovedNorWarnedAbout) {
    // The routines the block calls read the globals: a store is never dead, a read never early.
    int storeKind = -1;
    ASSERT_TRUE(PrepareUnit({"{$O+}", "var G, H: Integer;", "procedure Q; begin WriteLn(G) end;", "initialization",
                             "  WriteLn(H);", "  G := 1;", "  Q;"},
                            "M", [&](Node* body) {
                                if (Node* store = First(body, kNodeAssignOrd)) storeKind = store->kind;
                            }));
    EXPECT_EQ(storeKind, kNodeAssignOrd);
    EXPECT_EQ(LiveMessages(), std::vector<Reported>{});
}

TEST_F(LiveVariablesTest, ABodyWithJumpsIsPropagatedUntilStableAndHintsOnce) {
    // In the first pass the label after the goto has no live set yet, so x := 1 looks dead; only
    // the later passes see that the jump leads to the read of x. y's value is never read at all.
    int firstKind = -1;
    int yKind = -1;
    std::uint32_t entryLive = 1;
    ASSERT_TRUE(PrepareUnit({"{$O+}", "procedure P;", "label 1, 2;", "var x, y: Integer;", "begin", "  x := 1;",
                             "  y := 7;", "  goto 2;", "1:", "  WriteLn(x);", "  Exit;", "2:", "  goto 1;", "end;"},
                            "P", [&](Node* body) {
                                firstKind = body->op1->kind;
                                yKind = body->op1->op4->kind;
                                entryLive = StmtSetsOf(body).liveIn;
                                EXPECT_EQ(tempcalc::liveChange, 0u);
                            }));
    EXPECT_EQ(firstKind, kNodeAssignOrd);
    EXPECT_EQ(yKind, kNodeEmpty);
    EXPECT_EQ(entryLive, 0u);
    EXPECT_EQ(LiveMessages(), (std::vector<Reported>{{"H2077 Value assigned to 'y' never used", Line(6)}}));
}

TEST_F(LiveVariablesTest, VariablesLiveTogetherConflictAndCallsMarkWhatLivesAcrossThem) {
    struct Case {
        const char* statements;
        bool xyConflict;
        bool xAcrossCall;
    } cases[] = {
        {"x := a; y := b; WriteLn(x + y)", true, false},
        {"x := a; WriteLn(x); y := b; WriteLn(y)", false, false},
        {"x := a; WriteLn(0); WriteLn(x); y := b; WriteLn(y)", false, true},
        {"x := a; y := b; WriteLn(y); WriteLn(x)", true, true},
    };
    for (const Case& c : cases) {
        bool xy = false, yx = false, across = false;
        ASSERT_TRUE(PrepareUnit(
            {"procedure P(a, b: Integer);", "var x, y: Integer;", "begin", std::string("  ") + c.statements, "end;"},
            "P",
            [&](Node*) {
                xy = (EntryOf("x").conflictVars & SymVarBit(Local("y"))) != 0;
                yx = (EntryOf("y").conflictVars & SymVarBit(Local("x"))) != 0;
                NeedWord n = EntryOf("x").conflictNeeds;
                across = NeedJoin(n, kNeedCallMark) == n;
            }))
            << c.statements;
        EXPECT_EQ(xy, c.xyConflict) << c.statements;
        EXPECT_EQ(yx, c.xyConflict) << c.statements;
        EXPECT_EQ(across, c.xAcrossCall) << c.statements;
    }
}

TEST_F(LiveVariablesTest, ManagedVariablesGetEveryRegister) {
    NeedWord managed = 0;
    NeedWord plain = 0;
    ASSERT_TRUE(PrepareUnit(
        {"procedure P;", "var s: string; i: Integer;", "begin", "  i := 1;", "  s := '';", "  WriteLn(i)", "end;"}, "P",
        [&](Node*) {
            managed = EntryOf("s").conflictNeeds;
            plain = EntryOf("i").conflictNeeds;
        }));
    EXPECT_EQ(managed & kNeedAllRegs, kNeedAllRegs);
    EXPECT_NE(plain & kNeedAllRegs, kNeedAllRegs);
}

TEST_F(LiveVariablesTest, AFinallyPartOnThreePathsLivesForAllOfThemAndKeepsItsAssignments) {
    // The finally part runs on the normal path (x and y read after it), on the exit path (the
    // result) and on the exception path (z read by the handler). y := 5 is dead on the exit and
    // exception paths only, so the narrower propagations must leave it alone; w := 6 is dead on
    // every path.
    std::uint32_t finallyOut = 0;
    std::uint32_t expected = 0;
    int yKind = -1;
    int wKind = -1;
    ASSERT_TRUE(PrepareUnit({"{$O+}", "function F(c: Boolean): Integer;", "var x, y, z, w: Integer;", "begin",
                             "  Result := 0; x := 1; z := 2;", "  try", "    try", "      if c then Exit;",
                             "      WriteLn(0);", "    finally", "      y := 5;", "      w := 6;", "      WriteLn(1);",
                             "    end;", "    WriteLn(x + y);", "  except", "    WriteLn(z);", "  end;", "end;"},
                            "F", [&](Node* body) {
                                Node* finallyCall = nullptr;
                                for (Node* n : All(body, kNodeCall))
                                    if (n->line == Line(12)) finallyCall = n;
                                ASSERT_NE(finallyCall, nullptr);
                                finallyOut = StmtSetsOf(finallyCall).liveOut;
                                expected = SymVarBit(Local("x")) | SymVarBit(Local("y")) |
                                           SymVarBit(symtabState.curScope->resultVar) | SymVarBit(Local("z"));
                                Node* yStmt = finallyCall->op3 ? finallyCall->op3->op3 : nullptr;
                                ASSERT_NE(yStmt, nullptr);
                                yKind = yStmt->kind;
                                wKind = yStmt->op4->kind;
                            }));
    EXPECT_EQ(finallyOut & expected, expected);
    EXPECT_EQ(yKind, kNodeAssignOrd);
    EXPECT_EQ(wKind, kNodeEmpty);
    EXPECT_EQ(LiveMessages(), (std::vector<Reported>{{"H2077 Value assigned to 'w' never used", Line(11)}}));
}

TEST_F(LiveVariablesTest, AShortCircuitOperatorAsAStatementIsAnInternalError) {
    PrepareUnit({"procedure P(c: Boolean);", "var x: Integer;", "begin", "  x := 1;", "  WriteLn(x)", "end;"}, "P", {},
                [&](Node* body) {
                    Node* first = body->op1;
                    first->kind = 111;
                    first->op1 = first->op2 = SymNode(Local("c"));
                });
    EXPECT_EQ(FatalText(), "F2084 Internal Error: T5191");
}

TEST_F(LiveVariablesTest, TheForLoopKeepsItsControlVariableOnlyWhenItIsRead) {
    struct Case {
        const char* body;
        int keep;
    } cases[] = {{"WriteLn(0)", 0}, {"WriteLn(i)", 1}};
    for (const Case& c : cases) {
        int keep = -1;
        ASSERT_TRUE(PrepareUnit({"{$O+}", "procedure P;", "var i: Integer;", "begin",
                                 std::string("  for i := 1 to 10 do ") + c.body, "end;"},
                                "P",
                                [&](Node* body) {
                                    if (Node* loop = First(body, kNodeFor)) keep = loop->fr.spareFlag;
                                }))
            << c.body;
        EXPECT_EQ(keep, c.keep) << c.body;
    }
}

}  // namespace

namespace {

// The library's own body hook: in the x86 build every body goes through the common-subexpression
// walk and the temporaries pass, and so through the propagation, whose messages and removals wait
// for the code generator's body driver; the Win64 build prepares none.
void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
bool xLiveOnEntry = false;
int firstKind = -1;

TEST_F(LiveVariablesTest, TheLibrarysBodyHookPropagatesAndHoldsBackMessagesAndRemovals) {
    libraryGenBody = savedBlocks.genBody;
    xLiveOnEntry = false;
    firstKind = -1;
    blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
        libraryGenBody(body, routine, kind);
        if (!routine || std::strcmp(routine->name, "P") != 0) return;
        xLiveOnEntry = (StmtSetsOf(body).liveIn & SymVarBit(InCurrentScope("x"))) != 0;
        firstKind = body->op1->kind;
    };
    Source("M",
           "unit M;\ninterface\nimplementation\nprocedure WriteLn(a: Integer); begin end;\n"
           "{$O+}\nprocedure P;\nvar x, y: Integer;\nbegin\n  y := 1;\n  WriteLn(x)\nend;\nend.\n");
    ASSERT_NE(Compile("M"), nullptr);
    EXPECT_EQ(LiveMessages(), std::vector<Reported>{});
    EXPECT_EQ(firstKind, kNodeAssignOrd);
#ifdef QX_TARGET_X86
    EXPECT_TRUE(xLiveOnEntry);
#else
    EXPECT_FALSE(xLiveOnEntry);
#endif
}

}  // namespace
