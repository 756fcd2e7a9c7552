// The x64 unwinder over a fake debuggee: a module's function table and unwind information in
// sparse memory and a synthetic stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "evaluator_client.h"
#include "fake_kernel.h"
#include "x64_unwinder.h"

#ifdef DBEVAL32_X64

namespace {

constexpr std::uint64_t kImage = 0x10000;  // the fake memory's start
constexpr std::uint32_t kCode = 0x1000;    // the function's code
constexpr std::uint32_t kInfo = 0x2000;    // its unwind information
constexpr std::uint64_t kStack = 0x18000;  // rsp at the stop
constexpr std::uint64_t kReturn = 0x401234;

// An unwind code slot: offset in the prolog, operation, information.
std::uint16_t Code(int offset, int operation, int information) {
    return static_cast<std::uint16_t>(offset | (operation << 8) | (information << 12));
}

class X64UnwinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        evalClientOps = &kernel;
        // Code that is no epilog wherever the tests stop.
        std::memset(kernel.At(kImage + kCode), 0x90, 0x400);
    }
    void TearDown() override { evalClientOps = nullptr; }

    // Writes unwind information: version 1 with flags, the prolog size, the frame byte, the slots;
    // the count is the number of slots given.
    void Info(std::uint32_t rva, int flags, int prolog, int frame, std::initializer_list<std::uint16_t> slots) {
        std::uint8_t header[4] = {static_cast<std::uint8_t>(1 | (flags << 3)), static_cast<std::uint8_t>(prolog),
                                  static_cast<std::uint8_t>(slots.size()), static_cast<std::uint8_t>(frame)};
        kernel.PutBytes(kImage + rva, header, 4);
        std::uint64_t at = kImage + rva + 4;
        for (std::uint16_t s : slots) {
            kernel.Put(at, s);
            at += 2;
        }
    }
    std::uint64_t Unwind(dbeval32::RunFunc& entry, std::uint64_t pc) {
        return RemoteUnwind(0, kImage, pc, &entry, &regs, nullptr, nullptr, &frame, &restored);
    }
    bool RegsAre(const dbeval32::REGISTERS& expected) const { return std::memcmp(&regs, &expected, sizeof regs) == 0; }

    FakeKernel kernel;
    dbeval32::REGISTERS regs{};
    std::uint64_t frame = 0;
    std::uint8_t restored = 0xEE;
};

