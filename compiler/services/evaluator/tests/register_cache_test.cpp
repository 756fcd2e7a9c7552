// The register cache over a fake kernel: the record's layout mapped to the compiler's numbering,
// one read per operation, a write-back only after a change that keeps the kernel's trap flag and
// every byte the cache does not hold, and located reads and writes through the cache and memory.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler_fixture.h"
#include "debuggee_access.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "register_cache.h"

// The x86 target's cache has its own tests (register_cache_x86_test.cpp).
#ifndef QX_TARGET_X86

namespace {

class RegisterCacheTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // Every byte of the record different from its neighbours, so a wrong offset shows.
        std::uint8_t* r = kernel.RecordBytes();
        for (std::size_t i = 0; i < sizeof(dbeval32::REGISTERS); ++i) r[i] = static_cast<std::uint8_t>(i * 7 + 1);
        evalClientOps = &kernel;
        processState.state = kProcEvaluating;
        InvalidateRegs();
    }
    void TearDown() override {
        evalClientOps = nullptr;
        CompilerTest::TearDown();
    }
    std::uint64_t RecordWord(int offset) {
        std::uint64_t v;
        std::memcpy(&v, kernel.RecordBytes() + offset, 8);
        return v;
    }
    FakeKernel kernel;
};

TEST_F(RegisterCacheTest, TheKernelRecordMapsToTheCompilerNumbering) {
    struct Case {
        int reg;
        int offset;
    };
    const Case gprs[] = {{0, 0},  {1, 16},  {2, 24},  {3, 8},   {4, 120}, {5, 112}, {6, 32},   {7, 40},   {8, 48},
                         {9, 56}, {10, 64}, {11, 72}, {12, 80}, {13, 88}, {14, 96}, {15, 104}, {604, 128}};
    for (const Case& c : gprs) EXPECT_EQ(UserReg(c.reg), RecordWord(c.offset)) << "register " << c.reg;
    std::uint32_t flags;
    std::memcpy(&flags, kernel.RecordBytes() + 136, 4);
    EXPECT_EQ(UserReg(603), std::uint64_t{flags}) << "EFLAGS is zero-extended";
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(std::memcmp(UserRegAddr(16 + x), kernel.RecordBytes() + 324 + 16 * x, 16), 0) << "xmm" << x;
    // ah, ch, dh, bh: the second byte of rax, rcx, rdx, rbx.
    const int highByteOf[] = {0, 16, 24, 8};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(UserReg(598 + i), kernel.RecordBytes()[highByteOf[i] + 1]);
    for (int unknown : {-1, 32, 341, 602, 605}) EXPECT_EQ(UserRegAddr(unknown), nullptr) << unknown;
    EXPECT_EQ(kernel.Count("getRegisters"), 1);
}

TEST_F(RegisterCacheTest, OperationsReadOnceEachAndWriteNothingUnchanged) {
    for (int operation = 0; operation < 2; ++operation) {
        InvalidateRegs();
        UserReg(0);
        UserReg(604);
        UserReg(20);
        WriteRegs();
    }
    EXPECT_EQ(kernel.Count("getRegisters"), 2);
    EXPECT_EQ(kernel.Count("setRegisters"), 0);
}

TEST_F(RegisterCacheTest, AChangedRegisterIsWrittenBackOnceWithTheKernelsTrapFlagAndOtherBytes) {
    ValueLocation rbx{kLocRegister, 3, 0};
    std::uint64_t value = 0x1122334455667788;
    ASSERT_EQ(PutToAddress(&rbx, &value, 8), 0);
    EXPECT_EQ(kernel.Count("setRegisters"), 0) << "nothing moves before the operation ends";
    // Meanwhile the kernel sets the trap flag and changes the bytes the cache does not hold.
    std::uint32_t flags;
    std::memcpy(&flags, kernel.RecordBytes() + 136, 4);
    flags ^= 0x100;
    std::memcpy(kernel.RecordBytes() + 136, &flags, 4);
    for (int i = 140; i < 324; ++i) kernel.RecordBytes()[i] ^= 0x5A;
    dbeval32::REGISTERS fresh = kernel.regs;
    WriteRegs();
    ASSERT_EQ(kernel.Count("setRegisters"), 1);
    const auto* set = reinterpret_cast<const std::uint8_t*>(&kernel.lastSet);
    const auto* expected = reinterpret_cast<const std::uint8_t*>(&fresh);
    std::uint64_t written;
    std::memcpy(&written, set + 8, 8);
    EXPECT_EQ(written, value);
    std::uint32_t writtenFlags;
    std::memcpy(&writtenFlags, set + 136, 4);
    EXPECT_EQ(writtenFlags & 0x100, flags & 0x100);
    EXPECT_EQ(std::memcmp(set + 140, expected + 140, 324 - 140), 0);
    EXPECT_EQ(std::memcmp(set + 324 + 256, expected + 324 + 256, sizeof fresh - 324 - 256), 0);
    // The next operation changes nothing and writes nothing.
    InvalidateRegs();
    WriteRegs();
    EXPECT_EQ(kernel.Count("setRegisters"), 1);
}

