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
