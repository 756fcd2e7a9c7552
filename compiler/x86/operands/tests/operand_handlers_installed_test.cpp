// The code generator's start, as the library's start-up runs it, leaves the leaf handlers in the
// node-kind table, and a whole compile after it keeps them there.

#include <gtest/gtest.h>

#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "constant_operands.h"
#include "node_dispatch.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "variable_operands.h"

namespace {

class OperandHandlersInstalledTest : public CompileTest {};

TEST_F(OperandHandlersInstalledTest, TheLibrarysStartEntersTheLeafHandlers) {
    InitCodeGen();
    AddRuntimeUnits();
    Source("Leaves", "unit Leaves; interface var V: Integer; implementation end.");
    ASSERT_NE(Compile("Leaves"), nullptr);
    const struct {
        int kind;
        GenProc handler;
    } rows[] = {
        {kSymVar, x86::GenVar},
        {kSymValParam, x86::GenVar},
        {kSymVarParam, x86::GenVarPar},
        {kSymResult, x86::GenVarPar},
        {kSymAbsolute, x86::GenAbsVar},
        {kSymThreadVar, x86::GenThreadVar},
        {kSymConst, x86::GenConst},
        {kNodeConst, x86::GenConst},
        {kSymTypedConst, x86::GenStrucConst},
        {kSymProc, x86::GenProc},
        {kSymClassVmt, x86::GenVMT},
        {kSymResString, x86::GenResString},
        {kSymClassVarStorage, x86::GenStaticVar},
        {kNodeEmpty, x86::GenNull},
    };
    for (const auto& row : rows) EXPECT_EQ(genProcTable[static_cast<std::size_t>(row.kind)], row.handler) << row.kind;
}

}  // namespace
