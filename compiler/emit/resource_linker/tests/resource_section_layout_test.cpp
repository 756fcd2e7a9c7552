// The resource linker's reading of ".res" files and its section layout, checked against the
// standard tree read back by hand: every table's counts and order, the counted names, the data
// entries' addresses and the data's alignment.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "resource_section_layout.h"

namespace {

std::uint32_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b.at(at)) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b.at(at + 1)))
                                                     << 8;
}
std::uint32_t U32(const std::string& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

void Put16(std::string& b, std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void Put32(std::string& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

BoundResKey Id(std::uint16_t id) { return {true, id, {}}; }
BoundResKey Named(const char16_t* name) { return {false, 0, name}; }

// One ".res" entry with a numbered type and name.
std::string Entry(std::uint16_t type, std::uint16_t name, const std::string& data) {
    std::string e;
    Put32(e, static_cast<std::uint32_t>(data.size()));
    Put32(e, 32);
    Put16(e, 0xFFFF);
    Put16(e, type);
    Put16(e, 0xFFFF);
    Put16(e, name);
    Put32(e, 0);
    Put16(e, 0x30);
    Put16(e, 0x0409);
    Put32(e, 0);
    Put32(e, 0);
    e += data;
    while (e.size() % 4) e.push_back('\0');
    return e;
}

TEST(ResourceSectionLayoutTest, FilesAreReadEntryByEntryAndAFaultStopsTheFile) {
    const std::string empty = Entry(0, 0, "");
    const std::string good = Entry(10, 1, "abc");
    std::string unterminated;
    Put32(unterminated, 0);
    Put32(unterminated, 12);
    Put16(unterminated, 'A');
    Put16(unterminated, 'B');
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::size_t entries;
    } cases[] = {
        {"the empty entry only", empty, true, 0},
        {"one resource", empty + good, true, 1},
        {"the last entry's padding missing", empty + good.substr(0, good.size() - 1), true, 1},
        {"seven bytes left", good + std::string(7, '\0'), false, 1},
        {"a header of 4 bytes", good + std::string("\0\0\0\0\4\0\0\0", 8), false, 1},
        {"a header past the end", good + good.substr(0, 20), false, 1},
        {"data past the end", good + good.substr(0, 33), false, 1},
        {"an unterminated name", good + unterminated, false, 1},
        {"fields missing after the names",
         good +
             [] {
                 std::string e = Entry(10, 2, "");
                 e[4] = 20;
                 return e.substr(0, 20);
             }(),
         false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BoundResource> entries;
        EXPECT_EQ(ReadBoundResources(c.bytes, &entries), c.ok);
        ASSERT_EQ(entries.size(), c.entries);
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].type.id, 10u);
            EXPECT_EQ(entries[0].language, 0x0409u);
            EXPECT_EQ(entries[0].data, "abc");
        }
    }
    // A name is read in its 16-bit characters.
    std::string named;
    Put32(named, 2);
    Put32(named, 36);
    Put16(named, 0xFFFF);
    Put16(named, 10);
    for (char16_t c : std::u16string(u"N\u00e9W")) Put16(named, c);
    Put16(named, 0);
    Put32(named, 0);
    Put16(named, 0);
    Put16(named, 7);
    Put32(named, 0);
    Put32(named, 0);
    named += "xy";
    std::vector<BoundResource> entries;
    ASSERT_TRUE(ReadBoundResources(named, &entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].name.numbered);
    EXPECT_EQ(entries[0].name.name, u"N\u00e9W");
    EXPECT_EQ(entries[0].language, 7u);
    EXPECT_EQ(entries[0].data, "xy");
}

