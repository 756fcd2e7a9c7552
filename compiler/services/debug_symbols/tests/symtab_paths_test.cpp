// Symbol paths: a file path as one field of comma-separated values, optionally in angle brackets.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "debug_symbol_tables.h"

namespace symtab_paths_test {

// Plain paths go through MakeSingleSymPath and module paths through MakeRsmSymPath, and the text
// each returns is compared whole. A comma or a quote brings on quoting, a space does not, and
// quotes inside are doubled. Both calls return a malloc block that the caller frees.
TEST(SymtabPathsTest, PathsAreQuotedOnlyWhenTheyHoldACommaOrAQuote) {
    struct Case {
        const char* path;
        bool angled;
        const char* expected;
    } cases[] = {
        {"C:\\app\\App.rsm", false, "C:\\app\\App.rsm"},
        {"C:\\my app\\App.rsm", false, "C:\\my app\\App.rsm"},
        {"C:\\a,b\\App.rsm", false, "\"C:\\a,b\\App.rsm\""},
        {"C:\\say \"hi\"\\App.rsm", false, "\"C:\\say \"\"hi\"\"\\App.rsm\""},
        {"C:\\app\\App.rsm", true, "<C:\\app\\App.rsm>"},
        {"C:\\a,b\\App.rsm", true, "<\"C:\\a,b\\App.rsm\">"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        char* text = MakeSingleSymPath(c.path, c.angled);
        EXPECT_EQ(std::string(text), c.expected) << c.path;
        std::free(text);
    }
}

// Only the last extension is replaced, so Lib.v2.dll gives Lib.v2.rsm. Quoting follows the same
// rule as for plain paths, with the angle brackets outside the quotes.
TEST(SymtabPathsTest, AModuleServedFromMemoryNamesItsCompileStateFileInAngleBrackets) {
    struct Case {
        const char* module;
        const char* expected;
    } cases[] = {
        {"C:\\app\\App.exe", "<C:\\app\\App.rsm>"},
        {"C:\\app\\Lib.v2.dll", "<C:\\app\\Lib.v2.rsm>"},
        {"C:\\x,y\\Ctl.ocx", "<\"C:\\x,y\\Ctl.rsm\">"},
    };
    for (const Case& c : cases) {
        char* text = MakeRsmSymPath(c.module);
        EXPECT_EQ(std::string(text), c.expected) << c.module;
        std::free(text);
    }
}

}  // namespace symtab_paths_test
