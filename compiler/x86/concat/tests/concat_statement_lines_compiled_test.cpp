// Through a whole compile: a statement whose long strings are joined into a temporary calls the
// join helper within the statement, and the line records give the statement's code to its own
// line (the helper's call was made after the block was read, with the line the scanner stood on
// then, the block's end: its statement start gave the whole statement's code to that line, and a
// source breakpoint on the statement found no code).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compiled_bodies_fixture.h"
#include "unit_code_tables.h"
#include "runtime_helpers_fixture.h"
#include "unit.h"

namespace {

class ConcatStatementLinesCompiledTest : public compiled_bodies::CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS
               "procedure _UStrCat3; procedure _UStrCatN; implementation " QX_TEST_HELPER_BODIES
               "procedure _UStrCat3; begin end; procedure _UStrCatN; begin end; end.");
    }
};

// The lines with code and the size of each, walked as the debugger walks the unit's records.
std::map<std::int32_t, std::int32_t> LinesWithCode(UnitRecord* unit) {
    std::map<std::int32_t, std::int32_t> sizes;
    const auto* records = static_cast<const LineRecord*>(unit->emitted[kEmitLines].data);
    const std::size_t count = static_cast<std::size_t>(unit->emitted[kEmitLines].length) / sizeof(LineRecord);
    std::int32_t line = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (records[i].offset) sizes[line] += records[i].offset;
        line += records[i].line;
    }
    return sizes;
}

TEST_F(ConcatStatementLinesCompiledTest, AJoinsStatementKeepsItsCodeOnItsLine) {
    Source("U",
           "unit U; {$O-} interface\n"                       // 1
           "var G: string;\n"                                // 2
           "procedure Take(S: string);\n"                    // 3
           "procedure Join(const A: string);\n"              // 4
           "implementation\n"                                // 5
           "procedure Take(S: string); begin G := S end;\n"  // 6
           "procedure Join(const A: string);\n"              // 7
           "var R: string;\n"                                // 8
           "begin\n"                                         // 9
           "  R := A;\n"                                     // 10
           "  G := R + '!';\n"                               // 11
           "  Take(R + A);\n"                                // 12
           "  Take(R + A + R);\n"                            // 13
           "end;\n"                                          // 14
           "end.\n");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const std::map<std::int32_t, std::int32_t> sizes = LinesWithCode(unit);
    for (const std::int32_t line : {10, 11, 12, 13}) EXPECT_GT(sizes.count(line) ? sizes.at(line) : 0, 0) << line;
    EXPECT_EQ(sizes.count(15), 0u) << "no code past the routine's end";
}

}  // namespace
