// Resource files: the string blocks and identifiers, the binary entries read back field by field,
// the listing byte for byte with every escape, the bound files it names, the misuse that is an
// internal error, and the listing's name kept for the compile.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "dependency_files.h"
#include "memory.h"
#include "options.h"
#include "resource_file_reader.h"
#include "resource_files.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Binary resource files go to the recording host and are read back from its memory, whereas the
// listing is a real file on disk; hence a temporary directory for each test.
class ResourceFilesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        // The test's name and part of the fixture's address keep tests that run at the same time
        // out of one another's directory.
        dir = std::filesystem::temp_directory_path() /
              ("qres_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xFFFFFF));
        std::filesystem::create_directories(dir);
        std::string out = (dir / "Prog.exe").string();
        std::strncpy(compOptions.outputFileName, out.c_str(), sizeof compOptions.outputFileName - 1);
        // The listing gets its base name from this path, but it is written beside the output file
        // named above, which is why Listing looks in the temporary directory.
        InitResource("C:\\src\\Prog.qpr");
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a directory that can't be removed
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        CompilerTest::TearDown();
    }
    std::string Listing() const {
        // Binary mode keeps line ends as written, which the byte-for-byte comparison needs. A
        // listing that does not exist reads as empty text.
        std::ifstream in(dir / "Prog.qrs", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<ResEntry> Entries(const std::string& name) {
        std::string error;
        // Indexing the map with an unknown name creates an empty file, which has no entries and no
        // error; the callers' checks of the entry count catch that.
        auto entries = ReadResEntries(host.files[name], &error);
        EXPECT_EQ(error, "");
        return entries;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    // Adds n strings "s<i>" with identifiers "Id<i>".
    static std::vector<std::uint16_t> AddStrings(Resource* table, int n) {
        std::vector<std::uint16_t> ids;
        // The 1 is the width of a character in bytes, and the length is in characters without a
        // closing NUL.
        for (int i = 0; i < n; ++i) {
            std::string text = "s" + std::to_string(i);
            ids.push_back(AddStringResource(table, ("Id" + std::to_string(i)).c_str(), 1, text.data(),
                                            static_cast<std::int32_t>(text.size())));
        }
        return ids;
    }

    RecordingHost host;
    std::filesystem::path dir;
};

TEST_F(ResourceFilesTest, SeventeenStringsTakeTwoBlocksCountingDown) {
    ResFile* file = CreateResFile("C:\\src\\Prog", ".sres", kResModeNoDependency);
    Resource* table = MakeResource(file, kResKindStrings, 0, "STRINGS");
    std::vector<std::uint16_t> ids = AddStrings(table, 17);
    // An identifier is the block number times 16 plus the place in the block. The first block is
    // 4095, so its strings get 65520 to 65535; the seventeenth opens block 4094 at 65504. In the
    // file the blocks carry the ordinals 4096 and 4095.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ids[i], 65520 + i);
    EXPECT_EQ(ids[16], 65504);
    CloseResFile(file, false);

    auto entries = Entries("Prog.sres");
    ASSERT_EQ(entries.size(), 3u);
    // The empty entry, then the blocks newest first, each named by its number + 1.
    EXPECT_EQ(entries[0].offset, 0u);
    EXPECT_EQ(entries[0].headerSize, 32u);
    EXPECT_EQ(entries[0].dataSize, 0u);
    struct Block {
        std::uint16_t ordinal;
        std::vector<std::string> strings;
    } blocks[] = {
        {4095, {"s16"}},
        {4096, {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9", "s10", "s11", "s12", "s13", "s14", "s15"}}};
    for (int b = 0; b < 2; ++b) {
        const ResEntry& e = entries[b + 1];
        SCOPED_TRACE(blocks[b].ordinal);
        EXPECT_EQ(e.type, 6);
        EXPECT_EQ(e.name, "");
        EXPECT_EQ(e.ordinal, blocks[b].ordinal);
        EXPECT_EQ(e.memoryFlags, 0x1030);
        EXPECT_EQ(e.headerSize, 32u);
        // The block with only "s16" has 16 two-byte counts and three characters, 38 bytes, so the
        // stored size has to include padding.
        EXPECT_EQ(e.dataSize % 4, 0u);
        // Sixteen counted UTF-16 strings, the missing ones empty.
        std::size_t at = 0;
        for (int i = 0; i < 16; ++i) {
            // The count is in UTF-16 units, not bytes, so the next string starts 2 + 2 * length
            // further on. An empty string is just its count of zero.
            std::size_t length = static_cast<std::uint8_t>(e.data[at]) | static_cast<std::uint8_t>(e.data[at + 1]) << 8;
            std::string text;
            // The low byte of a unit is enough, as the test's strings are ASCII.
            for (std::size_t c = 0; c < length; ++c) text += e.data[at + 2 + 2 * c];
            EXPECT_EQ(text, i < static_cast<int>(blocks[b].strings.size()) ? blocks[b].strings[i] : "") << i;
            at += 2 + 2 * length;
        }
    }
}

TEST_F(ResourceFilesTest, DataResourcesAreRoundedToFourBytesAndNamedInUtf16) {
    ResFile* file = CreateResFile("Pk", ".qrf", kResModeNoDependency);
    struct Case {
        const char* name;
        std::string bytes;
        std::uint32_t dataSize;
        std::uint32_t headerSize;
    } cases[] = {
        {"PACKAGEINFO", "\x01\x02\x03\x04\x05", 8, 52},
        {"ABC", std::string("\0\0\0\0", 4), 4, 36},
        {"DESCRIPTION", std::string(1500, 'd'), 1500, 52},
    };
    // The sizes follow from the name and bytes: "PACKAGEINFO" with its NUL takes 24 bytes, so the
    // header is 12 + 24 + 16 = 52, and its five data bytes are stored as 8. "ABC" takes 8 and
    // gives 36.
    for (const Case& c : cases) {
        Resource* r = MakeResource(file, kResKindData, 0, c.name);
        // In two pieces, the second past the first growth.
        ExpandDataResource(r, 1, c.bytes.data());
        ExpandDataResource(r, static_cast<std::int32_t>(c.bytes.size() - 1), c.bytes.data() + 1);
    }
    CloseResFile(file, false);
    auto entries = Entries("Pk.qrf");
    ASSERT_EQ(entries.size(), 4u);
    // Newest first.
    for (int i = 0; i < 3; ++i) {
        // The entries come out in reverse order of making, so entry 1 belongs to the last case.
        const Case& c = cases[2 - i];
        const ResEntry& e = entries[i + 1];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.type, 10);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.memoryFlags, 0x0020);
        EXPECT_EQ(e.dataSize, c.dataSize);
        EXPECT_EQ(e.headerSize, c.headerSize);
        // The rounding must add zero bytes, and they count as part of the data size.
        EXPECT_EQ(e.data, c.bytes + std::string(c.dataSize - c.bytes.size(), '\0'));
    }
}

TEST_F(ResourceFilesTest, TheListingIsWrittenByteForByte) {
    compOptions.featureFlags |= kFeatureQrs;
    ResFile* file = CreateResFile("Prog", ".sres", kResModeNoDependency);
    Resource* data = MakeResource(file, kResKindData, 0, "NINE");
    ExpandDataResource(data, 9, "AB*/\"\x01\x1f\n\x7f");
    Resource* hidden = MakeResource(file, kResKindData, kResFlagUnlisted, "HIDDEN");
    ExpandDataResource(hidden, 2, "hh");
    Resource* table = MakeResource(file, kResKindStrings, 0, "STRINGS");
    // The size of the array less one keeps the NUL inside the text and drops only the closing one,
    // giving 16 characters.
    const char narrow[] = "Say \"hi\"\tnow\x01\\\x00!";
    EXPECT_EQ(AddStringResource(table, "My.Unit_SErr", 1, narrow, sizeof narrow - 1), 65520);
    const char16_t wide[] = u"caf\u00e9\0z\a\x02";
    // The length is 8 units, counting the NUL in the middle; a length of -1 would be no use for
    // this string.
    EXPECT_EQ(AddStringResource(table, "Main_W", 2, wide, 8), 65521);
    CloseResFile(file, true);

    // Strings are listed before data, and HIDDEN does not appear. The dot in "My.Unit_SErr" turns
    // into an underscore to make a valid macro name. Escapes have two digits in narrow text and
    // four in wide text; the \x02 near the end of the wide line is a raw byte here, not an escape.
    const std::string expected =
        "/* VER320\n"
        "  Generated by the Quantreve Ostrel Pascal Compiler\n"
        "  because -GD or --qrs was supplied to the compiler.\n"
        "\n"
        "  This file contains compiler-generated resources that\n"
        "  were bound to the executable.\n"
        "  If this file is empty, then no compiler-generated\n"
        "  resources were bound to the produced executable.\n"
        "*/\n"
        "\n"
        "#define My_Unit_SErr 65520\n"
        "#define Main_W 65521\n"
        "STRINGTABLE\n"
        "BEGIN\n"
        "\tMy_Unit_SErr,\t\"Say \\\"hi\\\"\\tnow\\x01\\\\\\x00!\"\n"
        "\tMain_W,\tL\"caf\\x00e9\\x0000z\\a\x02\"\n"
        "END\n"
        "\n"
        "NINE RCDATA\n"
        "BEGIN\n"
        "\t\"\\x41\", \"\\x42\", \"\\x2a\", \"\\x2f\", \"\\x22\", \"\\x01\", \"\\x1f\", \"\\x0a\", \t/* 0000: "
        "AB*.\"... */\n"
        "\t\"\\x7f\"\t/* 0008: . */\n"
        "END\n"
        "\n";
    EXPECT_EQ(Listing(), expected);
    // The binary file holds the unlisted resource all the same.
    auto entries = Entries("Prog.sres");
    // The empty entry, the string block, HIDDEN and NINE, newest first.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].name, "HIDDEN");
}

TEST_F(ResourceFilesTest, TheListingIsWrittenOnlyWhenAskedAndWanted) {
    struct Case {
        std::uint8_t mapFile;
        std::uint32_t features;
        bool asked;
        bool written;
    } cases[] = {
        {0, 0, true, false},
        {3, 0, true, true},
        {2, 0, true, false},
        {0, kFeatureQrs, true, true},
        {3, kFeatureQrs, false, false},
    };
    // Two conditions must hold together: the caller asks for the listing, and the options want it,
    // through map file level 3 or the feature flag. Level 2 is not enough.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mapFile) << " " << c.features << " " << c.asked);
        std::error_code ignored;
        // A listing left by the previous case would make the existence check pass wrongly.
        std::filesystem::remove(dir / "Prog.qrs", ignored);
        compOptions.mapFile = c.mapFile;
        compOptions.featureFlags = c.features;
        ResFile* file = CreateResFile("Prog", ".sres", kResModeNoDependency);
        MakeResource(file, kResKindStrings, 0, "STRINGS");
        CloseResFile(file, c.asked);
        EXPECT_EQ(std::filesystem::exists(dir / "Prog.qrs"), c.written);
    }
}

TEST_F(ResourceFilesTest, TheListingNamesTheBoundFilesAndReportsAMissingOne) {
    compOptions.featureFlags |= kFeatureQrs;
    host.Add("C:\\src\\a.res", "RES");
    UnitRecord* unit = NewUnit("Main");
    AttachUnit(unit);
    unit->unitDirectory = "C:\\src";
    // Appends through the last link, so the units' files keep their order and the missing x.res
    // comes after one that is found.
    DepFile** tail = &unit->depFiles;
    for (const char* name : {"a.res", "x.res"}) {
        auto* d = static_cast<DepFile*>(HZAllocAlignedZ(unit->zone, static_cast<std::int32_t>(sizeof(DepFile) + 8)));
        d->kind = kDepResource;
        std::strcpy(d->name, name);
        *tail = d;
        tail = &d->next;
    }
    ResFile* file = CreateResFile("Prog", ".sres", kResModeNoDependency);
    CloseResFile(file, true);
    std::string listing = Listing();
    // The full path found for the file is listed, directly behind the header, while a missing file
    // leaves only the error.
    EXPECT_NE(listing.find("*/\n\n/* C:\\src\\a.res */\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("x.res"), std::string::npos);
    EXPECT_EQ(Messages(), std::vector<std::string>{"E1026 File not found: 'x.res'"});
}

TEST_F(ResourceFilesTest, MisuseIsAnInternalError) {
    ResFile* file = CreateResFile("Prog", ".sres", kResModeNoDependency);
    Resource* data = MakeResource(file, kResKindData, 0, "D");
    Resource* table = MakeResource(file, kResKindStrings, 0, "S");
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"a name of 32 characters", [&] { MakeResource(file, 0, 0, std::string(32, 'n').c_str()); },
         "F2084 Internal Error: R1401"},
        {"an unknown kind", [&] { MakeResource(file, 2, 0, "K"); }, "F2084 Internal Error: R1402"},
        {"bytes for a string table", [&] { ExpandDataResource(table, 1, "x"); }, "F2084 Internal Error: R1403"},
        {"a string for data", [&] { AddStringResource(data, "I", 1, "x", 1); }, "F2084 Internal Error: R1404"},
    };
    // The same file and its two resources serve for all cases: a rejected call must leave them
    // usable, as the last lines make and close with them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        EXPECT_NE(Protected(c.call), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }
    // 31 characters are fine.
    EXPECT_NE(MakeResource(file, 0, 0, std::string(31, 'n').c_str()), nullptr);
    CloseResFile(file, false);
}

TEST_F(ResourceFilesTest, TheListingNameIsSavedAndRestored) {
    EXPECT_STREQ(ResourceListingName(), "C:\\src\\Prog.qrs");
    char small[4] = "abc";
    // The result is the size needed, 15 characters and the NUL, whatever the buffer holds. A
    // buffer that is too small is left untouched, so a caller can compare the result with its own
    // size.
    EXPECT_EQ(SaveResourceFileName(small, sizeof small), 16);
    EXPECT_STREQ(small, "abc");
    char saved[260];
    EXPECT_EQ(SaveResourceFileName(saved, sizeof saved), 16);
    // Starting another project replaces the name, as a nested compile would; the saved copy brings
    // the first one back.
    InitResource("C:\\pk\\Pk.xmk");
    EXPECT_STREQ(ResourceListingName(), "C:\\pk\\Pk.qrs");
    RestoreResourceFileName(saved);
    EXPECT_STREQ(ResourceListingName(), "C:\\src\\Prog.qrs");
}

}  // namespace
