// The driver: register candidates marked for the walk only, and the internal errors of broken trees.

#include <gtest/gtest.h>

#include "calc_temps.h"
#include "need_words.h"
#include "temp_fields.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_pass_state.h"
#include "temps_fixture.h"
#include "tree_nodes.h"
#include "variable_table.h"

namespace {

// Runs the driver over small routines and checks the state it leaves: candidate marks, the managed
// set, scope flags, variable weights and the need of a whole body. The fixture calls the second
// callback after the locals are entered and before the pass, and the first once the pass is done.
// Tests therefore change options or damage the tree in the second and copy results out in the
// first. Broken trees must end in an internal error instead of a prepared body.
TEST_F(TempsTest, OnlyTheFirstCandidatesAreMarkedAndOnlyDuringTheWalk) {
    struct Case {
        bool optimise;
        bool pic;
        bool noRegisters;
        // One bit for each marked variable: 0x3 is two candidates and 0x1 is one, as expected in
        // position-independent mode.
        std::uint32_t marked;
    } cases[] = {
        {true, false, false, 0x3},
        {true, true, false, 0x1},
        {false, false, false, 0},
        {true, false, true, 0},
    };
    // The record r has the highest weight, 40, so the expected masks also show that weight alone
    // does not win a place.
    weights = {{"z", 30}, {"y", 20}, {"x", 10}, {"r", 40}};
    for (const Case& c : cases) {
        std::uint32_t marked = 0;
        std::uint8_t flagsAfter = 0;
        ASSERT_TRUE(Prepare(
            "type TR = record a, b: Integer; end; procedure P; var x, y, z: Integer; r: TR; begin x := y + z; end;",
            "P",
            [&](Node*) {
                marked = TempPreMarkedSet();
                // The flags are joined over the three locals, so a mark left behind on one of them
                // is enough to fail the check.
                for (const char* name : {"x", "y", "z"}) flagsAfter |= Local(name)->flags;
            },
            [&](Node*) {
                // The switch and the flag are written in both directions, so a case does not
                // depend on what the previous one left.
                compOptions.switches['O' - 'A'] = c.optimise ? 1 : 0;
                if (c.pic)
                    compOptions.codeFlags |= kCodePositionIndependent;
                else
                    compOptions.codeFlags &= static_cast<std::uint8_t>(~kCodePositionIndependent);
                if (c.noRegisters) symtabState.curScope->routineFlags |= kScopeNoRegisterVars;
            }));
        // The record lives in memory and so sorts last; z and y come first.
        EXPECT_EQ(marked, c.marked) << c.optimise << c.pic << c.noRegisters;
        EXPECT_EQ(flagsAfter & kSymRegCandidate, 0);
    }
}

TEST_F(TempsTest, ManagedLocalsNeedAFinalisationFrameAndTheResultLivesOnExit) {
    struct Case {
        const char* routine;
        const char* text;
        const char* managed;  // the local in the managed set, or none
        std::uint8_t scopeFlags;
    } cases[] = {
        {"P", "procedure P; var s: string; i: Integer; begin i := 1; s := ''; end;", "s", kScopeFinalisationFrame},
        {"P", "procedure P; var i, j: Integer; begin i := j; end;", nullptr, 0},
        {"F", "function F: Integer; var i: Integer; begin i := 2; Result := i; end;", nullptr, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t managed = 0, expected = 0;
        std::uint8_t flags = 0;
        std::int32_t resultWeight = 0;
        bool hasResult = false;
        ASSERT_TRUE(Prepare(c.text, c.routine, [&](Node*) {
            managed = TempManagedSet();
            // The bit is asked for after the pass and while the routine's scope is still current,
            // since Local looks the name up there.
            if (c.managed) expected = SymVarBit(Local(c.managed));
            flags = symtabState.curScope->routineFlags;
            if (Symbol* result = symtabState.curScope->resultVar) {
                hasResult = true;
                // The result's entry is found by its symbol, because its place in the table is not
                // known after sorting.
                for (int n = 0; n < tempcalc::varCnt; ++n)
                    if (tempcalc::varTab[static_cast<std::size_t>(n)].sym == result)
                        resultWeight = tempcalc::varTab[static_cast<std::size_t>(n)].weight;
            }
        })) << c.text;
        EXPECT_EQ(managed, expected) << c.text;
        // Keeps the comparison above from passing with two zeros: a named local demands a nonzero
        // set, and no name demands an empty one.
        EXPECT_NE(managed == 0, c.managed != nullptr) << c.text;
        EXPECT_EQ(flags & (kScopeFinalisationFrame | kScopeFinalisesOthers), c.scopeFlags) << c.text;
        // A result the routine holds itself lives on at the exit and weighs more.
        if (hasResult) EXPECT_EQ(resultWeight, 256) << c.text;
    }
}

TEST_F(TempsTest, AUnitsInitialisationNeedsTheCallMark) {
    NeedWord need = 0;
    // The initialisation part reaches the hook under the unit's own name, so T is the routine to
    // prepare.
    ASSERT_TRUE(Prepare("var x: Integer; initialization x := 1;", "T", [&](Node* body) { need = NodeTemps(body); }));
    EXPECT_EQ(need & kNeedCallMark, kNeedCallMark);
}

TEST_F(TempsTest, BrokenTreesAreInternalErrors) {
    struct Case {
        const char* statement;
        // Runs as the fixture's preparer, so the damage is done after parsing and just before the
        // pass walks the tree.
        void (*breakIt)(Node* body);
        const char* error;
    } cases[] = {
        {"x := y", [](Node*) { tempProc[208] = nullptr; }, "F2084 Internal Error: T5920"},
        {"x := y", [](Node* body) { First(body, kNodeAssignOrd)->op2 = SymNode(Local("b")); },
         "F2084 Internal Error: T1821"},
        {"x := y shl 2",
         [](Node* body) {
             // x := Integer(Byte(y shl 2)), the shift itself typed as the byte.
             Node* assignment = First(body, kNodeAssignOrd);
             Node* shift = assignment->op2;
             shift->type = Local("b")->type;
             assignment->op2 = MakeOp(kNodeConvert, Local("x")->type, shift, nullptr);
         },
         "F2084 Internal Error: T2709"},
    };
    // Kept so that it can be put back after InstallTemporariesPass refills the dispatch table; the
    // next Prepare works only with the fixture's hook in place. The refill matters because the
    // first case empties entry 208.
    auto fixtureGenBody = blockServices.genBody;
    for (const Case& c : cases) {
        bool prepared = Prepare(std::string("procedure P; var x, y: Integer; b: Byte; begin ") + c.statement + "; end;",
                                "P", {}, c.breakIt);
        // The dispatch table as the library's start leaves it, and the fixture's hook again.
        InstallTemporariesPass();
        blockServices.genBody = fixtureGenBody;
        // The fixture sets prepared only after CalcTemps returns, so an internal error inside the
        // pass leaves it false.
        EXPECT_FALSE(prepared) << c.error;
        EXPECT_EQ(FatalText(), c.error);
    }
}

}  // namespace
