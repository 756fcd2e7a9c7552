// Asm routines compiled through the library's start run in the unicorn emulator: the unit's code
// is placed at an address, every fixup of the routines resolved (routines by their place, data
// items at addresses of the test's choosing), and each routine called with its arguments in the
// registers of the calling convention. Local-label loops, calls between routines, a jump table of
// 8-byte label addresses and a frame laid out by the body's directives give their results.

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "asm_block_fixture.h"
#include "fixups.h"
#include "symbol.h"

namespace {

constexpr std::uint64_t kCodeBase = 0x100000, kDataBase = 0x200000, kStackBase = 0x300000;
constexpr std::uint64_t kStackSize = 0x10000, kReturnSentinel = 0x400000;

class AsmRoutinesRunTest : public AsmBlockTest {
protected:
    void TearDown() override {
        if (uc) uc_close(uc);
        AsmBlockTest::TearDown();
    }

    // The unit's code at kCodeBase with the asm routines' fixups resolved; data symbols by name.
    bool Load(const std::map<std::string, std::uint64_t>& data) {
        std::vector<std::uint8_t> code = Code();
        for (const auto& [name, routine] : routines) {
            for (const AsmFixupAt& f : FixupsOf(name.c_str())) {
                std::string target = f.target ? f.target->name : "";
                std::uint64_t address;
                if (routines.count(target))
                    address = kCodeBase + static_cast<std::uint64_t>(routines[target].start);
                else if (data.count(target))
                    address = data.at(target);
                else {
                    ADD_FAILURE() << "no address for " << target;
                    return false;
                }
                std::uint8_t* field = code.data() + f.offset;
                if (f.kind == fixAbs64) {
                    std::uint64_t v;
                    std::memcpy(&v, field, 8);
                    v += address;
                    std::memcpy(field, &v, 8);
                } else {
                    std::int32_t v;
                    std::memcpy(&v, field, 4);
                    if (f.kind == fixRel32)
                        v +=
                            static_cast<std::int32_t>(address - (kCodeBase + static_cast<std::uint64_t>(f.offset) + 4));
                    else if (f.kind == fixAbs32)
                        v += static_cast<std::int32_t>(address);
                    else {
                        ADD_FAILURE() << "fixup kind " << int(f.kind);
                        return false;
                    }
                    std::memcpy(field, &v, 4);
                }
            }
        }
#ifdef QX_TARGET_X86
        const uc_mode mode = UC_MODE_32;
#else
        const uc_mode mode = UC_MODE_64;
#endif
        if (uc_open(UC_ARCH_X86, mode, &uc) != UC_ERR_OK) {
            uc = nullptr;
            ADD_FAILURE() << "unicorn does not open";
            return false;
        }
        std::size_t size = (code.size() + 0xFFF) & ~std::size_t{0xFFF};
        uc_mem_map(uc, kCodeBase, size ? size : 0x1000, UC_PROT_ALL);
        uc_mem_write(uc, kCodeBase, code.data(), code.size());
        uc_mem_map(uc, kDataBase, 0x1000, UC_PROT_ALL);
        uc_mem_map(uc, kStackBase, kStackSize, UC_PROT_ALL);
        return true;
    }

