// Conversion between a Win64 CONTEXT record and regs64: every field lands where the record keeps
// it (the record orders registers and segments differently), fields regs64 lacks survive a round
// trip, and the fields the block does not take from the record stay as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "ContextPacking.h"

using w64::W64Context;

namespace {

// A record whose every byte differs from its neighbours, so that a field read from the wrong
// place or with the wrong width shows.
W64Context patternedRecord() {
    W64Context rec;
    auto* b = reinterpret_cast<unsigned char*>(&rec);
    for (size_t i = 0; i < sizeof rec; ++i) {
        b[i] = static_cast<unsigned char>(i * 7 + 3 + i / 256);
    }
    return rec;
}

template <class T>
T at(const W64Context& rec, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&rec) + offset, sizeof v);
    return v;
}

struct Field {
    const char* name;
    size_t recordOffset;  // in the Win64 CONTEXT record
    size_t size;
    size_t regsOffset;  // in regs64
};

// The Win64 record's layout, written out independently of the conversion.
const Field kFields[] = {
    {"rax", 120, 8, offsetof(regs64, rax)},
    {"rbx", 144, 8, offsetof(regs64, rbx)},
    {"rcx", 128, 8, offsetof(regs64, rcx)},
    {"rdx", 136, 8, offsetof(regs64, rdx)},
    {"rsi", 168, 8, offsetof(regs64, rsi)},
    {"rdi", 176, 8, offsetof(regs64, rdi)},
    {"r8", 184, 8, offsetof(regs64, r8)},
    {"r9", 192, 8, offsetof(regs64, r9)},
    {"r10", 200, 8, offsetof(regs64, r10)},
    {"r11", 208, 8, offsetof(regs64, r11)},
    {"r12", 216, 8, offsetof(regs64, r12)},
    {"r13", 224, 8, offsetof(regs64, r13)},
    {"r14", 232, 8, offsetof(regs64, r14)},
    {"r15", 240, 8, offsetof(regs64, r15)},
    {"rbp", 160, 8, offsetof(regs64, rbp)},
    {"rsp", 152, 8, offsetof(regs64, rsp)},
    {"rip", 248, 8, offsetof(regs64, rip)},
    {"efl", 68, 4, offsetof(regs64, efl)},
    {"cs", 56, 2, offsetof(regs64, cs)},
    {"ds", 58, 2, offsetof(regs64, ds)},
    {"ss", 66, 2, offsetof(regs64, ss)},
    {"es", 60, 2, offsetof(regs64, es)},
    {"fs", 62, 2, offsetof(regs64, fs)},
    {"gs", 64, 2, offsetof(regs64, gs)},
    {"ControlWord", 256, 2, offsetof(regs64, fsa64) + 0},
    {"StatusWord", 258, 2, offsetof(regs64, fsa64) + 2},
    {"TagWord", 260, 1, offsetof(regs64, fsa64) + 4},
    {"ErrorOpcode", 262, 2, offsetof(regs64, fsa64) + 6},
    {"ErrorOffset", 264, 4, offsetof(regs64, fsa64) + 8},
    {"ErrorSelector", 268, 2, offsetof(regs64, fsa64) + 12},
    {"DataOffset", 272, 4, offsetof(regs64, fsa64) + 16},
    {"DataSelector", 276, 2, offsetof(regs64, fsa64) + 20},
    {"MxCsr", 280, 4, offsetof(regs64, fsa64) + 24},
    {"MxCsr_Mask", 284, 4, offsetof(regs64, fsa64) + 28},
    {"FloatRegisters", 288, 128, offsetof(regs64, fsa64) + 32},
    {"XmmRegisters", 416, 256, offsetof(regs64, fsa64) + 160},
};

}  // namespace

TEST(ContextPacking, EveryRegisterComesFromItsPlaceInTheRecord) {
    W64Context rec = patternedRecord();
    regs64 r;
    std::memset(&r, 0xA5, sizeof r);
    w64::contextToRegs(rec, r);
    const auto* rb = reinterpret_cast<const unsigned char*>(&r);
    const auto* cb = reinterpret_cast<const unsigned char*>(&rec);
    for (const Field& f : kFields) {
        EXPECT_EQ(std::memcmp(rb + f.regsOffset, cb + f.recordOffset, f.size), 0) << f.name;
    }
    // What the block does not take from the record keeps its value: fs0, pad and the save area's
    // reserved bytes.
    for (size_t i = offsetof(regs64, fs0); i < offsetof(regs64, fsa64); ++i) {
        EXPECT_EQ(rb[i], 0xA5) << "byte " << i;
    }
    const DbkXmmSave& s = r.fsa64;
    EXPECT_EQ(s.Reserved1, 0xA5);
    EXPECT_EQ(s.Reserved2, 0xA5A5);
    EXPECT_EQ(s.Reserved3, 0xA5A5);
    for (unsigned char c : s.Reserved4) {
        ASSERT_EQ(c, 0xA5);
    }
}

TEST(ContextPacking, RoundTripGivesTheRecordBackUnchanged) {
    const W64Context received = patternedRecord();
    regs64 r{};
    w64::contextToRegs(received, r);
    W64Context back = received;
    w64::regsToContext(r, back);
    EXPECT_EQ(std::memcmp(&back, &received, sizeof back), 0);
}

TEST(ContextPacking, WritingBackChangesOnlyTheFieldsTheBlockHolds) {
    const W64Context received = patternedRecord();
    regs64 r;
    std::memset(&r, 0x5A, sizeof r);
    W64Context out = received;
    w64::regsToContext(r, out);

    const auto* ob = reinterpret_cast<const unsigned char*>(&out);
    const auto* cb = reinterpret_cast<const unsigned char*>(&received);
    bool written[sizeof(W64Context)] = {};
    for (const Field& f : kFields) {
        for (size_t i = 0; i < f.size; ++i) {
            written[f.recordOffset + i] = true;
        }
    }
    for (size_t i = 0; i < sizeof out; ++i) {
        ASSERT_EQ(ob[i], written[i] ? 0x5A : cb[i]) << "record byte " << i;
    }
    // The debug registers, the top-level MxCsr and the vector registers are among the kept fields.
    EXPECT_EQ(at<uint64_t>(out, 72), at<uint64_t>(received, 72));
    EXPECT_EQ(at<uint32_t>(out, 52), at<uint32_t>(received, 52));
    EXPECT_EQ(at<uint64_t>(out, 768), at<uint64_t>(received, 768));
}

TEST(ContextPacking, NamedValuesLandInTheirRegisters) {
    W64Context rec{};
    const uint64_t rip = 0x00007FF6'12345678ull, rcx = 0x1111'2222'3333'4444ull;
    std::memcpy(reinterpret_cast<unsigned char*>(&rec) + 248, &rip, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&rec) + 128, &rcx, 8);
    regs64 r{};
    w64::contextToRegs(rec, r);
    EXPECT_EQ(r.rip, rip);
    EXPECT_EQ(r.rcx, rcx);
    EXPECT_EQ(r.rbx, 0u);
#ifdef _WIN64
    // The system's own record agrees.
    CONTEXT sys{};
    sys.Rip = rip;
    sys.Rcx = rcx;
    sys.SegSs = 0x2B;
    sys.FltSave.XmmRegisters[15].Low = 0xDEADBEEF;
    regs64 s{};
    w64::contextToRegs(sys, s);
    EXPECT_EQ(s.rip, rip);
    EXPECT_EQ(s.rcx, rcx);
    EXPECT_EQ(s.ss, 0x2B);
    EXPECT_EQ(s.fsa64.XmmRegisters[15].Low, 0xDEADBEEFu);
#endif
}
