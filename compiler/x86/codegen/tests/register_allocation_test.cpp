// The allocator, use counts and frame temporaries, and the internal errors of broken requests.

#include <gtest/gtest.h>

#include "codegen_fixture.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "register_needs.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class RegisterAllocationTest : public CodeGenTest {};

TEST_F(RegisterAllocationTest, PairsComeInTheirOrderAndBrokenRequestsAreInternalErrors) {
    FreeOnly(RegBit(kECX) | RegBit(kEBX));
    EXPECT_EQ(AllocPair(0x0F), kLocPairEcxEbx);
    EXPECT_EQ(cg.freeRegs, 0u);
    EXPECT_EQ(cg.usedRegs & 0x0C, 0x0Cu);
    FreeOnly(0x3F);
    EXPECT_EQ(AllocPair(0x3F), kLocPairEdxEax);
    EXPECT_EQ(AllocPair(0x3F), kLocPairEcxEbx);
    EXPECT_EQ(AllocPair(0x3F), kLocPairEsiEdi);
    struct Case {
        std::uint32_t free, regs;
        const char* text;
    };
    const Case cases[] = {
        {RegBit(kEAX), 0x03, "F2084 Internal Error: C4103"},  // no pair free
        {0x3F, 0x05, "F2084 Internal Error: C4102"},          // the set holds no whole pair
    };
    for (const Case& c : cases) {
        FreeOnly(c.free);
        EXPECT_EQ(FailureOf([&] { AllocPair(c.regs); }), c.text);
    }
    FreeOnly(RegBit(kEDX));
    EXPECT_EQ(FailureOf([] { AllocReg(RegBit(kEAX) | RegBit(kECX)); }), "F2084 Internal Error: C4101");
}

TEST_F(RegisterAllocationTest, LowestFreeRegisterAndOnlyScratchRegistersAreFreed) {
    FreeOnly(RegBit(kECX) | RegBit(kESI));
    EXPECT_EQ(AllocReg(0xFF), kECX);
    EXPECT_EQ(AllocReg(0xFF), kESI);
    cg.scratchRegs = RegBit(kESI);  // ECX holds a register variable
    FreeLoc(BaseIndexLoc(kECX, kESI));
    EXPECT_EQ(cg.freeRegs, RegBit(kESI));
    // A register whose last protected use ends joins the scratch registers, not the free ones.
    cg.regUseCount[kECX] = 1;
    DropLocUse(kLocDisp + kECX);
    EXPECT_EQ(cg.scratchRegs, RegBit(kESI) | RegBit(kECX));
    EXPECT_EQ(cg.freeRegs, RegBit(kESI));
    AddLocUse(kLocPairEcxEbx);
    EXPECT_EQ(cg.regUseCount[kECX], 1);
    EXPECT_EQ(cg.regUseCount[kEBX], 1);
}

TEST_F(RegisterAllocationTest, RegistersForANeed) {
    struct Case {
        std::uint32_t free;
        std::uint16_t need;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0x0F, 0, 0xFF},
        {0x03, 0x0100, 0},  // two free registers, two needed: holding one would starve it
        {0x07, 0x0100, 0xFF},
        {0x07, 0x0400 | 0x80, 0xFE},  // the subtree destroys EAX
        {0x30, 0x0080, 0xFF},
        {0x13, 0x0080 | 0x20, 0xF0},  // its two byte registers are needed by the subtree
        {0x01, 0x0400 | 0x0800 | 0x1000 | 0x2000 | 0x4000 | 0x8000, 0},
    };
    for (const Case& c : cases) {
        FreeOnly(c.free);
        EXPECT_EQ(RegsForNeed(c.need), c.want) << std::hex << c.free << " " << c.need;
    }
    EXPECT_TRUE(NeedFits(0x0100 | 0x10 | 0x0400, 0x05));
    EXPECT_FALSE(NeedFits(0x0100 | 0x0800, 0x05));
    EXPECT_FALSE(NeedFits(0x0080 | 0x20, 0x31));
}