TEST_F(RegisterCacheTest, OutsideAnEvaluationTheKernelIsNeitherReadNorWritten) {
    processState.state = kProcStopped;
    UserReg(0);
    processState.working.gpr[0] ^= 1;
    WriteRegs();
    EXPECT_TRUE(kernel.log.empty());
}

TEST_F(RegisterCacheTest, LocatedBytesComeFromRegistersPairsMemoryAndEvaluatorCopies) {
    // Pair 342 + 16 * 5 + 2: rdx low, rbp high.
    ValueLocation pair{kLocRegister, 342 + 16 * 5 + 2, 0};
    std::uint8_t bytes[16];
    ASSERT_EQ(FetchFromAddress(bytes, &pair, 16), 0);
    EXPECT_EQ(std::memcmp(bytes, kernel.RecordBytes() + 24, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 8, kernel.RecordBytes() + 112, 8), 0);
    ValueLocation xmmHigh{kLocRegister, 17, 8};
    ASSERT_EQ(FetchFromAddress(bytes, &xmmHigh, 8), 0);
    EXPECT_EQ(std::memcmp(bytes, kernel.RecordBytes() + 340 + 8, 8), 0);
    ValueLocation unknown{kLocRegister, 602, 0};
    EXPECT_EQ(FetchFromAddress(bytes, &unknown, 4), 1);

    kernel.Put<std::uint32_t>(0x10100, 0xCAFEF00D);
    kernel.unreadable.push_back({0x10200, 0x10300});
    ValueLocation memory{kLocDebuggee, 0, 0x10100};
    std::uint32_t word = 0;
    EXPECT_EQ(FetchFromAddress(&word, &memory, 4), 0);
    EXPECT_EQ(word, 0xCAFEF00D);
    memory.address = 0x101FE;
    EXPECT_EQ(FetchFromAddress(&word, &memory, 4), 1) << "two of four bytes are readable";
    std::uint64_t copy = 42;
    ValueLocation held{kLocCompiler, 0, reinterpret_cast<std::uintptr_t>(&copy)};
    std::uint64_t out = 0;
    EXPECT_EQ(FetchFromAddress(&out, &held, 8), 0);
    EXPECT_EQ(out, 42u);
    ValueLocation none{kLocNowhere, 0, 0};
    EXPECT_EQ(FetchFromAddress(&out, &none, 8), 1);

    evalClientOps = nullptr;
    memory.address = 0x10100;
    EXPECT_EQ(FetchFromAddress(&word, &memory, 4), -1);
    EXPECT_EQ(UserMemPut(0x10100, &word, 4), -1);
    EXPECT_EQ(ReserveStackSpace(0), 0u);
}

TEST_F(RegisterCacheTest, APairIsWrittenIntoBothHalves) {
    ValueLocation pair{kLocRegister, 342 + 16 * 9 + 8, 0};  // r8 low, r9 high
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    ASSERT_EQ(PutToAddress(&pair, bytes, 16), 0);
    std::uint64_t lo, hi;
    std::memcpy(&lo, bytes, 8);
    std::memcpy(&hi, bytes + 8, 8);
    EXPECT_EQ(UserReg(8), lo);
    EXPECT_EQ(UserReg(9), hi);
}

}  // namespace

#endif