// A table read back: its entries' keys (a number, or the counted name) and targets.
struct ReadEntry {
    std::string key;
    std::uint32_t target;
};
std::vector<ReadEntry> Table(const std::string& b, std::uint32_t at, std::uint32_t* named) {
    *named = U16(b, at + 12);
    std::uint32_t count = *named + U16(b, at + 14);
    std::vector<ReadEntry> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key = U32(b, at + 16 + 8 * i);
        std::string text;
        if (key & 0x80000000u) {
            std::uint32_t s = key & 0x7FFFFFFFu;
            for (std::uint32_t c = 0; c < U16(b, s); ++c) text.push_back(static_cast<char>(U16(b, s + 2 + 2 * c)));
        } else {
            text = "#" + std::to_string(key);
        }
        out.push_back({text, U32(b, at + 20 + 8 * i)});
    }
    return out;
}

TEST(ResourceSectionLayoutTest, TheTreeSortsNamesBeforeNumbersAndAddressesAlignedData) {
    std::vector<BoundResource> entries = {
        {Id(10), Id(7), 0x0409, "seven"},
        {Id(10), Named(u"ZED"), 0x0409, "z"},
        {Named(u"MYTYPE"), Id(1), 0x0409, "typed!"},
        {Id(6), Id(4096), 0x0409, "strings"},
        {Id(10), Named(u"ALPHA"), 0x0409, "a"},
        {Id(10), Id(7), 0x0407, "sieben"},
        {Id(10), Id(7), 0x0409, "again"},
    };
    const std::uint32_t rva = 0x9000;
    BoundResSection section;
    ASSERT_TRUE(LayOutResSection(entries, rva, &section));
    const std::string& b = section.bytes;
    ASSERT_EQ(section.duplicates.size(), 1u);
    EXPECT_EQ(section.duplicates[0].data, "again");

    std::uint32_t named = 0;
    std::vector<ReadEntry> types = Table(b, 0, &named);
    EXPECT_EQ(named, 1u);
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0].key, "MYTYPE");
    EXPECT_EQ(types[1].key, "#6");
    EXPECT_EQ(types[2].key, "#10");
    // Every path down to its data, in tree order; the data are 8-byte aligned and addressed from
    // the section's RVA.
    std::vector<std::string> paths;
    std::uint32_t lastEnd = 0;
    for (const ReadEntry& t : types) {
        ASSERT_TRUE(t.target & 0x80000000u);
        for (const ReadEntry& n : Table(b, t.target & 0x7FFFFFFFu, &named)) {
            ASSERT_TRUE(n.target & 0x80000000u);
            std::uint32_t languagesNamed = 0;
            for (const ReadEntry& l : Table(b, n.target & 0x7FFFFFFFu, &languagesNamed)) {
                EXPECT_EQ(languagesNamed, 0u);
                ASSERT_FALSE(l.target & 0x80000000u);
                std::uint32_t dataRva = U32(b, l.target);
                std::uint32_t size = U32(b, l.target + 4);
                EXPECT_EQ(U32(b, l.target + 8), 0u);
                EXPECT_EQ(dataRva % 8, 0u);
                ASSERT_GE(dataRva - rva, lastEnd);
                ASSERT_LE(dataRva - rva + size, b.size());
                lastEnd = dataRva - rva + size;
                paths.push_back(t.key + "/" + n.key + "/" + l.key + "=" + b.substr(dataRva - rva, size));
            }
        }
    }
    EXPECT_EQ(lastEnd, b.size());
    EXPECT_EQ(paths, (std::vector<std::string>{"MYTYPE/#1/#1033=typed!", "#6/#4096/#1033=strings", "#10/ALPHA/#1033=a",
                                               "#10/ZED/#1033=z", "#10/#7/#1031=sieben", "#10/#7/#1033=seven"}));
}

TEST(ResourceSectionLayoutTest, NoResourcesMakeNoSection) {
    BoundResSection section;
    section.bytes = "old";
    ASSERT_TRUE(LayOutResSection({}, 0x9000, &section));
    EXPECT_TRUE(section.bytes.empty());
    // A section that the image's addresses cannot reach is refused.
    std::vector<BoundResource> one = {{Id(10), Id(1), 0, "x"}};
    EXPECT_FALSE(LayOutResSection(one, 0xFFFFFFF0u, &section));
}

}  // namespace
