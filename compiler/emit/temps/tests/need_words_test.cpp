// The need word's operations in the build's packing.

#include <gtest/gtest.h>

#include "need_words.h"

namespace {

// Checks that a need word acts as separate fields: three counts and a set of named registers.
// Counts raises a zero word to the three wanted counts, and the tests read the fields back through
// their getters, which keeps those checks independent of the packing. Raw bit patterns are
// compared only in sections chosen by the target.
NeedWord Counts(int g, int b, int f) { return NeedAtLeastF(NeedAtLeastB(NeedAtLeastG(0, g), b), f); }

TEST(NeedWords, JoinMeetAndPlusWorkFieldByField) {
    NeedWord a = static_cast<NeedWord>(Counts(1, 2, 1) | kNeedEAX | kNeedECX);
    NeedWord b = static_cast<NeedWord>(Counts(3, 1, 2) | kNeedECX | kNeedEDI);
    // A join takes the larger count and the union of the registers, so general counts 1 and 3 give
    // 3.
    NeedWord join = NeedJoin(a, b);
    EXPECT_EQ(NeedGCount(join), 3);
    EXPECT_EQ(NeedBCount(join), 2);
    EXPECT_EQ(NeedFCount(join), 2);
    EXPECT_EQ(join & kNeedAllRegs, kNeedEAX | kNeedECX | kNeedEDI);
    // A meet takes the smaller count and the registers common to both, here ECX alone.
    NeedWord meet = NeedMeet(a, b);
    EXPECT_EQ(NeedGCount(meet), 1);
    EXPECT_EQ(NeedBCount(meet), 1);
    EXPECT_EQ(NeedFCount(meet), 1);
    EXPECT_EQ(meet & kNeedAllRegs, kNeedECX);

    // Each count saturates at its field's end and leaves the others alone.
    struct Case {
        int g, b;
    } cases[] = {{0, 0}, {1, 3}, {3, 1}, {4, 4}};
    for (const Case& c : cases) {
        NeedWord w = static_cast<NeedWord>(Counts(c.g, c.b, 1) | kNeedESI);
        EXPECT_EQ(NeedGCount(NeedPlusG(w)), c.g < 4 ? c.g + 1 : 4) << c.g;
        // A count that overflowed its field would show up in its neighbour, so the other count is
        // checked too.
        EXPECT_EQ(NeedBCount(NeedPlusG(w)), c.b) << c.g;
        EXPECT_EQ(NeedBCount(NeedPlusB(w)), c.b < 4 ? c.b + 1 : 4) << c.b;
        EXPECT_EQ(NeedGCount(NeedPlusB(w)), c.g) << c.b;
        EXPECT_EQ(NeedPlusG(w) & kNeedAllRegs, kNeedESI);
        // The floor raises but does not lower: 1 becomes 2, while 3 stays 3.
        EXPECT_EQ(NeedGCount(NeedAtLeastG(w, 2)), c.g < 2 ? 2 : c.g);
    }
}

TEST(NeedWords, CallMarkDestroysTheCallerSavedRegistersAndTheFloatingPointStack) {
#ifdef QX_TARGET_X86
    EXPECT_EQ(kNeedCallMark, 0x1C08);
    EXPECT_EQ(NeedFCount(kNeedCallMark), 8);
#else
    // The count of 2 is held as two set bits, 0x3.
    EXPECT_EQ(kNeedCallMark, 0x1C03);
    EXPECT_EQ(NeedFCount(kNeedCallMark), 2);
#endif
    EXPECT_EQ(NeedGCount(kNeedCallMark), 0);
    EXPECT_EQ(NeedBCount(kNeedCallMark), 0);
    // The mark already holds the largest floating-point count, so adding one changes nothing.
    EXPECT_EQ(NeedFCount(NeedPlusF(kNeedCallMark)), NeedFCount(kNeedCallMark));
}

#ifdef QX_TARGET_X64
TEST(NeedWords, UnaryPackingJoinsByOrAndAddsOneBitPerCount) {
    // A count is as many set bits from the bottom of its field: 0x0040 is one and 0x01C0 is three.
    // Or therefore yields the larger count and and the smaller.
    NeedWord g1 = 0x0040;
    NeedWord g3 = 0x01C0;
    EXPECT_EQ(static_cast<NeedWord>(g1 | g3), g3);
    EXPECT_EQ(NeedGCount(static_cast<NeedWord>(g1 | g3)), 3);
    EXPECT_EQ(static_cast<NeedWord>(g1 & g3), g1);
    struct Case {
        NeedWord (*add)(NeedWord);
        // The row 0xFC3F has every bit set except the general count's four; it must become 0xFC7F,
        // with the other fields unchanged.
        NeedWord in, out;
    } cases[] = {
        {TrsAddGReg, 0x0000, 0x0040}, {TrsAddGReg, 0x01C0, 0x03C0}, {TrsAddGReg, 0x03C0, 0x03C0},
        {TrsAddBReg, 0x0000, 0x0004}, {TrsAddBReg, 0x003C, 0x003C}, {TrsAddFReg, 0x0001, 0x0003},
        {TrsAddFReg, 0x0003, 0x0003}, {TrsAddGReg, 0xFC3F, 0xFC7F},
    };
    for (const Case& c : cases) EXPECT_EQ(c.add(c.in), c.out) << std::hex << c.in;
}
#endif

}  // namespace
