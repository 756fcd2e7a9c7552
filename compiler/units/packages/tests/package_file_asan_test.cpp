// The package file's container parser over damaged files, each parsed from a heap block of exactly
// its own size so that a read past the end stops the test under AddressSanitizer: truncations are
// refused, and every header word set to a lying value is refused or read within the bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "package_file.h"
#include "package_file_writer.h"

namespace {

std::vector<std::uint8_t> FakeImage(std::uint8_t fill, std::size_t size) {
    std::vector<std::uint8_t> image(size, fill);
    std::uint32_t length = static_cast<std::uint32_t>(size);
    std::memcpy(image.data() + 4, &length, 4);
    return image;
}

std::vector<std::uint8_t> GoodFile() {
    PackageFileContents c;
    c.libraryName = "Pk.vkp";
    c.required = {"Base", "Extra"};
    c.units.push_back({"A", "", FakeImage(0xA1, 40), 1, 2, 0x2000, 0x100});
    c.units.push_back({"Lib.B", "Lib", FakeImage(0xB2, 24), 3, 4, 0, 0});
    return WritePackageFile(c);
}

// Parses an exact heap copy; on success every view lies inside the bytes and every image after the
// directory.
PackageFileCheck ParseCopy(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    PackageFileLayout layout;
    PackageFileCheck check = ParsePackageFile(copy.get(), bytes.size(), bytes.size(), &layout);
    if (check != PackageFileCheck::Good) return check;
    const char* begin = reinterpret_cast<const char*>(copy.get());
    const char* end = begin + bytes.size();
    auto inside = [&](std::string_view v) { return v.data() >= begin && v.data() + v.size() < end; };
    EXPECT_TRUE(inside(layout.libraryName));
    for (std::string_view r : layout.required) EXPECT_TRUE(inside(r));
    for (const PackageFileEntry& e : layout.entries) {
        EXPECT_TRUE(inside(e.name) && inside(e.namespaceName));
        EXPECT_GE(e.imageOffset, std::uint64_t{layout.dirOffset} + layout.dirSize);
        EXPECT_LE(std::uint64_t{e.imageOffset} + 16, bytes.size());
    }
    return check;
}

TEST(PackageFileAsan, EveryTruncationIsRefused) {
    std::vector<std::uint8_t> good = GoodFile();
    ASSERT_EQ(ParseCopy(good), PackageFileCheck::Good);
    // Past the last image's header the image's own length word guards the rest (the unit loader's).
    const std::size_t firstEntry = PackageWord(good, 16);
    const std::size_t lastImage = PackageWord(good, firstEntry + 60 + 2 + 1);
    for (std::size_t size = 0; size < lastImage + 16; ++size) {
        std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_NE(ParseCopy(part), PackageFileCheck::Good) << size;
    }
}

TEST(PackageFileAsan, LyingHeaderWordsAndNamesStayWithinTheFile) {
    std::vector<std::uint8_t> good = GoodFile();
    const std::uint32_t size = static_cast<std::uint32_t>(good.size());
    const std::uint32_t lies[] = {0, 1, 31, 32, 33, size - 1, size, size + 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    int accepted = 0;
    for (std::size_t word = 4; word < 32; word += 4) {
        for (std::uint32_t lie : lies) {
            std::vector<std::uint8_t> bad = good;
            SetPackageWord(&bad, word, lie);
            accepted += ParseCopy(bad) == PackageFileCheck::Good;
        }
    }
    // The required count and the image base are free: other words must agree with the bytes.
    EXPECT_GT(accepted, 0);
    // The NUL that ends the library name, the required names' block or the directory, gone: the
    // name would run on past its block, so the file is refused.
    const std::size_t dirOffset = PackageWord(good, 16);
    const std::size_t lastNuls[] = {32 + PackageWord(good, 28), dirOffset - 1, dirOffset + PackageWord(good, 12) - 1};
    for (std::size_t at : lastNuls) {
        std::vector<std::uint8_t> bad = good;
        ASSERT_EQ(bad.at(at), 0) << at;
        bad[at] = 'x';
        EXPECT_NE(ParseCopy(bad), PackageFileCheck::Good) << at;
    }
}

}  // namespace
