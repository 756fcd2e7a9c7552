// The conditions run in unicorn: every comparison of every ordinal width and signedness, of Single,
// Double and Extended operands and of Int64 and UInt64 values jumps exactly when C++ says the
// comparison holds, with variables and constants on either side.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
#include "constant_pool_emission.h"
#include "operand_handlers.h"
#include "locations.h"
#include "node_dispatch.h"
#include "real_arithmetic.h"
#include "real_types.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"

namespace {

// Generates machine code for a condition, runs it in the emulator and checks that EAX is 1 exactly
// when the same comparison holds in C++. Ordinal and real tests build a comparison node and pass
// it to Load, which wraps the jump in a routine returning 0 or 1; the Int64 test calls the branch
// functions directly and wraps them with its own lambda. Code is generated once per combination of
// operator and operand shape, then called repeatedly with new values written to the global
// variables or registers. Restart comes before each generation.
struct OrdType {
    int slot;
    int size;
    bool isSigned;
};
constexpr OrdType kTypes[] = {{kStdShortInt, 1, true}, {kStdByte, 1, false},   {kStdSmallInt, 2, true},
                              {kStdWord, 2, false},    {kStdInteger, 4, true}, {kStdCardinal, 4, false}};

// The index follows the order of the node kinds, since the tests add the same index to kNodeEqOrd
// or kNodeEqReal. T must be wide enough to hold both operands exactly, so callers pass 64-bit
// integers or long double.
template <typename T>
bool Holds(int index, T a, T b) {
    switch (index) {
        case 0: return a == b;
        case 1: return a != b;
        case 2: return a < b;
        case 3: return a <= b;
        case 4: return a > b;
        default: return a >= b;
    }
}

class ConditionsEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallConditions();
        x86::InstallRealArithmetic();
    }
    // EAX = 1 when the condition holds, else 0; the routine's pooled constants behind its code.
    void Load(X86Emulator& m, Node* cond) {
        Label* yes = NewLabel();
        x86::GenJumpTrue(cond, yes);
        // 0xB8 is MOV EAX with a 32-bit immediate and 0xC3 is RET: falling through returns 0, and
        // arriving at the label returns 1.
        GenByteLong(0xB8, 0);
        GenByte(0xC3);
        SetLabel(yes);
        GenByteLong(0xB8, 1);
        GenByte(0xC3);
        // The pool follows the last RET, so its data is never run as code; without pooled
        // constants there is no label and nothing to flush.
        if (cg.constPoolLabel) {
            StartConstPool(cg.constPoolLabel);
            x86::FlushConst();
        }
        // The routine is ended before its bytes and fixups are read, so that they are the ones
        // with the jumps settled.
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(routine, X86Emulator::kCodeBase - static_cast<std::uint32_t>(mark));
        m.Load(Emitted(), fixes);
    }
};

