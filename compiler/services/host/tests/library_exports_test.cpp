// The library as a host loads it (Windows): registered, initialised, a compile with link flag 0
// reported through the host's slots, the unit file used once the package option changes, and a
// second start after CompilerDone.

#include <gtest/gtest.h>

#if defined(_WIN32) && defined(QX_TARGET_X64)
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compile_jobs.h"
#include "host_registration.h"
#include "insight_job.h"
#include "job_fixture.h"
#include "library_lifecycle.h"
#include "tamblor_files.h"

namespace {

template <typename F>
F Export(HMODULE library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

class LibraryExportsTest : public CompileJobsTest {};

TEST_F(LibraryExportsTest, AHostCompilesThroughTheLibraryAndStartsItAgainAfterItsEnd) {
    // P warns through the multi-line slot.
    Source("P", "program P;\nuses A;\n{$MESSAGE WARN 'from P'}\nbegin\n  Go;\nend.\n");
    HMODULE library = LoadLibraryW(L"quorlex64.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    auto initialize = Export<decltype(&XqcInitialize)>(library, "XqcInitialize");
    auto init0 = Export<decltype(&CompilerInit0)>(library, "CompilerInit0");
    auto done = Export<decltype(&CompilerDone)>(library, "CompilerDone");
    auto compile = Export<decltype(&CompilerCompileCmdLine)>(library, "CompilerCompileCmdLine");
    ASSERT_TRUE(initialize && init0 && done && compile);
    initialize(&host.Table());
    init0();

    CompileResult result;
    std::memset(&result, 0xAB, sizeof result);
    compile(kOptions, "P", &result, 0);
    ASSERT_EQ(host.messages.size(), 1u) << ::testing::PrintToString(Messages());
    EXPECT_NE(host.messages[0].text.find("from P"), std::string::npos) << host.messages[0].text;
    std::vector<int> slots = host.SlotsCalled();
    EXPECT_NE(std::find(slots.begin(), slots.end(), 25), slots.end());
    EXPECT_TRUE(Progress(1, "A.pas"));
    EXPECT_TRUE(Progress(3, "A.pas"));
    EXPECT_STREQ(result.outputFileName, "");
    EXPECT_EQ(result.kind, 1);
    EXPECT_GT(result.totalLines, 10u);

    // Only the package option changes: A comes from its unit file.
    Forget();
    compile((std::string(kOptions) + " -LU").c_str(), "P", &result, 0);
    EXPECT_FALSE(Progress(1, "A.pas"));
    std::vector<int> kinds = ProgressKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 0), kinds.end());

    // Ended and started again: the same compile works.
    done();
    init0();
    Forget();
    std::memset(&result, 0xAB, sizeof result);
    compile(kOptions, "P", &result, 0);
    EXPECT_EQ(host.messages.size(), 1u) << ::testing::PrintToString(Messages());
    EXPECT_EQ(result.kind, 1);
    done();
    FreeLibrary(library);
}

// The IDE keeps its copy of the insight result in a buffer of its own: the library writes the
// record's 476 bytes and nothing past them, and the file exports read the copy.
TEST_F(LibraryExportsTest, AnInsightResultFillsExactlyItsBytesOfTheCallersBuffer) {
    Source("P", "program P;\nuses A;\nbegin\n  \nend.\n");
    HMODULE library = LoadLibraryW(L"quorlex64.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    auto initialize = Export<decltype(&XqcInitialize)>(library, "XqcInitialize");
    auto init0 = Export<decltype(&CompilerInit0)>(library, "CompilerInit0");
    auto done = Export<decltype(&CompilerDone)>(library, "CompilerDone");
    auto insight = Export<decltype(&TamblorCompilerCmdLine)>(library, "TamblorCompilerCmdLine");
    auto fileCount = Export<decltype(&TamblorGetFileCount)>(library, "TamblorGetFileCount");
    auto fileIndex = Export<decltype(&TamblorGetFileIndex)>(library, "TamblorGetFileIndex");
    auto fileName = Export<decltype(&TamblorGetFileName)>(library, "TamblorGetFileName");
    ASSERT_TRUE(initialize && init0 && done && insight && fileCount && fileIndex && fileName);
    initialize(&host.Table());
    init0();
    // The IDE names the file as the library finds it: in the current directory.
    std::string file = (std::filesystem::current_path() / "P.pas").string();

    unsigned char buffer[480];
    std::memset(buffer, 0xCC, sizeof buffer);
    auto* result = reinterpret_cast<TamblorResult*>(buffer);
    insight(kOptions, "P", nullptr, file.c_str(), 4, 2, 1, result);
    EXPECT_EQ(result->kind, 7);  // a statement
    EXPECT_EQ(result->line, 4);
    for (int i = 476; i < 480; ++i) EXPECT_EQ(buffer[i], 0xCC) << i;
    EXPECT_GE(fileCount(result), 1);
    const char* stoppedIn = fileName(result, result->fileIndex);
    ASSERT_NE(stoppedIn, nullptr);
    EXPECT_EQ(fileIndex(result, stoppedIn), result->fileIndex);
    done();
    FreeLibrary(library);
}

}  // namespace
#endif
