// Coverage libraries written, updated, compacted and exported, checked byte for byte and by the
// reader of both formats; broken files refused without a read outside them.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "coverage_files_fixture.h"
#include "coverage_library.h"

namespace {

// Replaces the library's assertion hook with one that records the condition's text, so a test can
// check which assertions fired and go on. The hook is a plain function pointer, so its lambda can
// capture nothing, and the list it fills has to be static.
class CoverageLibraryTest : public CoverageFilesTest {
protected:
    void SetUp() override {
        CoverageFilesTest::SetUp();
        // The static list outlives a test, so entries of the one before must go.
        assertions.clear();
        savedReport = cvlAssertionFailed;
        cvlAssertionFailed = [](const char* condition, int) { assertions.push_back(condition); };
    }
    void TearDown() override {
        // The hook is global to the process; left in place it would go on recording for tests
        // outside this class.
        cvlAssertionFailed = savedReport;
        CoverageFilesTest::TearDown();
    }
    // A closed library with the modules (key, probe count) added in order.
    std::string Library(const char* name, const std::vector<std::pair<const char*, std::uint32_t>>& modules) {
        std::string path = PathOf(name);
        CvlLibrary* lib = CvlOpen(path.c_str(), false);
        // An ASSERT macro returns without a value and cannot stand in a function that returns a
        // string, hence the expectation and the separate return.
        EXPECT_NE(lib, nullptr);
        if (!lib) return path;
        // Modules start 100 lines apart, so a record's line tells which add it came from: the
        // first has 100, 101 and so on, the second starts at 200, the third at 300.
        std::uint32_t line = 100;
        for (const auto& [key, count] : modules) {
            Bytes image = ModuleImage(count, key, line);
            line += 100;
            EXPECT_EQ(CvlAddModule(lib, key, image.data(), static_cast<std::uint32_t>(image.size())), 1) << key;
        }
        EXPECT_EQ(CvlClose(lib), 1);
        return path;
    }

