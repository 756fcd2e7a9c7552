// The text that names a 32-bit address by its nearest export: the module only when it fits with
// the whole symbol, a name cut with "..." when it does not fit with its distance, never a byte past
// the buffer and always a terminator.
#include <gtest/gtest.h>

#include <cstring>

#include "AsmNearestName.h"

TEST(AsmNearestName, NamesAreCutToTheBufferAndMarked) {
    struct Row {
        const char* module;
        const char* symbol;
        uint32_t distance;
        int32_t bufLen;
        const char* expected;
    } rows[] = {
        {"kernel32", "Sleep", 8, 64, "kernel32.Sleep + 0x8"},
        {"kernel32", "Sleep", 0, 64, "kernel32.Sleep"},
        {"m", "F", 0xFFFFFFFFu, 64, "m.F + 0xffffffff"},
        {"", "Sleep", 8, 64, "Sleep + 0x8"},
        {nullptr, "Sleep", 8, 64, "Sleep + 0x8"},
        {"kernel32", "Sleep", 8, 21, "kernel32.Sleep + 0x8"},
        // The module is written when it fits with the symbol; the distance is cut after it.
        {"k", "Sleep", 8, 13, "k.... + 0x8"},
        {"kernel32", "Sleep", 0, 14, "Sleep"},
        {"", "WaitForMultipleObjectsEx", 8, 25, "WaitForMultiple... + 0x8"},
        {"", "WaitForMultipleObjectsEx", 8, 20, "WaitForMultiple... "},
        // A name shorter than the cut keeps none of itself.
        {"", "Sleep", 0x123, 10, "... + 0x1"},
        {"", "Sleep", 0x123, 64, "Sleep + 0x123"},
        {"kernel32", "Sleep", 8, 1, ""},
    };
    for (const Row& r : rows) {
        char buf[80];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(formatNearestExportName(r.module, r.symbol, r.distance, buf, r.bufLen), 1) << r.expected;
        EXPECT_STREQ(buf, r.expected) << r.symbol << " in " << r.bufLen;
        EXPECT_EQ(buf[r.bufLen], '#') << r.expected << ": nothing past the buffer";
    }
}