    void WriteData(std::uint64_t address, std::uint64_t value) { uc_mem_write(uc, address, &value, 8); }

#ifdef QX_TARGET_X86
    // Calls a routine with EAX, EDX and ECX and the stack arguments (pushed so that the first listed
    // is lowest); returns EAX. The routine must leave ESP where the arguments it pops end.
    std::uint32_t Call32(const char* routine, std::uint32_t eax, std::uint32_t edx, std::uint32_t ecx,
                         const std::vector<std::uint32_t>& stack = {}, std::uint32_t popped = 0) {
        std::uint32_t esp = static_cast<std::uint32_t>(kStackBase + kStackSize - 0x100);
        std::vector<std::uint32_t> frame = {static_cast<std::uint32_t>(kReturnSentinel)};
        frame.insert(frame.end(), stack.begin(), stack.end());
        uc_mem_write(uc, esp, frame.data(), frame.size() * 4);
        std::uint32_t ebp = 0x5555, ebx = 0x11223344;
        uc_reg_write(uc, UC_X86_REG_ESP, &esp);
        uc_reg_write(uc, UC_X86_REG_EAX, &eax);
        uc_reg_write(uc, UC_X86_REG_EDX, &edx);
        uc_reg_write(uc, UC_X86_REG_ECX, &ecx);
        uc_reg_write(uc, UC_X86_REG_EBP, &ebp);
        uc_reg_write(uc, UC_X86_REG_EBX, &ebx);
        std::uint64_t start = kCodeBase + static_cast<std::uint64_t>(routines[routine].start);
        uc_err err = uc_emu_start(uc, start, kReturnSentinel, 0, 100000);
        EXPECT_EQ(err, UC_ERR_OK) << routine << ": " << uc_strerror(err);
        std::uint32_t result = 0, eip = 0, espOut = 0, ebpOut = 0;
        uc_reg_read(uc, UC_X86_REG_EAX, &result);
        uc_reg_read(uc, UC_X86_REG_EIP, &eip);
        uc_reg_read(uc, UC_X86_REG_ESP, &espOut);
        uc_reg_read(uc, UC_X86_REG_EBP, &ebpOut);
        EXPECT_EQ(eip, kReturnSentinel) << routine << " did not return";
        EXPECT_EQ(espOut, esp + 4 + popped) << routine;
        EXPECT_EQ(ebpOut, ebp) << routine;
        return result;
    }
#endif

#ifndef QX_TARGET_X86
    // Calls a routine with RCX and RDX; returns RAX. *rbx receives RBX afterwards.
    std::uint64_t Call(const char* routine, std::uint64_t rcx, std::uint64_t rdx = 0, std::uint64_t* rbx = nullptr) {
        std::uint64_t rsp = kStackBase + kStackSize - 0x100;
        std::uint64_t sentinel = kReturnSentinel;
        uc_mem_write(uc, rsp, &sentinel, 8);
        std::uint64_t rbxIn = 0x1122334455667788, rbp = 0x5555;
        uc_reg_write(uc, UC_X86_REG_RSP, &rsp);
        uc_reg_write(uc, UC_X86_REG_RCX, &rcx);
        uc_reg_write(uc, UC_X86_REG_RDX, &rdx);
        uc_reg_write(uc, UC_X86_REG_RBX, &rbxIn);
        uc_reg_write(uc, UC_X86_REG_RBP, &rbp);
        std::uint64_t start = kCodeBase + static_cast<std::uint64_t>(routines[routine].start);
        uc_err err = uc_emu_start(uc, start, kReturnSentinel, 0, 100000);
        EXPECT_EQ(err, UC_ERR_OK) << routine << ": " << uc_strerror(err);
        std::uint64_t rax = 0, rip = 0, rspOut = 0, rbpOut = 0, rbxOut = 0;
        uc_reg_read(uc, UC_X86_REG_RAX, &rax);
        uc_reg_read(uc, UC_X86_REG_RIP, &rip);
        uc_reg_read(uc, UC_X86_REG_RSP, &rspOut);
        uc_reg_read(uc, UC_X86_REG_RBP, &rbpOut);
        uc_reg_read(uc, UC_X86_REG_RBX, &rbxOut);
        EXPECT_EQ(rip, kReturnSentinel) << routine << " did not return";
        EXPECT_EQ(rspOut, rsp + 8) << routine;
        EXPECT_EQ(rbpOut, rbp) << routine;
        if (rbx) *rbx = rbxOut;
        return rax;
    }
#endif