TEST_F(ConditionsEmulatedTest, OrdinalComparisonsJumpAsCppDecides) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    const std::int64_t values[] = {-2147483648LL, -32768, -129,  -128,  -1,           0,           1, 2, 127,
                                   128,           255,    32767, 65535, 2147483647LL, 4294967295LL};
    for (const OrdType& t : kTypes) {
        // The shifts are done in 64 bits because the unsigned 4-byte limit needs 1 << 32. One
        // signed byte gives -128 to 127, four unsigned bytes give 0 to 4294967295.
        std::int64_t lo = t.isSigned ? -(std::int64_t{1} << (8 * t.size - 1)) : 0;
        std::int64_t hi =
            t.isSigned ? (std::int64_t{1} << (8 * t.size - 1)) - 1 : (std::int64_t{1} << (8 * t.size)) - 1;
        std::vector<std::int64_t> in;
        for (std::int64_t v : values)
            if (v >= lo && v <= hi) in.push_back(v);
        Symbol* a = Global("A", Std(t.slot));
        Symbol* b = Global("B", Std(t.slot));
        for (int index = 0; index < 6; ++index) {
            // shape 0: a ? b; 1: a ? constant; 2: constant ? b.
            for (int shape = 0; shape < 3; ++shape) {
                // Shape 0 has no constant, so a single dummy 0 makes the loop run once; the other
                // shapes generate new code for each constant.
                for (std::int64_t k : shape == 0 ? std::vector<std::int64_t>{0} : in) {
                    Restart();
                    // The cast keeps the 32-bit pattern: the Cardinal 4294967295 is passed as -1,
                    // and the type given with it makes it unsigned again.
                    Node* left = shape == 2 ? Int(static_cast<std::int32_t>(k), Std(t.slot)) : SymNode(a);
                    Node* right = shape == 1 ? Int(static_cast<std::int32_t>(k), Std(t.slot)) : SymNode(b);
                    X86Emulator m;
                    Load(m, Compare(x86::kNodeEqOrd + index, left, right));
                    for (std::int64_t x : in) {
                        // Two variables are not tried in all pairs; each x gets one fixed partner.
                        // For a Byte the list is 0, 1, 2, 127, 128, 255, and x = 255 gives 255 * 7
                        // % 6 = 3, so y is 127. Since x is at least lo, the cast never sees a
                        // negative number.
                        std::int64_t y = shape == 0 ? in[(static_cast<std::size_t>(x - lo) * 7) % in.size()] : k;
                        std::int64_t l = shape == 2 ? k : x, r = shape == 2 ? x : y;
                        auto ul = static_cast<std::uint32_t>(l), ur = static_cast<std::uint32_t>(r);
                        // Memory is little-endian, so the first one or two of these four bytes are
                        // the value of a narrower variable.
                        m.Write(m.AddressOf(a), &ul, 4);
                        m.Write(m.AddressOf(b), &ur, 4);
                        if (shape == 2) m.Write(m.AddressOf(b), &ur, 4);
                        std::uint32_t got = m.Call({}).eax;
                        ASSERT_EQ(m.error, "");
                        EXPECT_EQ(got, Holds(index, l, r) ? 1u : 0u)
                            << "slot " << t.slot << " kind " << index << " shape " << shape << ": " << l << " ? " << r;
                    }
                }
            }
        }
    }
}

