// The intrinsics run in unicorn from node trees against C++: Abs of integers and Int64 with and
// without the overflow check (the most negative value reaches "@intover" only when checked), Sqr,
// Abs and Sqr of reals, Round and Trunc through stand-ins of their routines with the x87 stack
// left as found, the atomics' effects at every width (the position-independent CMPXCHG8B keeping
// EBX), the memory barrier leaving every register as it was, and the x87 built-ins against the
// host's long double.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "intrinsics_fixture.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "qword_runtime_stand_ins.h"
#include "real_types.h"
#include "register_moves.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "unit_emission.h"
#include "x86_emulator.h"
#include "x87_operations.h"

namespace {

// The tests build an intrinsic's call node by hand, generate code for it with GenNode under a
// chosen set of free registers, and run the bytes in unicorn. Finish completes the routine by
// bringing the value to a fixed place, recording the x87 status and loading the code, after which
// a test writes its operands, calls and compares. Restart begins a new routine for each case of a
// loop, while Result and Status are made once per test. Real results are compared with the host's
// long double, so a host whose type lacks the 64-bit significand is refused at compile time.
static_assert(std::numeric_limits<long double>::digits == 64, "the reference is the x87's 80-bit arithmetic");

constexpr RegNeed kAbsNeed = 0x0D00;  // two general registers, EAX and EDX taken

// Globals under position-independent code: EBX-relative.
void PicVarStandIn(Node* node, std::uint32_t) { SetLoc(node, kLocPicAbs); }

class IntrinsicsEmulatedTest : public IntrinsicsTestBase {
protected:
    // The base has to be set up first, since the type and the two globals are made with its
    // builders.
    void SetUp() override {
        IntrinsicsTestBase::SetUp();
        ext = MakeRealTypeEx(kRealExtended, 0);
        result = Global("Result", ext);
        status = Global("Status", Std(kStdWord));
    }

