// Branch conditions against unicorn executing the same bytes in 64-bit mode.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include "mem_disasm.h"

using namespace x64;
using x64test::MemDisasm;

namespace {

class Cpu {
public:
    Cpu() {
        EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_64, &uc), UC_ERR_OK);
        EXPECT_EQ(uc_mem_map(uc, kBase, 0x1000, UC_PROT_ALL), UC_ERR_OK);
    }
    ~Cpu() { uc_close(uc); }

    // Runs one instruction; true when it went to its branch target.
    // Each distinct code string gets its own address: unicorn keeps translated code.
    bool taken(const std::vector<uint8_t>& code, uint64_t at, uint64_t rcx, uint64_t flags, uint64_t target) {
        uc_mem_write(uc, at, code.data(), code.size());
        uc_reg_write(uc, UC_X86_REG_RCX, &rcx);
        uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
        EXPECT_EQ(uc_emu_start(uc, at, kBase + 0xF00, 0, 1), UC_ERR_OK);
        uint64_t rip = 0;
        uc_reg_read(uc, UC_X86_REG_RIP, &rip);
        return rip == target;
    }

    static constexpr uint64_t kBase = 0x10000;

private:
    uc_engine* uc = nullptr;
};

int ours(const std::vector<uint8_t>& code, uint64_t at, uint64_t rcx, uint64_t flags, uint64_t& target) {
    MemDisasm d;
    d.place(at, code);
    d.setReg(Reg_RCX, rcx);
    d.setReg(Reg_ECX, rcx & 0xFFFFFFFF);
    d.setReg(Reg_CX, rcx & 0xFFFF);
    d.setReg(Reg_EFL, flags);
    d.ToAddress(ProcAddr(at));
    EXPECT_EQ(d.GetState(), IS_Decoded);
    EXPECT_TRUE(d.IsConditional());
    target = d.GetXferAddr().off;
    return d.ConditionTrue();
}

}  // namespace

TEST(Conditions, JccAgainstUnicorn) {
    Cpu cpu;
    const uint64_t flagBits[] = {0x1, 0x4, 0x40, 0x80, 0x800};
    int checked = 0;
    for (int cc = 0; cc < 16; ++cc) {
        for (int set = 0; set < 32; ++set) {
            uint64_t flags = 0x2;
            for (int b = 0; b < 5; ++b)
                if (set & (1 << b)) flags |= flagBits[b];
            for (int form = 0; form < 2; ++form) {
                std::vector<uint8_t> code = form ? std::vector<uint8_t>{0x0F, uint8_t(0x80 + cc), 0x10, 0, 0, 0}
                                                 : std::vector<uint8_t>{uint8_t(0x70 + cc), 0x10};
                uint64_t at = Cpu::kBase + 0x40 * uint64_t(cc * 2 + form);
                uint64_t target = 0;
                int predicted = ours(code, at, 0, flags, target);
                EXPECT_EQ(predicted, cpu.taken(code, at, 0, flags, target) ? 1 : 0)
                    << "opcode " << std::hex << int(code[0]) << " " << int(code[1]) << " flags " << flags;
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 1024);
}

TEST(Conditions, CountRegisterBranchesAgainstUnicorn) {
    Cpu cpu;
    const uint64_t counts[] = {0, 1, 2, 0x100000000ull, 0x100000001ull, 0xFFFFFFFFull, ~0ull};
    const std::vector<std::vector<uint8_t>> codes = {
        {0xE3, 0x10}, {0x67, 0xE3, 0x10}, {0xE2, 0x10},       {0x67, 0xE2, 0x10},
        {0xE1, 0x10}, {0xE0, 0x10},       {0x67, 0xE1, 0x10}, {0x67, 0xE0, 0x10},
    };
    for (size_t k = 0; k < codes.size(); ++k) {
        const std::vector<uint8_t>& code = codes[k];
        uint64_t at = Cpu::kBase + 0x40 * k;
        for (uint64_t rcx : counts) {
            for (uint64_t zf : {0ull, 0x40ull}) {
                uint64_t target = 0;
                int predicted = ours(code, at, rcx, 0x2 | zf, target);
                EXPECT_EQ(predicted, cpu.taken(code, at, rcx, 0x2 | zf, target) ? 1 : 0)
                    << "code " << std::hex << int(code[0]) << " " << int(code[1]) << " rcx " << rcx << " zf " << zf;
            }
        }
    }
}
