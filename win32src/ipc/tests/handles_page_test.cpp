// The handles page: its layout as each side leaves it, and the bound on published mappings.
#include <gtest/gtest.h>

#include <cstring>

#include "AssertCapture.h"
#include "DbkOs.h"
#include "FileMapHandles.h"

namespace {

uint32_t wordAt(const uint8_t* page, size_t offset) {
    uint32_t w;
    std::memcpy(&w, page + offset, 4);
    return w;
}

struct alignas(4096) PageMemory {
    uint8_t bytes[4096];
};

TEST(HandlesPage, OwnerLaysOutANewPage) {
    PageMemory mem;
    std::memset(mem.bytes, 0, sizeof mem.bytes);
    FileMapHandles owner(mem.bytes, true);
    EXPECT_EQ(wordAt(mem.bytes, 0), os_pid());
    EXPECT_EQ(wordAt(mem.bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(wordAt(mem.bytes, 8), 0u);
    EXPECT_EQ(wordAt(mem.bytes, 12), 0u);
    EXPECT_EQ(wordAt(mem.bytes, 16), 0u);
    EXPECT_EQ(wordAt(mem.bytes, 20), 339u);

    EXPECT_EQ(owner.addHandle(0x1234, 65536), 0);
    EXPECT_EQ(owner.addHandle(0x5678, 73728), 1);
    EXPECT_EQ(wordAt(mem.bytes, 16), 2u);
    EXPECT_EQ(wordAt(mem.bytes, 24), 0x1234u);  // entry 0: handle, bytes written, size
    EXPECT_EQ(wordAt(mem.bytes, 28), 0u);
    EXPECT_EQ(wordAt(mem.bytes, 32), 65536u);
    EXPECT_EQ(wordAt(mem.bytes, 36), 0x5678u);
    EXPECT_EQ(wordAt(mem.bytes, 44), 73728u);
}

TEST(HandlesPage, PeerChangesOnlyItsProcessId) {
    PageMemory mem;
    std::memset(mem.bytes, 0, sizeof mem.bytes);
    FileMapHandles owner(mem.bytes, true);
    owner.addHandle(0x40, 65536);
    // Pretend the page was made by another process.
    uint32_t otherPid = os_pid() + 1;
    std::memcpy(mem.bytes, &otherPid, 4);
    PageMemory before = mem;
    FileMapHandles peer(mem.bytes, false);
    EXPECT_EQ(wordAt(mem.bytes, 4), os_pid());
    std::memcpy(mem.bytes + 4, before.bytes + 4, 4);
    EXPECT_EQ(std::memcmp(mem.bytes, before.bytes, 4096), 0);
}

TEST(HandlesPage, HoldsAtMost339Mappings) {
    AssertCapture cap;
    PageMemory mem;
    std::memset(mem.bytes, 0xAB, sizeof mem.bytes);
    FileMapHandles owner(mem.bytes, true);
    int last = -1;
    for (int i = 0; i < 339; ++i) last = owner.addHandle(uint32_t(0x100 + i), 65536);
    EXPECT_EQ(last, 338);
    EXPECT_TRUE(cap.messages.empty());
    EXPECT_EQ(owner.addHandle(0x999, 65536), -1);
    ASSERT_EQ(cap.messages.size(), 1u);
    EXPECT_NE(cap.messages[0].text.find("nHandles != maxEntries"), std::string::npos);
    EXPECT_EQ(owner.page().nHandles, 339);
    EXPECT_EQ(wordAt(mem.bytes, 4092), 0xABABABABu);  // the last entry ends before the reserved word

    // A count the peer wrote beyond the page is no count at all.
    owner.page().nHandles = 400;
    EXPECT_EQ(owner.validHandles(), -1);
    EXPECT_EQ(owner.addHandle(0x999, 65536), -1);
    owner.page().nHandles = -2;
    EXPECT_EQ(owner.validHandles(), -1);
    EXPECT_EQ(owner.addHandle(0x999, 65536), -1);
}

}  // namespace
