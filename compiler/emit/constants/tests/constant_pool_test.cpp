// The unit's constant pool: each distinct constant once at its alignment, strings with their
// headers and the offset behind them; the pool written through the output interface and emptied;
// real constants in their format with the overflow reported; the interface's code maps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code_emitters.h"
#include "code_gen_context.h"
#include "constant_pool.h"
#include "constant_values.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "output_interface.h"
#include "constant_values.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pools constants into the current unit's code generation state, checks the offsets BufferConst
// returns, then writes the pool into the code buffer and compares the bytes. The offsets count
// from the start of the pool, and each new constant lands behind the earlier ones, so the order of
// calls within a test fixes the expected numbers. A second fixture builds on the first and drives
// an output interface made from the same state, whose bytes and fixups are read back from the
// emission buffer.
class ConstantPoolTest : public EmissionTest {
protected:
    void TearDown() override {
        // The unit is finished while the base fixture still stands, since the base's TearDown may
        // take away what the unit's state rests on.
        UnitFinishCG(unit);
        EmissionTest::TearDown();
    }
    // The pool written at the current offset: its bytes.
    Bytes Flushed() {
        // The offset is taken before the flush, so the result holds only what FlushConst appended,
        // and is empty when nothing was pooled.
        std::int32_t from = CodeOffset();
        FlushConst();
        Bytes code = Code();
        return Bytes(code.begin() + from, code.end());
    }
    // Copies the first count bytes behind the node's value pointer; for a string node these start
    // with the header, so "abc" needs 12 + 3 = 15 to reach its last character.
    static Bytes ValueBytes(const Node* n, std::size_t count) {
        const auto* v = static_cast<const std::uint8_t*>(n->value);
        return Bytes(v, v + count);
    }
    // Builds a real constant whose value points into reals. Growing the vector may move its
    // elements and leave earlier nodes pointing at the old storage, so each node is pooled before
    // Real is called again.
    Node* Real(TypeRecord* type, long double x) {
        reals.push_back(x);
        auto* n = static_cast<Node*>(ExprAllocZ(kNodeConstSize));
        n->kind = kNodeConst;
        n->type = type;
        n->value = &reals.back();
        return n;
    }
    std::vector<long double> reals = std::vector<long double>(0);
};

TEST_F(ConstantPoolTest, StringsArePooledOnceBehindTheirHeaders) {
    Node* abc = MakeAnsiStringConstFromToken("abc", 3);
    std::int32_t first = BufferConst(abc);
    EXPECT_EQ(first, 12) << "the offset points behind the 12-byte header";
    EXPECT_EQ(BufferConst(MakeAnsiStringConstFromToken("abc", 3)), first) << "one literal used twice";
    Node* de = MakeAnsiStringConstFromToken("de", 2);
    // "abc" fills 12 + 3 + 1 = 16 bytes with its terminator, so "de" starts at 16 and its
    // characters at 28.
    EXPECT_EQ(BufferConst(de), 16 + 12) << "\"abc\" takes 16 bytes";
    const char16_t wide[] = u"ab";
    Node* w = MakeWideStringConst(wide, 2);
    // "de" ends at 16 + 15 = 31, the next start is rounded up to 32, and the 4-byte length in
    // front of the characters gives 36.
    EXPECT_EQ(BufferConst(w), 16 + 16 + 4) << "\"de\" takes 15 bytes, aligned to 4";
    Node* u = MakeUnicodeStringConst(wide, 2);
    // The WideString ends at 32 + 10 = 42, rounded up to 44; with the 12-byte header the
    // characters start at 56.
    EXPECT_EQ(BufferConst(u), 16 + 16 + 12 + 12) << "a WideString of 2 takes 10 bytes, aligned to 4";

    Bytes pool = Flushed();
    Bytes expected = ValueBytes(abc, 15);
    expected.push_back(0);
    Bytes d = ValueBytes(de, 14);
    expected.insert(expected.end(), d.begin(), d.end());
    expected.push_back(0);
    expected.push_back(0);  // to 4
    // The length in front of a WideString counts bytes, 4 for two characters; behind the
    // characters come the 2-byte terminator and 2 bytes of padding up to 44.
    expected.insert(expected.end(), {4, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0});
    Bytes uc = ValueBytes(u, 16);
    expected.insert(expected.end(), uc.begin(), uc.end());
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(pool, expected);
    EXPECT_TRUE(Flushed().empty()) << "the pool is emptied";
    EXPECT_EQ(BufferConst(abc), 12) << "and starts again";
}

