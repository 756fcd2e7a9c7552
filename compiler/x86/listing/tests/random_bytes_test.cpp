// Random bytes decoded to their end, in both modes: every line moves on, reads no byte past the
// instruction it reports (and none outside the code but for a last instruction cut off by the
// code's end) and stays inside the text buffer, whatever the buffer's size.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "byte_reader.h"

namespace {

TEST(RandomBytes, EveryLineAdvancesAndReadsOnlyItsOwnBytes) {
    std::mt19937 random(231);
    for (int round = 0; round < 3000; ++round) {
        TestCode code;
        code.bytes.resize(1 + random() % 48);
        for (std::uint8_t& b : code.bytes) b = static_cast<std::uint8_t>(random());
        // Some fixups, so that names and addends are printed too.
        for (int i = 0; i < 3; ++i) code.fixups[static_cast<std::int32_t>(random() % code.bytes.size())] = "Target";
        ServeCode(code);
        std::uint32_t mode = (round & 1) ? kListingDisasmMode : 0x40000;
        std::size_t capacity = (round % 7 == 0) ? 1 + random() % 20 : 256;
        std::int32_t size = static_cast<std::int32_t>(code.bytes.size());
        for (std::int32_t at = 0; at < size;) {
            // A heap block of exactly the capacity: a write past it is caught by the sanitizer.
            std::unique_ptr<char[]> text(new char[capacity]);
            std::memset(text.get(), 'x', capacity);
            ServeCode(code);
            DisasmPos next = DecodeInstructionLine(text.get(), capacity, DisasmPos{mode, at}, TestReader());
            ASSERT_GT(next.offset, at) << "round " << round;
            ASSERT_EQ(next.mode, mode);
            ASSERT_NE(std::memchr(text.get(), 0, capacity), nullptr) << "round " << round;
            if (next.offset <= size) EXPECT_FALSE(ReadOutsideCode()) << "round " << round << " at " << at;
            EXPECT_LE(HighestRead(), next.offset) << "round " << round << " at " << at;
            at = next.offset;
        }
    }
}

}  // namespace
