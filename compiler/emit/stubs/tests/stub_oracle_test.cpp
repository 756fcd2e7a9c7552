// The stubs against outside oracles: the aligned XMM moves as llvm-mc encodes them, and the
// delay-load thunk of a compiled unit run in unicorn, which keeps the argument registers and calls
// its helper on an aligned stack.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "command_output.h"
#include "MissingPrerequisite.h"
#include "code_emitters.h"
#include "compile_fixture.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "import_stubs.h"
#include "symbol.h"
#include "unit.h"
#include "unit_blocks.h"
#include "unit_code_tables.h"

namespace {

#ifndef QX_TARGET_X86
class XmmMovesTest : public EmissionTest {};

std::string StubToolOutput(const std::string& command) {
    std::string out;
    CommandOutput(command, &out);
    return out;
}

// The moves as llvm-mc encodes them, for low and high registers, every displacement size and the
// two bases that need more than a ModRM byte.
TEST_F(XmmMovesTest, EncodeAsTheAssemblerDoes) {
    std::string version;
    if (CommandMissing(CommandOutput("llvm-mc --version", &version))) SKIP_OR_FAIL_MISSING("llvm-mc");
    const char* regs[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                          "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
    struct Case {
        bool store;
        int base;
        std::int32_t displacement;
        int xmm;
    };
    const Case cases[] = {{true, 4, 0x20, 0}, {true, 4, 0x50, 3}, {false, 4, 0x30, 1}, {true, 0, 0, 2},
                          {true, 5, 0, 4},    {false, 13, 0, 9},  {true, 12, -8, 15},  {false, 8, 200, 8},
                          {true, 3, -129, 7}, {false, 4, 0, 12}};
    for (const Case& c : cases) {
        std::int32_t from = CodeOffset();
        if (c.store)
            GenStoreXmmIndir(c.base, c.displacement, c.xmm);
        else
            GenLoadXmmIndir(c.xmm, c.base, c.displacement);
        Bytes code = Code();
        Bytes bytes(code.begin() + from, code.end());
        char text[128];
        std::string memory = "[" + std::string(regs[c.base]) + (c.displacement < 0 ? " - " : " + ") +
                             std::to_string(c.displacement < 0 ? -c.displacement : c.displacement) + "]";
        if (c.store)
            std::snprintf(text, sizeof text, "movapd xmmword ptr %s, xmm%d", memory.c_str(), c.xmm);
        else
            std::snprintf(text, sizeof text, "movapd xmm%d, xmmword ptr %s", c.xmm, memory.c_str());
        std::string out = StubToolOutput(std::string("echo '") + text +
                                         "' | llvm-mc -triple=x86_64 -x86-asm-syntax=intel --show-encoding 2>&1");
        std::string ours = "[";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char t[8];
            std::snprintf(t, sizeof t, "%s0x%02x", i ? "," : "", bytes[i]);
            ours += t;
        }
        ours += "]";
        EXPECT_NE(out.find(ours), std::string::npos) << text << ": ours " << ours << "\n" << out;
    }
}

class DelayLoadThunkTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        Source("System", "unit System; interface type TObject = class end; implementation end.");
        Source("SysInit", "unit SysInit; interface implementation end.");
    }
};

