// The code generator's start, as the library's start-up runs it, enters the designators into the
// node-kind table, and a whole compile after it keeps them there.

#include <gtest/gtest.h>

#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "designator_handlers.h"
#include "node_dispatch.h"
#include "tree_nodes.h"

namespace {

class DesignatorsInstalledTest : public CompileTest {};

TEST_F(DesignatorsInstalledTest, TheLibrarysStartEntersTheDesignators) {
    InitCodeGen();
    AddRuntimeUnits();
    Source("Places", "unit Places; interface var V: array[1..4] of Integer; implementation end.");
    ASSERT_NE(Compile("Places"), nullptr);
    EXPECT_EQ(genProcTable[kNodeField], x86::GenField);
    EXPECT_EQ(genProcTable[kNodeIndir], x86::GenIndir);
    EXPECT_EQ(genProcTable[kNodeElement], x86::GenIndex);
    EXPECT_EQ(genProcTable[kNodeAddressOf], x86::GenAddr);
}

}  // namespace
