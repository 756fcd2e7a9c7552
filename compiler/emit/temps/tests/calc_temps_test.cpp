// The driver: register candidates marked for the walk only, and the internal errors of broken trees.

#include <gtest/gtest.h>

#include "calc_temps.h"
#include "options.h"
#include "symbol.h"
#include "symbol_table.h"
#include "temp_pass_state.h"
#include "temps_fixture.h"
#include "tree_nodes.h"
#include "variable_table.h"

namespace {

TEST_F(TempsTest, OnlyTheFirstCandidatesAreMarkedAndOnlyDuringTheWalk) {
    struct Case {
        bool optimise;
        bool pic;
        bool noRegisters;
        std::uint32_t marked;
    } cases[] = {
        {true, false, false, 0x3},
        {true, true, false, 0x1},
        {false, false, false, 0},
        {true, false, true, 0},
    };
    weights = {{"z", 30}, {"y", 20}, {"x", 10}, {"r", 40}};
    for (const Case& c : cases) {
        std::uint32_t marked = 0;
        std::uint8_t flagsAfter = 0;
        ASSERT_TRUE(Prepare(
            "type TR = record a, b: Integer; end; procedure P; var x, y, z: Integer; r: TR; begin x := y + z; end;",
            "P",
            [&](Node*) {
                marked = TempPreMarkedSet();
                for (const char* name : {"x", "y", "z"}) flagsAfter |= Local(name)->flags;
            },
            [&](Node*) {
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

TEST_F(TempsTest, BrokenTreesAreInternalErrors) {
    struct Case {
        const char* statement;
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
    auto fixtureGenBody = blockServices.genBody;
    for (const Case& c : cases) {
        bool prepared = Prepare(std::string("procedure P; var x, y: Integer; b: Byte; begin ") + c.statement + "; end;",
                                "P", {}, c.breakIt);
        // The dispatch table as the library's start leaves it, and the fixture's hook again.
        InstallTemporariesPass();
        blockServices.genBody = fixtureGenBody;
        EXPECT_FALSE(prepared) << c.error;
        EXPECT_EQ(FatalText(), c.error);
    }
}

}  // namespace
