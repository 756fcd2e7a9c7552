// Every location code that has an encoding, with random displacements, scales and push depths,
// decodes (capstone) to the operand it stands for, with the symbol's fixup where an address is
// part of it.

#include <gtest/gtest.h>

#include <capstone/capstone.h>

#include <random>

#include "MissingPrerequisite.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "operand_encoding.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class OperandDecodingTest : public CodeGenTest {};

constexpr x86_reg kCapstone[8] = {X86_REG_EAX, X86_REG_EDX, X86_REG_ECX, X86_REG_EBX,
                                  X86_REG_ESI, X86_REG_EDI, X86_REG_EBP, X86_REG_ESP};

bool Encodable(int c) { return c >= 8 && c <= kLocPicAbs && c != 31 && c != 39 && !(c >= 96 && c < 104); }

TEST_F(OperandDecodingTest, EveryLocationDecodesToItsOperand) {
    csh cs;
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &cs) != CS_ERR_OK) SKIP_OR_FAIL_MISSING("capstone");
    cs_option(cs, CS_OPT_DETAIL, CS_OPT_ON);
    std::mt19937 random(218);
    std::uniform_int_distribution<int> small(-128, 127), depth(0, 16), scaleOf(0, 3), kind(0, 3);
    Symbol* g = Global("G", Std(kStdInteger));
    int checked = 0;
    for (int round = 0; round < 40; ++round)
        for (int c = 8; c <= kLocPicAbs; ++c) {
            if (!Encodable(c)) continue;
            std::int32_t d;
            switch (kind(random)) {
                case 0: d = 0; break;
                case 1: d = small(random); break;
                default: d = static_cast<std::int32_t>(random()); break;
            }
            int scale = scaleOf(random);
            cg.stackAdjust = -4 * depth(random);
            cg.pic = c >= kLocPicIndex && c < kLocBaseIndex;
            bool symbolic = locBaseReg[static_cast<std::size_t>(c)] < 0;
            Node* n;
            if (symbolic) {
                // A field of the global: the displacement reaches the address through the chain.
                n = MakeOp(kNodeField, Std(kStdInteger), nullptr, SymNode(g));
                SetDisp(n, d);
            } else {
                n = At(c, Std(kStdInteger), d, scale);
            }
            SetLoc(n, c);
            SetScale(n, scale);
            Mark();
            GenByte(0x8B);
            GenModRM(0, n);
            Bytes code = Emitted();
            std::vector<Fix> fixes = EmittedFixes();
            cs_insn* insn = nullptr;
            std::size_t count = cs_disasm(cs, code.data(), code.size(), 0x1000, 0, &insn);
            ASSERT_EQ(count, 1u) << c << ": " << HexOf(code);
            ASSERT_EQ(insn[0].size, code.size()) << c << ": " << HexOf(code);
            const cs_x86& x = insn[0].detail->x86;
            ASSERT_EQ(x.op_count, 2);
            ASSERT_EQ(x.operands[1].type, X86_OP_MEM) << c;
            const x86_op_mem& mem = x.operands[1].mem;
            int base = c < 24 ? (c & 7) : (c >= 40 && c < 104 ? (c - 40) % 8 : -1);
            int index = (c >= 24 && c < 40) || (c >= 40 && c < 104) ? (c >= 40 ? (c - 40) / 8 : c & 7) : -1;
            if (c >= 32 && c < 40) base = kEBX;
            if (c == kLocPicAbs) base = kEBX;
            int wantScale = 1 << scale;
            if (c >= 24 && c < 32 && scale == 0) {
                base = index;  // [index + disp32]
                index = -1;
            }
            if (c < 24) wantScale = 1;
            std::int32_t wantDisp = c >= 8 && c < 16 ? 0 : d;
            if (base == kESP && c >= kLocDisp && !symbolic) wantDisp -= cg.stackAdjust;
            EXPECT_EQ(mem.base, base < 0 ? X86_REG_INVALID : kCapstone[base]) << c << ": " << HexOf(code);
            EXPECT_EQ(mem.index, index < 0 ? X86_REG_INVALID : kCapstone[index]) << c << ": " << HexOf(code);
            if (index >= 0) EXPECT_EQ(mem.scale, wantScale) << c << ": " << HexOf(code);
            EXPECT_EQ(static_cast<std::int32_t>(mem.disp), wantDisp) << c << ": " << HexOf(code);
            if (symbolic) {
                ASSERT_EQ(fixes.size(), 1u) << c;
                EXPECT_EQ(fixes[0].kind, 4);
                EXPECT_EQ(fixes[0].target, g);
                EXPECT_EQ(fixes[0].offset, static_cast<std::int32_t>(code.size()) - 4) << c;
            } else {
                EXPECT_TRUE(fixes.empty()) << c;
            }
            cs_free(insn, count);
            ++checked;
        }
    cs_close(&cs);
    cg.stackAdjust = 0;
    EXPECT_GT(checked, 0);
}

}  // namespace
