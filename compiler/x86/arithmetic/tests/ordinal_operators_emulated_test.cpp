// The ordinal operators run in unicorn against a C++ reference of the same width and wrapping:
// every operator over boundary and random values for each size and signedness, with variable
// and constant right operands (every power-of-two divisor, multiplication factors -300..300),
// the assignment forms, the overflow check reached exactly when the reference overflows, and a
// division by an immediate with every register but EAX and EDX busy.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "register_moves.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"

namespace {

// Generates code for single operators, runs it in an emulator and compares the outcome with 64-bit
// or wider C++ arithmetic. Each OrdType row gives a width and signedness, from which Low, High and
// Wrap derive the range and the narrowing. The fixture's Build turns a tree into a loaded routine,
// Put stores the operands in the globals A and B, and the result is read from EAX, or from A for
// an assignment. Tests call Restart before building each new routine.
struct OrdType {
    const char* name;
    int slot;
    int size;
    bool isSigned;
};
// The order matters: the factor test picks Integer and Cardinal by their positions 4 and 5.
constexpr OrdType kTypes[] = {
    {"ShortInt", kStdShortInt, 1, true}, {"Byte", kStdByte, 1, false},      {"SmallInt", kStdSmallInt, 2, true},
    {"Word", kStdWord, 2, false},        {"Integer", kStdInteger, 4, true}, {"Cardinal", kStdCardinal, 4, false},
};

// The value in the type's width, sign- or zero-extended.
std::int64_t Wrap(std::int64_t v, const OrdType& t) {
    int bits = 8 * t.size;
    // The separate case for 64 bits avoids a shift by the full width, which C++ leaves undefined.
    std::uint64_t m = bits == 64 ? ~0ull : ((1ull << bits) - 1);
    std::uint64_t u = static_cast<std::uint64_t>(v) & m;
    // Setting all bits above the width extends the sign: 200 as ShortInt is 0xC8, whose top bit is
    // set, so the result is -56.
    if (t.isSigned && (u >> (bits - 1)) & 1) return static_cast<std::int64_t>(u | ~m);
    return static_cast<std::int64_t>(u);
}

// ShortInt gives -128 here and 127 from High; unsigned types start at 0.
std::int64_t Low(const OrdType& t) { return t.isSigned ? -(std::int64_t{1} << (8 * t.size - 1)) : 0; }
std::int64_t High(const OrdType& t) {
    return t.isSigned ? (std::int64_t{1} << (8 * t.size - 1)) - 1 : (std::int64_t{1} << (8 * t.size)) - 1;
}

// The reference result; nullopt where the operation has no defined result (division by zero, the
// most negative value divided by -1).
std::optional<std::int64_t> Reference(int kind, std::int64_t a, std::int64_t b, const OrdType& t) {
    switch (kind) {
        case kNodeAdd: return Wrap(a + b, t);
        case kNodeSub: return Wrap(a - b, t);
        case kNodeAnd: return Wrap(a & b, t);
        case kNodeOr: return Wrap(a | b, t);
        case kNodeXor: return Wrap(a ^ b, t);
        case kNodeMul:
            // Multiplied as unsigned because the square of 4294967295 exceeds the signed 64-bit
            // range, where overflow would be undefined.
            return Wrap(static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b)), t);
        case x86::kNodeDiv:
        case x86::kNodeMod:
            // IDIV raises a divide error in these cases, so there is no value to compare.
            // Otherwise C++ division truncates toward zero, as IDIV does.
            if (b == 0 || (t.isSigned && a == Low(t) && b == -1)) return std::nullopt;
            return Wrap(kind == x86::kNodeDiv ? a / b : a % b, t);
        // The count is masked to five bits, as the processor does with CL.
        case kNodeShl: return Wrap(static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << (b & 31)), t);
        case x86::kNodeShr: {
            // The operand is zero-extended from its own width first, since shr is logical for
            // signed types too: ShortInt -1 becomes 255, and shifted by 1 it gives 127.
            std::uint64_t u = static_cast<std::uint64_t>(Wrap(a, {"", 0, t.size, false}));
            return Wrap(static_cast<std::int64_t>(u >> (b & 31)), t);
        }
        case kNodeNeg: return Wrap(-a, t);
        case kNodeNot: return Wrap(~a, t);
        default: return std::nullopt;
    }
}

