// The differential test: generated programs (integer arithmetic of either sign with div and mod,
// if, for, while, repeat and case, calls, a global array, var-free functions of two parameters)
// compiled through the library's start under {$O-} and {$O+} and run in unicorn write what the
// same source compiled by fpc writes; every computed value reaches the output through the
// checksum and the lines written after each call.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated_programs.h"
#include "whole_programs_fixture.h"

namespace {

using namespace whole_programs;

// The seeds of the programs; each program has four routines (some 500 lines). Seeds 2, 9 and 14
// found a common subexpression's holder register taken by a value of the same statement, seed 58
// one taken by the other operand of the holder's last reader.
const std::uint64_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 58};

class GeneratedProgramTest : public WholeProgramsTest, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(GeneratedProgramTest, RunsAsTheReferenceCompilersProgram) {
    if (!*X86_PROGRAMS_FPC) SKIP_OR_FAIL_MISSING("fpc");
    const std::string text = GeneratedProgram(GetParam(), 4);
    const std::string name = "generated" + std::to_string(GetParam());
    const CommandResult expected = Reference(name, text);
    ASSERT_NE(expected.output.find("checksum "), std::string::npos) << expected.output;
    UseRuntimeUnitFiles();
    if (HasFatalFailure()) return;
    for (const char* directive : {"{$O-}", "{$O+}"}) {
        SCOPED_TRACE(directive);
        const std::string image = Build(name, directive + text);
        ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
        const Pe32ProgramRun run = RunPe32Program(std::vector<std::uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(run.error, "");
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.output, expected.output);
        EXPECT_EQ(run.exitCode, static_cast<std::uint32_t>(expected.status));
        ReleaseCompiledUnits();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedProgramTest, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<std::uint64_t>& info) {
                             return "seed" + std::to_string(info.param);
                         });

// The generator is deterministic: a seed gives the same program each time, two seeds two programs.
TEST(GeneratedProgramsTest, ASeedGivesItsOwnProgram) {
    EXPECT_EQ(GeneratedProgram(3, 4), GeneratedProgram(3, 4));
    EXPECT_NE(GeneratedProgram(3, 4), GeneratedProgram(4, 4));
}

}  // namespace
