// The tree's one way to skip a test: skipped outside CI, failed under CI naming what is missing unless
// the table of allowed skips lists the test.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "MissingPrerequisite.h"
#include "TestEnv.h"

namespace {

// The process's CI variable as a case wants it (null: unset); afterwards as the run had it, for the macro.
class CiVariable {
public:
    explicit CiVariable(const char* value) : wasCi_(runsUnderCi()) { setEnv("CI", value); }
    ~CiVariable() { setEnv("CI", wasCi_ ? "true" : nullptr); }

private:
    bool wasCi_;
};

// A test's use of the macro when the tool is missing; what follows it must not run.
void testWithoutItsTool() {
    SKIP_OR_FAIL_MISSING("the tool");
    ADD_FAILURE() << "the test went on past the macro";
}

TEST(SkipOrFailMissing, SkipsOutsideCiAndFailsUnderCiNamingWhatIsMissing) {
    using Type = ::testing::TestPartResult::Type;
    struct Case {
        const char* ci;
        Type type;
        const char* message;
    } cases[] = {
        {nullptr, Type::kSkip, "missing: the tool"},
        {"false", Type::kSkip, "missing: the tool"},
        {"true", Type::kFatalFailure, "missing under CI: the tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ci ? c.ci : "(unset)");
        ::testing::TestPartResultArray results;
        {
            CiVariable ci(c.ci);
            // The macro's results go to this array: the running test neither skips nor fails.
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            testWithoutItsTool();
        }
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.GetTestPartResult(0).type(), c.type);
        EXPECT_THAT(results.GetTestPartResult(0).message(), ::testing::HasSubstr(c.message));
    }
}

TEST(SkipOrFailMissing, TheTableOfAllowedSkipsNamesWholeTestsWithTheirReasons) {
    const AllowedSkip table[] = {{"Suite.Listed", "why it may skip"}, {nullptr, nullptr}};
    EXPECT_STREQ(allowedSkipReason(table, "Suite.Listed"), "why it may skip");
    for (const char* other : {"Suite.Listed2", "Suite.List", "Other.Listed", "Listed", ""})
        EXPECT_EQ(allowedSkipReason(table, other), nullptr) << other;
}

}  // namespace