// Negation and not have no assignment form and give -1, so only the two-operand kinds may be
// passed on to MakeStatement.
int AsgKindOf(int kind) {
    switch (kind) {
        case kNodeAdd: return kNodeAddTo;
        case kNodeSub: return kNodeSubFrom;
        case kNodeAnd: return x86::kNodeAndTo;
        case kNodeOr: return x86::kNodeOrTo;
        case kNodeXor: return x86::kNodeXorTo;
        case kNodeMul: return x86::kNodeMulTo;
        case x86::kNodeDiv: return x86::kNodeDivTo;
        case x86::kNodeMod: return x86::kNodeModTo;
        case kNodeShl: return x86::kNodeShlTo;
        case x86::kNodeShr: return x86::kNodeShrTo;
        default: return -1;
    }
}

const char* KindName(int kind) {
    switch (kind) {
        case kNodeAdd: return "+";
        case kNodeSub: return "-";
        case kNodeAnd: return "and";
        case kNodeOr: return "or";
        case kNodeXor: return "xor";
        case kNodeMul: return "*";
        case x86::kNodeDiv: return "div";
        case x86::kNodeMod: return "mod";
        case kNodeShl: return "shl";
        case x86::kNodeShr: return "shr";
        case kNodeNeg: return "neg";
        case kNodeNot: return "not";
        default: return "?";
    }
}

// Holds the two global operands that the generated code reads. They start as Integer, and the
// tests change their type for each row of kTypes.
class OrdinalOperatorsEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        // The handlers must be in the dispatch table before any test calls GenNode.
        x86::InstallOrdinalOperators();
        a = Global("A", Std(kStdInteger));
        b = Global("B", Std(kStdInteger));
    }

    // Two-operand need as the temporaries pass gives it, with the fixed registers of division
    // and variable shifts.
    static void SetOpNeed(Node* n) {
        RegNeed need = TrsAtLeastOneGReg(TrsMax(TrsBinopGRegs(NeedOf(n->op1), NeedOf(n->op2)), 0));
        SetNeed(n, need);
    }

    // The code of one expression with its value moved to EAX, ended by RET, loaded into m.
    bool Build(X86Emulator& m, Node* expr, bool statement) {
        // A statement leaves its result in the destination variable, so no register is checked or
        // moved.
        if (statement) {
            GenNode(expr, 0);
        } else {
            GenNode(expr, cg.allRegs);
            int r = LocOf(expr);
            // Returning false makes the calling test stop at its ASSERT_TRUE instead of running
            // code whose result is in an unexpected place.
            if (!IsRegLoc(r)) return false;
            MoveReg(kEAX, r);
        }
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        // The fixes are passed along with the bytes so that the emulator can resolve the
        // references to A, B and called routines.
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
        return true;
    }

    // Four bytes are written whatever the variable's type; a narrower operand occupies the low
    // ones, x86 being little-endian.
    void Put(X86Emulator& m, Symbol* s, std::int64_t v) {
        std::uint32_t u = static_cast<std::uint32_t>(v);
        m.Write(m.AddressOf(s), &u, 4);
    }
    // Reads all four bytes, so callers narrow the value with Wrap before comparing.
    std::uint32_t Get(X86Emulator& m, Symbol* s) {
        std::vector<std::uint8_t> b4 = m.Read(m.AddressOf(s), 4);
        std::uint32_t u = 0;
        std::memcpy(&u, b4.data(), 4);
        return u;
    }

    Symbol* a = nullptr;
    Symbol* b = nullptr;
};