TEST(X64UnwinderTables, RegisterOffsetsAndSlotsPerCode) {
    // Each register number lands on its field of the record.
    dbeval32::REGISTERS r{};
    std::uint64_t* fields[16] = {&r.r64.rax, &r.r64.rcx, &r.r64.rdx, &r.r64.rbx, &r.r64.rsp, &r.r64.rbp,
                                 &r.r64.rsi, &r.r64.rdi, &r.r64.r8,  &r.r64.r9,  &r.r64.r10, &r.r64.r11,
                                 &r.r64.r12, &r.r64.r13, &r.r64.r14, &r.r64.r15};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(regoffs[i], reinterpret_cast<std::uint8_t*>(fields[i]) - reinterpret_cast<std::uint8_t*>(&r)) << i;
    struct Case {
        int operation, information, slots;
    } cases[] = {{0, 3, 1}, {1, 0, 2}, {1, 1, 3}, {2, 15, 1}, {3, 0, 1},  {4, 3, 2},
                 {5, 3, 3}, {6, 0, 1}, {8, 6, 2}, {9, 6, 3},  {10, 1, 1}, {15, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(get_unwindcode_increment(c.operation, c.information), c.slots) << c.operation << "/" << c.information;
}

// push rbp (ends at 1), sub rsp, 0x20 (ends at 5): the codes of the steps already made apply.
TEST_F(X64UnwinderTest, PushAndSmallAllocationAtEachPositionOfTheFunction) {
    struct Case {
        int pcOffset, frameByte;
        std::uint64_t rspAtPc;
        int count;
        bool rbpRestored;
    } cases[] = {
        {5, 0, kStack, 1, true},          // after the prolog
        {5, 5, kStack, 0, true},          // rbp is the frame register: not counted
        {0x40, 0, kStack, 1, true},       // in the body
        {1, 0, kStack + 0x20, 1, true},   // after the push: the allocation is skipped
        {0, 0, kStack + 0x28, 0, false},  // at the entry: only the return address
    };
    Info(kInfo, 0, 5, 0, {Code(5, 2, 3), Code(1, 0, 5)});
    kernel.Put(kStack + 0x20, std::uint64_t{0xBB});
    kernel.Put(kStack + 0x28, kReturn);
    for (const Case& c : cases) {
        kernel.At(kImage + kInfo)[3] = static_cast<std::uint8_t>(c.frameByte);
        regs = {};
        regs.r64.rsp = c.rspAtPc;
        regs.r64.rbp = c.frameByte ? c.rspAtPc : 0x1111;
        dbeval32::RunFunc entry{kCode, kCode + 0x80, kInfo};
        EXPECT_EQ(Unwind(entry, kImage + kCode + c.pcOffset), 0u);
        EXPECT_EQ(regs.r64.rsp, kStack + 48) << c.pcOffset;
        EXPECT_EQ(regs.r64.rip, kReturn) << c.pcOffset;
        EXPECT_EQ(restored, c.count) << c.pcOffset << " frame " << c.frameByte;
        EXPECT_EQ(regs.r64.rbp, c.rbpRestored ? 0xBBu : (c.frameByte ? c.rspAtPc : 0x1111u)) << c.pcOffset;
        EXPECT_EQ(frame, c.rspAtPc) << c.pcOffset;
    }
}

TEST_F(X64UnwinderTest, EpilogsAreEmulatedInsteadOfTheCodes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint64_t rsp, rbp;
        std::uint64_t savedAt;  // where the popped register lies
        std::uint64_t returnAt;
        std::uint64_t finalRsp;
        int count;
    } cases[] = {
        // add rsp, 0x28; pop rbx; ret
        {{0x48, 0x83, 0xC4, 0x28, 0x5B, 0xC3}, kStack, 0, kStack + 0x28, kStack + 0x30, kStack + 0x38, 1},
        // add rsp, 0x100; pop rbx; ret
        {{0x48, 0x81, 0xC4, 0x00, 0x01, 0x00, 0x00, 0x5B, 0xC3},
         kStack,
         0,
         kStack + 0x100,
         kStack + 0x108,
         kStack + 0x110,
         1},
        // lea rsp, [rbp + 0x10]; pop rbx; ret
        {{0x48, 0x8D, 0x65, 0x10, 0x5B, 0xC3}, kStack, kStack + 0x40, kStack + 0x50, kStack + 0x58, kStack + 0x60, 1},
        // lea rsp, [rbp + 0x200]; pop rbx; ret
        {{0x48, 0x8D, 0xA5, 0x00, 0x02, 0x00, 0x00, 0x5B, 0xC3},
         kStack,
         kStack + 0x40,
         kStack + 0x240,
         kStack + 0x248,
         kStack + 0x250,
         1},
        // pop rbx; ret 0x10
        {{0x5B, 0xC2, 0x10, 0x00}, kStack, 0, kStack, kStack + 8, kStack + 0x20, 1},
        // ret 0x8000: the count is unsigned
        {{0xC2, 0x00, 0x80}, kStack, 0, 0, kStack, kStack + 0x8008, 0},
    };
    // Codes that would give another answer if they were applied.
    Info(kInfo, 0, 1, 0, {Code(1, 0, 6)});
    for (const Case& c : cases) {
        kernel.PutBytes(kImage + kCode + 0x20, c.bytes.data(), c.bytes.size());
        if (c.savedAt) kernel.Put(c.savedAt, std::uint64_t{0xB0B});
        kernel.Put(c.returnAt, kReturn);
        regs = {};
        regs.r64.rsp = c.rsp;
        regs.r64.rbp = c.rbp;
        dbeval32::RunFunc entry{kCode, kCode + 0x80, kInfo};
        EXPECT_EQ(Unwind(entry, kImage + kCode + 0x20), 0u);
        EXPECT_EQ(regs.r64.rsp, c.finalRsp) << c.bytes.size();
        EXPECT_EQ(regs.r64.rip, kReturn) << c.bytes.size();
        EXPECT_EQ(restored, c.count) << c.bytes.size();
        EXPECT_EQ(regs.r64.rbx, c.savedAt ? 0xB0Bu : 0u) << c.bytes.size();
        EXPECT_EQ(regs.r64.rsi, 0u) << "no code applied";
        EXPECT_EQ(frame, c.rsp) << c.bytes.size();
        std::vector<std::uint8_t> nops(c.bytes.size(), 0x90);
        kernel.PutBytes(kImage + kCode + 0x20, nops.data(), nops.size());
    }
    // With a frame register the frame base is that register less the scaled offset, also in an
    // epilog: lea rsp, [rbp + 0x10]; pop rbx; ret.
    Info(kInfo, 0, 1, 0x15, {Code(1, 0, 6)});
    const std::uint8_t epilog[] = {0x48, 0x8D, 0x65, 0x10, 0x5B, 0xC3};
    kernel.PutBytes(kImage + kCode + 0x20, epilog, sizeof epilog);
    kernel.Put(kStack + 0x58, kReturn);
    regs = {};
    regs.r64.rsp = kStack;
    regs.r64.rbp = kStack + 0x40;
    dbeval32::RunFunc entry{kCode, kCode + 0x80, kInfo};
    EXPECT_EQ(Unwind(entry, kImage + kCode + 0x20), 0u);
    EXPECT_EQ(frame, kStack + 0x30);
    EXPECT_EQ(regs.r64.rsp, kStack + 0x60);
    EXPECT_EQ(regs.r64.rip, kReturn);
}

TEST_F(X64UnwinderTest, EpilogRecognition) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        int epilog;
    } cases[] = {
        {{0xC3}, 1},
        {{0x5D, 0xC3}, 1},
        {{0x41, 0x5F, 0x41, 0x5E, 0x5B, 0xC2, 0x08, 0x00}, 1},
        {{0x48, 0x83, 0xC4, 0x28, 0xC3}, 1},
        {{0x48, 0x8D, 0x65, 0xF0, 0x5D, 0xC3}, 1},
        {{0x48, 0x8D, 0xA5, 0x00, 0x01, 0x00, 0x00, 0xC3}, 1},
        {{0x49, 0x83, 0xC4, 0x28, 0xC3}, 0},        // add r12
        {{0x48, 0x83, 0xC5, 0x28, 0xC3}, 0},        // add rbp
        {{0x48, 0x83, 0xEC, 0x28, 0xC3}, 0},        // sub rsp
        {{0x4C, 0x8D, 0x65, 0x10, 0xC3}, 0},        // lea r12
        {{0x48, 0x8D, 0x64, 0x24, 0x08, 0xC3}, 0},  // lea with an index byte
        {{0x48, 0x8D, 0x25, 0, 0, 0, 0, 0xC3}, 0},  // lea without a displacement form
        {{0x48, 0x89, 0xC4, 0xC3}, 0},              // mov rsp, rax
        {{0x5B, 0x90, 0xC3}, 0},
        {{0xE8, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        kernel.PutBytes(kImage + kCode, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(is_epilog(kImage + kCode), c.epilog) << int(c.bytes[0]) << " " << c.bytes.size();
        std::vector<std::uint8_t> nops(c.bytes.size(), 0x90);
        kernel.PutBytes(kImage + kCode, nops.data(), nops.size());
    }
    // A failed read is not taken for "no epilog": a pop at the end of the mapped memory.
    kernel.memory.back() = 0x5B;
    EXPECT_EQ(is_epilog(kImage + 0x10000 - 1), -1);
}

TEST_F(X64UnwinderTest, MachineFramesEndTheUnwind) {
    struct Case {
        int information;
        std::uint64_t rip, rsp;
    } cases[] = {{0, 0xA0, 0xA3}, {1, 0xA1, 0xA4}, {2, 0, kStack}};
    for (int i = 0; i < 6; ++i) kernel.Put(kStack + 8u * i, std::uint64_t{0xA0u + i});
    for (const Case& c : cases) {
        Info(kInfo, 0, 0, 0, {Code(0, 10, c.information)});
        regs = {};
        regs.r64.rsp = kStack;
        dbeval32::RunFunc entry{kCode, kCode + 0x80, kInfo};
        EXPECT_EQ(Unwind(entry, kImage + kCode + 0x10), 0u);
        EXPECT_EQ(regs.r64.rip, c.rip) << c.information;
        EXPECT_EQ(regs.r64.rsp, c.rsp) << c.information;
    }
}

TEST_F(X64UnwinderTest, RefusedInformationAndCyclicEntriesLeaveTheRegisters) {
    regs.r64.rsp = kStack;
    regs.r64.rip = 0x777;
    kernel.Put(kStack, kReturn);
    dbeval32::REGISTERS before = regs;
    // Version 3.
    Info(kInfo, 0, 0, 0, {});
    kernel.At(kImage + kInfo)[0] = 3;
    dbeval32::RunFunc entry{kCode, kCode + 0x80, kInfo};
    EXPECT_EQ(Unwind(entry, kImage + kCode), 0u);
    EXPECT_TRUE(RegsAre(before));
    // An indirect entry that names itself, and two that name each other.
    kernel.Put(kImage + 0x3000, dbeval32::RunFunc{kCode, kCode + 0x80, 0x3001});
    kernel.Put(kImage + 0x3010, dbeval32::RunFunc{kCode, kCode + 0x80, 0x3021});
    kernel.Put(kImage + 0x3020, dbeval32::RunFunc{kCode, kCode + 0x80, 0x3011});
    for (std::uint32_t indirect : {0x3001u, 0x3011u}) {
        entry = {kCode, kCode + 0x80, indirect};
        kernel.reads.clear();
        EXPECT_EQ(Unwind(entry, kImage + kCode), 0u);
        EXPECT_TRUE(RegsAre(before));
        EXPECT_LT(kernel.reads.size(), 100u);
    }
    // Chained information whose chained entry leads back to it.
    Info(kInfo, 4, 0, 0, {});
    kernel.Put(kImage + kInfo + 4, dbeval32::RunFunc{kCode, kCode + 0x80, kInfo});
    entry = {kCode, kCode + 0x80, kInfo};
    kernel.reads.clear();
    EXPECT_EQ(Unwind(entry, kImage + kCode), 0u);
    EXPECT_TRUE(RegsAre(before));
    EXPECT_LT(kernel.reads.size(), 200u);
}

// A secondary function (push r12) chained to a primary with a frame register at an offset:
//   push rbp (1); push rsi (2); sub rsp, 0x48 (6); movaps [rsp+0x20], xmm6 (11);
//   mov [rsp+0x30], rbx (16); lea rbp, [rsp+0x40] (21)
class X64ChainedUnwindTest : public X64UnwinderTest {
protected:
    static constexpr std::uint64_t kPost = kStack + 8;  // rsp after the primary's prolog
    void SetUp() override {
        X64UnwinderTest::SetUp();
        Info(kInfo, 0, 21, 0x45,
             {Code(21, 3, 0), Code(16, 4, 3), 6, Code(11, 8, 6), 2, Code(6, 2, 8), Code(2, 0, 6), Code(1, 0, 5)});
        Info(kInfo + 0x40, 4, 2, 0, {Code(2, 0, 12)});
        kernel.Put(kImage + kInfo + 0x40 + 8, dbeval32::RunFunc{kCode, kCode + 0x80, kInfo});
        // An indirect entry leads to the secondary's.
        kernel.Put(kImage + 0x3000, dbeval32::RunFunc{kCode + 0x100, kCode + 0x180, kInfo + 0x40});
        kernel.Put(kStack, std::uint64_t{0xC12});
        kernel.Put(kPost + 0x30, std::uint64_t{0xCB});
        kernel.Put(kPost + 0x48, std::uint64_t{0xC5});
        kernel.Put(kPost + 0x50, std::uint64_t{0xCBB});
        kernel.Put(kPost + 0x58, kReturn);
    }
    void AtSecondaryBody() {
        regs = {};
        regs.r64.rsp = kStack;
        regs.r64.rbp = kPost + 0x40;
    }
    void CheckCaller() {
        EXPECT_EQ(regs.r64.rsp, kPost + 0x60);
        EXPECT_EQ(regs.r64.rip, kReturn);
        EXPECT_EQ(regs.r64.rbx, 0xCBu);
        EXPECT_EQ(regs.r64.rsi, 0xC5u);
        EXPECT_EQ(regs.r64.rbp, 0xCBBu);
    }
};

TEST_F(X64ChainedUnwindTest, EachInformationOfTheChainApplies) {
    AtSecondaryBody();
    dbeval32::RunFunc entry{kCode + 0x100, kCode + 0x180, 0x3001};
    EXPECT_EQ(Unwind(entry, kImage + kCode + 0x110), 0u);
    EXPECT_EQ(kernel.reads.front(), kImage + 0x3000) << "the indirect entry is read first";
    CheckCaller();
    EXPECT_EQ(regs.r64.r12, 0xC12u);
    EXPECT_EQ(frame, kPost) << "the frame register minus 16 times the offset";
    EXPECT_EQ(restored, 4) << "r12, rbx, xmm6, rsi; not the frame register";
    EXPECT_EQ(entry.start, kCode) << "the entry follows the chain";
}

TEST_F(X64ChainedUnwindTest, InsideThePrologBeforeTheFrameIsSetSavesAreFoundFromRsp) {
    regs = {};
    regs.r64.rsp = kPost;
    regs.r64.rbp = 0x5555;  // not yet the frame
    dbeval32::RunFunc entry{kCode, kCode + 0x80, kInfo};
    EXPECT_EQ(Unwind(entry, kImage + kCode + 16), 0u);
    CheckCaller();
    EXPECT_EQ(restored, 3);
    // Before the save of rbx: rbx keeps its value.
    regs = {};
    regs.r64.rsp = kPost;
    regs.r64.rbx = 0x42;
    entry = {kCode, kCode + 0x80, kInfo};
    EXPECT_EQ(Unwind(entry, kImage + kCode + 11), 0u);
    EXPECT_EQ(regs.r64.rbx, 0x42u);
    EXPECT_EQ(regs.r64.rsp, kPost + 0x60);
    EXPECT_EQ(restored, 2);
}

// Whichever read of a walk fails, the walk ends with 0 and the registers as they were; when it is
// the return address, rip is 0 as well so that the caller's walk stops.
TEST_F(X64ChainedUnwindTest, AFailedReadAnywhereLeavesTheRegisters) {
    struct Walk {
        const char* name;
        std::uint32_t unwindInfo;
        std::uint64_t pc;
        bool returnReadLast;
    } walks[] = {{"chained", 0x3001, kImage + kCode + 0x110, true}, {"epilog", kInfo, kImage + kCode + 0x40, false}};
    const std::uint8_t epilog[] = {0x48, 0x83, 0xC4, 0x48, 0x5E, 0x5D, 0xC3};
    kernel.PutBytes(kImage + kCode + 0x40, epilog, sizeof epilog);
    for (const Walk& w : walks) {
        std::uint32_t start = w.unwindInfo == kInfo ? kCode : kCode + 0x100;
        AtSecondaryBody();
        if (w.unwindInfo == kInfo) regs.r64.rsp = kPost;
        dbeval32::REGISTERS before = regs;
        dbeval32::RunFunc entry{start, start + 0x80, w.unwindInfo};
        kernel.reads.clear();
        Unwind(entry, w.pc);
        ASSERT_EQ(regs.r64.rip, kReturn) << w.name;
        std::size_t reads = kernel.reads.size();
        ASSERT_GT(reads, 3u) << w.name;
        for (std::size_t k = 0; k < reads; ++k) {
            regs = before;
            entry = {start, start + 0x80, w.unwindInfo};
            kernel.reads.clear();
            kernel.failingRead = k;
            restored = 0xEE;
            EXPECT_EQ(Unwind(entry, w.pc), 0u);
            dbeval32::REGISTERS expected = before;
            if (w.returnReadLast && k == reads - 1) expected.r64.rip = 0;
            EXPECT_TRUE(RegsAre(expected)) << w.name << " read " << k;
            EXPECT_EQ(restored, 0) << w.name << " read " << k;
        }
        kernel.failingRead = SIZE_MAX;
    }
}

// Random unwind data ends every walk, within the fake memory (the reads are bounds-checked by the
// fake; the host's sanitizer checks our own buffers).
TEST_F(X64UnwinderTest, RandomUnwindDataEndsEveryWalk) {
    std::mt19937 random(146);
    for (int round = 0; round < 2000; ++round) {
        for (std::uint32_t i = 0; i < 0x200; ++i) kernel.At(kImage + kInfo)[i] = static_cast<std::uint8_t>(random());
        for (std::uint32_t i = 0; i < 0x40; ++i) kernel.At(kImage + kCode)[i] = static_cast<std::uint8_t>(random());
        regs = {};
        regs.r64.rsp = kStack + (random() & 0xFF8);
        regs.r64.rbp = kStack + (random() & 0xFF8);
        dbeval32::RunFunc entry{kCode, kCode + 0x40, kInfo + static_cast<std::uint32_t>(random() & 0x1FF)};
        kernel.reads.clear();
        EXPECT_EQ(Unwind(entry, kImage + kCode + (random() & 0x3F)), 0u);
        EXPECT_LT(kernel.reads.size(), 40000u);
    }
}

}  // namespace

#endif
