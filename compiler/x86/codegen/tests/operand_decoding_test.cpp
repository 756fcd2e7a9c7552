// Every location code that has an encoding, with random displacements, scales and push depths,
// decodes (capstone) to the operand it stands for, with the symbol's fixup where an address is
// part of it.

#include <gtest/gtest.h>

#include <capstone/capstone.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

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

constexpr x86_reg kDecoderRegs[8] = {X86_REG_EAX, X86_REG_EDX, X86_REG_ECX, X86_REG_EBX,
                                     X86_REG_ESI, X86_REG_EDI, X86_REG_EBP, X86_REG_ESP};
constexpr const char* kNames[8] = {"eax", "edx", "ecx", "ebx", "esi", "edi", "ebp", "esp"};

bool Encodable(int c) { return c >= 8 && c <= kLocPicAbs && c != 31 && c != 39 && !(c >= 96 && c < 104); }

// One operand: MOV EAX, [operand] with what it must decode to.
struct Encoded {
    int loc;
    Bytes bytes;
    int base, index, scale;  // -1: none
    std::int32_t disp;
    bool symbolic;
    std::vector<CodeGenTest::Fix> fixes;
};

class OperandDecodingTest : public CodeGenTest {
protected:
    std::vector<Encoded> Sweep() {
        std::vector<Encoded> out;
        std::mt19937 random(218);
        std::uniform_int_distribution<int> small(-128, 127), depth(0, 16), scaleOf(0, 3), kind(0, 3);
        Symbol* g = Global("G", Std(kStdInteger));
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
                Encoded e{};
                e.loc = c;
                e.symbolic = locBaseReg[static_cast<std::size_t>(c)] < 0;
                Node* n;
                if (e.symbolic) {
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
                e.bytes = Emitted();
                e.fixes = EmittedFixes();
                e.base = c < 24 ? (c & 7) : (c >= 40 && c < 104 ? (c - 40) % 8 : -1);
                e.index = (c >= 24 && c < 40) || (c >= 40 && c < 104) ? (c >= 40 ? (c - 40) / 8 : c & 7) : -1;
                if ((c >= 32 && c < 40) || c == kLocPicAbs) e.base = kEBX;
                e.scale = c < 24 ? 1 : 1 << scale;
                if (c >= 24 && c < 32 && scale == 0) {
                    e.base = e.index;  // [index + disp32]
                    e.index = -1;
                }
                e.disp = c >= 8 && c < 16 ? 0 : d;
                if (e.base == kESP && c >= kLocDisp && !e.symbolic) e.disp -= cg.stackAdjust;
                out.push_back(e);
            }
        cg.stackAdjust = 0;
        cg.pic = false;
        symbol = g;
        return out;
    }
    Symbol* symbol = nullptr;
};

TEST_F(OperandDecodingTest, EveryLocationDecodesToItsOperand) {
    csh cs;
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &cs) != CS_ERR_OK) SKIP_OR_FAIL_MISSING("capstone");
    cs_option(cs, CS_OPT_DETAIL, CS_OPT_ON);
    std::vector<Encoded> sweep = Sweep();
    ASSERT_FALSE(sweep.empty());
    for (const Encoded& e : sweep) {
        const int c = e.loc;
        cs_insn* insn = nullptr;
        std::size_t count = cs_disasm(cs, e.bytes.data(), e.bytes.size(), 0x1000, 0, &insn);
        ASSERT_EQ(count, 1u) << c << ": " << HexOf(e.bytes);
        ASSERT_EQ(insn[0].size, e.bytes.size()) << c << ": " << HexOf(e.bytes);
        const cs_x86& x = insn[0].detail->x86;
        ASSERT_EQ(x.op_count, 2);
        ASSERT_EQ(x.operands[1].type, X86_OP_MEM) << c;
        const x86_op_mem& mem = x.operands[1].mem;
        EXPECT_EQ(mem.base, e.base < 0 ? X86_REG_INVALID : kDecoderRegs[e.base]) << c << ": " << HexOf(e.bytes);
        EXPECT_EQ(mem.index, e.index < 0 ? X86_REG_INVALID : kDecoderRegs[e.index]) << c << ": " << HexOf(e.bytes);
        if (e.index >= 0) EXPECT_EQ(mem.scale, e.scale) << c << ": " << HexOf(e.bytes);
        EXPECT_EQ(static_cast<std::int32_t>(mem.disp), e.disp) << c << ": " << HexOf(e.bytes);
        if (e.symbolic) {
            ASSERT_EQ(e.fixes.size(), 1u) << c;
            EXPECT_EQ(e.fixes[0].kind, 4);
            EXPECT_EQ(e.fixes[0].target, symbol);
            EXPECT_EQ(e.fixes[0].offset, static_cast<std::int32_t>(e.bytes.size()) - 4) << c;
        } else {
            EXPECT_TRUE(e.fixes.empty()) << c;
        }
        cs_free(insn, count);
    }
    cs_close(&cs);
}

std::string ToolOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// llvm-mc's text of the operand: [base + scale*index + disp].
std::string BracketOperand(const Encoded& e) {
    std::string t;
    if (e.base >= 0) t = kNames[e.base];
    if (e.index >= 0) {
        if (!t.empty()) t += " + ";
        if (e.scale > 1) t += std::to_string(e.scale) + "*";
        t += kNames[e.index];
    }
    if (t.empty()) return "[" + std::to_string(e.disp) + "]";
    if (e.disp > 0) t += " + " + std::to_string(e.disp);
    if (e.disp < 0) t += " - " + std::to_string(-static_cast<std::int64_t>(e.disp));
    return "[" + t + "]";
}

TEST_F(OperandDecodingTest, LlvmReadsTheSameOperands) {
    if (ToolOutput("command -v llvm-mc 2>/dev/null").empty()) SKIP_OR_FAIL_MISSING("llvm-mc");
    std::vector<Encoded> sweep = Sweep();
    std::string input;
    for (const Encoded& e : sweep) {
        for (std::uint8_t b : e.bytes) {
            char t[8];
            std::snprintf(t, sizeof t, "0x%02x ", b);
            input += t;
        }
        input += "\n";
    }
    std::string out =
        ToolOutput("printf '" + input + "' | llvm-mc --disassemble -triple=i386 --output-asm-variant=1 2>&1");
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        at = end + 1;
        if (line.find("mov") != std::string::npos || line.find("warning") != std::string::npos) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), sweep.size()) << out.substr(0, 2000);
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        std::string want = "dword ptr " + BracketOperand(sweep[i]);
        EXPECT_NE(lines[i].find(want), std::string::npos)
            << sweep[i].loc << ": " << HexOf(sweep[i].bytes) << " wants " << want << ", got " << lines[i];
    }
}

}  // namespace