std::vector<std::int64_t> ValuesOf(const OrdType& t, std::mt19937& rng) {
    std::int64_t lo = Low(t), hi = High(t);
    // The candidates gather around the range limits, zero and small powers of two. They may repeat
    // or fall outside the type; for Byte, lo and 0 coincide and -1 does not fit.
    std::vector<std::int64_t> v = {lo, lo + 1, -1, 0, 1, 2, 3, 7, 8, 100, hi - 1, hi};
    std::uniform_int_distribution<std::int64_t> any(lo, hi);
    for (int i = 0; i < 6; ++i) v.push_back(any(rng));
    std::vector<std::int64_t> out;
    // Drops candidates the type cannot hold, such as -1 for the unsigned types and 100 for none of
    // them.
    for (std::int64_t x : v)
        if (x >= lo && x <= hi) out.push_back(x);
    return out;
}

TEST_F(OrdinalOperatorsEmulatedTest, EveryOperatorMatchesTheReferenceInEverySize) {
    X86Emulator probe;
    // A probe that reports an error means that the emulator is unavailable, which is handled as a
    // missing prerequisite and not as a wrong result.
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // The fixed seed makes a failure repeatable with the same operands.
    std::mt19937 rng(221);
    const int kinds[] = {kNodeAdd, kNodeSub,      kNodeAnd,      kNodeOr,  kNodeXor,
                         kNodeMul, x86::kNodeDiv, x86::kNodeMod, kNodeShl, x86::kNodeShr};
    for (const OrdType& t : kTypes) {
        TypeRecord* type = Std(t.slot);
        // Both operands take the type under test, so the generated loads and the operator have the
        // same width.
        a->type = type;
        b->type = type;
        std::vector<std::int64_t> values = ValuesOf(t, rng);
        for (int kind : kinds) {
            bool shift = kind == kNodeShl || kind == x86::kNodeShr;
            // Each operator is built twice, first as an expression and then as an assignment to A.
            for (bool statement : {false, true}) {
                // Variable right operand: one routine, many values.
                Restart();
                Node* n = statement ? MakeStatement(static_cast<std::uint8_t>(AsgKindOf(kind)), SymNode(a), SymNode(b))
                                    : MakeOp(static_cast<std::uint8_t>(kind), type, SymNode(a), SymNode(b));
                if (statement) n->nodeFlags |= 0x10;
                SetOpNeed(n);
                X86Emulator m;
                ASSERT_TRUE(Build(m, n, statement));
                for (std::int64_t x : values)
                    for (std::int64_t y : values) {
                        // Counts outside 0 to 31 are left out, so the masking of larger counts in
                        // CL plays no part here.
                        if (shift && (y < 0 || y > 31)) continue;
                        std::optional<std::int64_t> want = Reference(kind, x, y, t);
                        // Running these operands would end in a divide error in the emulator.
                        if (!want) continue;
                        // A is written again for every pair because the assignment form has
                        // overwritten it.
                        Put(m, a, x);
                        Put(m, b, y);
                        X86Emulator::Regs out = m.Call({});
                        ASSERT_EQ(m.error, "") << t.name << " " << KindName(kind);
                        // Only the operator's own width is compared; the upper bits of EAX are not
                        // defined for byte and word results.
                        std::int64_t got = Wrap(statement ? Get(m, a) : out.eax, t);
                        ASSERT_EQ(got, *want) << t.name << ": " << x << " " << KindName(kind) << " " << y
                                              << (statement ? " (assignment form)" : "") << "\n"
                                              << HexOf(Emitted());
                    }
            }
        }
        // Constant right operands: a routine for each constant.
        std::vector<std::int64_t> constants = values;
        // Adds every positive power of two the type can hold, to reach the shift and mask
        // sequences of division: ShortInt ends at 64, Byte at 128 and Cardinal at 2^31.
        for (int g = 0; g < 8 * t.size - (t.isSigned ? 1 : 0); ++g) constants.push_back(std::int64_t{1} << g);
        for (int kind : kinds) {
            bool shift = kind == kNodeShl || kind == x86::kNodeShr;
            for (std::int64_t y : constants) {
                // A count equal to the width is included because GenShift accepts it as a
                // constant. For a 32-bit type, the reference masks 32 to 0 and expects the value
                // unchanged.
                if (shift && (y < 0 || y > 8 * t.size)) continue;
                // Larger factors are skipped; every constant costs a routine of its own.
                if (!shift && (kind == kNodeMul) && (y > 300 || y < -300)) continue;
                for (bool statement : {false, true}) {
                    Restart();
                    Node* c = Int(static_cast<std::int32_t>(y), type);
                    Node* n = statement ? MakeStatement(static_cast<std::uint8_t>(AsgKindOf(kind)), SymNode(a), c)
                                        : MakeOp(static_cast<std::uint8_t>(kind), type, SymNode(a), c);
                    if (statement) n->nodeFlags |= 0x10;
                    SetOpNeed(n);
                    X86Emulator m;
                    ASSERT_TRUE(Build(m, n, statement));
                    for (std::int64_t x : values) {
                        std::optional<std::int64_t> want = Reference(kind, x, y, t);
                        // For a divisor of 0 no run takes place at all, so that case only shows
                        // that code can be built.
                        if (!want) continue;
                        Put(m, a, x);
                        X86Emulator::Regs out = m.Call({});
                        ASSERT_EQ(m.error, "");
                        std::int64_t got = Wrap(statement ? Get(m, a) : out.eax, t);
                        ASSERT_EQ(got, *want) << t.name << ": " << x << " " << KindName(kind) << " constant " << y
                                              << (statement ? " (assignment form)" : "") << "\n"
                                              << HexOf(Emitted());
                    }
                }
            }
        }
        for (int kind : {int{kNodeNeg}, int{kNodeNot}}) {
            Restart();
            Node* n = MakeOp(static_cast<std::uint8_t>(kind), type, SymNode(a), nullptr);
            // There is no second operand to combine, so the need starts at 0 and is raised to at
            // least one register.
            SetNeed(n, TrsAtLeastOneGReg(0));
            X86Emulator m;
            ASSERT_TRUE(Build(m, n, false));
            for (std::int64_t x : values) {
                Put(m, a, x);
                X86Emulator::Regs out = m.Call({});
                // The optional is read without a test because the reference has a value for every
                // operand of these two kinds.
                ASSERT_EQ(Wrap(out.eax, t), *Reference(kind, x, 0, t)) << t.name << " " << KindName(kind) << " " << x;
            }
        }
    }
}

