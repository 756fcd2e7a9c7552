// Range checks run in unicorn: for a table of value types of 8, 16, 32 and 64 bits and of ranges
// (32-bit subranges, the full Integer and Cardinal ranges, Int64 subranges of every form), every
// edge value of the value's type reaches "@bounderr" exactly when C++ finds it outside the range,
// and the checked value comes out unchanged; is and as reach their helpers with the operands in
// EAX and EDX.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "constant_pool_emission.h"
#include "further_nodes.h"
#include "locations.h"
#include "node_dispatch.h"
#include "range_checks.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"

namespace {

class RangeChecksEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        X86InitCodeGen();
        StartRoutine();
    }
    void Finish(X86Emulator& m) {
        GenByte(0xC3);
        if (cg.constPoolLabel) {
            StartConstPool(cg.constPoolLabel);
            x86::FlushConst();
        }
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(routine, X86Emulator::kCodeBase - static_cast<std::uint32_t>(mark));
        m.Load(Emitted(), fixes);
    }
    Node* Check(TypeRecord* range, Node* value) {
        Node* n = MakeOp(kNodeRangeCheck, range, value, nullptr);
        n->valueFlags = kValYields;
        SetNeed(n, TrsAtLeastTwoGRegs(NeedOf(value)));
        return n;
    }
};

