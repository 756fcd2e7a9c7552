// The package options taken out of a command line: names joined, everything else kept as written.

#include <gtest/gtest.h>

#include <string>

#include "compiler_fixture.h"
#include "memory.h"
#include "package_option_removal.h"

namespace {

class PackageOptionRemovalTest : public CompilerTest {};

TEST_F(PackageOptionRemovalTest, PackageOptionsLeaveTheLineAndTheRestIsKeptAsWritten) {
    struct Case {
        std::string line;
        std::string kept;
        const char* packages;  // null: no package option
    } cases[] = {
        {"-LUa;b -U\"x\" \"-LUc\"\n; -LUd\n-B", " -U\"x\" \n; -LUd\n-B", "a;b;c"},
        {"/lu\"p q\" -Lux /LUy", "  ", "p q;x;y"},
        {"-$D- -LU'it''s' P.pas", "-$D-  P.pas", "it's"},
        {"-LE\"C:\\out\\\" -NUx", "-LE\"C:\\out\\\" -NUx", nullptr},
        // An odd run of backslashes keeps the quote inside the token, which then runs on.
        {"\"-LUa\\\" b\" -B", " -B", "a\\\" b"},
        {"-B\"open\n-LUz", "-B\"open\n", "z"},
        {std::string("-LUa\x1A-LUb", 10), "", "a"},
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        char* packages = reinterpret_cast<char*>(1);
        char* kept = RemovePackageOption(c.line.c_str(), &packages);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(std::string(kept), c.kept);
        if (c.packages) {
            ASSERT_NE(packages, nullptr);
            EXPECT_STREQ(packages, c.packages);
        } else {
            EXPECT_EQ(packages, nullptr);
        }
        MemFree(kept);
        MemFree(packages);
    }
}

}  // namespace