    // The value of the node into EAX or EDX:EAX (an x87 value into Result), the x87 status word
    // into Status, then RET; the code placed in the machine.
    void Finish(X86Emulator& m, Node* value) {
        int c = value ? LocOf(value) : -1;
        // An x87 value cannot be handed back in the general registers Call reports, so it is
        // stored to Result. That store also takes it off the x87 stack before the status word is
        // recorded.
        if (c == kLocFpuTop) {
            GenNode(SymNode(result), 0);
            FpuStore(SymNode(result), false);
        } else if (IsPairLoc(c)) {
            // The low half must end in EAX and the high half in EDX without either move destroying
            // the other's source. If the halves sit exactly crossed, only a swap does it. If just
            // the low half is in EDX, it moves out first; otherwise the high half goes first,
            // which also covers a high half lying in EAX.
            int low = PairLow(c), high = PairHigh(c);
            if (low == kEDX && high == kEAX) {
                SwapRegs(kEAX, kEDX);
            } else if (low == kEDX) {
                MoveReg(kEAX, low);
                MoveReg(kEDX, high);
            } else {
                MoveReg(kEDX, high);
                MoveReg(kEAX, low);
            }
        } else if (IsRegLoc(c) && c != kEAX) {
            // A single-register result found elsewhere, such as in ECX, is moved so that every
            // test can read it from EAX.
            MoveReg(kEAX, c);
        }
        // The status is taken last, after the result has been stored, so its top index shows only
        // what the intrinsic itself left behind.
        GenNode(SymNode(status), 0);
        GenByte(0xDD);  // fnstsw [Status]
        // The instruction is DD /7: the 7 goes into the middle field of the ModRM byte, and the
        // rest of the operand comes from Status.
        GenModRM(7 << 3, SymNode(status));
        GenByte(0xC3);
        // The routine is closed before its bytes and fixups are collected below.
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
    }
    // The number of bytes written is the size of T, so the argument's type has to match the
    // global: std::int32_t{500} writes 4 bytes.
    template <typename T>
    void Put(X86Emulator& m, Symbol* s, T v) {
        m.Write(m.AddressOf(s), &v, sizeof v);
    }
    template <typename T>
    T Get(X86Emulator& m, Symbol* s) {
        T v{};
        std::vector<std::uint8_t> b = m.Read(m.AddressOf(s), sizeof v);
        std::memcpy(&v, b.data(), sizeof v);
        return v;
    }
    long double GetReal(X86Emulator& m, Symbol* s) {
        long double v = 0;
        // Only the 10 bytes of the x87 format are copied; what follows in the host's long double
        // is padding, which is also why callers compare 10 bytes.
        std::vector<std::uint8_t> b = m.Read(m.AddressOf(s), 10);
        std::memcpy(&v, b.data(), 10);
        return v;
    }
    void PutReal(X86Emulator& m, Symbol* s, long double v) { m.Write(m.AddressOf(s), &v, 10); }
    // The x87 stack's top index at the end (0 when as empty as at the start).
    int FpuTop(X86Emulator& m) { return (Get<std::uint16_t>(m, status) >> 11) & 7; }
    static bool CalledIntOver(const X86Emulator& m) {
        for (const auto& c : m.calls)
            if (c.name == "@intover" || c.name == "@IntOver") return true;
        return false;
    }
    // EDX is widened before the shift, since shifting a 32-bit value by 32 would be undefined.
    static std::uint64_t PairOf(const X86Emulator::Regs& r) { return (std::uint64_t{r.edx} << 32) | r.eax; }
    // A routine's stand-in as machine code: its stub jumps to the bytes.
    static void StandIn(X86Emulator& m, Symbol* helper, const std::vector<std::uint8_t>& code) {
        constexpr std::uint32_t kAt = X86Emulator::kStubBase + 0x18000;
        std::uint32_t stub = m.AddressOf(helper);
        std::uint8_t jump[5] = {0xE9};
        // The displacement of a near jump counts from the end of its 5 bytes. For a stub at
        // kStubBase + 0x10 it is 0x18000 - 0x15 = 0x17FEB.
        std::uint32_t rel = kAt - (stub + 5);
        std::memcpy(jump + 1, &rel, 4);
        m.Write(stub, jump, 5);
        m.Write(kAt, code.data(), code.size());
    }

    TypeRecord* ext = nullptr;
    Symbol* result = nullptr;
    Symbol* status = nullptr;
};

// The operand may be narrower than the Integer result. Abs of the ShortInt -128 is thus 128 and no
// overflow; only INT_MIN has no positive counterpart.
TEST_F(IntrinsicsEmulatedTest, AbsOfIntegersAsCxxWithTheCheckOnlyForTheMostNegative) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    const struct {
        int slot;
        std::vector<std::int32_t> values;
    } rows[] = {
        {kStdInteger, {0, 1, -1, 5, -5, INT_MAX, INT_MIN, INT_MIN + 1, -123456}},
        {kStdShortInt, {0, 127, -128, -1}},
        {kStdSmallInt, {32767, -32768, -300}},
        {kStdByte, {0, 200, 255}},
    };
    for (const auto& row : rows)
        for (bool check : {false, true})
            for (std::int32_t v : row.values) {
                // The global is made anew for each case because its type changes with the row.
                Restart();
                Symbol* x = Global("X", Std(row.slot));
                Node* n = StdCall(kStdRoutineAbs, Std(kStdInteger), {SymNode(x)}, kAbsNeed);
                // The node flag alone asks for the overflow check; the rest of the tree is the
                // same in both runs.
                if (check) n->nodeFlags |= kNodeOverflowCheck;
                GenNode(n, cg.allRegs);
                X86Emulator m;
                Finish(m, n);
                // Only as many low bytes as the type has are written, so the generated code must
                // widen the value itself: -300 is stored as the word 0xFED4.
                m.Write(m.AddressOf(x), &v, static_cast<std::size_t>(Std(row.slot)->size));
                X86Emulator::Regs out = m.Call({});
                ASSERT_EQ(m.error, "");
                auto u = static_cast<std::uint32_t>(v);
                std::uint32_t expected = v < 0 ? 0u - u : u;
                EXPECT_EQ(out.eax, expected) << row.slot << " " << v << " check " << check;
                EXPECT_EQ(CalledIntOver(m), check && v == INT_MIN) << row.slot << " " << v;
            }
}

