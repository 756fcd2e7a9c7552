// The real operators run in unicorn: for Single, Double and Extended operands, every operator, the
// same operand on both sides and the in-place forms give the 80-bit result the host computes
// (rounded to the destination where one is stored), the x87 register variable included.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
#include "locations.h"
#include "node_dispatch.h"
#include "real_arithmetic.h"
#include "real_types.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"
#include "x87_operations.h"

namespace {

// Generates machine code for small trees of real operators, runs it in an emulator and compares
// the numbers with the host's own long double arithmetic. Each test builds a tree over global
// symbols, generates it with GenNode, stores a value left on the x87 top into Result and ends the
// routine with Finish. The loaded code then runs for every pair from kValues, with the operands
// written afresh by Put before each call and the outcome read by Get. Code is generated once per
// combination of type, operator and form, so only memory changes between calls.
static_assert(std::numeric_limits<long double>::digits == 64, "the reference is the x87's 80-bit arithmetic");

class RealArithmeticEmulatedTest : public CodeGenTest {
protected:
    // GenNode reaches the real operators through the node-kind table, so they are installed before
    // a test generates anything. Result is Extended so that storing the x87 top into it loses no
    // bits.
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallRealArithmetic();
        ext = MakeRealTypeEx(kRealExtended, 0);
        result = Global("Result", ext);
    }
    // Ends the routine with a RET and hands its bytes and fixups to the emulator. Nothing may be
    // generated for the routine after this, and Put and Get need it done first because they ask
    // the emulator for symbol addresses.
    void Finish(X86Emulator& m) {
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
    }
    // The value on the x87 top stored into the Extended result.
    void StoreResult() {
        // The symbol's node needs a location before FpuStore can address it. The store then pops
        // the value, so the routine returns without it on the x87 stack.
        GenNode(SymNode(result), 0);
        FpuStore(SymNode(result), false);
    }
    // Writes v in the symbol's own format, which rounds it for Single and Double: 0.1L reaches
    // memory as the nearest float. References must therefore start from Rounded(v), not from v.
    static void Put(X86Emulator& m, Symbol* s, long double v) {
        int subtype = s->type->real.subtype;
        std::uint8_t bytes[16] = {};
        if (subtype == kRealSingle) {
            auto f = static_cast<float>(v);
            std::memcpy(bytes, &f, 4);
        } else if (subtype == kRealDouble) {
            auto d = static_cast<double>(v);
            std::memcpy(bytes, &d, 8);
        } else {
            // An x87 extended value fills 10 bytes; the rest of the host's long double is padding.
            std::memcpy(bytes, &v, 10);
        }
        m.Write(m.AddressOf(s), bytes, static_cast<std::size_t>(s->type->size));
    }
    static long double Get(X86Emulator& m, Symbol* s) {
        std::vector<std::uint8_t> b = m.Read(m.AddressOf(s), static_cast<std::size_t>(s->type->size));
        switch (s->type->real.subtype) {
            case kRealSingle: {
                float f;
                std::memcpy(&f, b.data(), 4);
                return f;
            }
            case kRealDouble: {
                double d;
                std::memcpy(&d, b.data(), 8);
                return d;
            }
            default: {
                long double v = 0;
                std::memcpy(&v, b.data(), 10);
                return v;
            }
        }
    }
    // Gives the value a variable of this subtype would hold after a store; Extended passes through
    // unchanged.
    static long double Rounded(long double v, int subtype) {
        if (subtype == kRealSingle) return static_cast<float>(v);
        if (subtype == kRealDouble) return static_cast<double>(v);
        return v;
    }
    // Works in long double throughout, so the result is rounded once, to 64 bits of mantissa, as
    // on the x87. Any kind not listed counts as division.
    static long double Apply(int kind, long double a, long double b) {
        switch (kind) {
            case x86::kNodeAddReal: return a + b;
            case x86::kNodeSubReal: return a - b;
            case kNodeRealMul: return a * b;
            default: return a / b;
        }
    }
    // Compares bit for bit, so even the last mantissa bit and the sign of a zero count. Padding is
    // left out because its content is undefined, and two NaNs match whatever their bits.
    static bool Same(long double a, long double b) {
        return std::memcmp(&a, &b, 10) == 0 || (std::isnan(a) && std::isnan(b));
    }