#define NEEDS_UNICORN()                                            \
    do {                                                           \
        X86Emulator probe;                                         \
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn"); \
    } while (0)

bool Signed(const TypeRecord* t) { return t->ord.low < 0; }

std::int64_t Interpret(std::uint64_t raw, const TypeRecord* t) {
    if (t->size >= 8) return static_cast<std::int64_t>(raw);
    std::uint64_t mask = (std::uint64_t{1} << (8 * t->size)) - 1;
    raw &= mask;
    if (Signed(t) && (raw >> (8 * t->size - 1))) raw |= ~mask;
    return static_cast<std::int64_t>(raw);
}

TEST_F(RangeChecksEmulatedTest, BoundErrorExactlyForValuesOutsideTheRange) {
    NEEDS_UNICORN();
    TypeRecord* integer = Std(kStdInteger);
    TypeRecord* int64 = Std(kStdInt64);
    TypeRecord* values[] = {Std(kStdShortInt), Std(kStdByte), Std(kStdSmallInt), Std(kStdWord), integer,
                            Std(kStdCardinal), int64};
    TypeRecord* ranges[] = {
        NewSubrangeType(integer, 0, 9),
        Std(kStdByte),
        NewSubrangeType(integer, -5, 5),
        NewSubrangeType(integer, 10, 20),
        Std(kStdShortInt),
        Std(kStdWord),
        NewSubrangeType(integer, 100, 100000),
        integer,
        Std(kStdCardinal),
        NewSubrangeType(int64, INT32_MIN, INT32_MAX),
        NewSubrangeType(int64, 0, 0xFFFFFFFFll),
        NewSubrangeType(int64, -1000, 1000000000000ll),
        NewSubrangeType(int64, 0x100000000ll, 0x100000005ll),
        int64,
    };
    const std::int64_t candidates[] = {INT64_MIN,
                                       -1000000000000ll,
                                       static_cast<std::int64_t>(INT32_MIN) - 1,
                                       INT32_MIN,
                                       -32769,
                                       -32768,
                                       -1001,
                                       -1000,
                                       -129,
                                       -128,
                                       -6,
                                       -5,
                                       -1,
                                       0,
                                       1,
                                       5,
                                       6,
                                       9,
                                       10,
                                       20,
                                       21,
                                       99,
                                       100,
                                       127,
                                       128,
                                       255,
                                       256,
                                       32767,
                                       32768,
                                       65535,
                                       65536,
                                       100000,
                                       100001,
                                       INT32_MAX,
                                       static_cast<std::int64_t>(INT32_MAX) + 1,
                                       0xFFFFFFFFll,
                                       0x100000000ll,
                                       0x100000005ll,
                                       0x100000006ll,
                                       1000000000000ll,
                                       1000000000001ll,
                                       INT64_MAX};
    int cases = 0;
    for (TypeRecord* vt : values) {
        for (TypeRecord* r : ranges) {
            for (std::int64_t v : candidates) {
                if (v < vt->ord.low || v > vt->ord.high) continue;
                Restart();
                Mark();
                Symbol* g = Global("V", vt);
                Node* n = Check(r, SymNode(g));
                GenNode(n, cg.allRegs);
                bool pair = r->form == kFormInt64;
                int c = LocOf(n);
                if (pair) {
                    ASSERT_EQ(c, kLocPairEdxEax);
                } else {
                    ASSERT_TRUE(IsRegLoc(c));
                    if (c != kEAX) {
                        if (!(cg.freeRegs & RegBit(kEAX))) FreeLoc(kEAX);
                        MoveReg(kEAX, c);
                    }
                }
                X86Emulator m;
                Finish(m);
                std::uint64_t raw = static_cast<std::uint64_t>(v);
                m.Write(m.AddressOf(g), &raw, 8);
                X86Emulator::Regs in;
                in.ebp = X86Emulator::kStackTop - 0x1000;
                X86Emulator::Regs out = m.Call(in);
                ASSERT_EQ(m.error, "") << HexOf(Emitted());
                bool inside = r->ord.low <= v && v <= r->ord.high;
                bool called = false;
                for (const auto& call : m.calls) called = called || call.name == "@bounderr";
                std::string what = std::to_string(v) + " of size " + std::to_string(vt->size) + " in " +
                                   std::to_string(r->ord.low) + ".." + std::to_string(r->ord.high);
                EXPECT_EQ(called, !inside) << what << " " << HexOf(Emitted());
                // The error call never returns in the run time; the stub's return says nothing of the value.
                if (!inside) {
                    ++cases;
                    continue;
                }
                if (pair) {
                    std::uint64_t got = (std::uint64_t{out.edx} << 32) | out.eax;
                    EXPECT_EQ(static_cast<std::int64_t>(got), v) << what;
                } else {
                    EXPECT_EQ(out.eax, static_cast<std::uint32_t>(Interpret(raw, vt))) << what;
                }
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 1000);
}

// A dynamic range's bound comes from its bound node: the value is checked against 0..bound, and
// a 64-bit value whose high half is not 0 fails whatever the bound.
TEST_F(RangeChecksEmulatedTest, DynamicBoundsIncludingTheHighHalf) {
    NEEDS_UNICORN();
    const struct {
        TypeRecord* valueType;
        std::int64_t value;
        std::int32_t bound;
        bool fails;
    } rows[] = {
        {Std(kStdInteger), 0, 5, false},          {Std(kStdInteger), 5, 5, false}, {Std(kStdInteger), 6, 5, true},
        {Std(kStdInteger), -1, 5, true},          {Std(kStdInt64), 3, 5, false},   {Std(kStdInt64), 6, 5, true},
        {Std(kStdInt64), 0x100000003ll, 5, true}, {Std(kStdInt64), -1, 5, true},
    };
    for (const auto& row : rows) {
        Restart();
        Mark();
        Symbol* g = Global("V", row.valueType);
        Symbol* b = Global("B", Std(kStdInteger));
        TypeRecord* range = NewSubrangeType(row.valueType, 1, 0);
        Node* n = Check(range, SymNode(g));
        n->op2 = SymNode(b);
        GenNode(n, cg.allRegs);
        X86Emulator m;
        Finish(m);
        std::uint64_t raw = static_cast<std::uint64_t>(row.value);
        m.Write(m.AddressOf(g), &raw, 8);
        m.Write(m.AddressOf(b), &row.bound, 4);
        X86Emulator::Regs in;
        in.ebp = X86Emulator::kStackTop - 0x1000;
        m.Call(in);
        ASSERT_EQ(m.error, "") << HexOf(Emitted());
        bool called = false;
        for (const auto& call : m.calls) called = called || call.name == "@bounderr";
        EXPECT_EQ(called, row.fails) << row.value << " against " << row.bound;
    }
}

// x as TFoo with an interface x: "@IntfAsClass" with x in EAX and the class in EDX; the other
// three helpers likewise.
TEST_F(RangeChecksEmulatedTest, IsAndAsHelpersGetTheirOperandsInEaxAndEdx) {
    NEEDS_UNICORN();
    for (const char* h : {"@IntfIsClass", "@IntfAsClass", "@IsClass", "@AsClass"})
        Declare(kSymProc, h, NewProcedureType());
    TypeRecord* foo = Class("TFoo");
    foo->size = 4;  // a class value is its instance's address
    TypeRecord* intf = NewInterfaceType(nullptr);
    const struct {
        int kind;
        bool fromInterface;
        const char* helper;
    } rows[] = {
        {x86::kNodeAsKind, true, "@IntfAsClass"},
        {x86::kNodeIsKind, true, "@IntfIsClass"},
        {x86::kNodeAsKind, false, "@AsClass"},
        {x86::kNodeIsKind, false, "@IsClass"},
    };
    for (const auto& row : rows) {
        Restart();
        Mark();
        Symbol* x = Global("X", row.fromInterface ? intf : foo);
        Symbol* cls = Global("C", NewClassRefType(foo));
        Node* n = MakeOp(static_cast<std::uint8_t>(row.kind), row.kind == x86::kNodeIsKind ? Std(kStdBoolean) : foo,
                         SymNode(x), SymNode(cls));
        SetNeed(n, TrsMarkCall(TrsAtLeastTwoGRegs(0)));
        ASSERT_EQ(FailureOf([&] { GenNode(n, cg.allRegs); }), "") << row.helper;
        EXPECT_EQ(LocOf(n), kEAX) << row.helper;
        X86Emulator m;
        Finish(m);
        std::uint32_t xValue = 0x11223344, cValue = 0x55667788;
        m.Write(m.AddressOf(x), &xValue, 4);
        m.Write(m.AddressOf(cls), &cValue, 4);
        X86Emulator::Regs in;
        in.ebp = X86Emulator::kStackTop - 0x1000;
        m.Call(in);
        ASSERT_EQ(m.error, "");
        ASSERT_EQ(m.calls.size(), 1u) << row.helper;
        EXPECT_EQ(m.calls[0].name, row.helper);
        EXPECT_EQ(m.calls[0].eax, xValue) << row.helper;
        EXPECT_EQ(m.calls[0].edx, cValue) << row.helper;
    }
}

}  // namespace
