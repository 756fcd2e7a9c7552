// The code-insight job in its frame: the compile set up for insight (point, symbol references,
// no make, mode 3), nothing linked, a record of zeros and kind 1 unless the trap hands back the
// filled record, which is copied whole with the scanner's stopping place; the caller's options
// and x87 control word back, and the library ready for an ordinary compile.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "code_insight.h"
#include "compile_jobs.h"
#include "cx_stack.h"
#include "diagnostics.h"
#include "insight_job.h"
#include "job_fixture.h"
#include "options.h"
#include "scanner_state.h"
#include "x87_control.h"

namespace {

// What the job had set up when it forgot the previous insight context.
struct SeenSetup {
    int calls;
    OptionsRecord comp;
    OptionsRecord def;
    std::string pointFile;
    std::int32_t pointLine;
    std::int32_t pointColumn;
};
SeenSetup seen;

TamblorResult filled;  // the record a hook would have filled

class InsightJobTest : public CompileJobsTest {
protected:
    void SetUp() override {
        CompileJobsTest::SetUp();
        seen = {};
        insightJobHooks.forgetContext = [] {
            ++seen.calls;
            seen.comp = compOptions;
            seen.def = defOptions;
            seen.pointFile = tamblorFileName;
            seen.pointLine = tamblorLine;
            seen.pointColumn = tamblorCol;
        };
    }
    void TearDown() override {
        insightJobHooks = {};
        CompileJobsTest::TearDown();
    }
};

TEST_F(InsightJobTest, WithoutAFilledRecordTheCallerGetsZerosAndKindOneAndEverythingBack) {
    struct Case {
        const char* source;
        bool fatal;
    } cases[] = {{"P", false}, {"Missing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Forget();
        links = 0;
        std::uint16_t saved = CurrentX87ControlWord();
        std::uint16_t callers = 0x027F;  // 53-bit precision
        SetX87ControlWord(callers);
        compOptions.compileMode = 0;
        compOptions.buildFlags |= kBuildMake;
        compOptions.switches['Y' - 'A'] = 0;
        OptionsRecord before = compOptions;
        TamblorResult result;
        std::memset(&result, 0xCC, sizeof result);
        TamblorCompilerCmdLine(kOptions, c.source, nullptr, "P.pas", 4, 3, 1, &result);
        std::uint16_t after = CurrentX87ControlWord();
        SetX87ControlWord(saved);

        EXPECT_EQ(after, callers);
        EXPECT_EQ(std::memcmp(&compOptions, &before, sizeof before), 0);
        EXPECT_EQ(links, 0);
        EXPECT_EQ(g_cxStack, nullptr);
        EXPECT_EQ(Messages().empty(), !c.fatal) << ::testing::PrintToString(Messages());
        const auto* bytes = reinterpret_cast<const unsigned char*>(&result);
        EXPECT_EQ(bytes[0], 1);
        std::size_t nonZero = 0;
        for (std::size_t i = 1; i < sizeof result; ++i) nonZero += bytes[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        EXPECT_STREQ(tamblorFileName, "") << "the point is cleared";

        if (c.fatal) continue;
        ASSERT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.pointFile, "P.pas");
        EXPECT_EQ(seen.pointLine, 4);
        EXPECT_EQ(seen.pointColumn, 3);
        EXPECT_EQ(seen.comp.compileMode, 3);
        for (const OptionsRecord* o : {&seen.comp, &seen.def}) {
            EXPECT_EQ(o->switches['Y' - 'A'], 2);
            EXPECT_EQ(o->buildFlags & kBuildMake, 0);
        }
    }

    // An ordinary compile afterwards links as ever.
    Forget();
    CompileResult compiled{};
    CompilerCompileCmdLine(kOptions, "P", &compiled, 1);
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(links, 1);
    EXPECT_EQ(compiled.kind, 1);
}

TEST_F(InsightJobTest, AFilledRecordIsCopiedWholeWithTheScannersStoppingPlace) {
    auto* pattern = reinterpret_cast<unsigned char*>(&filled);
    for (std::size_t i = 0; i < sizeof filled; ++i) pattern[i] = static_cast<unsigned char>(i * 7 + 3);
    // The parse ends at the point: the trap hands back the record's address with the scanner
    // where the parse stopped.
    insightJobHooks.runTrapped = [](int (*body)(void*), void* arg) -> std::uintptr_t {
        EXPECT_EQ(UnwindProtect(body, arg), 0);
        scannerState.fileIndex = 2;
        scannerState.line = 4;
        token.column = 3;
        return reinterpret_cast<std::uintptr_t>(&filled);
    };
    TamblorResult result;
    std::memset(&result, 0xCC, sizeof result);
    TamblorCompilerCmdLine(kOptions, "P", nullptr, "P.pas", 4, 3, 1, &result);

    EXPECT_EQ(result.fileIndex, 2);
    EXPECT_EQ(result.line, 4);
    EXPECT_EQ(result.column, 3);
    TamblorResult expected = filled;
    expected.fileIndex = 2;
    expected.line = 4;
    expected.column = 3;
    EXPECT_EQ(std::memcmp(&result, &expected, sizeof result), 0);
    EXPECT_EQ(links, 0);
    EXPECT_EQ(g_cxStack, nullptr);
}

}  // namespace
