// The base-relocation blocks read back by an independent reader of the PE format: a new block when
// the page changes (also back to an earlier page), the padding entry of an odd count, and a table
// longer than one 64 KB buffer.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "MissingPrerequisite.h"
#include "base_relocations.h"
#include "command_output.h"
#include "compiler_fixture.h"
#include "linker_output.h"

namespace {

struct Reloc {
    std::uint16_t type;
    std::uint32_t rva;
};

// What the reader must print: consecutive relocations on one page share a block.
std::string Expected(const std::vector<Reloc>& relocs) {
    std::string out;
    std::vector<std::string> entries;
    std::uint32_t page = 0;
    auto close = [&] {
        if (entries.empty()) return;
        std::size_t count = entries.size() + (entries.size() % 2);
        if (entries.size() % 2) entries.push_back("0:000");
        char head[64];
        std::snprintf(head, sizeof head, "%x %zx", page, 8 + 2 * count);
        out += head;
        for (const std::string& e : entries) out += " " + e;
        out += "\n";
        entries.clear();
    };
    for (const Reloc& r : relocs) {
        if (!entries.empty() && (r.rva & ~0xFFFu) != page) close();
        page = r.rva & ~0xFFFu;
        char e[16];
        std::snprintf(e, sizeof e, "%x:%03x", r.type >> 12, r.rva & 0xFFF);
        entries.emplace_back(e);
    }
    close();
    return out;
}

class RelocationBlocksTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        ResetPEFixups();
    }
    void TearDown() override {
        ResetPEFixups();
        CompilerTest::TearDown();
    }
    // The table as the reader prints it.
    std::string Read() {
        TerminatePEFixups();
        std::string bytes;
        for (BuffBlock* b = reloHead; b; b = b->next) bytes.append(reinterpret_cast<char*>(b->data), b->used);
        EXPECT_EQ(PEFixupsSize(), bytes.size());
        std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("relocs_" + std::to_string(getpid()) + ".bin");
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::string out;
        int status = CommandOutput(
            std::string("'") + PYTHON3_EXECUTABLE + "' '" + RELOCATION_READER + "' '" + file.string() + "' 2>&1", &out);
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        if (CommandMissing(status)) {
            missing = true;
            return "";
        }
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    bool missing = false;
};

TEST_F(RelocationBlocksTest, EachChangeOfPageOpensABlock) {
    struct Case {
        const char* what;
        std::vector<Reloc> relocs;
    } cases[] = {
        {"back to an earlier page",
         {{kRelocHighLow, 0x1010}, {kRelocDir64, 0x1ff8}, {kRelocHighLow, 0x2000}, {kRelocDir64, 0x1020}}},
        {"an odd count ends in a padding entry", {{kRelocDir64, 0x3008}, {kRelocDir64, 0x3010}, {kRelocDir64, 0x3018}}},
        {"an even count has none", {{kRelocHighLow, 0x5000}, {kRelocHighLow, 0x5004}}},
        {"nothing recorded", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPEFixups();
        for (const Reloc& r : c.relocs) GenPEFixupEx(r.type, r.rva);
        std::string out = Read();
        if (missing) SKIP_OR_FAIL_MISSING("python3");
        EXPECT_EQ(out, Expected(c.relocs));
    }
    // The first case by hand: three blocks.
    ResetPEFixups();
    for (const Reloc& r : cases[0].relocs) GenPEFixupEx(r.type, r.rva);
    EXPECT_EQ(Read(), "1000 c 3:010 a:ff8\n2000 c 3:000 0:000\n1000 c a:020 0:000\n");
}

TEST_F(RelocationBlocksTest, ATableLongerThanOneBufferStaysWhole) {
    // Three entries per page over many pages: blocks of 16 bytes, so the buffers fill mid-way.
    std::vector<Reloc> relocs;
    for (std::uint32_t page = 0; page < 9000; ++page)
        for (std::uint32_t i = 0; i < 3; ++i) relocs.push_back({kRelocDir64, 0x1000 + page * 0x1000 + i * 8});
    for (const Reloc& r : relocs) GenPEFixupEx(r.type, r.rva);
    ASSERT_NE(reloHead, nullptr);
    EXPECT_NE(reloHead->next, nullptr);
    std::string out = Read();
    if (missing) SKIP_OR_FAIL_MISSING("python3");
    EXPECT_EQ(out, Expected(relocs));
}

}  // namespace