    TypeRecord* ext = nullptr;
    Symbol* result = nullptr;
};

// Zero is absent, so no division here has a zero divisor, not even by the product b * a. 0.1 and
// 1/3 have no exact binary form and so exercise the rounding.
const long double kValues[] = {-3.5L, -1e-3L, 0.1L, 1.0L / 3, 2.0L, 12345.678L, 1e30L};
const int kKinds[] = {x86::kNodeAddReal, x86::kNodeSubReal, kNodeRealMul, kNodeRealDiv};

TEST_F(RealArithmeticEmulatedTest, OperatorsGiveTheHostsResult) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int subtype : {int{kRealSingle}, int{kRealDouble}, int{kRealExtended}}) {
        TypeRecord* type = MakeRealTypeEx(static_cast<std::uint8_t>(subtype), 0);
        Symbol* a = Global("A", type);
        Symbol* b = Global("B", type);
        for (int kind : kKinds) {
            // shape 0: a op b; 1: a op a; 2: a op (b * a), the right operand computed first.
            for (int shape = 0; shape < 3; ++shape) {
                bool same = shape == 1;
                Restart();
                // Shape 1 names one symbol on both sides, which leads GenRealOp to the path for
                // equal operands.
                Node* right = SymNode(same ? a : b);
                if (shape == 2) {
                    // With the product on the top, a is the other operand and the order matters
                    // for subtraction and division. For a = 2 and b = -3.5 the product is -7 and a
                    // - (b * a) is 9, while top minus operand would give -9.
                    right = MakeOp(kNodeRealMul, type, SymNode(b), SymNode(a));
                    SetNeed(right, 0x0001);
                }
                Node* n = MakeOp(static_cast<std::uint8_t>(kind), type, SymNode(a), right);
                SetNeed(n, shape == 2 ? 0x0002 : 0x0001);
                GenNode(n, cg.allRegs);
                StoreResult();
                X86Emulator m;
                Finish(m);
                for (long double x : kValues)
                    for (long double y : kValues) {
                        // The code reads only A in shape 1, so the reference must use x twice.
                        if (same) y = x;
                        Put(m, a, x);
                        Put(m, b, y);
                        m.Call({});
                        ASSERT_EQ(m.error, "");
                        long double rx = Rounded(x, subtype), ry = Rounded(y, subtype);
                        // The product stays on the x87 stack and is never rounded to the operand
                        // type, so ry * rx is kept at full width here too.
                        long double want = Apply(kind, rx, shape == 2 ? ry * rx : ry);
                        long double got = Get(m, result);
                        EXPECT_TRUE(Same(got, want)) << "subtype " << subtype << " kind " << kind << " shape " << shape
                                                     << ": " << x << ", " << y << " gave " << got << " for " << want;
                    }
            }
        }
    }
}

