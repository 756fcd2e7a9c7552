// The Int64 operations run in unicorn against C++ over edge values of Int64 and UInt64: every
// operator with variable and constant right operands, the checked forms (the overflow check
// reached exactly when the reference overflows), constant shifts 0-70 and variable shifts,
// negation and not, the six comparisons with mixed signedness and constants on either side, and
// every assignment form with Inc and Dec.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "qword_operations.h"
#include "qword_runtime_stand_ins.h"
#include "register_moves.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"

namespace {

using x86::kNodeAddQWord;

// Eighteen values chosen around the borders of the 32-bit halves and of the sign. A pair such as
// 0xFFFFFFFF and 1 carries out of the low half, and 0x7FFFFFFFFFFFFFFF and 1 crosses into the sign
// bit. Tests that loop over it twice run 324 pairs per piece of code.
const std::vector<std::uint64_t> kEdges = {
    0,
    1,
    2,
    3,
    0xFFFFFFFFFFFFFFFFull,
    0xFFFFFFFFFFFFFFFEull,
    0x7FFFFFFFull,
    0x80000000ull,
    0xFFFFFFFFull,
    0x100000000ull,
    0x100000001ull,
    0xFFFFFFFF00000000ull,
    0x7FFFFFFFFFFFFFFFull,
    0x8000000000000000ull,
    0x8000000000000001ull,
    12345678901ull,
    static_cast<std::uint64_t>(-12345678901ll),
    0x0123456789ABCDEFull,
};

// The tests pass kStdInt64 or kStdUInt64; any other slot would count as unsigned.
bool Signed(int slot) { return slot == kStdInt64; }

// The reference of a binary operator; nullopt where the result is undefined (division by zero,
// the most negative value divided by -1 when signed).
std::optional<std::uint64_t> Reference(int kind, std::uint64_t a, std::uint64_t b, bool isSigned) {
    // The same bits read as signed. The division kinds alone use them: the low 64 bits of a sum,
    // difference or product are the same for both readings, and unsigned arithmetic wraps without
    // undefined behaviour.
    auto sa = static_cast<std::int64_t>(a), sb = static_cast<std::int64_t>(b);
    switch (kind) {
        case x86::kNodeAddQWord:
        case x86::kNodeAsgAddQWord:
        case x86::kNodeIncQWord: return a + b;
        case x86::kNodeSubQWord:
        case x86::kNodeAsgSubQWord:
        case x86::kNodeDecQWord: return a - b;
        case x86::kNodeMulQWord:
        case x86::kNodeAsgMulQWord: return a * b;
        case x86::kNodeDivQWord:
        case x86::kNodeAsgDivQWord:
        case x86::kNodeModQWord:
        case x86::kNodeAsgModQWord: {
            bool div = kind == x86::kNodeDivQWord || kind == x86::kNodeAsgDivQWord;
            // Both cases are undefined in C++ too, so they have to be caught before the division
            // is evaluated. Read as unsigned, 0x8000000000000000 divided by 0xFFFFFFFFFFFFFFFF is
            // plainly 0 and stays in the test.
            if (b == 0 || (isSigned && sa == INT64_MIN && sb == -1)) return std::nullopt;
            // Signed division truncates toward zero and the remainder takes the sign of the
            // dividend: -1 div 2 is 0 and -1 mod 2 is -1, returned as 0xFFFFFFFFFFFFFFFF.
            if (isSigned) return static_cast<std::uint64_t>(div ? sa / sb : sa % sb);
            return div ? a / b : a % b;
        }
        case x86::kNodeAndQWord:
        case x86::kNodeAsgAndQWord: return a & b;
        case x86::kNodeOrQWord:
        case x86::kNodeAsgOrQWord: return a | b;
        case x86::kNodeXorQWord:
        case x86::kNodeAsgXorQWord: return a ^ b;
        case x86::kNodeShlQWord:
        // The count is taken modulo 64, which also keeps the C++ shift defined: 64 leaves the
        // value as it is and 70 shifts by 6.
        case x86::kNodeAsgShlQWord: return a << (b & 63);
        case x86::kNodeShrQWord:
        // A logical shift whatever isSigned says: 0x8000000000000001 shifted right by 63 gives 1,
        // not all ones.
        case x86::kNodeAsgShrQWord: return a >> (b & 63);
        // Comparisons, negation and not end here as well. Callers that dereference the result
        // unchecked must pass a kind listed above and operands with a defined result.
        default: return std::nullopt;
    }
}

bool CompareRef(int kind, std::uint64_t a, bool aSigned, std::uint64_t b, bool bSigned) {
    // Mathematical comparison of the two values as their types read them.
    auto key = [](std::uint64_t v, bool s) -> __int128 {
        // 128 bits hold both ranges, so a mixed pair needs no conversion. All ones read as signed
        // is -1 and lies below an unsigned 0, whereas a 64-bit C++ comparison would turn it into
        // the largest unsigned value.
        return s ? static_cast<__int128>(static_cast<std::int64_t>(v)) : static_cast<__int128>(v);
    };
    __int128 x = key(a, aSigned), y = key(b, bSigned);
    switch (kind) {
        case x86::kNodeEqQWord: return x == y;
        case x86::kNodeNeQWord: return x != y;
        case x86::kNodeLtQWord: return x < y;
        case x86::kNodeLeQWord: return x <= y;
        case x86::kNodeGtQWord: return x > y;
        // Stands for >=, but catches every unlisted kind too, so callers must keep to the six
        // comparisons.
        default: return x >= y;
    }
}

const char* KindName(int kind) {
    static const char* const names[] = {":=",    "+",    "-",     "*",     "div",   "mod", "and",   "or",
                                        "xor",   "shl",  "shr",   ":=+",   ":=-",   ":=*", ":=div", ":=mod",
                                        ":=and", ":=or", ":=xor", ":=shl", ":=shr", "inc", "dec",   "neg",
                                        "not",   "=",    "<>",    "<",     "<=",    ">",   ">="};
    // The table is indexed by the numeric value of the kind, with 31 names for 69 to 99; 70 gives
    // "+". Renumbered kinds need the table reordered with them, though only the failure messages
    // depend on it.
    return kind >= 69 && kind <= 99 ? names[kind - 69] : "?";
}

// Common ground of the tests: two 64-bit globals and a 32-bit shift count serve as operands. A
// test builds a node with Op or Statement, turns it into loaded code with Build, then stores
// operands with Put, calls the code and reads the result with PairOf or Get. The types of the
// globals must be set before Build, since the code is generated from them.
class QWordEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        a = Global("A", Std(kStdInt64));
        b = Global("B", Std(kStdInt64));
        // Four bytes wide, unlike A and B, so the tests write it with a size of 4 and not with
        // Put.
        count = Global("N", Std(kStdInteger));
    }

    // Combines the needs of both sides and asks for at least two registers, because a 64-bit value
    // occupies a pair. A null right operand, as negation and not have, counts as 0.
    static RegNeed BinNeed(Node* l, Node* r) {
        return TrsAtLeastTwoGRegs(TrsMax(TrsBinopGRegs(NeedOf(l), r ? NeedOf(r) : 0), 0));
    }
    static bool CallsRoutine(int kind) {
        // Range tests on the kind numbers: mul, div and mod must stay adjacent, in both the plain
        // and the assignment group. Shifts are not covered; Op looks at them itself.
        return (kind >= x86::kNodeMulQWord && kind <= x86::kNodeModQWord) ||
               (kind >= x86::kNodeAsgMulQWord && kind <= x86::kNodeAsgModQWord);
    }

    Node* Op(int kind, TypeRecord* type, Node* l, Node* r) {
        Node* n = MakeOp(static_cast<std::uint8_t>(kind), type, l, r);
        RegNeed need = BinNeed(l, r);
        // A shift by a variable count also goes through a routine, hence the need of a call. The
        // order of the tests matters: r is null for negation and not, and IsConstNode is reached
        // for the two shift kinds alone.
        if (CallsRoutine(kind) || ((kind == x86::kNodeShlQWord || kind == x86::kNodeShrQWord) && !IsConstNode(r)))
            need = TrsMax(need, kCallNeed);
        SetNeed(n, need);
        return n;
    }
    Node* Statement(int kind, Node* l, Node* r) {
        Node* n = MakeStatement(static_cast<std::uint8_t>(kind), l, r);
        // Void marks the value as unused. A test that wants the value replaces this type after the
        // call and before Build.
        n->type = VoidType();
        SetNeed(n, TrsMax(BinNeed(l, r), CallsRoutine(kind) ? kCallNeed : 0));
        return n;
    }
    // The bits are passed on unchanged; the slot decides how they are read, so all ones is -1 for
    // kStdInt64 and the largest value for kStdUInt64.
    Node* Const(std::uint64_t v, int slot) { return MakeLongConst(Std(slot), static_cast<std::int64_t>(v)); }

    // The code of an expression whose value ends in EDX:EAX (a Boolean in EAX), then RET.
    void Build(X86Emulator& m, Node* expr, bool statement) {
        if (statement) {
            // An empty register set: a statement leaves its result in memory, so no location is
            // looked up afterwards.
            GenNode(expr, 0);
        } else {
            GenNode(expr, cg.allRegs);
            int c = LocOf(expr);
            if (IsPairLoc(c)) {
                int low = PairLow(c), high = PairHigh(c);
                // The halves sit exactly the wrong way round. Whichever move came first would
                // destroy the other half, so they are exchanged.
                if (low == kEDX && high == kEAX) {
                    SwapRegs(kEAX, kEDX);
                } else if (low == kEDX) {
                    // The low half is in EDX, so it has to leave before the high half is written
                    // there.
                    MoveReg(kEAX, low);
                    MoveReg(kEDX, high);
                } else {
                    // The low half is not in EDX here, so EDX can be written first. The order
                    // matters when the high half is in EAX, which the second move overwrites.
                    MoveReg(kEDX, high);
                    MoveReg(kEAX, low);
                }
            } else if (IsRegLoc(c) && (RegBit(c) & kByteRegs)) {
                // A Boolean fills only a byte register, while the tests compare the whole of EAX
                // with 0 or 1, so the upper 24 bits must be cleared. The last byte selects EAX as
                // the target and the source in its low bits: AL gives C0, CL gives C1.
                Gen3Bytes(0x0F, 0xB6, static_cast<std::uint8_t>(0xC0 + HardwareReg(c)));  // movzx eax, r8
            } else if (IsRegLoc(c)) {
                MoveReg(kEAX, c);
            } else {
                // FAIL returns from the function it stands in, which works only because Build
                // returns void. The closing RET and the load are then skipped.
                FAIL() << "value not in registers: " << c;
            }
        }
        // The expression code has no exit of its own; the RET leads back to the emulator's caller
        // and must be in place before the routine is closed and its bytes are taken.
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        // The code generator and the emulator have separate fix records, so the three fields are
        // carried over one by one for Load.
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        qword_stand_ins::Install(m);
        m.Load(Emitted(), fixes);
    }

    // Copies the bytes as the host stores them, which matches x86 memory on a little-endian host.
    // The address is asked for after Build has loaded the code.
    void Put(X86Emulator& m, Symbol* s, std::uint64_t v) { m.Write(m.AddressOf(s), &v, 8); }
    std::uint64_t Get(X86Emulator& m, Symbol* s) {
        std::vector<std::uint8_t> bytes = m.Read(m.AddressOf(s), 8);
        std::uint64_t v = 0;
        // Copying the bytes avoids reading a byte buffer through a 64-bit pointer, which would
        // break the aliasing and alignment rules.
        std::memcpy(&v, bytes.data(), 8);
        return v;
    }
    // EDX is widened before the shift, since shifting a 32-bit value by 32 is undefined. EDX = 1
    // and EAX = 1 give 0x100000001.
    static std::uint64_t PairOf(const X86Emulator::Regs& r) { return (std::uint64_t{r.edx} << 32) | r.eax; }
    static bool CalledIntOver(const X86Emulator& m) {
        // Searches the whole list of recorded calls, so a caller that wants the answer for one run
        // must clear the list before it.
        for (const auto& c : m.calls)
            if (c.name == "@intover" || c.name == "@IntOver") return true;
        return false;
    }

    Symbol* a = nullptr;
    Symbol* b = nullptr;
    Symbol* count = nullptr;
};