// Sweeps 601 factors for each of the two 32-bit types, which covers zero, shifts, LEA products,
// add and subtract sequences and the fallback to IMUL.
TEST_F(OrdinalOperatorsEmulatedTest, IntegerFactorsFromMinus300To300) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // The most negative value is written as a subtraction because the literal 0x80000000 would be
    // unsigned.
    const std::int64_t xs[] = {0, 1, -1, 12345, -98765, 0x7FFFFFFF, -0x7FFFFFFF - 1, 0x1234567};
    for (const OrdType& t : {kTypes[4], kTypes[5]}) {
        a->type = Std(t.slot);
        for (std::int64_t f = -300; f <= 300; ++f) {
            Restart();
            Node* n = MakeOp(kNodeMul, a->type, SymNode(a), Int(static_cast<std::int32_t>(f), a->type));
            SetOpNeed(n);
            X86Emulator m;
            ASSERT_TRUE(Build(m, n, false));
            for (std::int64_t x : xs) {
                Put(m, a, x);
                X86Emulator::Regs out = m.Call({});
                // Wrap first reads the operand as the type does: -1 stands for 4294967295 when the
                // type is Cardinal.
                ASSERT_EQ(Wrap(out.eax, t), *Reference(kNodeMul, Wrap(x, t), f, t))
                    << t.name << " " << x << " * " << f << "\n"
                    << HexOf(Emitted());
            }
        }
    }
}