TEST_F(IntrinsicsEmulatedTest, AbsOfInt64AsCxxWithTheCheckOnlyForTheMostNegative) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Symbol* x = Global("L", Std(kStdInt64));
    // The values stress the link between the halves. -0x100000000 has a zero low half, so negating
    // it carries into the high half, giving 0x100000000. -0x80000000 has 0x80000000 as its low
    // half and must not be taken for LLONG_MIN, which has that pattern in the high half and zero
    // below.
    const std::int64_t values[] = {
        0, 1, -1, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1, -0x100000000ll, 0xFFFFFFFF, -0x80000000ll, -12345678901ll};
    for (bool check : {false, true})
        for (std::int64_t v : values) {
            Restart();
            Node* n = StdCall(kStdRoutineAbs, Std(kStdInt64), {SymNode(x)}, kAbsNeed);
            if (check) n->nodeFlags |= kNodeOverflowCheck;
            GenNode(n, cg.allRegs);
            X86Emulator m;
            Finish(m, n);
            Put(m, x, v);
            X86Emulator::Regs out = m.Call({});
            ASSERT_EQ(m.error, "");
            auto u = static_cast<std::uint64_t>(v);
            EXPECT_EQ(PairOf(out), v < 0 ? 0 - u : u) << v << " check " << check;
            // Unsigned negation gives the wrapped result for LLONG_MIN without signed overflow in
            // the test.
            EXPECT_EQ(CalledIntOver(m), check && v == LLONG_MIN) << v;
        }
}

TEST_F(IntrinsicsEmulatedTest, SqrKeepsTheLowBitsOfTheProduct) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Symbol* i = Global("I", Std(kStdInteger));
    Symbol* l = Global("L", Std(kStdInt64));
    // 46341 is the first integer whose square, 2147488281, exceeds INT_MAX, and 65536 squared
    // leaves 0 in the low 32 bits.
    for (std::int32_t v : {0, 3, -7, 46341, 65536, INT_MIN, -123457}) {
        Restart();
        Node* n = StdCall(kStdRoutineSqr, Std(kStdInteger), {SymNode(i)}, kAbsNeed);
        GenNode(n, cg.allRegs);
        X86Emulator m;
        Finish(m, n);
        Put(m, i, v);
        X86Emulator::Regs out = m.Call({});
        ASSERT_EQ(m.error, "");
        auto u = static_cast<std::uint32_t>(v);
        EXPECT_EQ(out.eax, u * u) << v;
    }
    // 0x100000001 squared is 2^64 + 2^33 + 1, so 0x200000001 remains; a lost cross product of the
    // halves would change it.
    for (std::int64_t v : {3ll, -12345678901ll, 0x100000001ll, LLONG_MIN, -1ll}) {
        Restart();
        Node* n = StdCall(kStdRoutineSqr, Std(kStdInt64), {SymNode(l)}, kCallNeed);
        GenNode(n, cg.allRegs);
        X86Emulator m;
        qword_stand_ins::Install(m);
        Finish(m, n);
        Put(m, l, v);
        X86Emulator::Regs out = m.Call({});
        ASSERT_EQ(m.error, "");
        auto u = static_cast<std::uint64_t>(v);
        EXPECT_EQ(PairOf(out), u * u) << v;
        ASSERT_EQ(m.calls.size(), 1u);
        EXPECT_EQ(m.calls[0].name, "@_llmul");
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << "the routine removes the pushed copy";
    }
}