// Shifts are left out because their right operand is a count, not a second 64-bit value.
constexpr int kBinaryKinds[] = {x86::kNodeAddQWord, x86::kNodeSubQWord, x86::kNodeMulQWord, x86::kNodeDivQWord,
                                x86::kNodeModQWord, x86::kNodeAndQWord, x86::kNodeOrQWord,  x86::kNodeXorQWord};

TEST_F(QWordEmulatedTest, BinaryOperatorsOnVariablesMatchCxx) {
    // Created only to learn whether the emulator is available, before any code is generated.
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int slot : {kStdInt64, kStdUInt64}) {
        a->type = b->type = Std(slot);
        for (int kind : kBinaryKinds) {
            Restart();
            X86Emulator m;
            // One piece of code serves all pairs of values, so both globals are rewritten before
            // each call.
            Build(m, Op(kind, Std(slot), SymNode(a), SymNode(b)), false);
            for (std::uint64_t x : kEdges)
                for (std::uint64_t y : kEdges) {
                    auto want = Reference(kind, x, y, Signed(slot));
                    // Undefined results are not run at all, which keeps a division by zero out of
                    // the emulator.
                    if (!want) continue;
                    Put(m, a, x);
                    Put(m, b, y);
                    std::uint64_t got = PairOf(m.Call({}));
                    ASSERT_TRUE(m.error.empty()) << m.error;
                    ASSERT_EQ(got, *want) << KindName(kind) << " slot " << slot << " " << x << ", " << y;
                }
        }
    }
}