TEST_F(RealArithmeticEmulatedTest, InPlaceFormsGiveTheHostsResult) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int subtype : {int{kRealSingle}, int{kRealDouble}, int{kRealExtended}}) {
        TypeRecord* type = MakeRealTypeEx(static_cast<std::uint8_t>(subtype), 0);
        Symbol* d = Global("D", type);
        Symbol* e = Global("E", type);
        for (int kind = x86::kNodeAsgAddReal; kind <= x86::kNodePDecReal; ++kind) {
            for (bool wanted : {false, true}) {
                // Kinds 106 to 108 lie five above their plain operators, so 107 - 5 = 102 is
                // multiplication. 109 and 110 are further forms of addition and subtraction and
                // need naming, since 110 - 5 would give an assignment kind.
                int op = kind == 109 ? x86::kNodeAddReal : kind == 110 ? x86::kNodeSubReal : kind - 5;
                Restart();
                Node* n = MakeStatement(static_cast<std::uint8_t>(kind), SymNode(d), SymNode(e));
                // GenRealAsgop looks at the node's type to decide whether the result is also
                // wanted as a value; a non-void type asks for it.
                if (wanted) n->type = type;
                GenNode(n, cg.allRegs);
                EXPECT_EQ(cg.fpuDepth, wanted ? 1 : 0) << kind;
                if (wanted) StoreResult();
                X86Emulator m;
                Finish(m);
                for (long double x : kValues)
                    for (long double y : kValues) {
                        // The previous run overwrote D, so it is set again for each pair.
                        Put(m, d, x);
                        Put(m, e, y);
                        m.Call({});
                        ASSERT_EQ(m.error, "");
                        long double want = Rounded(Apply(op, Rounded(x, subtype), Rounded(y, subtype)), subtype);
                        EXPECT_TRUE(Same(Get(m, d), want)) << "subtype " << subtype << " kind " << kind << ": " << x
                                                           << ", " << y << " gave " << Get(m, d) << " for " << want;
                        // As a value the x87 keeps the result at full width.
                        long double exact = Apply(op, Rounded(x, subtype), Rounded(y, subtype));
                        // D and Result can differ: for Single, 1e30 * 1e30 overflows to infinity
                        // in D, while Result still holds about 1e60.
                        if (wanted) EXPECT_TRUE(Same(Get(m, result), exact)) << "kind " << kind << " as a value";
                    }
            }
        }
    }
}

TEST_F(RealArithmeticEmulatedTest, InPlaceFormsOnAnX87RegisterVariable) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // The slot node is made by hand, so the variable can be Double although the allocator takes
    // only Extended ones. The final store to V then rounds, which separates the variable's value
    // from the full-width one.
    TypeRecord* type = MakeRealTypeEx(kRealDouble, 0);
    Symbol* v = Global("V", type);
    Symbol* e = Global("E", type);
    for (int kind = x86::kNodeAsgAddReal; kind <= x86::kNodePDecReal; ++kind) {
        for (bool wanted : {false, true}) {
            int op = kind == 109 ? x86::kNodeAddReal : kind == 110 ? x86::kNodeSubReal : kind - 5;
            Restart();
            // The variable cached in the routine's one x87 slot: loaded from V, stored back at the end.
            GenNode(SymNode(v), 0);
            FpuLoad(SymNode(v));
            // Marks the loaded value as the variable's slot. With E loaded above it the depth is
            // 2, so GenRealAsgop finds the variable at ST(0 + 2 - 1), that is ST(1).
            cg.fpuVarSlots = 1;
            Node* slot = At(kLocFpuSlot, type);
            Node* n = MakeStatement(static_cast<std::uint8_t>(kind), slot, SymNode(e));
            if (wanted) n->type = type;
            GenNode(n, cg.allRegs);
            // The variable itself stays on the stack, and a wanted value adds a copy above it.
            EXPECT_EQ(cg.fpuDepth, wanted ? 2 : 1) << kind;
            // Popping the copy brings the variable back to the top, where the store into V expects
            // it.
            if (wanted) StoreResult();
            GenNode(SymNode(v), 0);
            cg.fpuVarSlots = 0;
            FpuStore(SymNode(v), false);
            X86Emulator m;
            Finish(m);
            for (long double x : kValues)
                for (long double y : kValues) {
                    Put(m, v, x);
                    Put(m, e, y);
                    // Clears the previous pair's value, so a run that stored nothing could not
                    // pass on a leftover.
                    Put(m, result, 0);
                    m.Call({});
                    ASSERT_EQ(m.error, "");
                    long double exact = Apply(op, Rounded(x, kRealDouble), Rounded(y, kRealDouble));
                    EXPECT_TRUE(Same(Get(m, v), Rounded(exact, kRealDouble)))
                        << "kind " << kind << ": " << x << ", " << y << " gave " << Get(m, v);
                    if (wanted) EXPECT_TRUE(Same(Get(m, result), exact)) << "kind " << kind << " as a value";
                }
        }
    }
}

}  // namespace
