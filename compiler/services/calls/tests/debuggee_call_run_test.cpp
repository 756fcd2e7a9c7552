// A prepared call handed to the kernel: argument registers, the return address in RBP, RBX
// cleared, the stack block {count, words} RDI points at with the first word highest, and the calls
// that must not reach the kernel.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "debuggee_call_run.h"
#include "fake_kernel.h"
#include "host_callbacks.h"
#include "process_state.h"
#include "register_cache.h"

#ifndef QX_TARGET_X86

namespace {

// The tests only compare these two addresses with what reaches the registers and the log; they
// place no code at either.
constexpr std::uint64_t kRunCode = 0x401000;
constexpr std::uint64_t kRunReturn = 0x400FF0;

class DebuggeeCallRunTest : public ::testing::Test {
protected:
    FakeKernel kernel;
    DebuggeeCallArgs args;
    dbeval32::REGISTERS after{};

    // RBX, RDI and RSI start with distinct nonzero values, so a test can tell a register that the
    // call cleared or replaced from one it left alone.
    void SetUp() override {
        evalClientOps = &kernel;
        processState.apiDepth = 1;   // inside an evaluation that may run debuggee code
        kernel.nextStack = 0x1F008;  // inside the fake memory, not 16-aligned
        kernel.regs.r64.rbx = 0x5555;
        kernel.regs.r64.rdi = 0x6666;
        kernel.regs.r64.rsi = 0x7777;
    }
    // Both globals outlive the fixture while the kernel is its member, so the pointer must be
    // dropped before the kernel is destroyed.
    void TearDown() override {
        processState.apiDepth = 0;
        evalClientOps = nullptr;
    }
    // The offset is carried in args from push to push, so the first word pushed ends up at the
    // highest address.
    void Push(std::uint64_t word) { args.stackOffset = PushConstant(word, args.stack, args.stackOffset, true); }
    std::uint64_t Word(std::uint64_t address) {
        std::uint64_t w = 0;
        std::memcpy(&w, kernel.At(address), 8);
        return w;
    }
    // Reads the low 8 bytes of a 16-byte register slot in the last register set the kernel was
    // given; n = 1 reads at kRecXmm0 + 16.
    std::uint64_t Xmm(int n) {
        std::uint64_t w = 0;
        std::memcpy(&w, reinterpret_cast<std::uint8_t*>(&kernel.lastSet) + kRecXmm0 + 16 * n, 8);
        return w;
    }
};

TEST_F(DebuggeeCallRunTest, RegistersAndTheStackBlockFollowTheContract) {
    // The index is the register number: n = 1 and 2 stay as they are, 3 and 4 become 8 and 9.
    for (std::uint64_t n = 1; n <= 4; ++n) args.intRegs[n < 3 ? n : n + 5] = n;
    double half = 2.5;
    // Only the second floating register is filled, so a value put in the wrong slot would show in
    // Xmm(0), expected to be zero.
    std::memcpy(&args.floatRegs[1], &half, 8);
    Push(5);  // the first stack argument
    Push(6);
    kernel.regs.r64.rax = 42;
    ASSERT_EQ(RunDebuggeeCall(args, kRunCode, kRunReturn, &after), 0);
    const auto& set = kernel.lastSet.r64;
    EXPECT_EQ(set.rcx, 1u);
    EXPECT_EQ(set.rdx, 2u);
    EXPECT_EQ(set.r8, 3u);
    EXPECT_EQ(set.r9, 4u);
    EXPECT_EQ(Xmm(0), 0u);
    double got = 0;
    std::uint64_t bits = Xmm(1);
    std::memcpy(&got, &bits, 8);
    EXPECT_EQ(got, 2.5);
    EXPECT_EQ(set.rip, kRunCode);
    EXPECT_EQ(set.rbp, kRunReturn);
    EXPECT_EQ(set.rbx, 0u);
    EXPECT_EQ(set.rsi, 0x7777u) << "registers outside the contract stay the thread's";
    // {count 2, last argument, first argument}, wholly inside the reservation.
    ASSERT_EQ(kernel.reservations.size(), 1u);
    std::uint64_t top = kernel.reservations[0];
    EXPECT_GE(set.rdi, kernel.nextStack);
    // The block takes 24 bytes, 8 for the count and 8 for each of the two words, and must end at
    // or below the reserved address.
    EXPECT_LE(set.rdi + 24, top);
    EXPECT_EQ(set.rdi % 8, 0u);
    EXPECT_EQ(Word(set.rdi), 2u);
    EXPECT_EQ(Word(set.rdi + 8), 6u);
    EXPECT_EQ(Word(set.rdi + 16), 5u);
    // The log holds the address in decimal, so 0x401000 appears as 4198400.
    EXPECT_EQ(kernel.Count("callFunction " + std::to_string(kRunCode)), 1);
    EXPECT_EQ(after.r64.rax, 42u);
}

TEST_F(DebuggeeCallRunTest, WithoutStackWordsNothingIsReservedAndRdiIsZero) {
    args.intRegs[1] = 9;
    ASSERT_EQ(RunDebuggeeCall(args, kRunCode, kRunReturn, &after), 0);
    // SetUp left 0x6666 in RDI, so a zero here was written by the call.
    EXPECT_EQ(kernel.lastSet.r64.rdi, 0u);
    EXPECT_EQ(kernel.Count("reserveStackSpace"), 0);
}

TEST_F(DebuggeeCallRunTest, CallsThatMustNotRun) {
    struct Case {
        const char* what;
        int words;
        int answer;
        int calls;
    };
    const Case cases[] = {
        {"thirty words still run", 30, 1, 1},
        {"thirty-one words make no call", 31, 1, 0},
        {"a failed call", 1, 0, 1},
    };
    for (const Case& c : cases) {
        // The kernel and args are shared by all rows, so the log is emptied and args rebuilt;
        // otherwise earlier calls and words would be counted again.
        kernel.log.clear();
        kernel.callAnswer = c.answer;
        args = DebuggeeCallArgs{};
        for (int i = 0; i < c.words; ++i) Push(static_cast<std::uint64_t>(i));
        // RunDebuggeeCall answers 0 only when the call was made and the kernel reported success.
        // Thirty-one words (no call) and a kernel answer of 0 both give 1.
        int expected = c.calls && c.answer ? 0 : 1;
        EXPECT_EQ(RunDebuggeeCall(args, kRunCode, kRunReturn, &after), expected) << c.what;
        int callsMade = 0;
        // The logged line continues with the address, so only its beginning is matched.
        for (const std::string& line : kernel.log) callsMade += line.rfind("callFunction", 0) == 0;
        EXPECT_EQ(callsMade, c.calls) << c.what;
        if (!c.calls) {
            // The refusal has to come before the thread's registers are touched.
            EXPECT_EQ(kernel.Count("setRegisters"), 0) << c.what;
        }
    }
}

}  // namespace

#endif
