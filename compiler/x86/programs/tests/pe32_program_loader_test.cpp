#include "pe32_program_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "MissingPrerequisite.h"

namespace {

#ifndef X86_LOADER_FIXTURE_PROG
#define X86_LOADER_FIXTURE_PROG ""
#endif
#ifndef X86_LOADER_FIXED_PROG
#define X86_LOADER_FIXED_PROG ""
#endif

std::vector<std::uint8_t> ReadFixture(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture is a mingw program: its preferred base is mingw's, its text reached through an
// absolute address that the base relocations move.
TEST(Pe32ProgramLoaderTest, RunsAProgramAtItsBaseAndAtAnotherThroughItsRelocations) {
    const std::vector<std::uint8_t> image = ReadFixture(X86_LOADER_FIXTURE_PROG);
    if (image.empty()) SKIP_OR_FAIL_MISSING("the loader's mingw fixture program");
    struct Case {
        std::uint32_t base;
    };
    for (const Case& c : {Case{0}, Case{0x01000000}, Case{0x00C40000}}) {
        SCOPED_TRACE(c.base);
        const Pe32ProgramRun run = RunPe32Program(image, c.base);
        EXPECT_EQ(run.error, "");
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 7u);
        EXPECT_EQ(run.output, "hello, loader\n");
        if (c.base) EXPECT_EQ(run.imageBase, c.base);
    }
}

TEST(Pe32ProgramLoaderTest, RefusesAnotherBaseForAnImageWithoutRelocations) {
    const std::vector<std::uint8_t> image = ReadFixture(X86_LOADER_FIXED_PROG);
    if (image.empty()) SKIP_OR_FAIL_MISSING("the loader's mingw fixture program");
    const Pe32ProgramRun atHome = RunPe32Program(image);
    EXPECT_EQ(atHome.error, "");
    EXPECT_EQ(atHome.output, "hello, loader\n");
    const Pe32ProgramRun moved = RunPe32Program(image, 0x01000000);
    EXPECT_EQ(moved.error, "no base relocations");
    EXPECT_FALSE(moved.exited);
    EXPECT_EQ(moved.output, "");
}

TEST(Pe32ProgramLoaderTest, ReportsWhatIsNotAProgram) {
    EXPECT_EQ(RunPe32Program({'M', 'Z'}).error, "no MZ header");
    std::vector<std::uint8_t> noPe(0x100, 0);
    noPe[0] = 'M', noPe[1] = 'Z';
    EXPECT_EQ(RunPe32Program(noPe).error, "not PE32 i386");
}

}  // namespace

namespace {

#ifndef X86_LOADER_RAISING_PROG
#define X86_LOADER_RAISING_PROG ""
#endif
#ifndef X86_LOADER_FILTERED_PROG
#define X86_LOADER_FILTERED_PROG ""
#endif

// The fixture's frame continues the first exception where RaiseException returns and passes the
// second, non-continuable one on. Past the chain's end the filter unwinds the frame (its handler
// called again with the unwinding flag, the chain empty afterwards) and exits; without a filter
// the exception ends the program with its code.
TEST(Pe32ProgramLoaderTest, DispatchesExceptionsAlongTheChainAsTheSystemDoes) {
    const struct {
        const char* path;
        std::uint32_t exitCode;
        const char* output;
        const char* error;
    } rows[] = {
        {X86_LOADER_RAISING_PROG, 0xE0000002u, "continue after search ", "unhandled exception 0xE0000002 at "},
        {X86_LOADER_FILTERED_PROG, 9, "continue after search filter unwind unwound\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const std::vector<std::uint8_t> image = ReadFixture(row.path);
        if (image.empty()) SKIP_OR_FAIL_MISSING("the loader's mingw exception fixture programs");
        const Pe32ProgramRun run = RunPe32Program(image);
        EXPECT_EQ(run.error.substr(0, std::string(row.error).size()), row.error);
        EXPECT_EQ(run.error.empty(), !*row.error) << run.error;
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_EQ(run.output, row.output);
    }
}

}  // namespace
