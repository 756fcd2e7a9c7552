// The routine's constant pool: offsets and sharing by form, the bytes written after the return with
// their fill, the limit of the pool's offsets, the checked real conversion, and the code that loads
// real operands onto the x87 stack.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "branch_records.h"
#include "checked_real_conversion.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "constant_pool_emission.h"
#include "diagnostics.h"
#include "locations.h"
#include "operand_encoding.h"
#include "pooled_constants.h"
#include "real_operands.h"
#include "register_needs.h"
#include "register_moves.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using Data = std::vector<std::uint8_t>;

// Builds constant nodes by hand, pools them and compares offsets and written bytes with literal
// expectations; further tests drive the real conversion and the x87 loading. The builders lay out
// value records as the pool code reads them, and the fixture keeps types and bytes alive because
// nodes only point to them. FlushAfterReturn plays the end of a routine: return, pool label, pool.
// The pool itself is a global, so a test that fills it without a completed flush resets it before
// it ends.
class PooledConstantsTest : public CodeGenTest {
protected:
    // Each record is allocated on its own, so pointers handed out stay valid while the vector
    // grows.
    TypeRecord* Type(std::uint8_t form, std::int32_t size, std::uint8_t realKind = 0) {
        types.push_back(std::make_unique<TypeRecord>());
        TypeRecord* t = types.back().get();
        t->form = form;
        t->size = size;
        t->align = 2;
        if (form == kFormReal) t->real.subtype = realKind;
        return t;
    }
    TypeRecord* RealOf(std::uint8_t kind) {
        // Indexed by the real kind, so the order must follow the kReal constants, and a kind above
        // 4 would read past the end.
        static const std::int32_t sizes[] = {6, 4, 8, 10, 8};
        return Type(kFormReal, sizes[kind], kind);
    }
    // A constant node over bytes the test keeps.
    Node* Const(TypeRecord* type, Data bytes) {
        // The node keeps a pointer to these bytes; the separate allocation keeps them in place
        // when the vector grows.
        data.push_back(std::make_unique<Data>(std::move(bytes)));
        return MakeConstNode(type, data.back()->data());
    }
    // Whatever the kind, the node gets the 10 bytes of the extended value, which is what
    // SameConstant compares and EmitReal reads. The kind affects only the type's size and the
    // format written.
    Node* Real(std::uint8_t kind, long double value) {
        Data b(16, 0);
        std::memcpy(b.data(), &value, 10);
        return Const(RealOf(kind), b);
    }
    // The 12 bytes before the characters of an Ansi or Unicode string, low byte first: code page
    // 1252 becomes E4 04. The four FF bytes are a reference count of -1, with which the run-time
    // library marks a constant string that is neither counted nor freed.
    static Data Header(std::uint16_t codePage, std::uint16_t elementSize, std::uint32_t length) {
        Data b = {static_cast<std::uint8_t>(codePage),
                  static_cast<std::uint8_t>(codePage >> 8),
                  static_cast<std::uint8_t>(elementSize),
                  static_cast<std::uint8_t>(elementSize >> 8),
                  0xFF,
                  0xFF,
                  0xFF,
                  0xFF};
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        return b;
    }
    // The length counts characters without the terminator. Passing another element size builds a
    // record that FlushConst refuses.
    Node* Ansi(const std::string& text, std::uint16_t codePage = 1252, std::uint16_t elementSize = 1) {
        Data b = Header(codePage, elementSize, static_cast<std::uint32_t>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        return Const(Type(kFormAnsiString, 4), b);
    }
    // Holds for ASCII text only: each character becomes its own byte and a zero high byte.
    Data Utf16(const std::string& text) {
        Data b;
        for (char c : text) {
            b.push_back(static_cast<std::uint8_t>(c));
            b.push_back(0);
        }
        return b;
    }
    Node* Unicode(const std::string& text, std::uint16_t codePage = 1200) {
        Data b = Header(codePage, 2, static_cast<std::uint32_t>(text.size()));
        Data chars = Utf16(text);
        b.insert(b.end(), chars.begin(), chars.end());
        b.insert(b.end(), {0, 0});
        return Const(Type(kFormUnicodeString, 4), b);
    }
    Node* Wide(const std::string& text) {
        auto n = static_cast<std::uint32_t>(text.size());
        // Only the low byte of the length is filled in, so the text must be shorter than 256
        // characters. It counts characters, as in the value record; the pool doubles it.
        Data b = {static_cast<std::uint8_t>(n), 0, 0, 0};
        Data chars = Utf16(text);
        b.insert(b.end(), chars.begin(), chars.end());
        b.insert(b.end(), {0, 0});
        return Const(Type(kFormWideString, 4), b);
    }
    // The pool written after a RET where its label stands; the bytes after the RET.
    Data FlushAfterReturn() {
        // The RET stands in for the routine's end and is cut off from the returned bytes.
        GenByte(0xC3);
        start = CodeOffset();
        // The label has to be set before the flush, at the first pool byte, since the offsets
        // count from there.
        SetLabel(ConstPoolLabel());
        x86::FlushConst();
        Bytes all = Emitted();
        // The start is a code offset while the emitted bytes begin at mark, hence the difference.
        return Data(all.begin() + (start - mark), all.end());
    }
    std::vector<std::unique_ptr<TypeRecord>> types;
    std::vector<std::unique_ptr<Data>> data;
    std::int32_t start = 0;
};

// Two separate nodes with equal text must share one entry, and both loads must address its
// characters at offset 12, behind the header. The entry is 12 + 3 + 1 = 16 bytes, already a
// multiple of four.
TEST_F(PooledConstantsTest, AStringUsedTwiceIsPooledOnceAndAddressedBehindItsHeader) {
    Node* first = Ansi("abc");
    Node* second = Ansi("abc");
    for (Node* n : {first, second}) {
        SetPoolOffset(n, x86::BufferConstChecked(n));
        SetLoc(n, kLocImm);
        LoadAddrToReg(n, RegBit(kEAX));
        // Given back so that the second load can use EAX as well and yields the same instruction.
        FreeLoc(kEAX);
    }
    EXPECT_EQ(PoolOffsetOf(first), 12);
    EXPECT_EQ(PoolOffsetOf(second), 12);
    Data pool = FlushAfterReturn();
    EXPECT_EQ(HexOf(pool), "E4 04 01 00 FF FF FF FF 03 00 00 00 61 62 63 00") << "16 bytes, no fill";
    // The displacements are compared only after the routine has been ended in the table.
    EndProcInTable(routine, 0, nullptr);
    // Both LEAs address the pool's first entry + 12 from the routine's start.
    Bytes code = Emitted();
    ASSERT_GE(code.size(), 12u);
    // Each LEA is six bytes long: opcode, ModRM and a four-byte displacement, so the second starts
    // at 6 and its displacement at 8.
    for (std::size_t lea : {std::size_t{0}, std::size_t{6}}) {
        EXPECT_EQ(code[lea], 0x8D);
        std::uint32_t disp = 0;
        std::memcpy(&disp, &code[lea + 2], 4);
        EXPECT_EQ(static_cast<std::int32_t>(disp), start + 12);
    }
    EXPECT_EQ(x86::constPool.head, nullptr) << "the pool is empty after it is written";
}

// Every expected offset depends on the steps before it, so a step cannot be moved or dropped
// without recomputing the rest. The thirteen distinct entries take slots of 4, 8, 12, 20, 20, 12,
// 8, 4, 4, 12, 32, 20 and 8 bytes, 164 in all; the other six steps must find an entry and add
// nothing.
TEST_F(PooledConstantsTest, OffsetsSizesAndSharingByForm) {
    TypeRecord* record12 = Type(kFormRecord, 12);
    TypeRecord* record4 = Type(kFormRecord, 4);
    TypeRecord* set32 = Type(kFormSet, 32);
    Data twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Step {
        Node* node;
        std::int32_t offset;
    };
    // For strings the expected value is written as entry start plus header: 12 bytes for Ansi and
    // Unicode strings, 4 for a WideString.
    const Step steps[] = {
        {Real(kRealSingle, 1.5L), 0},         // 4 bytes
        {Real(kRealDouble, 1.5L), 4},         // the same value, another size: apart
        {Real(kRealSingle, 1.5L), 0},         // shared
        {Real(kRealExtended, 1.5L), 12},      // 10 bytes and 2 of fill
        {Ansi("hello"), 24 + 12},             // 18 bytes, 20 reserved
        {Unicode("hi"), 44 + 12},             // 18 bytes, 20 reserved
        {Wide("hi"), 64 + 4},                 // 10 bytes, 12 reserved
        {Wide("hi"), 64 + 4},                 // shared
        {Unicode("hi"), 44 + 12},             // shared, not with the WideString
        {Int64(5), 76},                       // 8 bytes
        {Int64(5), 76},                       // shared
        {Int(7), 84},                         // the value held in the node
        {Const(record4, {7, 0, 0, 0}), 88},   // the same bytes, but the Integer's are in its node
        {Int(7), 84},                         // shared
        {Const(record12, twelve), 92},        // data pointed to
        {Const(record12, twelve), 92},        // shared
        {Const(set32, Data(32, 0xAA)), 104},  // 32 bytes
        {Ansi("hello", 65001), 136 + 12},     // another code page is another string
        {Real(kRealDouble, 2.5L), 156},       // 8 bytes after the string's 20
    };
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(x86::BufferConst(steps[i].node), steps[i].offset) << "step " << i;
    Data pool = FlushAfterReturn();
    // The last entry starts at 156 and takes 8 bytes.
    ASSERT_EQ(pool.size(), 164u);
    auto at = [&](std::size_t from, std::size_t n) {
        return HexOf(Bytes(pool.begin() + from, pool.begin() + from + n));
    };
    EXPECT_EQ(at(0, 4), "00 00 C0 3F");
    EXPECT_EQ(at(4, 8), "00 00 00 00 00 00 F8 3F");
    EXPECT_EQ(at(12, 12), "00 00 00 00 00 00 00 C0 FF 3F 00 00") << "Extended: 10 bytes and 2 of fill";
    // Three zeros follow the five characters: the terminator and two bytes of fill, 18 rounded up
    // to 20.
    EXPECT_EQ(at(24, 20), "E4 04 01 00 FF FF FF FF 05 00 00 00 68 65 6C 6C 6F 00 00 00");
    // The header's length stays 2, in characters; the last four zeros are the two-byte terminator
    // and two bytes of fill.
    EXPECT_EQ(at(44, 20), "B0 04 02 00 FF FF FF FF 02 00 00 00 68 00 69 00 00 00 00 00");
    EXPECT_EQ(at(64, 12), "04 00 00 00 68 00 69 00 00 00 00 00") << "the length in bytes";
    EXPECT_EQ(at(76, 8), "05 00 00 00 00 00 00 00");
    // Two entries side by side with the same bytes: the Integer 7, taken from its node, and the
    // 4-byte record, taken from the data its node points to.
    EXPECT_EQ(at(84, 8), "07 00 00 00 07 00 00 00");
    EXPECT_EQ(at(92, 12), "01 02 03 04 05 06 07 08 09 0A 0B 0C");
    EXPECT_EQ(at(156, 8), "00 00 00 00 00 00 04 40");
}

// FlushAfterReturn still makes and sets the pool label; with no entries nothing may follow the
// RET.
TEST_F(PooledConstantsTest, FlushingAnEmptyPoolWritesNothing) {
    EXPECT_EQ(FlushAfterReturn().size(), 0u);
    EXPECT_EQ(x86::GetBufferedConstAlignCode(), 2);
}

TEST_F(PooledConstantsTest, OffsetsBeyondTwentyFourBitsAreReported) {
    // Four bytes are enough behind a type of 0xFFFFF4 bytes, because entries of different size are
    // told apart before their data is read and this pool is never written.
    Data small(4, 0);
    EXPECT_EQ(x86::BufferConstChecked(Const(Type(kFormRecord, 0xFFFFF4), small)), 0);
    host.messages.clear();
    // The first slot is a multiple of four already, so the second entry starts at exactly
    // 0xFFFFF4, still below the limit of 0x1000000.
    EXPECT_EQ(x86::BufferConstChecked(Const(Type(kFormRecord, 12), Data(12, 1))), 0xFFFFF4);
    EXPECT_TRUE(host.messages.empty());
    // The next entry would start at 0x1000000.
    EXPECT_EQ(x86::BufferConstChecked(Const(Type(kFormRecord, 12), Data(12, 2))), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("E2283 Too many local constants.  Use shorter procedures"), std::string::npos)
        << host.messages[0].text;
    // Reset instead of flushed: a flush would read 0xFFFFF4 bytes from the four-byte buffer.
    x86::ResetConstPool();
}

// Pooling accepts both records, as it looks only at sizes and bytes; the layout is checked when
// the entry is written.
TEST_F(PooledConstantsTest, StringLayoutsTheRunTimeCannotReadAreInternalErrors) {
    struct Case {
        Node* node;
        const char* failure;
    };
    const Case cases[] = {
        {Ansi("ab", 1252, 2), "F2084 Internal Error: C4311"},
        {Unicode("ab", 1252), "F2084 Internal Error: C4312"},
    };
    for (const Case& c : cases) {
        // A flush that fails does not reach its own reset, so the refused entry would still be at
        // the head for the next case.
        x86::ResetConstPool();
        x86::BufferConst(c.node);
        std::string failure = FailureOf([] { x86::FlushConst(); });
        EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
    }
    x86::ResetConstPool();
}

// Comp rounds halves to the even integer: 0.5 gives 0, while 1.5 and 2.5 both give 2. Two to the
// 63rd is one more than the largest Int64 and wraps to the smallest. A 6-byte real has its
// exponent in the first byte, 81 for 1.0, and its sign in the top bit of the last; 1e40 is beyond
// its range and saturates the exponent to FF.
TEST_F(PooledConstantsTest, CheckedConversionReportsOverflow) {
    struct Case {
        std::uint8_t kind;
        long double value;
        const char* bytes;
        bool overflow;
    };
    const Case cases[] = {
        {kRealComp, 0.5L, "00 00 00 00 00 00 00 00", false},
        {kRealComp, 1.5L, "02 00 00 00 00 00 00 00", false},
        {kRealComp, 2.5L, "02 00 00 00 00 00 00 00", false},
        {kRealComp, 9223372036854775808.0L, "00 00 00 00 00 00 00 80", true},
        {kReal48, 1.0L, "81 00 00 00 00 00", false},
        {kReal48, -1.0L, "81 00 00 00 00 80", false},
        {kReal48, 1e40L, "FF", true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since two of them expect the same message and the others none.
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        std::uint8_t out[16] = {};
        x86::ConvertRealChecked(RealOf(c.kind), c.value, out);
        std::string expected = c.bytes;
        // A byte prints as two digits with a space between bytes, so 23 characters mean 8 bytes.
        // For "FF" this compares the first byte alone, the exponent.
        EXPECT_EQ(HexOf(Bytes(out, out + (expected.size() + 1) / 3)), expected) << static_cast<double>(c.value);
        bool reported =
            !host.messages.empty() &&
            host.messages[0].text.find("E2099 Overflow in conversion or arithmetic operation") != std::string::npos;
        EXPECT_EQ(reported, c.overflow) << static_cast<double>(c.value);
    }
}

// The 6-byte real takes a MOV and a CALL of five bytes each, the Double a single FLD of six, 16 in
// all. The depth must rise by one on both paths, though the first value is pushed inside the
// helper.
TEST_F(PooledConstantsTest, ASixByteRealIsLoadedThroughTheRunTimeWithItsAddressInEax) {
    Symbol* r48 = Global("R48", RealOf(kReal48));
    Symbol* d = Global("D", RealOf(kRealDouble));
    Node* n48 = reinterpret_cast<Node*>(r48);
    Node* nd = reinterpret_cast<Node*>(d);
    x86::FpuLoadValue(n48);
    EXPECT_EQ(cg.fpuDepth, 1);
    EXPECT_EQ(cg.freeRegs & RegBit(kEAX), RegBit(kEAX)) << "EAX is free again";
    x86::FpuLoadValue(nd);
    EXPECT_EQ(cg.fpuDepth, 2);
    Bytes code = Emitted();
    ASSERT_EQ(code.size(), 16u) << HexOf(code);
    EXPECT_EQ(code[0], 0xB8) << "MOV EAX, offset R48";
    EXPECT_EQ(code[5], 0xE8) << "CALL";
    EXPECT_EQ(HexOf(Bytes(code.begin() + 10, code.begin() + 12)), "DD 05") << "FLD QWORD [D]";
    std::vector<std::string> targets;
    for (const Fix& f : EmittedFixes()) targets.push_back(f.target ? f.target->name : "");
    // The fixes in code order prove the sequence: address of R48, then the helper, then D, which
    // is loaded without a helper.
    EXPECT_EQ(targets, (std::vector<std::string>{"R48", "@real2ext", "D"}));
}

// A global needs less than a call, so the source goes first. The destination then only gets its
// absolute location: Dest is missing from the fixes because evaluating it emits nothing.
TEST_F(PooledConstantsTest, ACheapDestinationIsEvaluatedAfterTheSourceIsLoaded) {
    Symbol* dest = Global("Dest", RealOf(kRealDouble));
    Symbol* src = Global("Src", RealOf(kReal48));
    x86::GenRealOperands(reinterpret_cast<Node*>(dest), reinterpret_cast<Node*>(src));
    EXPECT_EQ(cg.fpuDepth, 1);
    EXPECT_EQ(LocOf(reinterpret_cast<Node*>(dest)), kLocAbs);
    std::vector<std::string> targets;
    for (const Fix& f : EmittedFixes()) targets.push_back(f.target ? f.target->name : "");
    EXPECT_EQ(targets, (std::vector<std::string>{"Src", "@real2ext"}));
}

// Both halves of the test matter: the cast's own type must be the 6-byte real and its operand a
// real of whichever kind. A plain 6-byte constant fails because it is not a conversion node.
TEST_F(PooledConstantsTest, CastsToTheSixByteRealOfRealOperands) {
    struct Case {
        std::uint8_t target;
        Node* operand;
        bool expected;
    };
    const Case cases[] = {
        {kReal48, Real(kRealDouble, 1.0L), true},
        {kReal48, Real(kReal48, 1.0L), true},
        {kRealDouble, Real(kRealSingle, 1.0L), false},
        {kReal48, Int(1), false},
    };
    for (const Case& c : cases) {
        Node* cast = MakeOp(kNodeConvert, RealOf(c.target), c.operand, nullptr);
        EXPECT_EQ(x86::IsReal48CastOfReal(cast), c.expected) << int{c.target};
    }
    EXPECT_FALSE(x86::IsReal48CastOfReal(Real(kReal48, 1.0L))) << "no cast";
}

// Covers the two paths behind an expensive destination: a source that fits the free registers is
// simply loaded, one that does not makes the destination's address go over the stack.
TEST_F(PooledConstantsTest, ADestinationNeedingACallIsEvaluatedFirstAndKeptAcrossTheSource) {
    // The operands stand at their locations already (temporary nodes): evaluating them emits nothing.
    struct Case {
        RegNeed srcNeed;
        bool spilled;
    };
    for (const Case& c : {Case{0, false}, Case{kNeedGMask, true}}) {
        StartRoutine();
        Node* dest = At(kLocFrame, RealOf(kRealDouble), -8);
        Node* src = At(kLocFrame, RealOf(kRealDouble), -16);
        // Not less than a call, so GenRealOperands cannot take its path that loads the source
        // first.
        SetNeed(dest, kCallNeed);
        SetNeed(src, c.srcNeed);
        x86::GenRealOperands(dest, src);
        std::string code = HexOf(Emitted());
        EXPECT_EQ(cg.fpuDepth, 1);
        // Every push has been matched by a pop, also on the path without either.
        EXPECT_EQ(cg.stackAdjust, 0);
        if (!c.spilled) {
            EXPECT_EQ(code, "DD 45 F0") << "FLD QWORD [EBP-16]";
            EXPECT_EQ(LocOf(dest), kLocFrame);
            continue;
        }
        // The destination's address is pushed around the source's load and popped into a register.
        ASSERT_GE(code.size(), 8u);
        EXPECT_NE(code.find("DD 45 F0"), std::string::npos) << code;
        // An indirect location is kLocInd plus the register, so the difference is the register
        // that received the address.
        int reg = LocOf(dest) - kLocInd;
        ASSERT_TRUE(reg >= 0 && reg < 8) << LocOf(dest);
        // POP of a register is the single byte 58 plus its hardware number, the last two hex
        // digits of the code.
        EXPECT_EQ(code.substr(code.size() - 2), HexOf(Bytes{static_cast<std::uint8_t>(0x58 + HardwareReg(reg))}))
            << code;
        EXPECT_LT(code.find("DD 45 F0"), code.size() - 2) << "the load comes before the pop";
    }
}

}  // namespace