TEST_F(IntrinsicsEmulatedTest, AbsAndSqrOfRealsAsTheHost) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Symbol* x = Global("X", ext);
    // -0.0 and the byte comparison belong together: Abs must clear the sign of zero, which an
    // ordinary comparison would not notice. -1e300 squared is about 1e600, beyond a double but
    // within the extended range, so a detour through a narrower format would show.
    for (std::int32_t id : {kStdRoutineAbs, kStdRoutineSqr})
        for (long double v : {-3.5L, 0.1L, -1e300L, 1.0L / 3, -0.0L}) {
            Restart();
            Node* n = StdCall(id, ext, {SymNode(x)}, 1);
            GenNode(n, cg.allRegs);
            X86Emulator m;
            Finish(m, n);
            PutReal(m, x, v);
            m.Call({});
            ASSERT_EQ(m.error, "");
            long double expected = id == kStdRoutineAbs ? std::fabs(v) : v * v;
            long double got = GetReal(m, result);
            // The match is exact, unlike for the built-ins, because one absolute value or one
            // multiplication rounds the same way on both sides.
            EXPECT_EQ(std::memcmp(&got, &expected, 10), 0) << id << " " << v << ": " << got;
            // An extra value left on the stack would turn the top index from 0 into 7, as each
            // push decrements it modulo 8.
            EXPECT_EQ(FpuTop(m), 0);
        }
}

TEST_F(IntrinsicsEmulatedTest, RoundAndTruncTakeTheValueOffTheX87StackAndAnswerInEdxEax) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Symbol* x = Global("X", ext);
    // sub esp, 8; fistp qword [esp]; pop eax; pop edx; ret: rounds to the nearest, ties to even.
    const std::vector<std::uint8_t> round = {0x83, 0xEC, 0x08, 0xDF, 0x3C, 0x24, 0x58, 0x5A, 0xC3};
    // The same with the rounding control set to chop around the store.
    const std::vector<std::uint8_t> trunc = {0x83, 0xEC, 0x0C, 0xD9, 0x7C, 0x24, 0x08, 0x66, 0x8B, 0x44,
                                             0x24, 0x08, 0x80, 0xCC, 0x0C, 0x66, 0x89, 0x44, 0x24, 0x0A,
                                             0xD9, 0x6C, 0x24, 0x0A, 0xDF, 0x3C, 0x24, 0xD9, 0x6C, 0x24,
                                             0x08, 0x58, 0x5A, 0x83, 0xC4, 0x04, 0xC3};
    for (std::int32_t id : {kStdRoutineRound, kStdRoutineTrunc})
        for (long double v : {2.5L, 3.5L, -2.5L, -7.7L, 1e10L + 0.75L, -4294967296.5L, 0.49L}) {
            Restart();
            Node* n = StdCall(id, Std(kStdInt64), {SymNode(x)}, kCallNeed);
            GenNode(n, cg.allRegs);
            // The generator's own count of x87 values must already be back at 0, because the
            // called routine pops the argument. A wrong count would mislead the code generated
            // after it.
            EXPECT_EQ(cg.fpuDepth, 0);
            X86Emulator m;
            Finish(m, n);
            bool isRound = id == kStdRoutineRound;
            // The helper is found through the emitted fixups: its name begins with an at sign,
            // while the globals' names do not. Its stub is patched once Finish has loaded the
            // code.
            for (const Fix& f : EmittedFixes())
                if (f.target && f.target->name[0] == '@') StandIn(m, f.target, isRound ? round : trunc);
            PutReal(m, x, v);
            X86Emulator::Regs out = m.Call({});
            ASSERT_EQ(m.error, "");
            auto expected = static_cast<std::int64_t>(isRound ? std::nearbyintl(v) : std::truncl(v));
            EXPECT_EQ(static_cast<std::int64_t>(PairOf(out)), expected) << id << " " << v;
            ASSERT_EQ(m.calls.size(), 1u);
            EXPECT_EQ(m.calls[0].name, isRound ? "@Round" : "@Trunc");
            EXPECT_EQ(FpuTop(m), 0) << "the x87 stack as it was";
        }
}

