// The x86 library's fault trap: its decision over exception records made up here, and real faults
// inside UnwindProtect (a null read, a fault while the report is made, nested traps), after which
// the library goes on.

#include <gtest/gtest.h>

#ifdef QX_TARGET_X86

#include <cstdint>
#include <string>

#include "compiler_fixture.h"
#include "diagnostics.h"
#include "fault_trap.h"

namespace {

class FaultTrapTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        faultTrapState = 0;
    }
    void TearDown() override {
        faultTrapState = 0;
        CompilerTest::TearDown();
    }
    RecordingHost host;
};

// A read through a null pointer the compiler cannot see through.
int NullRead(void*) {
    volatile std::uintptr_t nowhere = 0;
    return *reinterpret_cast<volatile int*>(nowhere);
}

TEST_F(FaultTrapTest, TheDecisionOverExceptionRecords) {
    struct Case {
        const char* what;
        std::int32_t stateBefore;
        std::uint32_t code;
        std::uint32_t flags;
        std::uint64_t address;
        std::uint64_t parameters[2];
        int answer;
        std::string location;
        std::int32_t number;
        std::int32_t stateAfter;
    };
    const Case cases[] = {
        {"a read of 0", 0, kFaultAccessViolation, 0, 0x1000, {0, 0}, kFaultReport, "AV00001000-R00000000-", 0, 1},
        {"a write", 0, kFaultAccessViolation, 0, 0x401000, {1, 0x10}, kFaultReport, "AV00401000-W00000010-", 1, 1},
        {"another code", 0, 0xC0000094, 0, 0x401234, {0, 0}, kFaultReport, "GPFC0000094-00401234-", 0, 1},
        {"an unwinding call",
         0,
         kFaultAccessViolation,
         kFaultUnwinding,
         0x1000,
         {0, 0},
         kFaultContinueSearch,
         "",
         0,
         0},
        {"an exit unwind", 1, kFaultAccessViolation, kFaultExitUnwind, 0x1000, {0, 0}, kFaultContinueSearch, "", 0, 1},
        {"a continuable notice", 0, 0xC0010001, 0, 0x1000, {0, 0}, kFaultContinueExecution, "", 0, 0},
        {"a notice that cannot be continued",
         0,
         0xC0010001,
         kFaultNonContinuable,
         0x1000,
         {0, 0},
         kFaultContinueSearch,
         "",
         0,
         0},
        {"a fault while reporting", 1, kFaultAccessViolation, 0, 0x1000, {0, 0}, kFaultLeave, "", 0, 2},
        {"a further fault", 2, kFaultAccessViolation, 0, 0x1000, {0, 0}, kFaultLeave, "", 0, 3},
        {"then the host's handlers", 3, kFaultAccessViolation, 0, 0x1000, {0, 0}, kFaultContinueSearch, "", 0, 3},
    };
    for (const Case& c : cases) {
        faultTrapState = c.stateBefore;
        FaultTrapReport report{"", -1};
        EXPECT_EQ(DecideFault(c.code, c.flags, c.address, c.parameters, &report), c.answer) << c.what;
        EXPECT_EQ(faultTrapState, c.stateAfter) << c.what;
        if (c.answer != kFaultReport) continue;
        EXPECT_EQ(std::string(report.location), c.location) << c.what;
        EXPECT_EQ(report.number, c.number) << c.what;
    }
}

TEST_F(FaultTrapTest, ANullReadEndsTheCallWithTheInternalErrorAndTheLibraryGoesOn) {
    EXPECT_EQ(UnwindProtect(NullRead, nullptr), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string& text = host.messages[0].text;
    EXPECT_EQ(text.rfind("F2084 Internal Error: AV", 0), 0u) << text;
    EXPECT_NE(text.find("-R00000000-0"), std::string::npos) << text;
    EXPECT_EQ(faultTrapState, 1);
    // The next call is armed again and runs as usual.
    EXPECT_EQ(UnwindProtect([](void*) { return 7; }, nullptr), 7);
    EXPECT_EQ(faultTrapState, 0);
    EXPECT_EQ(UnwindDepth(), 0);
}

TEST_F(FaultTrapTest, AFaultWhileReportingEndsWithCodeThree) {
    msgSourceHooks.currentLoc = [](SourceLoc*) { NullRead(nullptr); };
    EXPECT_EQ(UnwindProtect(NullRead, nullptr), 3);
    EXPECT_EQ(faultTrapState, 2);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(UnwindDepth(), 0);
}

TEST_F(FaultTrapTest, ANestedTrapGivesTheOuterOneBackArmed) {
    struct Outer {
        int inner = -1;
        int depthInside = -1;
    } outer;
    int result = UnwindProtect(
        [](void* o) {
            auto* state = static_cast<Outer*>(o);
            state->inner = UnwindProtect(NullRead, nullptr);
            state->depthInside = UnwindDepth();
            // A fault after the inner report counts as a further fault: the outer call ends silently.
            return NullRead(nullptr);
        },
        &outer);
    EXPECT_EQ(outer.inner, 1);
    EXPECT_EQ(outer.depthInside, 1);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(host.messages.size(), 1u);
    // The next call is armed again; a fatal error still leaves through the trap it was raised under.
    EXPECT_EQ(UnwindProtect(NullRead, nullptr), 1);
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(UnwindProtect([](void*) -> int { FatalTerminate(); }, nullptr), 1);
}

}  // namespace

#endif
