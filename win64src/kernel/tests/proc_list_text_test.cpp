// The process-list reader: usual and wide headers, empty lists, and truncated texts, which must
// never be read past their end.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ProcListText.h"

using w64::parseOsProcList;

namespace {

// The text in a heap block of exactly its size, so that a read past it is caught.
std::vector<w64::OsProcEntry> parseExact(const std::string& text, int32_t count) {
    std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
    std::memcpy(block.get(), text.data(), text.size());
    return parseOsProcList(block.get(), text.size(), count);
}

}  // namespace

TEST(ProcListText, ReadsEntriesBackToBack) {
    std::string text = "  123    10C:\\a\\b.exe 4567     7unknown";
    auto e = parseExact(text, 2);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].pid, 123);
    EXPECT_EQ(e[0].path, "C:\\a\\b.exe");
    EXPECT_EQ(e[1].pid, 4567);
    EXPECT_EQ(e[1].path, "unknown");
}

TEST(ProcListText, WideProcessIdWidensTheHeader) {
    std::string text = "123456    10C:\\x\\y.exe   77     3z.x";
    auto e = parseExact(text, 2);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].pid, 123456);
    EXPECT_EQ(e[0].path, "C:\\x\\y.exe");
    EXPECT_EQ(e[1].pid, 77);
    EXPECT_EQ(e[1].path, "z.x");
}

TEST(ProcListText, EmptyListAndZeroCount) {
    EXPECT_TRUE(parseExact("", 0).empty());
    EXPECT_TRUE(parseOsProcList(nullptr, 0, 3).empty());
    EXPECT_TRUE(parseExact("    1     1a", 0).empty());
}

TEST(ProcListText, TruncatedTextsStopAtTheLastWholeEntry) {
    const std::string whole = "  123    10C:\\a\\b.exe 4567     7unknown";
    // Every prefix of the text: the entries that fit whole are read, nothing past the end.
    for (size_t n = 0; n <= whole.size(); ++n) {
        auto e = parseExact(whole.substr(0, n), 2);
        size_t expect = n >= whole.size() ? 2 : n >= 21 ? 1 : 0;
        EXPECT_EQ(e.size(), expect) << n;
    }
    // A count larger than the entries present, a path length past the end, garbage headers.
    EXPECT_EQ(parseExact(whole, 5).size(), 2u);
    EXPECT_TRUE(parseExact("    1 99999abc", 1).empty());
    EXPECT_TRUE(parseExact("   xx     1a", 1).empty());
    EXPECT_TRUE(parseExact("    1    -1a", 1).empty());
    EXPECT_TRUE(parseExact("99999999999 1a", 1).empty());
}
