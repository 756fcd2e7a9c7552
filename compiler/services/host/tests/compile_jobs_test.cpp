// The compile and syntax-check jobs in their frame: the result record, progress and messages,
// units kept between jobs until the package option changes, the caller's x87 control word, a
// fatal error that leaves the result alone and the unit-use stack empty, a syntax check that
// never links.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compile_driver.h"
#include "compile_jobs.h"
#include "find_error_job.h"
#include "library_hooks.h"
#include "compiler_library.h"
#include "job_fixture.h"
#include "cx_stack.h"
#include "memory.h"
#include "options.h"
#include "unit.h"
#include "unit_list.h"
#include "x87_control.h"

namespace {

TEST_F(CompileJobsTest, ACompileFillsTheResultAndKeepsItsUnitsUntilThePackageOptionChanges) {
    CompileResult result;
    std::memset(&result, 0xAB, sizeof result);
    CompilerCompileCmdLine(kOptions, "P", &result, 0);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_STREQ(result.outputFileName, "");
    EXPECT_EQ(result.kind, 1);
    EXPECT_EQ(result.minStackSize, 16384u);
    EXPECT_EQ(result.maxStackSize, 1048576u);
    EXPECT_EQ(links, 0) << "link flag 0";
    // The lines of A and P (System and SysInit come compiled), each file's last one perhaps empty.
    std::uint32_t lines = 0;
    for (const char* text : {kA, kP})
        for (const char* c = text; *c; ++c) lines += *c == '\n';
    EXPECT_GE(result.totalLines, lines);
    EXPECT_LE(result.totalLines, lines + 4);
    EXPECT_TRUE(Progress(1, "A.pas"));
    EXPECT_TRUE(Progress(3, "A.pas"));
    EXPECT_TRUE(Progress(3, "P.pas"));
    EXPECT_EQ(ProgressKinds().back(), 1) << "the job ends with kind 1 and no file";
    EXPECT_EQ(host.progress.back().fileName, "");
    EXPECT_EQ(g_cxStack, nullptr);

    // The same options again: A is taken as it is, neither compiled nor loaded.
    Forget();
    CompilerCompileCmdLine(kOptions, "P", &result, 0);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_FALSE(Progress(1, "A.pas"));
    EXPECT_FALSE(Progress(0, "A.xqu"));

    // Only the package option changes: the units go and A comes from its unit file.
    Forget();
    CompilerCompileCmdLine((std::string(kOptions) + " -LU").c_str(), "P", &result, 0);
    EXPECT_FALSE(Progress(1, "A.pas")) << ::testing::PrintToString(Messages());
    EXPECT_NE(std::find(ProgressKinds().begin(), ProgressKinds().end(), 0), ProgressKinds().end());
    bool opened = false;
    for (const HostCall& c : host.calls) opened = opened || (c.slot == 0 && c.subject == "C:\\src\\A.xqu");
    EXPECT_TRUE(opened) << ::testing::PrintToString(Messages());
}

TEST_F(CompileJobsTest, TheCallersX87ControlWordComesBackAndAFatalErrorLeavesTheResultAlone) {
    std::uint16_t callers = 0x027F;  // 53-bit precision
    std::uint16_t saved = CurrentX87ControlWord();
    SetX87ControlWord(callers);
    CompileResult result;
    std::memset(&result, 0xAB, sizeof result);
    CompilerCompileCmdLine("", "Missing", &result, 1);
    EXPECT_EQ(links, 0);
    std::uint16_t after = CurrentX87ControlWord();
    SetX87ControlWord(saved);
    EXPECT_EQ(after, callers);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F1026 File not found: 'Missing.qpr'"});
    CompileResult untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof result), 0);
    EXPECT_EQ(g_cxStack, nullptr);

    // A used unit that fails stops the compile without unwinding: the stack is emptied all the
    // same, nothing is linked and the result names no unit.
    Forget();
    host.Add("C:\\src\\A.pas", "unit A; interface procedure Go; implementation procedure Go; begin X := 1; end; end.");
    CompilerCompileCmdLine(kOptions, "P", &result, 1);
    EXPECT_FALSE(Messages().empty());
    EXPECT_EQ(links, 0) << ::testing::PrintToString(Messages());
    EXPECT_EQ(result.kind, 1);
    EXPECT_STREQ(result.outputFileName, "");
    EXPECT_EQ(g_cxStack, nullptr);
}

