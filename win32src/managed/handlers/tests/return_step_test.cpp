// How far a thread stopped in a function's return moves: the end of the native code of the
// function's last "ret", found by the IL and its map, and the walk over the native instructions,
// which gives no distance when it passes the end, meets no instruction or leaves the code.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "WMCPCntrlReply.h"
#include "WMCReturnStep.h"

namespace returnsteptest {

using Bytes = std::vector<uint8_t>;

WMCFuncReply detailsOf(const Bytes& il, std::vector<std::vector<uint32_t>> map) {
    WMCFuncReply r;
    r.ilSize = int32_t(il.size());
    r.il = PcBlock{r.ilSize, il.data()};
    for (const auto& m : map) {
        WMCNamedWords item;
        for (size_t i = 0; i < 3; ++i) item.w[i] = m[i];
        r.map.push_back(item);
    }
    return r;
}

TEST(ReturnStep, TheLastRetsNativeEnd) {
    const std::vector<std::vector<uint32_t>> map = {{0, 0, 5}, {2, 5, 8}, {4, 8, 12}};
    struct Case {
        const char* what;
        Bytes il;
        int32_t end;
    };
    const Case cases[] = {
        {"two rets: the last", {0x00, 0x17, 0x2A, 0x00, 0x2A}, 12},
        {"a ret inside an operand is no ret", {0x00, 0x17, 0x2A, 0x1F, 0x2A}, 8},
        {"a ret at 0 only", {0x2A, 0x00}, -1},
        {"no ret", {0x00, 0x17, 0x26}, -1},
        {"a ret the map does not place", {0x00, 0x00, 0x00, 0x2A}, -1},
        {"a cut operand ends the walk", {0x00, 0x17, 0x2A, 0x20, 0x2A}, 8},
        {"FE 23 ends the walk", {0x00, 0x17, 0x2A, 0xFE, 0x23, 0x2A}, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(wmcLastRetNativeEnd(detailsOf(c.il, map)), c.end) << c.what;
    WMCFuncReply none;
    EXPECT_EQ(wmcLastRetNativeEnd(none), -1);
}

TEST(ReturnStep, TheWalkOverNativeInstructions) {
    // Instructions at 0 (3 bytes), 3 (2), 5 (4), 9 (3); nothing decodes elsewhere.
    const std::map<int32_t, uint32_t> sizes = {{0, 3}, {3, 2}, {5, 4}, {9, 3}};
    auto instrSize = [&](int32_t off) {
        auto it = sizes.find(off);
        return it == sizes.end() ? 0u : it->second;
    };
    struct Case {
        const char* what;
        int32_t cur, target, nativeSize;
        int32_t distance;
    };
    const Case cases[] = {
        {"to the end", 3, 12, 12, 9},
        {"from the start", 0, 5, 12, 5},
        {"already there", 9, 9, 12, 0},
        {"passes the target", 3, 10, 12, -1},
        {"the target past the code", 0, 14, 12, -1},
        {"an instruction leaving the code", 5, 12, 11, -1},
        {"no instruction at the position", 4, 9, 12, -1},
        {"a target before the position", 9, 5, 12, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wmcNativeDistance(c.cur, c.target, c.nativeSize, instrSize), c.distance) << c.what;
}

}  // namespace returnsteptest
