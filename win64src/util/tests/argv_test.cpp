// Command-line splitting: quotes stay in the words, backslash is ordinary, open slots lead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArgV.h"

using w64::ArgV;

namespace {

std::vector<std::string> words(const ArgV& a) {
    std::vector<std::string> out;
    for (size_t i = 0; i < a.count(); ++i) out.push_back(a.vec()[i] ? a.vec()[i] : "<null>");
    EXPECT_EQ(a.vec()[a.count()], nullptr);
    return out;
}

}  // namespace

TEST(ArgV, SplitsAsTheTableSays) {
    struct Case {
        const char* text;
        std::vector<std::string> expect;
    } cases[] = {
        {"  a b\"c d\" \"b c\" d", {"a", "b\"c d\"", "\"b c\"", "d"}},
        {"  a \"b c\" d", {"a", "\"b c\"", "d"}},
        {"", {}},
        {" \t\r\n", {}},
        {"one", {"one"}},
        {"a\\\"b c", {"a\\\"b c"}},  // backslash escapes nothing: the quote opens and runs to the end
        {"c:\\dir\\x.exe arg", {"c:\\dir\\x.exe", "arg"}},
        {"'it\"s here' x", {"'it\"s here'", "x"}},
        {"a\t\tb\n", {"a", "b"}},
        {"\"open quote", {"\"open quote"}},
    };
    for (const auto& c : cases) {
        ArgV a(c.text, 0);
        EXPECT_EQ(words(a), c.expect) << "text: " << c.text;
    }
}

TEST(ArgV, OpenSlotsComeFirstAndCount) {
    ArgV a("x y", 1);
    EXPECT_EQ(words(a), (std::vector<std::string>{"<null>", "x", "y"}));
    ArgV empty("", 2);
    EXPECT_EQ(empty.count(), 2u);
}

TEST(ArgV, ManyWordsGrowTheVector) {
    std::string text;
    for (int i = 0; i < 41; ++i) text.append("w").append(std::to_string(i)).append(" ");
    ArgV a(text.c_str(), 0);
    ASSERT_EQ(a.count(), 41u);
    EXPECT_STREQ(a.vec()[40], "w40");
}