TEST_F(CompileJobsTest, ASyntaxCheckNeverLinksWhereACompileWithTheLinkFlagDoes) {
    struct Case {
        bool syntaxCheck;
        int links;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.syntaxCheck);
        links = 0;
        CompileResult result{};
        if (c.syntaxCheck)
            CompilerSyntaxCheckCmdLine(kOptions, "P", &result);
        else
            CompilerCompileCmdLine(kOptions, "P", &result, 1);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_EQ(links, c.links);
        EXPECT_EQ(std::string(result.outputFileName).empty(), c.syntaxCheck) << result.outputFileName;
        EXPECT_EQ(result.kind, 1);
    }
}

// -V puts the debug information into the image behind a debug directory entry, its size field 1;
// with -VT the same block goes into the ".qds" file beside the image, which then has no ".debug".
TEST_F(CompileJobsTest, DebugInformationGoesIntoTheImageOrASeparateFile) {
    InstallCompilerLibraryServices();
    InstallLibraryHooks();
    auto u32 = [](const std::string& b, std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b.at(at + i));
        return v;
    };
    std::string inImage;
    for (const char* option : {" -V", " -VT"}) {
        SCOPED_TRACE(option);
        CompileResult result{};
        CompilerCompileCmdLine((std::string(kOptions) + option).c_str(), "P", &result, 1);
        ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        const std::string image = host.files[result.outputFileName];
        std::size_t optional = 256 + 24;
        std::size_t count = static_cast<std::uint8_t>(image.at(256 + 6));
        std::size_t optionalSize = static_cast<std::uint8_t>(image.at(256 + 20));
        std::size_t table = optional + optionalSize;
        std::size_t last = table + 40 * (count - 1);
        std::size_t directories = optional + (optionalSize == 240 ? 112 : 96);
        std::uint32_t debugDirectory = u32(image, directories + 8 * 6);
        std::uint32_t debugSize = u32(image, directories + 8 * 6 + 4);
        std::string qds = std::string(result.outputFileName).substr(0, std::strlen(result.outputFileName) - 4) + ".qds";
        if (std::string(option) == " -V") {
            ASSERT_EQ(image.substr(last, 6), std::string(".debug"));
            std::uint32_t rva = u32(image, last + 12), offset = u32(image, last + 20);
            EXPECT_EQ(debugDirectory, rva);
            EXPECT_EQ(debugSize, 1u);
            std::uint32_t dataSize = u32(image, offset + 16);
            EXPECT_EQ(u32(image, last + 8), dataSize + 32);
            EXPECT_EQ(u32(image, offset + 20), rva + 32);
            EXPECT_EQ(u32(image, offset + 24), offset + 32);
            inImage = image.substr(offset + 32, dataSize);
            EXPECT_EQ(inImage.substr(0, 4), "FB09");
            EXPECT_EQ(host.files.count(qds), 0u);
        } else {
            EXPECT_NE(image.substr(last, 6), std::string(".debug"));
            EXPECT_EQ(debugDirectory, 0u);
            ASSERT_EQ(host.files.count(qds), 1u) << qds;
            EXPECT_EQ(host.files[qds], inImage);
        }
        host.files.erase(qds);
        Forget();
    }
}

