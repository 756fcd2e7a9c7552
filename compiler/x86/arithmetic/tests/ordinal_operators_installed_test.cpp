// The code generator's start, as the library's start-up runs it, enters the ordinal operators into
// the node-kind table, and a whole compile after it keeps them there.

#include <gtest/gtest.h>

#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "tree_nodes.h"

namespace {

class OrdinalOperatorsInstalledTest : public CompileTest {};

// Nothing here installs a handler directly, so each entry found below was put in place by
// InitCodeGen or by the compile that follows it.
TEST_F(OrdinalOperatorsInstalledTest, TheLibrarysStartEntersTheOrdinalOperators) {
    InitCodeGen();
    AddRuntimeUnits();
    Source("Sums", "unit Sums; interface var V: Integer; implementation end.");
    // Reading the table after a finished compile also catches a later step that overwrites an
    // entry. A null result ends the test here, before any row is compared.
    ASSERT_NE(Compile("Sums"), nullptr);
    // Several kinds share one handler: division and remainder both go to GenDivModOrd, for
    // instance, so that handler has to tell its kinds apart itself.
    const struct {
        int kind;
        GenProc handler;
    } rows[] = {
        {kNodeAdd, x86::GenSymBinOrd},
        {kNodeAnd, x86::GenSymBinOrd},
        {kNodeOr, x86::GenSymBinOrd},
        {kNodeXor, x86::GenSymBinOrd},
        {kNodeSub, x86::GenSubOrd},
        {kNodeMul, x86::GenMulOrd},
        {x86::kNodeDiv, x86::GenDivModOrd},
        {x86::kNodeMod, x86::GenDivModOrd},
        {kNodeShl, x86::GenShift},
        {x86::kNodeShr, x86::GenShift},
        {kNodeAddTo, x86::GenAsgopOrd},
        {kNodeSubFrom, x86::GenAsgopOrd},
        {x86::kNodeAndTo, x86::GenAsgopOrd},
        {x86::kNodeOrTo, x86::GenAsgopOrd},
        {x86::kNodeXorTo, x86::GenAsgopOrd},
        {x86::kNodeMulTo, x86::GenAsgMulOrd},
        {x86::kNodeDivTo, x86::GenAsgDivModOrd},
        {x86::kNodeModTo, x86::GenAsgDivModOrd},
        {x86::kNodeShlTo, x86::GenAsgShift},
        {x86::kNodeShrTo, x86::GenAsgShift},
        {kNodeNeg, x86::GenNegOrd},
        {kNodeNot, x86::GenNotOrd},
        {x86::kNodeOdd, x86::GenOddOrd},
        {x86::kNodeSwap, x86::GenSwap},
    };
    // EXPECT rather than ASSERT lets the loop go on after a wrong entry, and the printed kind
    // tells which row failed.
    for (const auto& row : rows) EXPECT_EQ(genProcTable[static_cast<std::size_t>(row.kind)], row.handler) << row.kind;
}

}  // namespace
