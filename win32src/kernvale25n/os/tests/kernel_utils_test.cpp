// Path tails for the file-index lookup and naming a thread for a debugger.
#include <gtest/gtest.h>

#include "Kernel32Calls.h"
#include "TailMatch.h"
#include "ThreadNameForDebugger.h"

TEST(NatTailMatch, CountsEqualPositionsFromTheTerminatorsIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t want;
    };
    const Case cases[] = {
        {"", "abc", 0},
        {"abc", "", 0},
        {"abc", "abc", 3},  // never more than the smaller length
        {"abc", "xbc", 3},
        {"abc", "xyz", 1},  // the terminators alone
        {"C:\\src\\a\\Unit1.pas", "D:\\lib\\B\\unit1.PAS", 11},
        {"unit1.pas", "C:\\x\\UNIT1.PAS", 9},
    };
    for (const Case& c : cases) EXPECT_EQ(kvn::tailMatchLength(c.a, c.b), c.want) << c.a << " / " << c.b;
}

TEST(NatThreadName, WithoutADebuggerNothingIsRaised) {
    ASSERT_FALSE(kvn::IsDebuggerPresent());
    // A raise nobody takes would end this program.
    kvn::setThreadNameForDebugger("DBK Event Thread");
}
