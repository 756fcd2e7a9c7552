// Through a whole compile, optimising: a compare whose register operand is read there for the last
// time, a register variable or the holder of a common subexpression. Its register is given back at
// that read, while the other operand (an element of an array of 12-byte records, its index scaled
// through LEA) still needs a register: it took the same one and the compare met the index (CMP
// ECX, ECX). Run in unicorn: the routine answers the index of the heaviest record.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

class DyingCompareOperandsTest : public CompiledBodiesTest {};

TEST_F(DyingCompareOperandsTest, TheOtherOperandLeavesTheRegisterAlone) {
    Source("M",
           "{$O+}\nunit M; interface\n"
           "type TItem = record Id, Weight: Integer; Code: AnsiChar end;\n"
           "var Items: array[1..5] of TItem; S: Integer;\n"
           "implementation\n"
           // X is a register variable whose last read is the compare.
           "function ByVariable: Integer;\nvar I, K, X: Integer;\nbegin\n  K := 1;\n"
           "  for I := 1 to 5 do\n  begin\n    X := Items[I].Weight * 3;\n    S := S + X;\n"
           "    if X > Items[K].Weight * 3 then K := I;\n  end;\n  ByVariable := K;\nend;\n"
           // Items[I].Weight is read twice: the compare reads its holder for the last time.
           "function ByHolder: Integer;\nvar I, K: Integer;\nbegin\n  K := 1;\n"
           "  for I := 1 to 5 do\n  begin\n    S := S + Items[I].Weight * Items[I].Id;\n"
           "    if Items[I].Weight > Items[K].Weight then K := I;\n  end;\n  ByHolder := K;\nend;\n"
           "end.");
    UnitRecord* unit = Compile("M");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    const struct {
        std::vector<std::int32_t> weights;
        std::uint32_t heaviest;
    } rows[] = {
        {{4, 8, 1, 5, 9}, 5},
        {{7, 3, 2, 6, 1}, 1},
        {{1, 2, 9, 9, 0}, 3},
    };
    for (const char* routine : {"ByVariable", "ByHolder"}) {
        ASSERT_TRUE(bodies.count(routine)) << routine;
        for (const auto& row : rows) {
            const std::string what = std::string(routine) + " heaviest " + std::to_string(row.heaviest);
            EmulatedBody e;
            e.Load(bodies[routine]);
            const std::uint32_t items = e.Address("Items");
            ASSERT_NE(items, 0u) << what;
            for (std::size_t i = 0; i < row.weights.size(); ++i) {
                const std::int32_t item[3] = {static_cast<std::int32_t>(100 + i), row.weights[i], 0};
                e.m.Write(items + static_cast<std::uint32_t>(i * 12), item, sizeof item);
            }
            const X86Emulator::Regs out = e.m.Call({});
            ASSERT_EQ(e.m.error, "") << what;
            EXPECT_EQ(out.eax, row.heaviest) << what;
        }
    }
}

}  // namespace