TEST_F(QWordEmulatedTest, BinaryOperatorsWithConstantsOnEitherSideMatchCxx) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int slot : {kStdInt64, kStdUInt64}) {
        a->type = Std(slot);
        for (int kind : kBinaryKinds)
            for (std::uint64_t y : kEdges)
                for (bool constLeft : {false, true}) {
                    if (constLeft && kind == x86::kNodeSubQWord) continue;
                    Restart();
                    X86Emulator m;
                    // The constant becomes part of the code, so every value needs its own build.
                    // For a right operand of 0, div and mod are still generated, but each run is
                    // skipped below.
                    Node* c = Const(y, slot);
                    Build(m, constLeft ? Op(kind, Std(slot), c, SymNode(a)) : Op(kind, Std(slot), SymNode(a), c),
                          false);
                    for (std::uint64_t x : kEdges) {
                        // With the constant on the left the operands change places in the
                        // reference too: the case is y div x, not x div y.
                        auto want =
                            constLeft ? Reference(kind, y, x, Signed(slot)) : Reference(kind, x, y, Signed(slot));
                        if (!want) continue;
                        Put(m, a, x);
                        std::uint64_t got = PairOf(m.Call({}));
                        ASSERT_TRUE(m.error.empty()) << m.error;
                        ASSERT_EQ(got, *want) << KindName(kind) << " slot " << slot << " " << x << ", const " << y
                                              << (constLeft ? " on the left" : "");
                    }
                }
    }
}

