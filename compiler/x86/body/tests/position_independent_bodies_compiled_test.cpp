// Through a whole compile with position-independent code: a compiled SysInit keeps the linker's
// name "_GLOBAL_OFFSET_TABLE_" while its other leading underscores become at signs, so every
// routine body sets up the table's base in EBX: CALL "@GetCallerEIP", then ADD EBX with a
// PC-relative fixup to "_GLOBAL_OFFSET_TABLE_".

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "compiled_bodies_fixture.h"
#include "options.h"

namespace {

using namespace compiled_bodies;

class PositionIndependentBodiesTest : public CompiledBodiesTest {
protected:
    // The option as the command line gives it: every compile of the job starts from it.
    void TearDown() override {
        defOptions.codeFlags &= static_cast<std::uint8_t>(~kCodePositionIndependent);
        CompiledBodiesTest::TearDown();
    }
};

TEST_F(PositionIndependentBodiesTest, RoutinesFindTheOffsetTableOfACompiledSysInit) {
    Source("SysInit",
           "unit SysInit; interface var _GLOBAL_OFFSET_TABLE_: Integer; procedure _GetCallerEIP; "
           "implementation procedure _GetCallerEIP; begin end; end.");
    Source("U",
           "unit U; interface var G: Integer; implementation\n"
           "procedure SetG; begin G := 5 end;\n"
           "end.");
    // SysInit's own helper has no table base to set up: it is compiled first, without the option.
    ASSERT_NE(Compile("SysInit"), nullptr) << ::testing::PrintToString(Messages());
    defOptions.codeFlags |= kCodePositionIndependent;
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(bodies.count("SetG"));
    const Body& body = bodies["SetG"];
    // PUSH EBX (the table's register is the caller's); CALL; ADD EBX, imm32.
    ASSERT_GE(body.code.size(), 12u);
    EXPECT_EQ(body.code[0], 0x53);
    EXPECT_EQ(body.code[1], 0xE8);
    EXPECT_EQ(body.code[6], 0x81);
    EXPECT_EQ(body.code[7], 0xC3);
    bool caller = false, table = false;
    for (const BodyFix& f : body.fixes) {
        if (f.offset == 2 && std::strcmp(f.target->name, "@GetCallerEIP") == 0) caller = true;
        if (f.offset == 8 && f.kind == 5 && std::strcmp(f.target->name, "_GLOBAL_OFFSET_TABLE_") == 0) table = true;
    }
    EXPECT_TRUE(caller) << "CALL @GetCallerEIP at the start";
    EXPECT_TRUE(table) << "ADD EBX, the offset table relative to the code";
}

}  // namespace