TEST_F(IntrinsicsEmulatedTest, CompareExchangeAtEveryWidth) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // In the failing rows the comparand differs in just one place: the last digit of a byte or
    // word, the top byte of an integer, the low half of one Int64 and the high half of the other.
    // A comparison of only part of the operand would therefore succeed wrongly.
    const struct {
        int slot;
        bool pic;
        std::uint64_t old, comparand, value;
    } rows[] = {
        {kStdByte, false, 0x12, 0x12, 0xAB},
        {kStdByte, false, 0x12, 0x13, 0xAB},
        {kStdWord, false, 0x1234, 0x1234, 0xBEEF},
        {kStdWord, false, 0x1234, 0x1233, 0xBEEF},
        {kStdInteger, false, 0x12345678, 0x12345678, 0xCAFEF00D},
        {kStdInteger, false, 0x12345678, 0x02345678, 0xCAFEF00D},
        {kStdInt64, false, 0x1122334455667788ull, 0x1122334455667788ull, 0xFFEEDDCCBBAA9988ull},
        {kStdInt64, false, 0x1122334455667788ull, 0x1122334455667789ull, 0xFFEEDDCCBBAA9988ull},
        {kStdInt64, true, 0x1122334455667788ull, 0x1122334455667788ull, 0xFFEEDDCCBBAA9988ull},
        {kStdInt64, true, 0x1122334455667788ull, 0x0122334455667788ull, 0xFFEEDDCCBBAA9988ull},
    };
    for (const auto& row : rows)
        for (bool withFlag : {false, true}) {
            Restart();
            TypeRecord* type = Std(row.slot);
            auto size = static_cast<std::size_t>(type->size);
            // Under position-independent code EBX holds the base and is kept out of the free
            // registers. The machine is called with EBX = 0 here, so an EBX-relative address
            // equals the absolute one.
            if (row.pic) {
                cg.pic = true;
                cg.allRegs = kAllRegsPic;
                FreeOnly(0x3F & ~RegBit(kEBX));
                SetGenProc(kSymVar, PicVarStandIn);
            }
            Symbol* t = Global("T", type);
            Symbol* v = Global("V", type);
            Symbol* c = Global("C", type);
            Symbol* s = Global("S", Std(kStdBoolean));
            std::vector<Node*> args = {AddrOf(t), SymNode(v), SymNode(c)};
            if (withFlag) args.push_back(AddrOf(s));
            Node* n = StdCall(kStdRoutineAtomicCmpExchange, type, args, size == 8 ? 0x0200 : 0x0100);
            GenNode(n, cg.allRegs);
            X86Emulator m;
            Finish(m, n);
            // The 64-bit row values are little-endian, so writing their first bytes stores the low
            // part at any width.
            m.Write(m.AddressOf(t), &row.old, size);
            m.Write(m.AddressOf(v), &row.value, size);
            m.Write(m.AddressOf(c), &row.comparand, size);
            std::uint8_t unset = 0x55;
            m.Write(m.AddressOf(s), &unset, 1);
            X86Emulator::Regs out = m.Call({});
            ASSERT_EQ(m.error, "") << row.slot << " pic " << row.pic;
            // Eight bytes need their own case, since shifting by 64 is undefined. For a word the
            // mask is 0xFFFF.
            std::uint64_t mask = size == 8 ? ~0ull : (1ull << (8 * size)) - 1;
            bool equal = row.old == row.comparand;
            std::uint64_t now = 0;
            std::vector<std::uint8_t> b = m.Read(m.AddressOf(t), size);
            std::memcpy(&now, b.data(), size);
            EXPECT_EQ(now, equal ? row.value : row.old) << row.slot << " pic " << row.pic;
            // The mask drops EDX and the upper part of EAX for the narrow types, where they carry
            // no part of the answer.
            EXPECT_EQ(PairOf(out) & mask, row.old) << "the old value";
            if (withFlag) EXPECT_EQ(Get<std::uint8_t>(m, s), equal ? 1 : 0);
            if (row.pic) EXPECT_EQ(out.ebx, 0u) << "the position-independent base kept";
            if (row.pic) SetGenProc(kSymVar, nullptr);
        }
}