TEST_F(QWordEmulatedTest, ShiftsByConstantsAndVariablesMatchCxx) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int kind : {x86::kNodeShlQWord, x86::kNodeShrQWord}) {
        // Passes both borders, 31 to 32 where a half moves over and 63 to 64 where the count
        // wraps; 70 must act like 6.
        for (int n = 0; n <= 70; ++n) {
            Restart();
            X86Emulator m;
            Build(m, Op(kind, Std(kStdInt64), SymNode(a), Int(n)), false);
            for (std::uint64_t x : kEdges) {
                Put(m, a, x);
                std::uint64_t got = PairOf(m.Call({}));
                ASSERT_EQ(got, *Reference(kind, x, static_cast<std::uint64_t>(n), true))
                    << KindName(kind) << " " << x << " by " << n;
            }
        }
        // A count of Int64 type beyond 32 bits shifts by 63.
        Restart();
        X86Emulator big;
        Build(big, Op(kind, Std(kStdInt64), SymNode(a), Const(0x100000001ull, kStdInt64)), false);
        Put(big, a, 0x8000000000000001ull);
        // The value tells 63 from the 1 that the low six bits of the count would give: shl yields
        // 0x8000000000000000 instead of 2, and shr yields 1 instead of 0x4000000000000000.
        EXPECT_EQ(PairOf(big.Call({})), *Reference(kind, 0x8000000000000001ull, 63, true));
        Restart();
        X86Emulator m;
        Build(m, Op(kind, Std(kStdInt64), SymNode(a), SymNode(count)), false);
        for (std::uint32_t n : {0u, 1u, 31u, 32u, 33u, 63u})
            for (std::uint64_t x : kEdges) {
                Put(m, a, x);
                m.Write(m.AddressOf(count), &n, 4);
                std::uint64_t got = PairOf(m.Call({}));
                ASSERT_TRUE(m.error.empty()) << m.error;
                ASSERT_EQ(got, *Reference(kind, x, n, true)) << KindName(kind) << " " << x << " by variable " << n;
                // The count must have arrived in the low bits of ECX at the last recorded call.
                // The comparison works because every n here is below 64, and it also requires a
                // call for a count of 0.
                ASSERT_EQ(m.calls.back().ecx & 63, n);
            }
    }
}