// A real is pooled in its format at its size's alignment; one that does not fit is reported and
// pooled clamped.
TEST_F(ConstantPoolTest, RealsTakeTheirFormat) {
    TypeRecord real48{};
    real48.form = kFormReal;
    real48.real.subtype = kReal48;
    real48.size = 6;
    TypeRecord dbl{};
    dbl.form = kFormReal;
    dbl.real.subtype = kRealDouble;
    dbl.size = 8;
    EXPECT_EQ(BufferConst(Real(&real48, 1.0L)), 0);
    // The 6-byte real ends at 6, so the Double moves up to 8 and bytes 6 and 7 become zero
    // padding.
    EXPECT_EQ(BufferConst(Real(&dbl, 0.5L)), 8) << "a Double at 8";
    EXPECT_EQ(BufferConst(Real(&real48, 1.0L)), 0);
    // Cleared so that the count below covers just the message of the value that overflows.
    host.messages.clear();
    EXPECT_EQ(BufferConst(Real(&real48, 1e40L)), 16);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "E2099 Overflow in conversion or arithmetic operation");
    Bytes pool = Flushed();
    // The clamped 6-byte real starts at 16, directly behind the Double, and nothing pads the end:
    // 16 + 6 = 22.
    ASSERT_EQ(pool.size(), 22u);
    // A 6-byte real keeps its exponent in the first byte, biased by 129, so 1.0 starts with 0x81
    // and has an empty mantissa.
    EXPECT_EQ(Bytes(pool.begin(), pool.begin() + 8), (Bytes{0x81, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(pool.begin() + 8, pool.begin() + 16), (Bytes{0, 0, 0, 0, 0, 0, 0xE0, 0x3F}));
    // 1e40 lies above the format's limit of about 1.7e38, so the exponent byte stands at its
    // maximum.
    EXPECT_EQ(pool[16], 0xFF);
}

// An ordinal constant whose address a typed constant takes (`P: Pointer = @C`) is pooled as its
// bytes, which the node holds in its value slot, not behind a pointer there.
TEST_F(ConstantPoolTest, AnOrdinalIsPooledFromTheValueItHolds) {
    TypeRecord word{};
    word.form = kFormInteger;
    word.size = 2;
    auto* n = static_cast<Node*>(ExprAllocZ(kNodeConstSize));
    n->kind = kNodeConst;
    n->type = &word;
    n->ivalue = 0x1234;
    EXPECT_EQ(BufferConst(n), 0);
    EXPECT_EQ(BufferConst(n), 0) << "one constant used twice";
    // The type's size of 2 decides how many bytes of the value go out, low byte first.
    EXPECT_EQ(Flushed(), (Bytes{0x34, 0x12}));
}

// The state lives with the unit from its first pooled constant until the unit's code generation
// finishes.
TEST_F(ConstantPoolTest, TheUnitsStateComesWithItsFirstConstantAndGoesWithItsFinish) {
    EXPECT_EQ(unit->codeGenState, nullptr);
    BufferConst(MakeAnsiStringConstFromToken("x", 1));
    ASSERT_NE(unit->codeGenState, nullptr);
    auto* state = static_cast<CodeGenState*>(unit->codeGenState);
    EXPECT_NE(state->context->blocks, nullptr);
    EXPECT_EQ(state->maxAlign, 4);
    // TearDown finishes the same unit once more, so UnitFinishCG has to accept a unit whose state
    // is already gone.
    UnitFinishCG(unit);
    EXPECT_EQ(unit->codeGenState, nullptr);
}

class OutputInterfaceTest : public ConstantPoolTest {
protected:
    void SetUp() override {
        ConstantPoolTest::SetUp();
        // Asking for the state here creates it without a pooled constant, so these tests need no
        // BufferConst call first.
        state = UnitCodeGenState(unit);
        out = NewOstrelOutputIntf(state->context, state);
    }
    void TearDown() override {
        // The interface was made from the unit's context and state, so it is freed before the base
        // TearDown finishes the unit.
        FreeOstrelOutputIntf(out);
        ConstantPoolTest::TearDown();
    }
    CodeGenState* state = nullptr;
    OstrelOutputIntf* out = nullptr;
};

TEST_F(OutputInterfaceTest, BytesGoOutInTheirOrder) {
    std::int32_t from = CodeOffset();
    out->ops->outDataBE16(out, 0x0102);
    out->ops->outDataBE32(out, 0x03040506);
    out->ops->outDataBE64(out, 0x0708090A0B0C0D0EULL);
    out->ops->outDataLE16(out, 0x0102);
    out->ops->outDataLE64(out, 0x0102030405060708ULL);
    // The values before it take 2 + 4 + 8 + 2 + 8 = 24 bytes, so the zeros bring the total to 44.
    OutBlockZero(out, 20);
    Bytes code = Code();
    Bytes expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1};
    expected.resize(expected.size() + 20, 0);
    EXPECT_EQ(Bytes(code.begin() + from, code.end()), expected);
    EXPECT_EQ(out->ops->getSegmentSize(out), CodeOffset());
    std::uint8_t back[4] = {};
    // Offsets are those of the whole segment, so from is added; two bytes on lies the 32-bit
    // value, read back as 3, 4, 5, 6.
    out->ops->readBlock(out, from + 2, back, 4);
    EXPECT_EQ(Bytes(back, back + 4), (Bytes{3, 4, 5, 6}));
    const std::uint8_t patch[2] = {0xAA, 0xBB};
    out->ops->rewriteBlock(out, from, patch, 2);
    EXPECT_EQ(Code()[static_cast<std::size_t>(from)], 0xAA);
}