    uc_engine* uc = nullptr;
};

const std::vector<std::uint8_t> kRet = {0xC3};

#ifndef QX_TARGET_X86

TEST_F(AsmRoutinesRunTest, ALocalLabelLoop) {
    epilogues["Sum"] = kRet;
    ASSERT_NE(CompileUnit("function Sum(N: Int64): Int64;\nasm\n  xor eax, eax\n@@L:\n  add rax, rcx\n"
                          "  dec rcx\n  jnz @@L\nend;"),
              nullptr)
        << MessageLines();
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(Call("Sum", 10), 55u);
    EXPECT_EQ(Call("Sum", 1), 1u);
}

TEST_F(AsmRoutinesRunTest, ACallBetweenTwoAsmRoutines) {
    epilogues["Twice"] = kRet;
    epilogues["Quad"] = kRet;
    ASSERT_NE(CompileUnit("function Twice(N: Int64): Int64;\nasm\n  lea rax, [rcx+rcx]\nend;\n"
                          "function Quad(N: Int64): Int64;\nasm\n  sub rsp, 40\n  call Twice\n  mov rcx, rax\n"
                          "  call Twice\n  add rsp, 40\nend;"),
              nullptr)
        << MessageLines();
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(Call("Quad", 5), 20u);
}

// The table holds 8-byte addresses of the routine's own labels; the code reaches it RIP-relative.
TEST_F(AsmRoutinesRunTest, AJumpTableOfLabelAddresses) {
    ASSERT_NE(CompileUnit("function Pick(N: Int64): Int64;\nasm\n  lea rdx, @@Table\n  jmp qword ptr [rdx+rcx*8]\n"
                          "@@A: mov eax, 10\n  ret\n@@B: mov eax, 20\n  ret\n@@C: mov eax, 30\n  ret\n"
                          "  .align 8\n@@Table: dq @@A\n  dq @@B\n  dq @@C\nend;"),
              nullptr)
        << MessageLines();
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(Call("Pick", 0), 10u);
    EXPECT_EQ(Call("Pick", 1), 20u);
    EXPECT_EQ(Call("Pick", 2), 30u);
}

// The prologue is made by hand to the layout: push RBP, the pushed registers, then the locals and
// the parameter area below them, RBP at the frame base.
TEST_F(AsmRoutinesRunTest, LocalsInTheDeclaredFrame) {
    // .PUSHNV RBX and 8 bytes of locals: the frame is 8, raised to 16, plus 16: 32.
    prologues["Inc"] = {0x55, 0x53, 0x48, 0x83, 0xEC, 0x18, 0x48, 0x89, 0xE5};
    epilogues["Inc"] = {0x48, 0x8D, 0x65, 0x18, 0x5B, 0x5D, 0xC3};
    ASSERT_NE(CompileUnit("function Inc(A: Int64): Int64;\nvar L: Int64;\nasm\n  .pushnv rbx\n  mov L, rcx\n"
                          "  mov rbx, L\n  lea rax, [rbx+1]\nend;"),
              nullptr)
        << MessageLines();
    ASSERT_TRUE(Load({}));
    std::uint64_t rbx = 0;
    EXPECT_EQ(Call("Inc", 41, 0, &rbx), 42u);
    EXPECT_EQ(rbx, 0x1122334455667788u);
}

// A global variable, RIP-relative and through its 8-byte absolute address.
TEST_F(AsmRoutinesRunTest, GlobalDataByRelativeAndAbsoluteReferences) {
    epilogues["Get"] = kRet;
    ASSERT_NE(CompileUnit("var G: Int64;\nfunction Get(N: Int64): Int64;\nasm\n  mov rax, G\n  mov rdx, offset G\n"
                          "  add rax, [rdx]\n  add rax, rcx\nend;"),
              nullptr)
        << MessageLines();
    ASSERT_TRUE(Load({{"G", kDataBase + 0x40}}));
    WriteData(kDataBase + 0x40, 100);
    EXPECT_EQ(Call("Get", 1), 201u);
}

#endif

#ifdef QX_TARGET_X86

TEST_F(AsmRoutinesRunTest, X86LoopsCallsAndAJumpTable) {
    for (const char* name : {"Sum", "Twice", "Quad"}) epilogues[name] = kRet;
    ASSERT_NE(CompileUnit("function Sum(N: Integer): Integer;\nasm\n  mov ecx, eax\n  xor eax, eax\n@@L:\n"
                          "  add eax, ecx\n  dec ecx\n  jnz @@L\nend;\n"
                          "function Twice(N: Integer): Integer;\nasm\n  lea eax, [eax+eax]\nend;\n"
                          "function Quad(N: Integer): Integer;\nasm\n  call Twice\n  call Twice\nend;\n"
                          "function Pick(N: Integer): Integer;\nasm\n  jmp dword ptr @@Table[eax*4]\n"
                          "@@A: mov eax, 10\n  ret\n@@B: mov eax, 20\n  ret\n  .align 4\n@@Table: dd @@A, @@B\nend;"),
              nullptr)
        << MessageLines();
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(Call32("Sum", 10, 0, 0), 55u);
    EXPECT_EQ(Call32("Quad", 5, 0, 0), 20u);
    EXPECT_EQ(Call32("Pick", 0, 0, 0), 10u);
    EXPECT_EQ(Call32("Pick", 1, 0, 0), 20u);
}

// Parameters on the stack at their EBP offsets, behind a frame made by hand.
TEST_F(AsmRoutinesRunTest, X86StackParametersAtTheirOffsets) {
    prologues["Diff"] = {0x55, 0x89, 0xE5};
    epilogues["Diff"] = {0x5D, 0xC2, 0x08, 0x00};
    ASSERT_NE(CompileUnit("function Diff(A, B: Integer): Integer; stdcall;\nasm\n  mov eax, A\n  sub eax, B\nend;"),
              nullptr)
        << MessageLines();
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(Call32("Diff", 0, 0, 0, {50, 8}, 8), 42u);
}

#endif

}  // namespace