TEST_F(OrdinalOperatorsEmulatedTest, TheOverflowCheckCallsIntOverExactlyWhenTheReferenceOverflows) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    std::mt19937 rng(2210);
    for (const OrdType& t : kTypes) {
        a->type = Std(t.slot);
        b->type = Std(t.slot);
        std::vector<std::int64_t> values = ValuesOf(t, rng);
        for (int kind : {int{kNodeAdd}, int{kNodeSub}, int{kNodeMul}}) {
            // The checked product is tested only for the 32-bit types.
            if (kind == kNodeMul && t.size != 4) continue;
            Restart();
            Node* n = MakeOp(static_cast<std::uint8_t>(kind), a->type, SymNode(a), SymNode(b));
            n->nodeFlags |= kNodeOverflowCheck;
            SetOpNeed(n);
            X86Emulator m;
            ASSERT_TRUE(Build(m, n, false));
            std::string code = HexOf(Emitted());
            // The bytes are JNO or JNC with a distance of 5, which skips exactly the five-byte
            // CALL that follows.
            if (kind == kNodeAdd) {
                // Signed types test the overflow flag, unsigned ones the carry.
                EXPECT_NE(code.find(t.isSigned ? "71 05 E8" : "73 05 E8"), std::string::npos) << t.name << " " << code;
            }
            for (std::int64_t x : values)
                for (std::int64_t y : values) {
                    // The exact result needs more than 64 bits, since the product of two large
                    // Cardinal values does not fit a signed 64-bit integer.
                    __int128 wide =
                        kind == kNodeAdd ? __int128{x} + y : (kind == kNodeSub ? __int128{x} - y : __int128{x} * y);
                    bool overflows = wide < Low(t) || wide > High(t);
                    std::int64_t exact = static_cast<std::int64_t>(static_cast<std::uint64_t>(wide));
                    Put(m, a, x);
                    Put(m, b, y);
                    // Calls recorded for the previous pair would otherwise be counted against this
                    // one.
                    m.calls.clear();
                    X86Emulator::Regs out = m.Call({});
                    ASSERT_EQ(m.error, "");
                    bool called = !m.calls.empty() && m.calls[0].name == "@IntOver";
                    EXPECT_EQ(called, overflows) << t.name << ": " << x << " " << KindName(kind) << " " << y;
                    // The value is compared after an overflow too, so the wrapped result has to
                    // survive the call to the check routine.
                    EXPECT_EQ(Wrap(out.eax, t), Wrap(exact, t));
                }
        }
    }
}

TEST_F(OrdinalOperatorsEmulatedTest, DivisionByAnImmediateWithEveryOtherRegisterBusySavesEcx) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    FreeOnly(RegBit(kEAX) | RegBit(kEDX));
    for (int kind : {int{x86::kNodeDiv}, int{x86::kNodeMod}}) {
        Restart();
        // The restriction is set again after Restart, so that each of the two routines is
        // generated with only EAX and EDX free.
        FreeOnly(RegBit(kEAX) | RegBit(kEDX));
        Node* n = MakeOp(static_cast<std::uint8_t>(kind), Std(kStdInteger), SymNode(a), Int(7));
        SetOpNeed(n);
        GenNode(n, RegBit(kEAX) | RegBit(kEDX));
        int r = LocOf(n);
        MoveReg(kEAX, r);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::string code = HexOf(Emitted());
        // PUSH ECX, MOV ECX,7, CDQ, IDIV ECX: the immediate divisor needs a register, and ECX is
        // borrowed for it.
        EXPECT_NE(code.find("51 B9 07 00 00 00 99 F7 F9"), std::string::npos) << code;
        EXPECT_NE(code.find("59"), std::string::npos) << code;
        // The push and the hand-emitted POP must cancel out in the generator's own stack count.
        EXPECT_EQ(cg.stackAdjust, 0);
        X86Emulator m;
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
        // Covers both signs, the limits and a dividend below the divisor: -100 gives -14 and -2,
        // and 6 gives 0 and 6.
        for (std::int64_t x : {100, -100, 2147483647, -2147483647 - 1, 6, 0}) {
            Put(m, a, x);
            X86Emulator::Regs in;
            // A recognizable value in ECX shows whether the routine restores the register it
            // borrowed.
            in.ecx = 0xC0FFEE;
            X86Emulator::Regs out = m.Call(in);
            ASSERT_EQ(m.error, "");
            EXPECT_EQ(static_cast<std::int32_t>(out.eax), kind == x86::kNodeDiv ? x / 7 : x % 7) << x;
            EXPECT_EQ(out.ecx, 0xC0FFEEu);
            // The final RET has popped the four-byte return address, which accounts for the + 4;
            // an unmatched push would change the value.
            EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
        }
    }
}

}  // namespace
