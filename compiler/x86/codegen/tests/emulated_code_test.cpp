// Generated code run in unicorn: block moves and fills over many sizes, an operand spilled with
// PUSH and POP, a helper reached through its fixup, and the one-time initialization guard.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "MissingPrerequisite.h"
#include "block_operations.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_moves.h"
#include "stack_operations.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"
#include "unit_emission.h"
#include "x86_emulator.h"

namespace {

class EmulatedCodeTest : public CodeGenTest {
protected:
    // Ends the routine with RET, settles its jumps and loads it into a fresh machine.
    void Finish(X86Emulator& machine) {
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        machine.Load(Emitted(), fixes);
    }
};

TEST_F(EmulatedCodeTest, BlockMovesCopyExactlyTheirBytes) {
    for (int n = 0; n <= 40; ++n) {
        Restart();
        FreeOnly(0x3F & ~(RegBit(kEAX) | RegBit(kEDX)));
        BlockMove(n, kEDX, kEAX);
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        Finish(m);
        std::vector<std::uint8_t> source(48), fill(48, 0xCC);
        for (int i = 0; i < 48; ++i) source[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
        m.Write(X86Emulator::kDataBase, source.data(), source.size());
        m.Write(X86Emulator::kDataBase + 0x100, fill.data(), fill.size());
        X86Emulator::Regs in;
        in.eax = X86Emulator::kDataBase;
        in.edx = X86Emulator::kDataBase + 0x100;
        in.esi = 0x5151;
        in.edi = 0x7171;
        X86Emulator::Regs out = m.Call(in);
        ASSERT_EQ(m.error, "") << n;
        std::vector<std::uint8_t> got = m.Read(X86Emulator::kDataBase + 0x100, 48);
        for (int i = 0; i < 48; ++i)
            EXPECT_EQ(got[static_cast<std::size_t>(i)], i < n ? i + 1 : 0xCC) << n << " byte " << i;
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << n;
        (void)out;
    }
}

TEST_F(EmulatedCodeTest, MovesAndFillsPickTheirInstructions) {
    struct Case {
        const char* what;
        std::function<void()> emit;
        const char* bytes;
    };
    const Case cases[] = {
        {"move 21", [] { BlockMove(21, kEDX, kEAX); }, "8B F0 8B FA B9 05 00 00 00 F3 A5 A4"},
        {"move 20", [] { BlockMove(20, kEDX, kEAX); }, "8B F0 8B FA A5 A5 A5 A5 A5"},
        {"zero 11", [] { BlockFill(11, kEAX); }, "33 C9 89 08 89 48 04 66 89 48 08 88 48 0A"},
        {"zero 12", [] { BlockFill(12, kEAX); }, "8B F8 33 C0 AB AB AB"},
    };
    for (const Case& c : cases) {
        Restart();
        // The operands' addresses are in scratch registers of their own.
        FreeOnly(0x3F);
        cg.freeRegs &= ~(RegBit(kEAX) | RegBit(kEDX));
        c.emit();
        EXPECT_EQ(HexOf(Emitted()), c.bytes) << c.what;
    }
}

TEST_F(EmulatedCodeTest, FillsZeroExactlyTheirBytesAndKeepTheRegisters) {
    for (int busy = 0; busy < 2; ++busy)
        for (int n = 0; n <= 40; ++n) {
            Restart();
            // With every register busy the fill saves what it borrows.
            FreeOnly(busy ? 0 : 0x3F & ~RegBit(kEAX));
            BlockFill(n, kEAX);
            X86Emulator m;
            if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
            Finish(m);
            std::vector<std::uint8_t> fill(48, 0xCC);
            m.Write(X86Emulator::kDataBase, fill.data(), fill.size());
            X86Emulator::Regs in;
            in.eax = X86Emulator::kDataBase;
            in.edx = 0x2222;
            in.ecx = 0x3333;
            in.ebx = 0x4444;
            in.esi = 0x5555;
            in.edi = 0x6666;
            X86Emulator::Regs out = m.Call(in);
            ASSERT_EQ(m.error, "") << n;
            std::vector<std::uint8_t> got = m.Read(X86Emulator::kDataBase, 48);
            for (int i = 0; i < 48; ++i)
                EXPECT_EQ(got[static_cast<std::size_t>(i)], i < n ? 0 : 0xCC) << n << " byte " << i;
            if (busy) {
                EXPECT_EQ(out.edx, 0x2222u) << n;
                EXPECT_EQ(out.ecx, 0x3333u) << n;
                EXPECT_EQ(out.edi, 0x6666u) << n;
            }
            EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << n;
        }
}

TEST_F(EmulatedCodeTest, AnOperandIsSpilledWhenRegistersRunOut) {
    Symbol* g[4];
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i) g[i] = Global(names[i], Std(kStdInteger));
    // Both sides need two registers: the left one goes first and is pushed while the right one is
    // evaluated in the two registers free.
    Node* left = Add(SymNode(g[0]), SymNode(g[1]), 0x0100);
    Node* right = Add(SymNode(g[2]), SymNode(g[3]), 0x0100);
    Node* sum = Add(left, right, 0x0100);
    FreeOnly(RegBit(kEAX) | RegBit(kEDX));
    GenNode(sum, cg.allRegs);
    EXPECT_EQ(cg.stackAdjust, 0);
    int r = LocOf(sum);
    ASSERT_TRUE(IsRegLoc(r));
    MoveReg(kEAX, r);
    Bytes code = Emitted();
    EXPECT_NE(std::find(code.begin(), code.end(), 0x50), code.end()) << HexOf(code);
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Finish(m);
    const std::int32_t values[] = {1000, -7, 123456, 42};
    for (int i = 0; i < 4; ++i) m.Write(m.AddressOf(g[i]), &values[i], 4);
    X86Emulator::Regs out = m.Call({});
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(static_cast<std::int32_t>(out.eax), 1000 - 7 + 123456 + 42) << HexOf(code);
}

// Source and destination addresses in each other's registers, or in registers of their own, end in
// ESI and EDI; ESI and EDI held by something else are saved, and so is a register variable's
// register that an operand reads before its last use (a short string whose address is kept in ESI).
TEST_F(EmulatedCodeTest, BlockMoveOperandsReachEsiAndEdi) {
    struct Case {
        const char* what;
        int src, dst;
        std::uint32_t busy;  // registers held by others
        std::uint32_t kept;  // operand registers of register variables, not scratch
    };
    const Case cases[] = {
        {"crossed", kLocInd + kEDI, kLocInd + kESI, 0, 0},
        {"destination in ESI", kLocDisp + kEAX, kLocInd + kESI, 0, 0},
        {"own registers", kLocInd + kECX, kLocDisp + kEDX, 0, 0},
        {"ESI and EDI held", kLocInd + kECX, kLocInd + kEDX, RegBit(kESI) | RegBit(kEDI), 0},
        {"destination a register variable in ESI", kLocInd + kECX, kLocInd + kESI, 0, RegBit(kESI)},
    };
    for (const Case& c : cases) {
        Restart();
        Node* src = At(c.src, Std(kStdInteger), c.src >= kLocDisp ? 8 : 0);
        Node* dst = At(c.dst, Std(kStdInteger), c.dst >= kLocDisp ? 4 : 0);
        FreeOnly(0x3F & ~(locRegMask[c.src] | locRegMask[c.dst] | c.busy));
        cg.scratchRegs |= (locRegMask[c.src] | locRegMask[c.dst]) & ~c.kept;
        std::uint32_t saved = SetupBlockMove(src, dst);
        EXPECT_EQ(saved, c.busy | c.kept) << c.what;
        BlockMove(4, kEDI, kESI);
        PopRegs(saved);
        EXPECT_EQ(cg.stackAdjust, 0) << c.what;
        X86Emulator m;
        if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        Finish(m);
        const std::uint32_t base = X86Emulator::kDataBase;
        std::uint32_t word = 0xA1B2C3D4;
        m.Write(base + 0x100 + (c.src >= kLocDisp ? 8 : 0), &word, 4);
        X86Emulator::Regs in;
        const int regs[] = {kEAX, kEDX, kECX, kEBX, kESI, kEDI};
        std::uint32_t* slot[] = {&in.eax, &in.edx, &in.ecx, &in.ebx, &in.esi, &in.edi};
        for (int i = 0; i < 6; ++i) *slot[i] = 0x1000 + static_cast<std::uint32_t>(i);
        for (int i = 0; i < 6; ++i) {
            if (locRegMask[c.src] & RegBit(regs[i])) *slot[i] = base + 0x100;
            if (locRegMask[c.dst] & RegBit(regs[i])) *slot[i] = base + 0x200;
        }
        X86Emulator::Regs out = m.Call(in);
        ASSERT_EQ(m.error, "") << c.what;
        std::vector<std::uint8_t> got = m.Read(base + 0x200 + (c.dst >= kLocDisp ? 4 : 0), 4);
        EXPECT_EQ(got, (std::vector<std::uint8_t>{0xD4, 0xC3, 0xB2, 0xA1})) << c.what;
        if (c.busy) {
            EXPECT_EQ(out.esi, in.esi) << c.what;
            EXPECT_EQ(out.edi, in.edi) << c.what;
        }
        if (c.kept & RegBit(kESI)) EXPECT_EQ(out.esi, in.esi) << c.what;
    }
}

TEST_F(EmulatedCodeTest, AHelperIsReachedThroughItsFixup) {
    CallHelper("@IntOver");
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Finish(m);
    X86Emulator::Regs in;
    in.eax = 11;
    in.edx = 22;
    in.ecx = 33;
    m.Call(in);
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(m.calls.size(), 1u);
    EXPECT_EQ(m.calls[0].name, "@IntOver");
    EXPECT_EQ(m.calls[0].eax, 11u);
    EXPECT_EQ(m.calls[0].edx, 22u);
    EXPECT_EQ(m.calls[0].ecx, 33u);
    EXPECT_EQ(m.calls[0].esp, X86Emulator::kStackTop - 0x100 - 4);
}

TEST_F(EmulatedCodeTest, InitializationRunsOnlyOnTheFirstCall) {
    Symbol* counter = Global("InitCount", Std(kStdInteger));
    Symbol* runs = Global("Runs", Std(kStdInteger));
    symtabState.curUnit->initCounter = counter;
    GenInitGuard(+1, nullptr);
    ASSERT_NE(cg.exitLabel, nullptr);
    // The guarded code: INC dword [Runs].
    SetLoc(SymNode(runs), kLocAbs);
    GenByte(0xFF);
    GenModRM(0x00, SymNode(runs));
    SetLabel(cg.exitLabel);
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Finish(m);
    std::int32_t zero = 0;
    m.Write(m.AddressOf(counter), &zero, 4);
    m.Write(m.AddressOf(runs), &zero, 4);
    m.Call({});
    m.Call({});
    ASSERT_EQ(m.error, "");
    std::vector<std::uint8_t> r = m.Read(m.AddressOf(runs), 4);
    EXPECT_EQ(r[0], 1);
    // Finalization code guarded the other way runs when the counter comes back to 0.
    Restart();
    GenInitGuard(0, nullptr);
    SetLoc(SymNode(runs), kLocAbs);
    GenByte(0xFF);
    GenModRM(0x00, SymNode(runs));
    SetLabel(cg.exitLabel);
    X86Emulator f;
    Finish(f);
    std::int32_t minusTwo = -2;
    f.Write(f.AddressOf(counter), &minusTwo, 4);
    f.Write(f.AddressOf(runs), &zero, 4);
    f.Call({});
    f.Call({});
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.Read(f.AddressOf(runs), 4)[0], 1);
}

}  // namespace