TEST_F(QWordEmulatedTest, CheckedArithmeticReachesTheOverflowCheckExactlyOnOverflow) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int slot : {kStdInt64, kStdUInt64}) {
        a->type = b->type = Std(slot);
        for (int kind : {x86::kNodeAddQWord, x86::kNodeSubQWord, x86::kNodeMulQWord}) {
            Restart();
            X86Emulator m;
            Node* n = Op(kind, Std(slot), SymNode(a), SymNode(b));
            // Set on the finished node but before Build, as the code is generated there.
            n->nodeFlags |= kNodeOverflowCheck;
            Build(m, n, false);
            for (std::uint64_t x : kEdges)
                for (std::uint64_t y : kEdges) {
                    bool overflow;
                    std::uint64_t r = 0;
                    if (Signed(slot)) {
                        std::int64_t sr = 0;
                        auto sx = static_cast<std::int64_t>(x), sy = static_cast<std::int64_t>(y);
                        // The builtins return true when the exact result does not fit and store
                        // the wrapped one. Signed, 0x7FFFFFFFFFFFFFFF + 1 overflows; as unsigned
                        // operands the same sum fits, while 0 - 1 overflows.
                        overflow = kind == x86::kNodeAddQWord   ? __builtin_add_overflow(sx, sy, &sr)
                                   : kind == x86::kNodeSubQWord ? __builtin_sub_overflow(sx, sy, &sr)
                                                                : __builtin_mul_overflow(sx, sy, &sr);
                        r = static_cast<std::uint64_t>(sr);
                    } else {
                        overflow = kind == x86::kNodeAddQWord   ? __builtin_add_overflow(x, y, &r)
                                   : kind == x86::kNodeSubQWord ? __builtin_sub_overflow(x, y, &r)
                                                                : __builtin_mul_overflow(x, y, &r);
                    }
                    // Calls of earlier pairs would otherwise still be found and reported as an
                    // overflow of this one.
                    m.calls.clear();
                    Put(m, a, x);
                    Put(m, b, y);
                    std::uint64_t got = PairOf(m.Call({}));
                    ASSERT_EQ(CalledIntOver(m), overflow)
                        << KindName(kind) << " slot " << slot << " " << x << ", " << y;
                    // The value is compared only where no overflow occurred; after one, the call
                    // itself is what counts.
                    if (!overflow) ASSERT_EQ(got, r);
                }
        }
    }
    // The checked negation: only the most negative value overflows.
    a->type = Std(kStdInt64);
    Restart();
    X86Emulator m;
    Node* neg = Op(x86::kNodeNegQWord, Std(kStdInt64), SymNode(a), nullptr);
    neg->nodeFlags |= kNodeOverflowCheck;
    Build(m, neg, false);
    for (std::uint64_t x : kEdges) {
        m.calls.clear();
        Put(m, a, x);
        std::uint64_t got = PairOf(m.Call({}));
        EXPECT_EQ(CalledIntOver(m), x == 0x8000000000000000ull) << x;
        // Holds for the overflowing input as well: 0 - 0x8000000000000000 wraps to itself, so the
        // pair must carry that value after the check was reached.
        EXPECT_EQ(got, 0 - x) << x;
    }
}