TEST_F(ConditionsEmulatedTest, RealComparisonsJumpAsCppDecides) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // Both zeros are here because -0.0 and 0 must compare equal although their bits differ.
    const double values[] = {-1e300, -2.5, -1, -0.0, 0, 0.1, 0.5, 1, 3.25, 1e300};
    for (int subtype : {int{kRealSingle}, int{kRealDouble}, int{kRealExtended}}) {
        TypeRecord* type = MakeRealTypeEx(static_cast<std::uint8_t>(subtype), 0);
        Symbol* a = Global("RA", type);
        Symbol* b = Global("RB", type);
        auto put = [&](X86Emulator& m, Symbol* s, double v) {
            std::uint8_t bytes[10] = {};
            if (subtype == kRealSingle) {
                auto f = static_cast<float>(v);
                std::memcpy(bytes, &f, 4);
            } else if (subtype == kRealDouble) {
                std::memcpy(bytes, &v, 8);
            } else {
                // The double's value widened to the 80-bit layout by hand (values here are normal).
                std::uint64_t bits;
                std::memcpy(&bits, &v, 8);
                std::uint64_t mant = bits & ((std::uint64_t{1} << 52) - 1);
                int exp = static_cast<int>((bits >> 52) & 0x7FF);
                std::uint16_t sign = static_cast<std::uint16_t>((bits >> 63) << 15);
                std::uint64_t m80 = 0;
                std::uint16_t e80 = sign;
                // Only the zeros have exponent 0 here; their mantissa stays 0 and just the sign is
                // carried over.
                if (exp != 0) {
                    // The 80-bit format stores its leading 1, so the 52 fraction bits move up by
                    // 11 to sit right below bit 63, and the exponent bias changes from 1023 to
                    // 16383. For -2.5 the mantissa becomes 0xA000000000000000 and the sign and
                    // exponent word 0xC000.
                    m80 = (std::uint64_t{1} << 63) | (mant << 11);
                    e80 = static_cast<std::uint16_t>(sign | (exp - 1023 + 16383));
                }
                std::memcpy(bytes, &m80, 8);
                std::memcpy(bytes + 8, &e80, 2);
            }
            m.Write(m.AddressOf(s), bytes, static_cast<std::size_t>(type->size));
        };
        for (int index = 0; index < 6; ++index) {
            // shape 0: a ? b; 1: a ? a; 2: a ? (b * a) and 3: (b * a) ? a, the product computed first;
            // 4: (b * a) ? (a * a), both on the x87 stack; 5: a ? (b * a) with the x87 stack taken, so
            // that each first operand waits in a frame temporary.
            for (int shape = 0; shape < 6; ++shape) {
                bool same = shape == 1;
                Restart();
                X86Emulator m;
                Node* product = MakeOp(kNodeRealMul, type, SymNode(b), SymNode(a));
                SetNeed(product, 0x0001);
                Node* square = MakeOp(kNodeRealMul, type, SymNode(a), SymNode(a));
                SetNeed(square, 0x0001);
                Node* left = shape == 3 || shape == 4 ? product : SymNode(a);
                Node* right = shape == 2 || shape == 5 ? product
                              : shape == 3             ? SymNode(a)
                              : shape == 4             ? square
                                                       : SymNode(same ? a : b);
                Node* n = Compare(x86::kNodeEqReal + index, left, right);
                SetNeed(n, shape >= 2 ? 0x0002 : 0x0001);
                // FpuCompareOperands has room only while the depth plus 1 plus the second
                // operand's need is at most 8, which a depth of 8 already exceeds. This raises the
                // generator's count only; no code is emitted to fill the stack. It must be set
                // before Load generates the comparison.
                cg.fpuDepth = shape == 5 ? 8 : 0;
                Load(m, n);
                for (double x : values) {
                    for (double y : values) {
                        // Both operands are the variable a, so the expected result must use x
                        // twice.
                        if (same) y = x;
                        // Products stay finite (no unordered operands).
                        if (shape >= 2 && (std::fabs(x) > 1e100 || std::fabs(y) > 1e100)) continue;
                        put(m, a, x);
                        put(m, b, y);
                        // The expected value starts from what the variable really holds: 0.1
                        // stored as a Single is not the double 0.1.
                        long double rx = subtype == kRealSingle ? static_cast<float>(x) : x;
                        long double ry = subtype == kRealSingle ? static_cast<float>(y) : y;
                        // The product is formed in long double because the generated code compares
                        // it from the x87 stack, without first rounding it to the variables' type.
                        long double lx = shape == 3 || shape == 4 ? ry * rx : rx;
                        long double ly = shape == 2 || shape == 5 ? ry * rx
                                         : shape == 3             ? rx
                                         : shape == 4             ? rx * rx
                                                                  : ry;
                        X86Emulator::Regs in;
                        // The routine has no entry code to set up a frame, so EBP is pointed into
                        // the emulated stack by hand for the temporary of shape 5.
                        in.ebp = X86Emulator::kStackTop - 0x1000;
                        std::uint32_t got = m.Call(in).eax;
                        ASSERT_EQ(m.error, "");
                        EXPECT_EQ(got, Holds(index, lx, ly) ? 1u : 0u)
                            << "subtype " << subtype << " kind " << index << " shape " << shape << ": " << lx << " ? "
                            << ly;
                    }
                }
            }
        }
    }
}

