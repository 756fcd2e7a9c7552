// Register-need arithmetic: each operation's saturation, the call need, the order of TrsCompare.

#include <gtest/gtest.h>

#include "register_needs.h"

namespace {

RegNeed G(int g) { return static_cast<RegNeed>(g << 7); }
RegNeed B(int b) { return static_cast<RegNeed>(b << 4); }
RegNeed F(int f) { return static_cast<RegNeed>(f); }
RegNeed M(unsigned regs) { return static_cast<RegNeed>(regs << 10); }

TEST(RegisterNeeds, CountsSaturateWhereEachOperationStops) {
    struct Case {
        const char* what;
        RegNeed got, want;
    };
    const Case cases[] = {
        {"add G below 4", TrsAddGReg(G(3) | B(1)), static_cast<RegNeed>(G(4) | B(1))},
        {"add G at 4", TrsAddGReg(G(4) | F(2)), static_cast<RegNeed>(G(4) | F(2))},
        {"add B at 4", TrsAddBReg(B(4) | G(1)), static_cast<RegNeed>(B(4) | G(1))},
        {"add B below 4", TrsAddBReg(M(1)), static_cast<RegNeed>(M(1) | B(1))},
        {"binop G of 3 and 4", TrsBinopGRegs(0x0180, 0x0200), 0x0200},
        {"binop G of 4 and 4", TrsBinopGRegs(G(4) | F(3), G(4) | M(7)), 0x0200},
        {"binop G of 0 and 2", TrsBinopGRegs(B(2), G(2)), G(1)},
        {"max plus one of 1 and 2", TrsMaxPlusOneGRegs(G(1), G(2) | B(1)), G(3)},
        {"max plus one at 4", TrsMaxPlusOneGRegs(G(4), G(1)), G(4)},
        {"binop F of 3 and 5", TrsBinopFRegs(F(3), F(5)), F(4)},
        {"binop F of 8 and 8", TrsBinopFRegs(F(8) | G(1), F(8)), F(8)},
        {"min G clamps to 4", TrsMinGRegs(G(2) | M(4), 9), static_cast<RegNeed>(G(4) | M(4))},
        {"min G keeps a larger count", TrsMinGRegs(G(3), 2), G(3)},
        {"at least two G", TrsAtLeastTwoGRegs(G(1) | F(1)), static_cast<RegNeed>(G(2) | F(1))},
        {"at least four G", TrsAtLeastFourGRegs(0), G(4)},
        {"at least three G keeps 4", TrsAtLeastThreeGRegs(G(4)), G(4)},
        {"at least one G", TrsAtLeastOneGReg(0), G(1)},
        {"at least two B", TrsAtLeastTwoBRegs(B(1)), B(2)},
        {"at least one B", TrsAtLeastOneBReg(B(3)), B(3)},
        {"at least one F", TrsAtLeastOneFReg(G(1)), static_cast<RegNeed>(G(1) | F(1))},
        {"at least one F keeps 8", TrsAtLeastOneFReg(F(8)), F(8)},
        {"max joins the fixed sets", TrsMax(G(1) | B(3) | M(1), G(2) | F(1) | M(4)),
         static_cast<RegNeed>(G(2) | B(3) | F(1) | M(5))},
        {"call marking keeps counts and EBX, ESI, EDI", TrsMarkCall(G(2) | B(1) | F(3) | M(0x3F)),
         static_cast<RegNeed>(G(2) | B(1) | F(8) | M(0x3F))},
        {"call marking of nothing", TrsMarkCall(0), kCallNeed},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(RegisterNeeds, ConflictsAndFits) {
    EXPECT_EQ(TrsConflict(0x0400, 0x0400), 1);
    EXPECT_EQ(TrsConflict(0x0080, 0x0010), 0);
    EXPECT_EQ(TrsConflict(G(1), G(2)), 1);
    EXPECT_EQ(TrsConflict(B(1), B(1) | M(2)), 1);
    EXPECT_EQ(TrsConflict(F(1), F(8)), 1);
    EXPECT_EQ(TrsConflict(M(1) | G(1), M(2) | F(1)), 0);
    // A body holds a call exactly when its need destroys EAX, EDX and ECX with F of 8 or more.
    for (unsigned m = 0; m < 64; ++m)
        for (int f = 0; f <= 15; ++f) {
            RegNeed n = static_cast<RegNeed>(M(m) | F(f) | G(f % 5));
            bool want = (m & 7) == 7 && f >= 8;
            EXPECT_EQ(TrsFits(kCallNeed, n), want ? 1 : 0) << std::hex << n;
        }
    EXPECT_EQ(TrsFits(G(2) | B(1), G(2) | B(1)), 1);
    EXPECT_EQ(TrsFits(G(3), G(2) | B(4)), 0);
    EXPECT_EQ(TrsFits(B(2), G(4) | B(1)), 0);
}

TEST(RegisterNeeds, CompareOrdersFixedRegistersAboveCounts) {
    struct Case {
        int a, b;
        int want;
    };
    const Case cases[] = {
        {M(2), M(1) | G(4) | B(4) | F(8), 1},  // EDX outranks EAX whatever the counts
        {M(1) | G(4), M(2), -1},
        {G(2) | F(1), G(1) | B(4) | F(8), 1},
        {G(2) | B(1), G(2) | B(2), -1},
        {G(1) | B(1) | F(3), G(1) | B(1) | F(2), 1},
        {G(3) | B(2) | F(1) | M(9), G(3) | B(2) | F(1) | M(9), 0},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        auto a = static_cast<RegNeed>(c.a), b = static_cast<RegNeed>(c.b);
        EXPECT_EQ(TrsCompare(a, b), c.want) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(TrsCompare(b, a), -c.want) << std::hex << c.b << " " << c.a;
    }
}

}  // namespace