TEST_F(QWordEmulatedTest, NegationAndNotMatchCxx) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (int kind : {x86::kNodeNegQWord, x86::kNodeNotQWord}) {
        Restart();
        X86Emulator m;
        Build(m, Op(kind, Std(kStdInt64), SymNode(a), nullptr), false);
        for (std::uint64_t x : kEdges) {
            Put(m, a, x);
            // The subtraction is unsigned and therefore defined for the most negative value. An
            // input of 1 makes the low half borrow from the high one, while 0x100000000 leaves the
            // low half at 0 without a borrow.
            EXPECT_EQ(PairOf(m.Call({})), kind == x86::kNodeNegQWord ? 0 - x : ~x) << KindName(kind) << " " << x;
        }
    }
}

TEST_F(QWordEmulatedTest, ComparisonsMatchCxxInEverySignednessMix) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    const std::pair<int, int> mixes[] = {
        {kStdInt64, kStdInt64}, {kStdUInt64, kStdUInt64}, {kStdInt64, kStdUInt64}, {kStdUInt64, kStdInt64}};
    for (auto [ls, rs] : mixes)
        for (int kind = x86::kNodeEqQWord; kind <= x86::kNodeGeQWord; ++kind) {
            a->type = Std(ls);
            b->type = Std(rs);
            Restart();
            X86Emulator m;
            Build(m, Op(kind, Std(kStdBoolean), SymNode(a), SymNode(b)), false);
            for (std::uint64_t x : kEdges)
                for (std::uint64_t y : kEdges) {
                    Put(m, a, x);
                    Put(m, b, y);
                    std::uint32_t got = m.Call({}).eax;
                    ASSERT_EQ(got, CompareRef(kind, x, Signed(ls), y, Signed(rs)) ? 1u : 0u)
                        << KindName(kind) << " " << ls << "/" << rs << " " << x << ", " << y;
                }
            // The same against constants on the right and on the left.
            for (std::uint64_t y : kEdges)
                for (bool constLeft : {false, true}) {
                    Restart();
                    X86Emulator k;
                    // The constant takes the type of the right side even when it stands on the
                    // left, so there the node compares rs with ls.
                    Node* c = Const(y, rs);
                    Build(k,
                          constLeft ? Op(kind, Std(kStdBoolean), c, SymNode(a))
                                    : Op(kind, Std(kStdBoolean), SymNode(a), c),
                          false);
                    for (std::uint64_t x : kEdges) {
                        Put(k, a, x);
                        // Value and signedness move together. For ls signed, rs unsigned, a
                        // constant 0 on the left and x all ones, "<" asks whether 0 < -1, which is
                        // false.
                        bool want = constLeft ? CompareRef(kind, y, Signed(rs), x, Signed(ls))
                                              : CompareRef(kind, x, Signed(ls), y, Signed(rs));
                        ASSERT_EQ(k.Call({}).eax, want ? 1u : 0u)
                            << KindName(kind) << " " << ls << "/" << rs << " " << x << ", const " << y
                            << (constLeft ? " on the left" : "");
                    }
                }
        }
}