TEST_F(OutputInterfaceTest, FixupCodesMapToTheirKinds) {
    struct Case {
        std::int32_t code;
        std::uint8_t kind;
    };
    Symbol* target = Sym("T");
    for (const Case& c :
         {Case{9, fixAbs32}, Case{10, fixRel32}, Case{11, fixImportAbs32}, Case{13, fixWeakAbs32}, Case{19, fixAbs64},
          Case{21, fixImageRel32}, Case{23, fixImportRel32}, Case{24, fixRefOnly}}) {
        out->ops->outFixup(out, c.code, target);
        EXPECT_EQ(Fixes().back().kind, c.kind) << c.code;
        EXPECT_EQ(Fixes().back().target, target);
    }
    // A code without a fixup kind ends in an internal error, and each entry point has its own
    // number, so the text tells which one refused.
    EXPECT_EQ(ErrorOf([&] { out->ops->outFixup(out, 20, target); }), "F2084 Internal Error: NI23639");
    EXPECT_EQ(ErrorOf([&] { out->ops->outFixup(out, 12, target); }), "F2084 Internal Error: NI23645");
    EXPECT_EQ(ErrorOf([&] { out->ops->outSpecialBranch(out, 30, nullptr); }), "F2084 Internal Error: NI23687");
    EXPECT_EQ(ErrorOf([&] { out->ops->outFixupLabel(out, 35, nullptr); }), "F2084 Internal Error: NI23707");
}

}  // namespace