TEST_F(IntrinsicsEmulatedTest, PicCompareExchangeKeepsEbxAroundTheExchange) {
    // The base is a real one here: globals stand EBX-relative at their address less it.
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    cg.pic = true;
    cg.allRegs = kAllRegsPic;
    FreeOnly(0x3F & ~RegBit(kEBX));
    SetGenProc(kSymVar, PicVarStandIn);
    Symbol* t = Global("T", Std(kStdInt64));
    Symbol* v = Global("V", Std(kStdInt64));
    // CMPXCHG8B takes its new value in ECX:EBX and its comparand in EDX:EAX. The base in EBX
    // therefore has to give way for the instruction, and the target must be addressed through the
    // register that holds the base meanwhile.
    Node* n = StdCall(kStdRoutineAtomicCmpExchange, Std(kStdInt64), {AddrOf(t), SymNode(v), Int64(7)}, 0x0200);
    GenNode(n, cg.allRegs);
    std::string text = HexOf(Emitted());
    // xchg ecx, esi; xchg ebx, edi; lock cmpxchg8b [edi + T]; xchg ebx, edi; xchg ecx, esi.
    EXPECT_NE(text.find("87 CE 87 DF F0 0F C7 8F"), std::string::npos) << text;
    // The same two exchanges follow in reverse order. That restores EBX and the other registers
    // involved, as repeating an exchange undoes it.
    EXPECT_NE(text.find("87 DF 87 CE"), std::string::npos) << text;
    X86Emulator m;
    Finish(m, n);
    SetGenProc(kSymVar, nullptr);
    std::uint64_t seven = 7, value = 0x0123456789ABCDEFull;
    constexpr std::uint32_t kBase = 0x1000;
    // The fixups hold absolute addresses: the data sits kBase further than they say.
    std::uint32_t at = m.AddressOf(t) + kBase, vat = m.AddressOf(v) + kBase;
    m.Write(at, &seven, 8);
    m.Write(vat, &value, 8);
    X86Emulator::Regs in;
    // With a base that is not zero, an operand reached through the wrong register misses the data,
    // which a run with EBX = 0 could not reveal.
    in.ebx = kBase;
    X86Emulator::Regs out = m.Call(in);
    ASSERT_EQ(m.error, "");
    std::vector<std::uint8_t> b = m.Read(at, 8);
    std::uint64_t now = 0;
    std::memcpy(&now, b.data(), 8);
    EXPECT_EQ(now, value);
    EXPECT_EQ(PairOf(out), 7u);
    EXPECT_EQ(out.ebx, kBase);
}