TEST_F(QWordEmulatedTest, AssignmentFormsMatchCxx) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    const int kinds[] = {x86::kNodeAsgAddQWord, x86::kNodeAsgSubQWord, x86::kNodeAsgMulQWord, x86::kNodeAsgDivQWord,
                         x86::kNodeAsgModQWord, x86::kNodeAsgAndQWord, x86::kNodeAsgOrQWord,  x86::kNodeAsgXorQWord,
                         x86::kNodeAsgShlQWord, x86::kNodeAsgShrQWord};
    for (int slot : {kStdInt64, kStdUInt64}) {
        a->type = b->type = Std(slot);
        for (int kind : kinds) {
            bool shift = kind == x86::kNodeAsgShlQWord || kind == x86::kNodeAsgShrQWord;
            bool callsRoutine = !shift && CallsRoutine(kind);
            // Variable right operand.
            Restart();
            X86Emulator m;
            Build(m, Statement(kind, SymNode(a), SymNode(shift ? count : b)), true);
            for (std::uint64_t x : kEdges)
                for (std::uint64_t y : kEdges) {
                    // Variable counts are kept to 0-63, so 0xFFFFFFFFFFFFFFFE becomes 62. Several
                    // edge values then fall on the same count.
                    if (shift) y &= 63;
                    auto want = Reference(kind, x, y, Signed(slot));
                    if (!want) continue;
                    Put(m, a, x);
                    if (shift) {
                        auto n = static_cast<std::uint32_t>(y);
                        m.Write(m.AddressOf(count), &n, 4);
                    } else {
                        Put(m, b, y);
                    }
                    m.Call({});
                    ASSERT_TRUE(m.error.empty()) << m.error;
                    // The result is read from memory, since the node is void and promises nothing
                    // about the registers.
                    ASSERT_EQ(Get(m, a), *want) << KindName(kind) << " slot " << slot << " " << x << ", " << y;
                }
            // Constant right operand.
            std::vector<std::uint64_t> constants = kEdges;
            // Counts on both sides of 32 and of 64; the reference takes 64 as 0 and 70 as 6.
            if (shift) constants = {0, 1, 5, 31, 32, 33, 40, 63, 64, 70};
            for (std::uint64_t y : constants) {
                // Keeps constant zero divisors from being generated. As callsRoutine holds for
                // multiplication too, :=* by 0 is passed over with them.
                if (callsRoutine && y == 0) continue;
                Restart();
                X86Emulator k;
                Build(k, Statement(kind, SymNode(a), shift ? Int(static_cast<std::int32_t>(y)) : Const(y, slot)), true);
                for (std::uint64_t x : kEdges) {
                    auto want = Reference(kind, x, y, Signed(slot));
                    if (!want) continue;
                    Put(k, a, x);
                    k.Call({});
                    ASSERT_TRUE(k.error.empty()) << k.error;
                    ASSERT_EQ(Get(k, a), *want) << KindName(kind) << " slot " << slot << " " << x << ", const " << y;
                }
            }
        }
    }
}

