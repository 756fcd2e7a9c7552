// The wider corpus of whole programs: each compiled through the library's start with the tests' own
// System and SysInit, under each optimizer switch, its image read by llvm-readobj and objdump and run
// in unicorn, with the output and exit code of the same source compiled by fpc and run natively.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "whole_programs_fixture.h"

namespace {

using namespace whole_programs;

// Each program under no directive, {$O-} and {$O+}. Their characters are AnsiChar (Char is a wide
// character here and a byte in fpc's mode), and a Cardinal is written as an Int64 (the test System
// writes no unsigned values).
const char* const kPrograms[] = {
    "enums",         // enumerations: Ord, Succ, Pred, Low, High, for loops over them, Inc and Dec with steps
    "chars",         // AnsiChar arithmetic, casts and Ord, an array indexed by characters
    "bitwise",       // shl, shr, and, or, xor and not on Integer, Cardinal, Byte and Int64
    "shortcircuit",  // Boolean operators cut short, with side effects in the operands
    "mutual",        // mutual recursion through forward declarations
    "nested",        // routines nested three deep using the outer routines' locals and parameters
    "recfuncs",      // functions returning records and static arrays
    "openarrays",    // open array parameters: High, Length, arrays and constructors passed
    "matrix",        // two-dimensional static arrays and arrays of records
    "matmul",        // a matrix product accumulated into var-parameter elements, six variables live
    "variants",      // variant records and typed constants
    "sorting",       // bubble sort, insertion sort and a sieve
    "withdo",        // with statements over records and fields of records
    "conditions",    // repeat and while over compound conditions, Exit from nested loops
    "holders",       // common subexpressions read for the last time beside operands still to compute
};

class WiderCorpusTest : public WholeProgramsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WiderCorpusTest, RunsAsTheReferenceCompilersProgram) {
    if (!*X86_PROGRAMS_FPC || !*X86_PROGRAMS_READOBJ || !*X86_PROGRAMS_OBJDUMP)
        SKIP_OR_FAIL_MISSING("fpc, llvm-readobj and objdump");
    const std::string name = GetParam();
    const std::string text = ReadFile(fs::path(X86_PROGRAMS_CORPUS) / (name + ".pas"));
    ASSERT_FALSE(text.empty()) << name;
    const CommandResult expected = Reference(name, text);
    ASSERT_FALSE(expected.output.empty()) << name;
    UseRuntimeUnitFiles();
    if (HasFatalFailure()) return;
    bool read = false;
    for (const char* directive : {"", "{$O-}", "{$O+}"}) {
        SCOPED_TRACE(directive);
        const std::string image = Build(name, directive + text);
        ASSERT_FALSE(image.empty()) << ::testing::PrintToString(Messages());
        if (!read) ReadImage(name, image);
        read = true;
        const Pe32ProgramRun run = RunPe32Program(std::vector<std::uint8_t>(image.begin(), image.end()));
        EXPECT_EQ(run.error, "");
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.output, expected.output);
        EXPECT_EQ(run.exitCode, static_cast<std::uint32_t>(expected.status));
        ReleaseCompiledUnits();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, WiderCorpusTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