// An exchange answers the value from before, an addition the value after it. The results wrap at
// the operand's width: 0xFE + 5 leaves 0x03 in a byte.
TEST_F(IntrinsicsEmulatedTest, ExchangeAndAdditionAtEveryWidth) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // amount: a constant, another variable, or the target itself.
    enum Amount { kConstant, kVariable, kItself };
    // The decrement row hands over its amount already negated, so the same sum holds for it: 41
    // and -3 give 38. In the rows where the amount is the target itself the last number is not
    // used.
    const struct {
        std::int32_t id;
        int slot;
        Amount amount;
        std::int64_t old, other;
    } rows[] = {
        {kStdRoutineAtomicExchange, kStdByte, kVariable, 0x12, 0x9A},
        {kStdRoutineAtomicExchange, kStdWord, kVariable, 0x1234, 0xBEEF},
        {kStdRoutineAtomicExchange, kStdInteger, kVariable, 0x12345678, -2},
        {kStdRoutineAtomicExchange, kStdInteger, kConstant, 0x12345678, 99},
        {kStdRoutineAtomicIncrement, kStdByte, kConstant, 0xFE, 5},
        {kStdRoutineAtomicIncrement, kStdWord, kConstant, 0xFFFF, 1},
        {kStdRoutineAtomicIncrement, kStdInteger, kConstant, 41, 1},
        {kStdRoutineAtomicDecrement, kStdInteger, kConstant, 41, -3},
        {kStdRoutineAtomicIncrement, kStdByte, kVariable, 0x70, 0x20},
        {kStdRoutineAtomicIncrement, kStdWord, kVariable, 0x1234, 0x4321},
        {kStdRoutineAtomicIncrement, kStdInteger, kVariable, 1000, -1001},
        {kStdRoutineAtomicIncrement, kStdInteger, kItself, 21, 0},
        {kStdRoutineAtomicIncrement, kStdWord, kItself, 0x4000, 0},
    };
    for (const auto& row : rows) {
        Restart();
        TypeRecord* type = Std(row.slot);
        auto size = static_cast<std::size_t>(type->size);
        Symbol* t = Global("T", type);
        Symbol* a = Global("A", type);
        // When the target is its own amount, the amount has to be read before the memory changes:
        // 21 must become 42, with 42 as the answer too.
        Node* amount = row.amount == kConstant ? Int(static_cast<std::int32_t>(row.other), type)
                                               : SymNode(row.amount == kVariable ? a : t);
        Node* n = StdCall(row.id, type, {AddrOf(t), amount}, 0x0100);
        GenNode(n, cg.allRegs);
        X86Emulator m;
        Finish(m, n);
        m.Write(m.AddressOf(t), &row.old, size);
        m.Write(m.AddressOf(a), &row.other, size);
        X86Emulator::Regs out = m.Call({});
        ASSERT_EQ(m.error, "") << row.id << " " << row.slot;
        // The operands here have at most 4 bytes, so the shift is at most 32 and needs no special
        // case.
        std::uint64_t mask = (1ull << (8 * size)) - 1;
        auto old = static_cast<std::uint64_t>(row.old) & mask;
        std::uint64_t add = static_cast<std::uint64_t>(row.amount == kItself ? row.old : row.other) & mask;
        bool exchange = row.id == kStdRoutineAtomicExchange;
        std::uint64_t expectedNow = exchange ? add : (old + add) & mask;
        std::uint64_t now = 0;
        std::vector<std::uint8_t> b = m.Read(m.AddressOf(t), size);
        std::memcpy(&now, b.data(), size);
        EXPECT_EQ(now, expectedNow) << row.id << " " << row.slot << " " << row.amount;
        EXPECT_EQ(out.eax & mask, exchange ? old : expectedNow) << row.id << " " << row.slot << " " << row.amount;
        // Any temporary pushed for the amount must be gone again, whichever form the addition
        // took.
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
    }
}

TEST_F(IntrinsicsEmulatedTest, TheAdditionCopiesTheAmountWhenNoRegisterIsLeft) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Symbol* t = Global("T", Std(kStdInteger));
    Symbol* a = Global("A", Std(kStdInteger));
    // ECX is the only free register, so the amount cannot be given a second one. The sum of 500
    // and -20 must still be right both in memory and as the answer.
    FreeOnly(RegBit(kECX));
    Node* n = StdCall(kStdRoutineAtomicIncrement, Std(kStdInteger), {AddrOf(t), SymNode(a)}, 0x0080);
    GenNode(n, cg.allRegs);
    X86Emulator m;
    Finish(m, n);
    Put(m, t, std::int32_t{500});
    Put(m, a, std::int32_t{-20});
    X86Emulator::Regs out = m.Call({});
    ASSERT_EQ(m.error, "");
    EXPECT_EQ(Get<std::int32_t>(m, t), 480);
    EXPECT_EQ(static_cast<std::int32_t>(out.eax), 480);
    EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
}

