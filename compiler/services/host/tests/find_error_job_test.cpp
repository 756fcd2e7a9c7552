// The find-error job: the address mapped to the file and line of the unit the linker names; none
// without such a unit; an address whose line is past the unit's table is an internal error and
// answers 0.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "find_error_job.h"
#include "job_fixture.h"
#include "memory.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace {

std::int32_t reportedIndex = 0;

class FindErrorJobTest : public CompileJobsTest {
protected:
    void TearDown() override {
        compileJobHooks = {};
        CompileJobsTest::TearDown();
    }
};

TEST_F(FindErrorJobTest, TheAddressBecomesTheLineOfTheUnitTheLinkerNames) {
    struct Case {
        bool linkerAnswers;
        std::int32_t lineIndex;
        std::int32_t found;
        std::int32_t line;
    } cases[] = {{true, 6, 1, 6}, {false, 6, 0, -7}, {true, 9999, 0, -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineIndex);
        reportedIndex = c.lineIndex;
        compileJobHooks.findError = nullptr;
        if (c.linkerAnswers)
            compileJobHooks.findError = [](std::uintptr_t address, std::int32_t* lineIndex) -> UnitRecord* {
                if (address != 0x401234) return nullptr;
                *lineIndex = reportedIndex;
                // The code generator's table of A: its eight lines from file 0.
                UnitRecord* a = UnitFindByAlias("A");
                static constexpr CorrespondenceRecord kStretch[] = {{1, 8, 0}};
                auto* table = static_cast<CorrespondenceRecord*>(HZAllocAlignedZ(a->zone, sizeof kStretch));
                std::memcpy(table, kStretch, sizeof kStretch);
                a->emitted[kEmitCorrespondence] = EmittedTable{table, static_cast<std::int32_t>(sizeof kStretch)};
                return a;
            };
        char file[260] = "unchanged";
        std::int32_t line = -7;
        EXPECT_EQ(CompilerFindErrorCmdLine(kOptions, "P", 0x401234, file, &line), c.found);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(std::string(file), c.found ? "A.pas" : "unchanged");
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    }
}

}  // namespace
