// Conditions and transfer targets checked against the unicorn emulator: each conditional
// jump, loop and jcxz runs one step under many flag and count values, and each indirect call
// or jump through memory or a register runs one step from many register states; the
// decoder's answer must match where the emulated processor went.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <random>
#include <vector>

#include "fake_process.h"

using namespace x86;
using x86test::FakeProcess;

namespace {

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kLowSize = 0x20000;  // code and 16-bit addressable data
constexpr uint32_t kData = 0x1F0000;    // data for 32-bit addressing
constexpr uint32_t kDataSize = 0x30000;

const int kUcRegs32[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                          UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};

class Emulator {
public:
    Emulator() {
        EXPECT_EQ(UC_ERR_OK, uc_open(UC_ARCH_X86, UC_MODE_32, &uc_));
        uc_mem_map(uc_, 0, kLowSize, UC_PROT_ALL);
        uc_mem_map(uc_, kData, kDataSize, UC_PROT_ALL);
    }
    ~Emulator() { uc_close(uc_); }

    void write(uint32_t at, const std::vector<uint8_t>& bytes) { uc_mem_write(uc_, at, bytes.data(), bytes.size()); }
    void setReg(int reg, uint32_t v) { uc_reg_write(uc_, reg, &v); }
    // Runs the one instruction at `at`; returns EIP afterwards.
    uint32_t step(uint32_t at = kCode, bool codeChanged = false) {
        if (codeChanged) uc_ctl_remove_cache(uc_, at, at + 0x100);
        uc_emu_start(uc_, at, 0xFFFFFFFF, 0, 1);
        uint32_t eip = 0;
        uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
        return eip;
    }

private:
    uc_engine* uc_ = nullptr;
};

TEST(X86Unicorn, ConditionsOfJumpsLoopsAndJcxz) {
    std::mt19937 rng(777);
    std::vector<std::vector<uint8_t>> forms;
    for (int cc = 0; cc < 16; ++cc) {
        forms.push_back({uint8_t(0x70 + cc), 0x20});
        forms.push_back({0x0F, uint8_t(0x80 + cc), 0x40, 0x00, 0x00, 0x00});
    }
    for (uint8_t op : {0xE0, 0xE1, 0xE2, 0xE3}) {
        forms.push_back({op, 0x30});
        forms.push_back({0x67, op, 0x30});  // CX as the count
    }
    const uint32_t flagBits[] = {0x1, 0x4, 0x40, 0x80, 0x800};
    int cases = 0;
    Emulator emu;
    uint32_t at = kCode;
    for (const auto& f : forms) {
        at += 0x100;  // each form at its own address, so that no translated code goes stale
        emu.write(at, f);
        for (int trial = 0; trial < 64; ++trial) {
            uint32_t fl = 0x2;
            for (uint32_t b : flagBits) fl |= (rng() & 1) ? b : 0;
            static const uint32_t kCounts[] = {0, 1, 2, 0x10000, 0x10001, 0xFFFFFFFF};
            const uint32_t ecx = trial < 24 ? kCounts[trial % 6] : uint32_t(rng());

            emu.setReg(UC_X86_REG_EFLAGS, fl);
            emu.setReg(UC_X86_REG_ECX, ecx);
            const uint32_t eip = emu.step(at);

            FakeProcess p;
            p.map(at, f);
            p.setReg(Reg_EFL, fl);
            p.setReg(Reg_ECX, ecx);
            ASSERT_EQ(f.size(), p.inst.Decode(ProcAddr::flat(at)));
            ASSERT_TRUE(p.inst.IsConditional()) << p.text();
            const uint32_t target = p.inst.GetXfrAddress().off;
            const uint32_t next = p.inst.NextAddress().off;
            ASSERT_TRUE(eip == target || eip == next) << p.text();
            EXPECT_EQ(eip == target, p.inst.ConditionTrue())
                << p.text() << " flags " << std::hex << fl << " ecx " << ecx;
            ++cases;
        }
    }
    EXPECT_GT(cases, 2000);
}

TEST(X86Unicorn, IndirectTargetsThroughMemoryAndRegisters) {
    std::mt19937 rng(4242);
    std::vector<uint8_t> low(kLowSize), data(kDataSize);
    for (auto& b : low) b = uint8_t(rng());
    for (auto& b : data) b = uint8_t(rng());
    int memoryForms = 0;
    Emulator emu;
    emu.write(0, low);
    emu.write(kData, data);
    for (int trial = 0; trial < 3000; ++trial) {
        const bool addr16 = trial % 4 == 3;
        const uint8_t reg = (trial & 1) ? 2 : 4;  // FF /2 call, FF /4 jmp
        const uint8_t mod = uint8_t(rng() % 4), rm = uint8_t(rng() % 8);
        std::vector<uint8_t> code;
        if (addr16) code.push_back(0x67);
        code.push_back(0xFF);
        code.push_back(uint8_t((mod << 6) | (reg << 3) | rm));
        int sibIndex = -1;
        if (!addr16 && mod != 3 && rm == 4) {
            const uint8_t sib = uint8_t(rng());
            code.push_back(sib);
            if (((sib >> 3) & 7) != 4) sibIndex = (sib >> 3) & 7;
            if ((sib & 7) == 5 && mod == 0) {  // disp32 without base: inside the data area
                const uint32_t d = kData + 0x8000 + (rng() % 0x1000);
                for (int i = 0; i < 4; ++i) code.push_back(uint8_t(d >> (8 * i)));
            }
        }
        if (mod == 1) code.push_back(uint8_t(rng()));
        if (mod == 2) {
            const int32_t d = int32_t(rng() % 0x200) - 0x100;
            for (int i = 0; i < (addr16 ? 2 : 4); ++i) code.push_back(uint8_t(uint32_t(d) >> (8 * i)));
        }
        if (mod == 0 && ((addr16 && rm == 6) || (!addr16 && rm == 5))) {
            const uint32_t d = addr16 ? 0x8000 + (rng() % 0x1000) : kData + 0x100 + (rng() % 0x1000);
            for (int i = 0; i < (addr16 ? 2 : 4); ++i) code.push_back(uint8_t(d >> (8 * i)));
        }

        uint32_t regs[8];
        for (int r = 0; r < 8; ++r) {
            // 32-bit addressing: registers point into the data area or hold small values (the low
            // area is mapped too); 16-bit addressing: the low words address the low area.
            regs[r] = addr16 ? 0x4000 + (rng() % 0x2000) : kData + 0x8000 + (rng() % 0x1000);
            if (!addr16 && (rng() % 3) == 0) regs[r] = 0x200 + rng() % 0x1000;
        }
        if (sibIndex >= 0) regs[sibIndex] = rng() % 0x100;  // a scaled index stays small
        regs[4] = kData + 0x20000;                          // stack for the call's push

        FakeProcess p;
        std::vector<uint8_t> lowCopy = low;
        std::copy(code.begin(), code.end(), lowCopy.begin() + kCode);
        emu.write(kCode, std::vector<uint8_t>(lowCopy.begin() + kCode, lowCopy.begin() + kCode + 16));
        // undo the previous call's push
        emu.write(kData + 0x1FFF0, std::vector<uint8_t>(data.begin() + 0x1FFF0, data.begin() + 0x20000));
        p.map(0, lowCopy);
        p.map(kData, data);
        for (int r = 0; r < 8; ++r) {
            emu.setReg(kUcRegs32[r], regs[r]);
            p.setReg(RegName_t(Reg_EAX + r), regs[r]);
        }
        const uint32_t eip = emu.step(kCode, true);

        ASSERT_EQ(code.size(), p.inst.Decode(ProcAddr::flat(kCode))) << p.text();
        const ProcAddr target = p.inst.GetXfrAddress();
        ASSERT_TRUE(target.valid()) << p.text();
        EXPECT_EQ(eip, target.off) << p.text();
        memoryForms += mod != 3;
    }
    EXPECT_GT(memoryForms, 2000);
}

}  // namespace
