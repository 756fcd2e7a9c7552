// The code generator's start, as the library's start-up runs it, enters the comparisons, the Boolean
// operators, the statements and the real operators into the node-kind table, and a whole compile
// after it keeps them there.

#include <gtest/gtest.h>

#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "conditions.h"
#include "node_dispatch.h"
#include "real_arithmetic.h"
#include "sets.h"
#include "statements.h"
#include "tree_nodes.h"

namespace {

class ConditionsInstalledTest : public CompileTest {};

TEST_F(ConditionsInstalledTest, TheLibrarysStartEntersConditionsStatementsAndRealOperators) {
    InitCodeGen();
    AddRuntimeUnits();
    Source("Loops", "unit Loops; interface var V: Integer; implementation end.");
    ASSERT_NE(Compile("Loops"), nullptr);
    const struct {
        int kind;
        GenProc handler;
    } rows[] = {
        {x86::kNodeEqOrd, x86::GenScc},
        {x86::kNodeGeOrd, x86::GenScc},
        {x86::kNodeEqReal, x86::GenScc},
        {x86::kNodeGeLStr, x86::GenScc},
        {x86::kNodeIn, x86::GenIn},
        {x86::kNodeEqVar, x86::GenScc},
        {x86::kNodeGeVar, x86::GenScc},
        {x86::kNodeAndBool, x86::GenAndOrNot},
        {x86::kNodeOrBool, x86::GenAndOrNot},
        {x86::kNodeNotBool, x86::GenAndOrNot},
        {x86::kNodeDropValue, x86::GenDropValue},
        {x86::kNodeIoTest, x86::GenIotest},
        {kNodeStmtList, x86::GenStmtList},
        {kNodeIf, x86::GenIf},
        {kNodeIfElse, x86::GenIfElse},
        {kNodeWhile, x86::GenWhile},
        {kNodeRepeat, x86::GenRepeat},
        {x86::kNodeAddReal, x86::GenRealOp},
        {kNodeRealDiv, x86::GenRealOp},
        {x86::kNodeNegReal, x86::GenNegReal},
        {x86::kNodeAsgAddReal, x86::GenRealAsgop},
        {x86::kNodePDecReal, x86::GenRealAsgop},
    };
    for (const auto& row : rows) EXPECT_EQ(genProcTable[static_cast<std::size_t>(row.kind)], row.handler) << row.kind;
}

}  // namespace