TEST_F(ConditionsEmulatedTest, RealsComparedWithConstantsJumpAsCppDecides) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    x86::InstallOperandHandlers();
    // 0.5 is pooled as a Single, 0.1 as an Extended; 3 is an integer-valued real.
    struct Constant {
        long double value;
        std::uint8_t bytes[10];
    };
    // The bytes run from the lowest: eight of mantissa, then two of sign and exponent. For 3.0 the
    // mantissa 0xC0... is 1.5 and the exponent 0x4000 is one above the bias 0x3FFF, giving 1.5 *
    // 2.
    const Constant constants[] = {
        {0.5L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
        {0.1L, {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}},
        {3.0L, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
    };
    // The double nearest 0.1 is slightly larger than the Extended constant 0.1, so a Double
    // variable holding 0.1 must compare greater, not equal. Narrowing that constant to the
    // variable's type would show up here.
    const double values[] = {-1, 0, 0.09999999999999999, 0.1, 0.10000000000000002, 0.5, 0.50000000001, 3, 7};
    for (int subtype : {int{kRealSingle}, int{kRealDouble}, int{kRealExtended}}) {
        TypeRecord* type = MakeRealTypeEx(static_cast<std::uint8_t>(subtype), 0);
        Symbol* a = Global("CA", type);
        for (const Constant& k : constants) {
            long double kv;
            std::memcpy(&kv, k.bytes, 10);
            // The expected results rest on the host's long double having the 80-bit layout; this
            // stops the test if the bytes and the literal do not give the same number.
            ASSERT_EQ(kv, k.value);
            for (int index = 0; index < 6; ++index) {
                for (bool constLeft : {false, true}) {
                    Restart();
                    Node* c = MakeFloatConst(MakeRealTypeEx(kRealExtended, 0), k.bytes);
                    SetNeed(c, 0);
                    Node* n = constLeft ? Compare(x86::kNodeEqReal + index, c, SymNode(a))
                                        : Compare(x86::kNodeEqReal + index, SymNode(a), c);
                    SetNeed(n, 0x0001);
                    X86Emulator m;
                    Load(m, n);
                    for (double x : values) {
                        std::uint8_t bytes[10] = {};
                        long double rx = x;
                        if (subtype == kRealSingle) {
                            auto f = static_cast<float>(x);
                            std::memcpy(bytes, &f, 4);
                            // Rounding can change the answer: 0.50000000001 lies closer to 0.5
                            // than Single can distinguish, so the variable holds exactly 0.5 and
                            // the equality is expected to hold.
                            rx = f;
                        } else if (subtype == kRealDouble) {
                            std::memcpy(bytes, &x, 8);
                        } else {
                            std::memcpy(bytes, &rx, 10);
                        }
                        m.Write(m.AddressOf(a), bytes, static_cast<std::size_t>(type->size));
                        std::uint32_t got = m.Call({}).eax;
                        ASSERT_EQ(m.error, "");
                        bool holds = constLeft ? Holds(index, kv, rx) : Holds(index, rx, kv);
                        EXPECT_EQ(got, holds ? 1u : 0u) << "subtype " << subtype << " kind " << index << " constant "
                                                        << k.value << (constLeft ? " left" : " right") << ": " << rx;
                    }
                }
            }
        }
    }
}

TEST_F(ConditionsEmulatedTest, Int64BranchesAgreeWithCpp) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // The values lie at the ends of the range and around the 32-bit boundary. 4294967295 against
    // 2147483647 has equal high halves and low halves 0xFFFFFFFF and 0x7FFFFFFF, which a signed
    // compare of the low halves would order wrongly.
    const std::int64_t values[] = {INT64_MIN,    INT64_MIN + 1, -4294967296LL, -4294967295LL, -1,       0, 1,
                                   2147483647LL, 4294967295LL,  4294967296LL,  INT64_MAX - 1, INT64_MAX};
    // These are the eight ordering codes, signed and unsigned, that QWordHalfCodes splits, and
    // kCcNE, which BranchOnHalves treats separately.
    const int codes[] = {x86::kCcB,  x86::kCcAE, x86::kCcBE, x86::kCcA, x86::kCcL,
                         x86::kCcGE, x86::kCcLE, x86::kCcG,  x86::kCcNE};
    Symbol* x = Global("X", Std(kStdInt64));
    Symbol* y = Global("Y", Std(kStdInt64));
    // The unsigned codes read the same bits as unsigned numbers, so -1 is the largest value for
    // them and below 0 for the signed ones.
    auto holds = [](int cc, std::int64_t a, std::int64_t b) {
        auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
        switch (cc) {
            case x86::kCcB: return ua < ub;
            case x86::kCcAE: return ua >= ub;
            case x86::kCcBE: return ua <= ub;
            case x86::kCcA: return ua > ub;
            case x86::kCcL: return a < b;
            case x86::kCcGE: return a >= b;
            case x86::kCcLE: return a <= b;
            case x86::kCcG: return a > b;
            default: return a != b;
        }
    };
    auto run = [&](X86Emulator& m, std::int64_t a, std::int64_t b) {
        // Both values go into memory and into registers, a in EDX:EAX and b in ECX:EBX, so one
        // runner serves code that takes its operands from either place.
        m.Write(m.AddressOf(x), &a, 8);
        m.Write(m.AddressOf(y), &b, 8);
        X86Emulator::Regs in;
        in.eax = static_cast<std::uint32_t>(a);
        in.edx = static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) >> 32);
        in.ebx = static_cast<std::uint32_t>(b);
        in.ecx = static_cast<std::uint32_t>(static_cast<std::uint64_t>(b) >> 32);
        return m.Call(in).eax;
    };
    // This ends the routine as Load does, but places no constant pool, since the branches carry
    // their constants as immediates.
    auto finish = [&](X86Emulator& m, Label* yes) {
        GenByteLong(0xB8, 0);
        GenByte(0xC3);
        SetLabel(yes);
        GenByteLong(0xB8, 1);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
    };
    for (int cc : codes) {
        // x against y: both in memory through a scratch register; EDX:EAX against memory and the
        // other way round; EDX:EAX against ECX:EBX.
        for (int form = 0; form < 4; ++form) {
            Restart();
            X86Emulator m;
            Label* yes = NewLabel();
            Node* first = form == 0 || form == 2 ? SymNode(x) : At(kLocPairEdxEax, Std(kStdInt64));
            Node* second = form == 3 ? At(kLocPairEcxEbx, Std(kStdInt64)) : SymNode(y);
            // BranchQWordNodes picks its form from the operands' locations, so both nodes are
            // generated first.
            GenNode(first, 0);
            GenNode(second, 0);
            if (form == 2) second = At(kLocPairEcxEbx, Std(kStdInt64));
            // ESI belongs to neither register pair, so using it as scratch destroys no operand.
            x86::BranchQWordNodes(cc, first, second, yes, kESI);
            finish(m, yes);
            for (std::int64_t a : values)
                for (std::int64_t b : values) {
                    std::uint32_t got = run(m, a, b);
                    ASSERT_EQ(m.error, "");
                    EXPECT_EQ(got, holds(cc, a, b) ? 1u : 0u)
                        << "cc " << cc << " form " << form << ": " << a << " ? " << b;
                }
        }
        // The pair EDX:EAX against each constant.
        for (std::int64_t k : values) {
            Restart();
            X86Emulator mk;
            Label* hit = NewLabel();
            // The constant is split into its two halves: 4294967295 gives low -1 and high 0. With
            // 0, -1, INT64_MIN and INT64_MAX among the constants, the comparisons that always or
            // never hold are all reached, and 0 also reaches the short forms against zero.
            x86::BranchQWordImm(cc, At(kLocPairEdxEax, Std(kStdInt64)), hit, static_cast<std::int32_t>(k),
                                static_cast<std::int32_t>(k >> 32));
            finish(mk, hit);
            for (std::int64_t a : values) {
                // The second value is unused here, because the constant is already in the code.
                std::uint32_t got = run(mk, a, 0);
                ASSERT_EQ(mk.error, "");
                EXPECT_EQ(got, holds(cc, a, k) ? 1u : 0u) << "cc " << cc << ": pair " << a << " ? " << k;
            }
        }
    }
}

}  // namespace