TEST_F(IntrinsicsEmulatedTest, TheBarrierLeavesEveryRegisterAsItWas) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    // The barrier is generated with all six registers free, with EDI alone and with none, as its
    // code must not depend on finding one.
    for (std::uint32_t free : {0x3Fu, RegBit(kEDI), 0u}) {
        Restart();
        FreeOnly(free);
        GenNode(StdCall(kStdRoutineMemoryBarrier, VoidType(), {}, 0x80), 0);
        // A bare RET replaces Finish here, so no other instruction can touch the registers being
        // compared.
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        X86Emulator m;
        // The fixup list is empty because the barrier refers to no symbol.
        m.Load(Emitted(), {});
        X86Emulator::Regs in{0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777};
        X86Emulator::Regs out = m.Call(in);
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0) << free;
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4);
    }
}

TEST_F(IntrinsicsEmulatedTest, BuiltInsMatchTheHostWithinTheTolerance) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    Symbol* x = Global("X", ext);
    Symbol* y = Global("Y", ext);
    // The references share one signature with two arguments so that ArcTan2 fits in the table; the
    // others ignore the second. The values for LnXPlus1 stay near zero, inside the range of about
    // -0.29 to 0.29 for which the x87's FYL2XP1 is defined.
    const struct {
        std::int32_t id;
        std::function<long double(long double, long double)> reference;
        std::vector<long double> values;
    } rows[] = {
        {kStdRoutineBuiltInArcTan, [](long double a, long double) { return atanl(a); }, {0.5L, -2.0L, 100.0L}},
        {kStdRoutineBuiltInArcTan2, [](long double a, long double b) { return atan2l(a, b); }, {0.5L, -2.0L, 3.0L}},
        {kStdRoutineBuiltInCos, [](long double a, long double) { return cosl(a); }, {0.0L, 1.0L, -3.0L}},
        {kStdRoutineBuiltInLn, [](long double a, long double) { return logl(a); }, {0.5L, 2.0L, 1e10L}},
        {kStdRoutineBuiltInLnXPlus1, [](long double a, long double) { return log1pl(a); }, {0.001L, 0.25L, -0.2L}},
        {kStdRoutineBuiltInLog10, [](long double a, long double) { return log10l(a); }, {0.5L, 1000.0L, 7.0L}},
        {kStdRoutineBuiltInLog2, [](long double a, long double) { return log2l(a); }, {0.5L, 1024.0L, 3.0L}},
        {kStdRoutineBuiltInSin, [](long double a, long double) { return sinl(a); }, {0.0L, 1.0L, -3.0L}},
        {kStdRoutineBuiltInSqrt, [](long double a, long double) { return sqrtl(a); }, {0.25L, 2.0L, 1e20L}},
        {kStdRoutineBuiltInTan, [](long double a, long double) { return tanl(a); }, {0.5L, -1.0L, 1.5L}},
    };
    for (const auto& row : rows)
        for (long double v : row.values) {
            Restart();
            bool two = row.id == kStdRoutineBuiltInArcTan2;
            std::vector<Node*> args = {SymNode(x)};
            if (two) args.push_back(SymNode(y));
            Node* n = StdCall(row.id, ext, args, 2);
            GenNode(n, cg.allRegs);
            X86Emulator m;
            Finish(m, n);
            // A negative second argument tests the quadrant: ArcTan2 of 0.5 and -1.25 is about
            // 2.761, while the arc tangent of the plain quotient would be about -0.381. Y is
            // written for every row but read only by ArcTan2.
            long double second = -1.25L;
            PutReal(m, x, v);
            PutReal(m, y, second);
            m.Call({});
            ASSERT_EQ(m.error, "");
            long double expected = row.reference(v, second);
            long double got = GetReal(m, result);
            // The emulator's x87 may differ from the host's in the last bits.
            EXPECT_LE(std::fabs(got - expected), 1e-14L * std::fmax(1.0L, std::fabs(expected)))
                << row.id << " " << v << ": " << got << " against " << expected;
            // This matters above all for the tangent: FPTAN pushes a 1.0 on top of its result. If
            // that were not removed, the store would take the wrong value and the index would end
            // at 7.
            EXPECT_EQ(FpuTop(m), 0) << row.id << " leaves one value, which the store takes";
        }
}

}  // namespace