// The library's own link step writes the program: the result names the image, which the host now
// holds, with the linked sizes of its code and data; the find-error job answers for its code.
TEST_F(CompileJobsTest, ACompileWithLinkingWritesTheImageAndReportsItsSizes) {
    InstallCompilerLibraryServices();
    InstallLibraryHooks();
    CompileResult result;
    std::memset(&result, 0xAB, sizeof result);
    CompilerCompileCmdLine(kOptions, "P", &result, 1);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_STRNE(result.outputFileName, "");
    ASSERT_EQ(host.files.count(result.outputFileName), 1u) << result.outputFileName;
    const std::string& image = host.files[result.outputFileName];
    ASSERT_GT(image.size(), 0x400u);
    EXPECT_EQ(image.substr(0, 2), "MZ");
    EXPECT_EQ(image.substr(256, 4), std::string("PE\0\0", 4));
    // The first section is .text, its virtual size the code size reported.
    std::size_t optional = 256 + 24;
    std::size_t table =
        optional + (static_cast<std::uint8_t>(image[256 + 20]) | static_cast<std::uint8_t>(image[256 + 21]) << 8);
    EXPECT_EQ(image.substr(table, 5), ".text");
    std::uint32_t textSize = 0;
    for (int i = 3; i >= 0; --i) textSize = textSize << 8 | static_cast<std::uint8_t>(image[table + 8 + i]);
    EXPECT_EQ(result.codeSize, textSize);
    EXPECT_NE(result.dataSize, 0xABABABABu);
    EXPECT_EQ(result.kind, 1);

    // Beyond the code no unit holds the address.
    char fileName[260] = "";
    std::int32_t line = -1;
    EXPECT_EQ(CompilerFindErrorCmdLine(kOptions, "P", 0x1000 + textSize + 0x100, fileName, &line), 0);
}

}  // namespace

namespace {

// The interface versions decide which users of a changed unit are compiled again: B uses A, P uses
// B; a job starts from the units the one before kept, or from the unit files it wrote when the host
// cleared the unit cache. A change of A's interface makes B compile again, one of its
// implementation only does not.
class RecompileTest : public CompileJobsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RecompileTest, AChangedInterfaceRecompilesItsUsersAndAChangedImplementationDoesNot) {
    bool fromFiles = GetParam();
    // The library's start-up, import linking with its version checks included.
    InstallCompilerLibraryServices();
    constexpr char kUsed[] =
        "unit A;\ninterface\ntype TC = record procedure M; end;\nprocedure Go(X: Integer);\n"
        "implementation\nprocedure TC.M;\nbegin\nend;\nprocedure Go(X: Integer);\nbegin\nend;\nend.\n";
    host.Add("C:\\src\\A.pas", kUsed);
    host.Add("C:\\src\\B.pas",
             "unit B;\ninterface\nuses A;\nprocedure Run;\nimplementation\n"
             "procedure Run;\nvar C: TC;\nbegin\n  Go(1);\n  C.M;\nend;\nend.\n");
    Source("P", "program P;\nuses B;\nbegin\n  Run;\nend.\n");
    CompileResult result{};
    CompilerCompileCmdLine(kOptions, "P", &result, 0);
    ASSERT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(Progress(1, "B.pas"));

    struct Step {
        const char* what;
        std::string unitA;
        bool recompilesB;
    };
    const Step steps[] = {
        {"nothing changed", kUsed, false},
        {"Go's body changed", std::string(kUsed).replace(std::string(kUsed).rfind("begin\n"), 6, "begin\n  X := 2;\n"),
         false},
        {"the type of Go's parameter changed",
         "unit A;\ninterface\ntype TC = record procedure M; end;\nprocedure Go(X: Int64);\nimplementation\n"
         "procedure TC.M;\nbegin\nend;\nprocedure Go(X: Int64);\nbegin\nend;\nend.\n",
         true},
    };
    std::uint32_t stamp = 0x5C000000;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (fromFiles) ClearUnitCache();
        Forget();
        if (s.unitA != kUsed) host.Add("C:\\src\\A.pas", s.unitA, stamp++);
        host.now = stamp++;
        CompilerCompileCmdLine(kOptions, "P", &result, 0);
        EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
        EXPECT_EQ(Progress(1, "A.pas"), s.unitA != kUsed);
        EXPECT_EQ(Progress(1, "B.pas"), s.recompilesB);
    }
}

INSTANTIATE_TEST_SUITE_P(KeptOrFromFiles, RecompileTest, ::testing::Bool());

}  // namespace