    static std::vector<std::string> assertions;
    void (*savedReport)(const char*, int) = nullptr;
};
std::vector<std::string> CoverageLibraryTest::assertions;

TEST_F(CoverageLibraryTest, AMissingLibraryIsCreatedAndClosedEmpty) {
    std::string path = PathOf("Demo.cvl");
    CvlLibrary* lib = CvlOpen(path.c_str(), false);
    ASSERT_NE(lib, nullptr);
    // Until the close the file is a bare header of version 0 and directory offset 0.
    EXPECT_EQ(ReadFileBytes(path), Bytes(8, 0));
    std::string text;
    ReaderText(path, &text);
    EXPECT_TRUE(!kHasReader || text == "library version=0\n") << text;
    EXPECT_EQ(CvlClose(lib), 1);
    // The close writes version 1, directory offset 8, and a directory whose module count and
    // length are both 0.
    EXPECT_EQ(ReadFileBytes(path), (Bytes{1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ReaderText(path, &text);
    EXPECT_TRUE(!kHasReader || text == "library version=1 directory=8 modules=0 waste=0\n") << text;
    // Read-only, a missing library is not made.
    std::string other = PathOf("Other.cvl");
    EXPECT_EQ(CvlOpen(other.c_str(), true), nullptr);
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(CoverageLibraryTest, AKeyAddedTwiceKeepsItsLastBlockAndCompactionDropsTheFirst) {
    // The third name reduces to the key Shapes, so it replaces the first block in the directory.
    // The replaced 552 bytes stay in the file as waste.
    std::string path = Library("Demo.cvl", {{"Shapes", 3}, {"Lines", 1}, {"C:\\x\\Shapes.cvr", 2}});
    Bytes before = ReadFileBytes(path);
    // Header, three blocks (552, 192 and 372 bytes), a directory of two entries.
    const std::uint32_t directory = 8 + 552 + 192 + 372;
    // A block takes 12 header bytes and 180 for each probe: 3 probes make 552, 1 makes 192 and 2
    // make 372. After the 8 header bytes of the library the directory is at 1124.
    ASSERT_EQ(U32At(before, 4), directory);
    EXPECT_EQ(U32At(before, directory), 2u);
    std::string text;
    ReaderText(path, &text);
    if (kHasReader) {
        EXPECT_NE(text.find("waste=552"), std::string::npos) << text;
        EXPECT_NE(text.find("module Shapes offset=752 probes=2"), std::string::npos) << text;
    }

    CvlLibrary* lib = CvlOpen(path.c_str(), false);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(CvlModuleCount(lib), 2);
    CvlModule* shapes = CvlFindModule(lib, "Shapes.cvr");
    ASSERT_NE(shapes, nullptr);
    // The live Shapes block follows the header, the replaced block and Lines: 8 + 552 + 192 = 752.
    EXPECT_EQ(shapes->offset, 752u);
    EXPECT_EQ(CvlModuleProbeCount(shapes), 2u);
    // These hits are still pending when the compaction runs, and the checks after the reopening
    // show that they survive it.
    ASSERT_EQ(CvlAddHits(shapes, 1, 7, 3), 1);
    // Above the threshold nothing moves and nothing is said.
    testing::internal::CaptureStdout();
    // The 552 wasted bytes are less than half of a file longer than 1124, well under 0.9.
    EXPECT_EQ(CvlCompact(lib, 0.9), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(CvlCompact(lib, 0), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "compacting...\n");
    EXPECT_EQ(CvlClose(lib), 1);

    Bytes after = ReadFileBytes(path);
    // Only the replaced block goes. The directory keeps its two entries and therefore its size.
    EXPECT_EQ(after.size(), before.size() - 552);
    ReaderText(path, &text);
    if (kHasReader) EXPECT_NE(text.find("waste=0"), std::string::npos) << text;
    // No file is left beside the library.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

    lib = CvlOpen(path.c_str(), true);
    ASSERT_NE(lib, nullptr);
    CvlModule* lines = CvlFindModule(lib, "Lines");
    // The module pointers from before belonged to the closed library, so both are looked up again.
    shapes = CvlFindModule(lib, "Shapes");
    ASSERT_TRUE(lines && shapes);
    const CvrProbeRecord* r = CvlReadProbe(lib, lines, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->line, 200u);
    EXPECT_STREQ(r->unitName, "Lines");
    r = CvlReadProbe(lib, shapes, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->line, 301u);
    EXPECT_EQ(r->hits, 7u);
    EXPECT_EQ(r->trueHits, 3u);
    // The record keeps the unit name as the image had it, path included; only the directory's key
    // is shortened.
    EXPECT_STREQ(r->unitName, "C:\\x\\Shapes.cvr");
    // Index 2 is one past the last probe. A read there gives null without an assertion, as the
    // empty list below confirms, while CvlAddHits beyond the module does assert.
    EXPECT_EQ(CvlReadProbe(lib, shapes, 2), nullptr);
    EXPECT_EQ(CvlClose(lib), 1);
    EXPECT_TRUE(assertions.empty());
}

TEST_F(CoverageLibraryTest, HitsReachTheRecordsAtAFlushOrClose) {
    std::string path = Library("Demo.cvl", {{"Shapes", 5}});
    // Blocks start right after the 8-byte library header, so probe 3 is at 8 + 12 + 3 * 180 = 560,
    // with its hits at 568 and its true hits at 572.
    const std::size_t record3 = 8 + kCvrHeaderSize + 3 * kCvrRecordSize;
    CvlLibrary* lib = CvlOpen(path.c_str(), false);
    ASSERT_NE(lib, nullptr);
    CvlModule* mod = CvlModuleByNumber(lib, 0);
    ASSERT_NE(mod, nullptr);
    // One past the last module is null and no assertion, which lets loops over the modules end on
    // it.
    EXPECT_EQ(CvlModuleByNumber(lib, 1), nullptr);
    ASSERT_EQ(CvlAddHits(mod, 3, 4, 1), 1);
    ASSERT_EQ(CvlAddHits(mod, 3, 2, 2), 1);
    // Pending: the file does not have them yet.
    EXPECT_EQ(U32At(ReadFileBytes(path), record3 + 8), 0u);
    ASSERT_EQ(CvlFlush(lib), 1);
    Bytes bytes = ReadFileBytes(path);
    // Both calls add up: 4 + 2 hits and 1 + 2 true hits.
    EXPECT_EQ(U32At(bytes, record3 + 8), 6u);
    EXPECT_EQ(U32At(bytes, record3 + 12), 3u);
    for (std::size_t probe : {0u, 1u, 2u, 4u})
        EXPECT_EQ(U32At(bytes, 8 + kCvrHeaderSize + probe * kCvrRecordSize + 8), 0u) << probe;
    // A read flushes what is pending first.
    ASSERT_EQ(CvlAddHits(mod, 3, 1, 0), 1);
    const CvrProbeRecord* r = CvlReadProbe(lib, mod, 3);
    ASSERT_NE(r, nullptr);
    // The 6 hits already in the file and the new one.
    EXPECT_EQ(r->hits, 7u);
    // Beyond the module, and a negative module number, are assertions.
    EXPECT_EQ(CvlAddHits(mod, 5, 1, 1), 0);
    EXPECT_EQ(CvlModuleByNumber(lib, -1), nullptr);
    // The whole list is compared, so the earlier lookup of module 1 must have reported nothing.
    EXPECT_EQ(assertions, (std::vector<std::string>{"ProbeNum < mod->ProbeCount", "modNum >= 0"}));
    // No flush follows, so the 9 hits can reach the file only through the close.
    ASSERT_EQ(CvlAddHits(mod, 0, 9, 0), 1);
    EXPECT_EQ(CvlClose(lib), 1);
    EXPECT_EQ(U32At(ReadFileBytes(path), 8 + kCvrHeaderSize + 8), 9u);
    std::string text;
    ReaderText(path, &text);
    if (kHasReader)
        EXPECT_NE(text.find("probe line=103 index=4 hits=7 true=3 kind=4 unit=Shapes routine=R"), std::string::npos)
            << text;
}

TEST_F(CoverageLibraryTest, KeysDropTheDirectoryAndATrailingCvrOnly) {
    const struct {
        const char* name;
        const char* key;
    } rows[] = {
        {"Shapes", "Shapes"},
        {"C:\\Work\\Shapes.cvr", "Shapes"},
        {"Shapes.CVR", "Shapes"},
        {"Geo.Shapes", "Geo.Shapes"},
        {"/tmp/a.b/Geo.Lines.cvr", "Geo.Lines"},
        {"D:Geo.Shapes.Cvr", "Geo.Shapes"},
        {"Report.cvrx", "Report.cvrx"},
        {".cvr", ".cvr"},
    };
    // The rows show that slash, backslash and colon all end a directory, that the suffix matches
    // in any case, and that a bare .cvr stays, as cutting it would leave an empty key.
    for (const auto& row : rows) {
        char key[kCvlPathMax];
        CvlModuleKeyOf(row.name, key, sizeof key);
        EXPECT_STREQ(key, row.key) << row.name;
    }
    // Dotted unit names stay distinct modules in one library.
    std::string path = Library("Demo.cvl", {{"Geo.Shapes", 1}, {"Geo.Lines", 2}, {"Geo.Shapes.cvr", 3}});
    CvlLibrary* lib = CvlOpen(path.c_str(), true);
    ASSERT_NE(lib, nullptr);
    // Cutting at the last dot instead would turn both names into Geo and leave one module. The
    // third add replaces the first, so Geo.Shapes has 3 probes.
    EXPECT_EQ(CvlModuleCount(lib), 2);
    EXPECT_EQ(CvlModuleProbeCount(CvlFindModule(lib, "Geo.Shapes")), 3u);
    EXPECT_EQ(CvlModuleProbeCount(CvlFindModule(lib, "Geo.Lines")), 2u);
    EXPECT_EQ(CvlClose(lib), 1);
}

TEST_F(CoverageLibraryTest, ExportHoldsEveryModuleUnderOneHeader) {
    std::string path = Library("Demo.cvl", {{"Shapes", 2}, {"Lines", 3}, {"Geo.Maps", 1}});
    CvlLibrary* lib = CvlOpen(path.c_str(), false);
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(CvlAddHits(CvlFindModule(lib, "Lines"), 2, 5, 0), 1);
    // Puts the 5 hits into the records before the export; the sum over the exported records checks
    // that they were carried along.
    ASSERT_EQ(CvlFlush(lib), 1);
    std::string out = PathOf("All.cvr");
    ASSERT_EQ(CvlExport(lib, out.c_str()), 1);
    // The order of the exported records is the library's module order.
    std::vector<std::string> order;
    for (std::int32_t i = 0; CvlModule* mod = CvlModuleByNumber(lib, i); ++i) order.push_back(CvlModuleKey(mod));
    EXPECT_EQ(CvlClose(lib), 1);
    Bytes bytes = ReadFileBytes(out);
    // The modules have 2 + 3 + 1 probes, so the file is 12 + 6 * 180 = 1092 bytes, with no header
    // between modules.
    ASSERT_EQ(bytes.size(), kCvrHeaderSize + 6 * kCvrRecordSize);
    EXPECT_EQ(U32At(bytes, 0), kCvrMagic);
    EXPECT_EQ(U32At(bytes, 4), kCvrVersion);
    EXPECT_EQ(U32At(bytes, 8), 6u);
    std::vector<std::string> units;
    std::uint32_t hits = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        const char* unit = reinterpret_cast<const char*>(&bytes[kCvrHeaderSize + i * kCvrRecordSize + 17]);
        // Neighbouring records of one unit count once, so six records give three names. A module
        // whose records were split up would appear twice and fail the comparison with the order.
        if (units.empty() || units.back() != unit) units.push_back(unit);
        hits += U32At(bytes, kCvrHeaderSize + i * kCvrRecordSize + 8);
    }
    EXPECT_EQ(units, order);
    EXPECT_EQ(hits, 5u);
    std::string text;
    ReaderText(out, &text);
    if (kHasReader) EXPECT_EQ(text.substr(0, 9), "module 6\n") << text;
    // The exported file reads back as one module file.
    lib = CvlOpen(PathOf("Copy.cvl").c_str(), false);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(CvlAddModuleFile(lib, out.c_str()), 1);
    // The key comes from the file name, All.cvr, and not from the units inside.
    EXPECT_EQ(CvlModuleProbeCount(CvlFindModule(lib, "All")), 6u);
    // A module file with a byte after its records is refused.
    bytes.push_back(0);
    WriteFileBytes(PathOf("Long.cvr"), bytes);
    EXPECT_EQ(CvlAddModuleFile(lib, PathOf("Long.cvr").c_str()), 0);
    // The refusal must not leave an entry behind in the open library.
    EXPECT_EQ(CvlFindModule(lib, "Long"), nullptr);
    EXPECT_EQ(CvlClose(lib), 1);
}

// Each fault makes the open fail and leaves the file as it was.
TEST_F(CoverageLibraryTest, ABrokenLibraryDoesNotOpenAndStaysUnchanged) {
    std::string path = Library("Good.cvl", {{"Shapes", 2}, {"Lines", 1}});
    const Bytes good = ReadFileBytes(path);
    const std::uint32_t directory = U32At(good, 4);
    // Takes the bytes by value, so each row changes a copy and good stays intact.
    auto put = [](Bytes b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    Bytes trailing = good;
    trailing.push_back(0);
    // The file ends with the zero of the directory's last key, so changing its last byte leaves
    // that key unterminated.
    Bytes noZero = good;
    noZero.back() = 'x';
    // The good directory is at 8 + 372 + 192 = 572. It holds the module count, its length at 4,
    // then the first entry's probe count at 8 and block offset at 12.
    const struct {
        const char* what;
        Bytes bytes;
    } rows[] = {
        {"directory length one more", put(good, directory + 4, U32At(good, directory + 4) + 1)},
        {"a byte after the directory", trailing},
        {"cut one byte short", Bytes(good.begin(), good.end() - 1)},
        {"version 2", put(good, 0, 2)},
        {"version 0 with content", put(good, 0, 0)},
        {"directory past the end", put(good, 4, static_cast<std::uint32_t>(good.size()))},
        {"directory inside the header", put(good, 4, 4)},
        {"a huge module count", put(good, directory, 0x40000000)},
        {"one entry more than the directory holds", put(good, directory, 3)},
        {"a block past the directory", put(good, directory + 12, directory)},
        {"a huge probe count", put(good, directory + 8, 0x01000000)},
        {"the last key without its zero", noZero},
        {"only a header", Bytes(good.begin(), good.begin() + 8)},
    };
    for (const auto& row : rows) {
        std::string bad = PathOf("Bad.cvl");
        WriteFileBytes(bad, row.bytes);
        // Both modes are tried, since a writable open could otherwise repair or recreate the file,
        // which the byte comparison would show.
        EXPECT_EQ(CvlOpen(bad.c_str(), false), nullptr) << row.what;
        EXPECT_EQ(CvlOpen(bad.c_str(), true), nullptr) << row.what;
        EXPECT_EQ(ReadFileBytes(bad), row.bytes) << row.what;
        if (kHasReader) EXPECT_NE(ReaderFault(bad).find("bad: "), std::string::npos) << row.what;
    }
}

// Every prefix of a library and every byte of it changed: whatever opens is read, counted,
// flushed, compacted and exported without a read outside the file (AddressSanitizer sees it).
TEST_F(CoverageLibraryTest, TruncatedAndMutatedLibrariesAreReadWithinTheFile) {
    // Shapes is there twice so that the library has waste for the compaction to drop.
    std::string path = Library("Good.cvl", {{"Shapes", 2}, {"Lines", 1}, {"Shapes", 1}});
    const Bytes good = ReadFileBytes(path);
    std::vector<Bytes> variants;
    // Lengths run from 0, the empty file, to one byte short of the whole.
    for (std::size_t n = 0; n < good.size(); ++n) variants.emplace_back(good.begin(), good.begin() + n);
    for (std::size_t at = 0; at < good.size(); ++at)
        for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xFF}, static_cast<std::uint8_t>(good[at] + 1)}) {
            Bytes b = good;
            b[at] = value;
            variants.push_back(b);
        }
    std::string bad = PathOf("Bad.cvl");
    std::string out = PathOf("Out.cvr");
    int opened = 0;
    // Compaction prints a line whenever it runs, which would flood the output over so many
    // variants.
    testing::internal::CaptureStdout();
    for (const Bytes& b : variants) {
        WriteFileBytes(bad, b);
        CvlLibrary* lib = CvlOpen(bad.c_str(), false);
        if (!lib) {
            // A refused file must keep its bytes even though it was opened for writing.
            EXPECT_EQ(ReadFileBytes(bad), b);
            continue;
        }
        ++opened;
        for (std::int32_t i = 0; CvlModule* mod = CvlModuleByNumber(lib, i); ++i) {
            // The bound is inclusive to ask for one probe past the end as well. Touching the last
            // byte of the routine name makes a record that reaches outside its buffer visible to
            // the sanitizer.
            for (std::uint32_t p = 0; p <= CvlModuleProbeCount(mod); ++p)
                if (const CvrProbeRecord* r = CvlReadProbe(lib, mod, p)) (void)r->routineName[kCvrNameBytes - 1];
            // A changed count may be 0, and then probe 0 does not exist.
            if (CvlModuleProbeCount(mod)) CvlAddHits(mod, 0, 1, 1);
        }
        // Results are ignored from here on, as a damaged library may fail these calls; what counts
        // is that they stay in bounds.
        CvlExport(lib, out.c_str());
        CvlCompact(lib, 0);
        CvlClose(lib);
    }
    testing::internal::GetCapturedStdout();
    // The unchanged bytes and the changes that no check can see open.
    EXPECT_GT(opened, 0);
}

}  // namespace