TEST_F(QWordEmulatedTest, PlainAssignmentIncAndDecMatchCxx) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // x := y from a variable, a constant and an expression in a pair; the value used or not.
    for (bool used : {false, true}) {
        Restart();
        X86Emulator m;
        Node* n = Statement(x86::kNodeAsgQWord, SymNode(a), SymNode(b));
        // Replaces the void type, so the value counts as used; Build must then treat the node as
        // an expression and bring the pair to EDX:EAX.
        if (used) n->type = Std(kStdInt64);
        Build(m, n, !used);
        for (std::uint64_t y : kEdges) {
            // A pattern that is not among the edge values, so a store that did not happen, or
            // filled one half only, shows up.
            Put(m, a, 0x5555555555555555ull);
            Put(m, b, y);
            std::uint64_t got = PairOf(m.Call({}));
            ASSERT_EQ(Get(m, a), y);
            if (used) ASSERT_EQ(got, y);
        }
    }
    for (std::uint64_t y : kEdges) {
        Restart();
        X86Emulator m;
        Build(m, Statement(x86::kNodeAsgQWord, SymNode(a), Const(y, kStdInt64)), true);
        m.Call({});
        ASSERT_EQ(Get(m, a), y);
    }
    Restart();
    X86Emulator sum;
    Node* add = Op(kNodeAddQWord, Std(kStdInt64), SymNode(b), Const(0x100000001ull, kStdInt64));
    Build(sum, Statement(x86::kNodeAsgQWord, SymNode(a), add), true);
    for (std::uint64_t y : kEdges) {
        Put(sum, b, y);
        sum.Call({});
        // The constant touches both halves: for y = 0xFFFFFFFF the low halves sum to 0 with a
        // carry and the high half becomes 0 + 1 + 1, giving 0x200000000.
        ASSERT_EQ(Get(sum, a), y + 0x100000001ull);
    }
    // Inc and Dec by constants, the old value as the node's value.
    for (int kind : {x86::kNodeIncQWord, x86::kNodeDecQWord})
        for (std::uint64_t y : {1ull, 2ull, 0x100000000ull, 0xFFFFFFFFull, 0x123456789ull})
            for (bool used : {false, true}) {
                Restart();
                X86Emulator m;
                Node* n = Statement(kind, SymNode(a), Const(y, kStdInt64));
                if (used) n->type = Std(kStdInt64);
                Build(m, n, !used);
                for (std::uint64_t x : kEdges) {
                    Put(m, a, x);
                    std::uint64_t got = PairOf(m.Call({}));
                    ASSERT_EQ(Get(m, a), *Reference(kind, x, y, true)) << KindName(kind) << " " << x << " by " << y;
                    // Memory holds the new value and the pair the old one: Inc by 1 on 0xFFFFFFFF
                    // leaves 0x100000000 in A and 0xFFFFFFFF in EDX:EAX.
                    if (used) ASSERT_EQ(got, x);
                }
            }
}

TEST_F(QWordEmulatedTest, OperandsThatNeedEveryRegisterSpillTheLeftAndStayBalanced) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // Both operands claim six registers: the left pair is pushed around the right one.
    auto greedy = [this](Symbol* s) {
        Node* n = Op(kNodeAddQWord, Std(kStdInt64), SymNode(s), Const(0x100000000ull, kStdInt64));
        // Overrides the need that Op has just computed, so it has to come after it. The register
        // count lies above the low seven bits, hence the shift.
        SetNeed(n, 6 << 7);
        return n;
    };
    const int kinds[] = {x86::kNodeSubQWord, x86::kNodeAddQWord, x86::kNodeXorQWord, x86::kNodeEqQWord,
                         x86::kNodeLtQWord,  x86::kNodeGeQWord,  x86::kNodeGtQWord};
    for (int kind : kinds) {
        // Assumes that the comparisons are numbered after all the arithmetic kinds in the list.
        bool comparison = kind >= x86::kNodeEqQWord;
        Restart();
        X86Emulator m;
        Build(m, Op(kind, Std(comparison ? kStdBoolean : kStdInt64), greedy(a), greedy(b)), false);
        // Proves that the spill really took place; without it the values below could match while
        // the left pair simply stayed in registers.
        ASSERT_NE(HexOf(Emitted()).find("52 50"), std::string::npos) << "push edx; push eax: " << HexOf(Emitted());
        for (std::uint64_t x : kEdges)
            for (std::uint64_t y : kEdges) {
                Put(m, a, x);
                Put(m, b, y);
                X86Emulator::Regs r = m.Call({});
                ASSERT_TRUE(m.error.empty()) << m.error;
                // The 4 is the return address removed by RET. A left pair pushed but not taken
                // back would put the stack off by 8 bytes.
                ASSERT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << KindName(kind);
                // The sums wrap as the generated additions do: 0xFFFFFFFF00000000 becomes 0, and
                // 0x7FFFFFFFFFFFFFFF becomes negative, so the comparisons below must use the
                // wrapped values read as signed.
                std::uint64_t xa = x + 0x100000000ull, yb = y + 0x100000000ull;
                if (comparison)
                    ASSERT_EQ(r.eax, CompareRef(kind, xa, true, yb, true) ? 1u : 0u)
                        << KindName(kind) << x << ", " << y;
                else
                    ASSERT_EQ(PairOf(r), *Reference(kind, xa, yb, true)) << KindName(kind) << x << ", " << y;
            }
    }
}

}  // namespace