// The thunk entry of Late and its library's tail, linked at an address of the test's choosing,
// with a helper that records the stack and the registers it got and clobbers the argument
// registers.
TEST_F(DelayLoadThunkTest, KeepsTheArgumentRegisters) {
    Source("U", "unit U; interface procedure Late; external 'lib.dll' delayed; implementation end.");
    UnitRecord* unit = Compile("U");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    std::vector<Block> blocks = Blocks(unit);
    const Block* entry = Find(blocks, 13, ".text");
    ASSERT_NE(entry, nullptr);
    const std::uint64_t base = 0x100000, helper = 0x180000, resolved = 0x190000, data = 0x1A0000;
    const std::uint64_t record = 0x3000, stack = 0x200000;
    Bytes code(static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data),
               static_cast<const std::uint8_t*>(unit->emitted[kEmitCode].data) + unit->emitted[kEmitCode].length);
    std::map<const Symbol*, std::uint64_t> at;
    for (const Block& b : blocks)
        for (const UnitFix& f : Fixups(unit))
            if (f.target && f.target->name == b.name && b.section == ".text") at[f.target] = base + b.offset;
    std::uint64_t nextData = data;
    for (const UnitFix& f : Fixups(unit)) {
        if (f.kind != fixRel32) continue;
        std::uint64_t target;
        if (std::strcmp(f.target->name, "@DelayLoadHelper2") == 0)
            target = helper;
        else if (at.count(f.target))
            target = at[f.target];
        else
            target = at[f.target] = (nextData += 0x100);
        auto rel = static_cast<std::int32_t>(target - (base + static_cast<std::uint64_t>(f.offset) + 4));
        std::memcpy(&code[static_cast<std::size_t>(f.offset)], &rel, 4);
    }
    const Bytes helperCode = {0x48, 0x89, 0x24, 0x25, 0x00, 0x30, 0x00, 0x00,              // mov [0x3000], rsp
                              0x48, 0x89, 0x0C, 0x25, 0x08, 0x30, 0x00, 0x00,              // mov [0x3008], rcx
                              0x48, 0x89, 0x14, 0x25, 0x10, 0x30, 0x00, 0x00,              // mov [0x3010], rdx
                              0x31, 0xC9, 0x31, 0xD2, 0x4D, 0x31, 0xC0, 0x4D, 0x31, 0xC9,  // rcx, rdx, r8, r9 = 0
                              0x0F, 0x57, 0xC0, 0x0F, 0x57, 0xC9, 0x0F, 0x57, 0xD2, 0x0F,
                              0x57, 0xDB,                    // xmm0 to xmm3 = 0
                              0xB8, 0x00, 0x00, 0x19, 0x00,  // mov eax, resolved
                              0xC3};
    uc_engine* uc = nullptr;
    ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), UC_ERR_OK);
    uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL);
    uc_mem_map(uc, base, 0x200000, UC_PROT_ALL);
    uc_mem_map(uc, stack, 0x10000, UC_PROT_ALL);
    uc_mem_write(uc, base, code.data(), code.size());
    uc_mem_write(uc, helper, helperCode.data(), helperCode.size());
    std::uint8_t hlt = 0xF4;
    uc_mem_write(uc, resolved, &hlt, 1);
    // As at a routine's entry: the return address pushed on a 16-byte aligned stack.
    std::uint64_t rsp = stack + 0x8000 - 8;
    std::uint64_t regs[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    int ids[4] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
    uc_reg_write(uc, UC_X86_REG_RSP, &rsp);
    for (int i = 0; i < 4; ++i) uc_reg_write(uc, ids[i], &regs[i]);
    int xmms[4] = {UC_X86_REG_XMM0, UC_X86_REG_XMM1, UC_X86_REG_XMM2, UC_X86_REG_XMM3};
    for (int i = 0; i < 4; ++i) {
        std::uint8_t value[16];
        for (int k = 0; k < 16; ++k) value[k] = static_cast<std::uint8_t>(0x10 * (i + 1) + k);
        uc_reg_write(uc, xmms[i], value);
    }
    uc_err err = uc_emu_start(uc, base + static_cast<std::uint64_t>(entry->offset), resolved, 0, 10000);
    EXPECT_EQ(err, UC_ERR_OK) << uc_strerror(err);
    std::uint64_t pc = 0, seenRsp = 0, seenRcx = 0, seenRdx = 0, endRsp = 0;
    uc_reg_read(uc, UC_X86_REG_RIP, &pc);
    EXPECT_EQ(pc, resolved) << "the tail jumps to what the helper returned";
    uc_mem_read(uc, record, &seenRsp, 8);
    uc_mem_read(uc, record + 8, &seenRcx, 8);
    uc_mem_read(uc, record + 16, &seenRdx, 8);
    EXPECT_EQ((seenRsp + 8) % 16, 0u) << "RSP is 16-byte aligned at the call";
    EXPECT_NE(seenRcx, regs[0]) << "the helper gets the module descriptor";
    EXPECT_NE(seenRdx, regs[1]) << "and the routine's descriptor";
    for (int i = 0; i < 4; ++i) {
        std::uint64_t v = 0;
        uc_reg_read(uc, ids[i], &v);
        EXPECT_EQ(v, regs[i]) << "register " << i;
        std::uint8_t value[16] = {};
        uc_reg_read(uc, xmms[i], value);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(value[k], 0x10 * (i + 1) + k) << "xmm" << i;
    }
    uc_reg_read(uc, UC_X86_REG_RSP, &endRsp);
    EXPECT_EQ(endRsp, rsp) << "the stack is as at the entry";
    uc_close(uc);
}
#endif

}  // namespace
