// The library dictionary's pieces: entry layout and the cut of a 255-byte module name, the prime
// block counts and the first estimate, an entry put in twice, the page sizes, the response file's
// text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library_dictionary.h"
#include "package_import_library.h"
#include "package_library.h"

namespace {

using omflib::Dictionary;

TEST(LibraryDictionaryTest, EntriesHoldNamePageAndValueOnEvenSizes) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"AB", {2, 'A', 'B', 3, 0, 1, 0, 0}},
        {"ABC", {3, 'A', 'B', 'C', 3, 0, 1, 0, 0, 0}},
        {"M!", {2, 'M', '!', 3, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(omflib::DictEntry(c.name, 3, 1), c.bytes) << c.name;
}

TEST(LibraryDictionaryTest, BlockCountsArePrimesAboveTheEstimate) {
    const std::pair<std::uint32_t, std::uint32_t> primes[] = {{0, 1},  {1, 1},   {2, 2},   {4, 5},
                                                              {8, 11}, {13, 13}, {14, 17}, {90, 97}};
    for (auto [n, prime] : primes) EXPECT_EQ(omflib::NextPrime(n), prime) << n;
    // One module and 100 publics of 8 characters: 8 + 100 x 14 bytes, a first estimate of 4.
    Dictionary d;
    d.AddModule("M", 1);
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Pub%05d", i);
        d.AddPublic(name);
    }
    EXPECT_EQ(omflib::DictFirstEstimate(8 + 100 * 14, 101), 4u);
    std::uint32_t blocks = 0;
    std::vector<std::uint8_t> bytes = d.Build(&blocks);
    EXPECT_EQ(blocks, 5u);
    EXPECT_EQ(bytes.size(), 5u * 512);
    // Every block's free offset starts at 19 and only grows; no bucket points below it.
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint8_t* block = bytes.data() + b * 512;
        EXPECT_TRUE(block[37] >= 19) << b;
        for (int k = 0; k < 37; ++k) EXPECT_TRUE(block[k] == 0 || block[k] >= 19) << b << " " << k;
    }
}

TEST(LibraryDictionaryTest, AnEntryPutInTwiceIsKeptOnce) {
    std::vector<std::uint8_t> blocks(512, 0);
    blocks[37] = 19;
    std::vector<std::uint8_t> entry = omflib::DictEntry("Same", 2, 0);
    ASSERT_TRUE(omflib::DictInsert(blocks, 1, entry));
    ASSERT_TRUE(omflib::DictInsert(blocks, 1, entry));
    EXPECT_EQ(blocks[37], 19 + entry.size() / 2);
}

TEST(LibraryDictionaryTest, AModuleNameOf255BytesIsCutSoThatItsMarkFits) {
    Dictionary d;
    d.AddModule(std::string(255, 'x'), 1);
    std::uint32_t blocks = 0;
    std::vector<std::uint8_t> bytes = d.Build(&blocks);
    ASSERT_EQ(blocks, 1u);
    std::uint8_t offset = 0;
    for (int k = 0; k < 37; ++k)
        if (bytes[k]) offset = bytes[k];
    ASSERT_NE(offset, 0);
    EXPECT_EQ(bytes[2 * offset], 255);
    EXPECT_EQ(bytes[2 * offset + 255], '!');
    EXPECT_EQ(bytes[2 * offset + 254], 'x');
}

TEST(LibraryDictionaryTest, PagesDoubleUntilEveryPageNumberFits) {
    const struct {
        std::int64_t size;
        std::uint32_t page;
        std::uint32_t next;
    } cases[] = {{32 * 65536, 32, 64}, {2 * 1024 * 1024 + 1, 32, 64}, {64 * 65536, 32, 128}, {200 * 65536, 32, 256}};
    for (const auto& c : cases) EXPECT_EQ(omflib::LibraryPageSize(c.size, c.page), c.next) << c.size;
}

// The import library's page counts the padding every unit's module gains on a larger page.
TEST(LibraryDictionaryTest, ImportLibraryPagesDoubleWithTheirModulesPadding) {
    const struct {
        std::int64_t size;
        std::size_t units;
        std::uint32_t page;
    } cases[] = {{16 * 0xFFFF, 0, 16},
                 {16 * 0xFFFF + 1, 0, 32},
                 {32 * 0xFFFF - 10, 0, 32},
                 {32 * 0xFFFF - 10, 1, 64},
                 {1000, 40, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(omflib::ImportLibraryPageSize(c.size, c.units), c.page) << c.size << " " << c.units;
}

TEST(LibraryDictionaryTest, ResponseFileLinesQuoteOnlyPathsWithBlanks) {
    EXPECT_EQ(omflib::LibRspText({".\\A.obj", ".\\B.obj"}), "-+.\\A.obj -+.\\B.obj \n");
    EXPECT_EQ(omflib::LibRspText({"C:\\my objs\\A.obj", "C:\\o\\B.obj"}), "-+\"C:\\my objs\\A.obj\" -+C:\\o\\B.obj \n");
    EXPECT_EQ(omflib::LibRspText({}), "\n");
}

}  // namespace