TEST_F(RegisterAllocationTest, TemporariesAreReusedButManagedOnesNever) {
    StartRoutine(false, -8);
    std::int32_t a = AllocTemp(4);
    std::int32_t b = AllocTemp(2);
    EXPECT_EQ(a, -12);
    EXPECT_EQ(b, -16);
    ReleaseTemps(0);
    EXPECT_EQ(AllocTemp(2), b);
    EXPECT_EQ(AllocTemp(4), a);
    TypeRecord* str = Std(kStdInteger);
    std::int32_t m = AllocTempKeyed(kTempManaged, 4, str);
    ReleaseTemps(0);
    EXPECT_NE(AllocTempKeyed(kTempManaged, 4, str), m);
    EXPECT_EQ(cg.tempMax, 16);
    ReleaseTemps(0);
    EXPECT_EQ(FailureOf([] { AllocTempKeyed(kTempManaged, 4, nullptr); }), "F2084 Internal Error: C4104");
    // A frameless routine's temporaries lie above its locals, addressed from ESP.
    StartRoutine(true, -8);
    EXPECT_EQ(AllocTemp(3), 8);
    EXPECT_EQ(AllocTemp(4), 12);
    ReleaseTemps(0);
}

TEST_F(RegisterAllocationTest, TooManyTemporariesInOneStatement) {
    StartRoutine(false, 0);
    for (int i = 0; i < kTempStackSize; ++i) AllocTemp(4);
    EXPECT_EQ(FailureOf([] { AllocTemp(4); }), "E2156 Expression too complicated");
    ReleaseTemps(0);
}

// GenToReg: a value in a scratch register of the set stays; a register variable is copied; an
// address register is freed before the load takes a register, so the load reuses it.
TEST_F(RegisterAllocationTest, ValuesComeIntoWritableRegisters) {
    TypeRecord* integer = Std(kStdInteger);
    struct Case {
        const char* what;
        int loc;
        std::uint32_t free, scratch;
        int reg;
        const char* bytes;
    };
    const Case cases[] = {
        {"scratch EAX", kEAX, 0x3E, 0x3F, kEAX, ""},
        {"register variable ESI", kESI, 0x2F, 0x2F, kEAX, "8B C6"},
        {"[EAX+4]", kLocDisp + kEAX, 0x3E, 0x3F, kEAX, "8B 40 04"},
        {"[ECX] held by a variable", kLocInd + kECX, 0x39, 0x3B, kEAX, "8B 01"},
    };
    for (const Case& c : cases) {
        cg.freeRegs = c.free;
        cg.scratchRegs = c.scratch;
        Node* n = At(c.loc, integer, c.loc >= kLocDisp ? 4 : 0);
        Mark();
        EXPECT_EQ(GenToReg(n, 0xFF), c.reg) << c.what;
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << c.what;
    }
    // Read only: the register variable itself.
    cg.freeRegs = cg.scratchRegs = 0x2F;
    EXPECT_EQ(GenToReadReg(At(kESI, integer), 0xFF), kESI);
}

TEST_F(RegisterAllocationTest, StatementsNeedAHandlerAndNoTemporaryInUse) {
    // A kind whose handler is missing (the set union's, taken out for the check).
    GenProc unionHandler = genProcTable[kNodeSetUnion];
    SetGenProc(kNodeSetUnion, nullptr);
    Node* n = MakeOp(kNodeSetUnion, Std(kStdInteger), Int(1), Int(2));
    EXPECT_EQ(FailureOf([&] { GenStatement(n); }), "F2084 Internal Error: C4107");
    SetGenProc(kNodeSetUnion, unionHandler);
    AllocTemp(4);
    EXPECT_EQ(FailureOf([&] { GenStatement(Int(1)); }), "F2084 Internal Error: C4105");
    ReleaseTemps(0);
}

}  // namespace
