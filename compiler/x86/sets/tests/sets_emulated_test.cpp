// The set code runs in unicorn against a C++ bitset: membership of every byte value in constant
// sets as flags, jumps and values; union, intersection, difference, the comparisons and membership
// over random sets of 1 to 32 stored bytes, from 0 and from a later byte; and the constructors and
// Include and Exclude. The run-time helpers are stood in for by the same bitset.

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "conditions.h"
#include "constant_operands.h"
#include "constant_pool_emission.h"
#include "locations.h"
#include "node_dispatch.h"
#include "options.h"
#include "register_moves.h"
#include "register_needs.h"
#include "set_constructors.h"
#include "sets.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"

namespace {

using Bits = std::bitset<256>;
constexpr std::uint32_t kFrame = X86Emulator::kStackTop - 0x1000;

Bits Read(X86Emulator& m, std::uint32_t at, int lo, int size) {
    std::vector<std::uint8_t> b = m.Read(at, static_cast<std::size_t>(size));
    Bits bits;
    for (int i = 0; i < 8 * size; ++i)
        if (b[static_cast<std::size_t>(i >> 3)] & (1u << (i & 7))) bits.set(static_cast<std::size_t>(8 * lo + i));
    return bits;
}

void Write(X86Emulator& m, std::uint32_t at, const Bits& bits, int lo, int size) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(size));
    for (int i = 0; i < 8 * size; ++i)
        if (bits[static_cast<std::size_t>(8 * lo + i)]) b[static_cast<std::size_t>(i >> 3)] |= 1u << (i & 7);
    m.Write(at, b.data(), b.size());
}

constexpr std::uint32_t kZeroFlag = 0x40;

// The run-time helpers as the bitset says: the operands are bytes 0..size-1 of the stored range.
void StandInHelpers(X86Emulator& m) {
    auto binary = [&m](auto op) {
        return [&m, op](X86Emulator::HelperState& s) {
            int size = static_cast<int>(s.ecx & 0xFF);
            Bits a = Read(m, s.eax, 0, size), b = Read(m, s.edx, 0, size);
            Write(m, s.eax, op(a, b), 0, size);
        };
    };
    m.behaviours["@setunion"] = binary([](const Bits& a, const Bits& b) { return a | b; });
    m.behaviours["@setintersect"] = binary([](const Bits& a, const Bits& b) { return a & b; });
    m.behaviours["@setsub"] = binary([](const Bits& a, const Bits& b) { return a & ~b; });
    auto compare = [&m](bool subset) {
        return [&m, subset](X86Emulator::HelperState& s) {
            int size = static_cast<int>(s.ecx & 0xFF);
            Bits a = Read(m, s.eax, 0, size), b = Read(m, s.edx, 0, size);
            bool holds = subset ? (a & ~b).none() : a == b;
            s.eflags = holds ? (s.eflags | kZeroFlag) : (s.eflags & ~kZeroFlag);
        };
    };
    m.behaviours["@seteq"] = compare(false);
    m.behaviours["@setle"] = compare(true);
    m.behaviours["@setelem"] = [&m](X86Emulator::HelperState& s) {
        int size = static_cast<int>(s.ecx & 0xFF);
        unsigned e = s.edx & 0xFF;
        Bits bits;
        if (e < static_cast<unsigned>(8 * size)) bits.set(e);
        Write(m, s.eax, bits, 0, size);
    };
    m.behaviours["@setrange"] = [&m](X86Emulator::HelperState& s) {
        int size = static_cast<int>((s.eax >> 8) & 0xFF);
        unsigned from = s.eax & 0xFF, to = s.edx & 0xFF;
        Bits bits;
        for (unsigned e = from; e <= to && e < static_cast<unsigned>(8 * size); ++e) bits.set(e);
        Write(m, s.ecx, bits, 0, size);
    };
}

class SetsEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        x86::InstallConditions();
        x86::InstallSets();
        SetGenProc(kNodeConst, x86::GenConst);
    }
    TypeRecord* SetOf(int lo, int size) {
        return MakeSetType(NewSubrangeType(Std(kStdByte), 8 * lo, 8 * (lo + size) - 1));
    }
    Node* ConstSet(TypeRecord* type, const Bits& members) {
        auto* bytes = static_cast<std::uint8_t*>(NewExprAlloc(32));
        std::memset(bytes, 0, 32);
        int lo = type->set.firstByte;
        for (int i = 0; i < 8 * type->size; ++i)
            if (members[static_cast<std::size_t>(8 * lo + i)])
                bytes[i >> 3] |= static_cast<std::uint8_t>(1u << (i & 7));
        return MakeConstNode(type, bytes);
    }
    Node* In(Node* elem, Node* set) {
        Node* n = MakeOp(x86::kNodeIn, Std(kStdBoolean), elem, set);
        SetNeed(n, TrsAtLeastTwoGRegs(0));
        return n;
    }
    // The code with its pooled constants behind it, loaded.
    void Finish(X86Emulator& m) {
        if (cg.constPoolLabel) {
            StartConstPool(cg.constPoolLabel);
            x86::FlushConst();
        }
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(routine, X86Emulator::kCodeBase - static_cast<std::uint32_t>(mark));
        m.Load(Emitted(), fixes);
        StandInHelpers(m);
    }
    // EAX = 1 when the condition holds, else 0.
    void JumpProgram(X86Emulator& m, Node* cond) {
        Label* yes = NewLabel();
        x86::GenJumpTrue(cond, yes);
        GenByteLong(0xB8, 0);
        GenByte(0xC3);
        SetLabel(yes);
        GenByteLong(0xB8, 1);
        GenByte(0xC3);
        Finish(m);
    }
    // EAX = the Boolean value the handler leaves in a register.
    void ValueProgram(X86Emulator& m, Node* value, void (*handler)(Node*, std::uint32_t)) {
        handler(value, cg.allRegs);
        int r = LocOf(value);
        EXPECT_TRUE(IsRegLoc(r));
        if (r != kEAX) MoveReg(kEAX, r);
        // Only the low byte is the Boolean.
        Gen3Bytes(0x0F, 0xB6, 0xC0);
        GenByte(0xC3);
        Finish(m);
    }
    std::uint32_t Run(X86Emulator& m) {
        X86Emulator::Regs in;
        in.ebp = kFrame;
        return m.Call(in).eax;
    }
};

#define NEEDS_UNICORN()                                            \
    do {                                                           \
        X86Emulator probe;                                         \
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn"); \
    } while (0)

// Every byte value against constant sets of each shape: as flags (SETcc after the carry chain), as a
// jump and as a value, for Byte, ShortInt and Word elements.
TEST_F(SetsEmulatedTest, ConstantSetMembershipForEveryValue) {
    NEEDS_UNICORN();
    auto of = [](std::vector<std::pair<int, int>> ranges) {
        Bits b;
        for (auto [from, to] : ranges)
            for (int e = from; e <= to; ++e) b.set(static_cast<std::size_t>(e));
        return b;
    };
    const struct {
        const char* what;
        Bits members;
        int lo, size;
    } sets[] = {
        {"[1, 3, 5..9]", of({{1, 1}, {3, 3}, {5, 9}}), 0, 2},
        {"[0..255]", of({{0, 255}}), 0, 32},
        {"[0..127]", of({{0, 127}}), 0, 16},
        {"[]", Bits{}, 0, 1},
        {"[0, 255]", of({{0, 0}, {255, 255}}), 0, 32},
        {"[40..47, 50, 60..63]", of({{40, 47}, {50, 50}, {60, 63}}), 5, 3},
        {"[200..255]", of({{200, 255}}), 25, 7},
        {"five runs", of({{0, 0}, {2, 2}, {4, 6}, {8, 8}, {100, 254}}), 0, 32},
    };
    const int slots[] = {kStdByte, kStdShortInt, kStdWord};
    for (const auto& set : sets) {
        for (int slot : slots) {
            // 0 flags through GenScc, 1 jump, 2 value.
            for (int form = 0; form < 3; ++form) {
                Restart();
                Symbol* x = Global("X", Std(slot));
                Node* n = In(SymNode(x), ConstSet(SetOf(set.lo, set.size), set.members));
                X86Emulator m;
                if (form == 1)
                    JumpProgram(m, n);
                else
                    ValueProgram(m, n, form == 0 ? x86::GenScc : x86::GenIn);
                int from = slot == kStdShortInt ? -128 : 0;
                int to = slot == kStdWord ? 511 : from + 255;
                for (int v = from; v <= to; ++v) {
                    auto raw = static_cast<std::uint32_t>(v);
                    m.Write(m.AddressOf(x), &raw, 4);
                    std::uint32_t got = Run(m);
                    ASSERT_EQ(m.error, "");
                    bool want = v >= 0 && v < 256 && set.members[static_cast<std::size_t>(v)];
                    EXPECT_EQ(got, want ? 1u : 0u) << set.what << " slot " << slot << " form " << form << ": " << v;
                }
            }
        }
    }
}

struct Shape {
    int lo, size;
};
const Shape kShapes[] = {{0, 1}, {3, 1}, {0, 2},  {5, 2},  {0, 3},  {2, 3},  {0, 4},  {1, 4},  {0, 5},  {3, 6}, {0, 7},
                         {0, 8}, {4, 9}, {0, 13}, {1, 15}, {0, 16}, {8, 17}, {2, 22}, {0, 31}, {1, 31}, {0, 32}};

Bits RandomSet(std::mt19937& rng, const Shape& shape) {
    Bits b;
    int density = static_cast<int>(rng() % 4);
    for (int i = 0; i < 8 * shape.size; ++i)
        if (static_cast<int>(rng() % 4) < density) b.set(static_cast<std::size_t>(8 * shape.lo + i));
    return b;
}

// The operations and comparisons over random sets agree with the bitset.
TEST_F(SetsEmulatedTest, OperationsAgreeWithABitset) {
    NEEDS_UNICORN();
    std::mt19937 rng(20261219);
    for (const Shape& shape : kShapes) {
        TypeRecord* type = SetOf(shape.lo, shape.size);
        bool inRegister = shape.size == 1 || shape.size == 2 || shape.size == 4;
        Symbol* a = Global("A", type);
        Symbol* b = Global("B", type);
        Symbol* r = Global("R", type);
        std::vector<std::pair<Bits, Bits>> operands;
        for (int i = 0; i < 12; ++i) {
            Bits x = RandomSet(rng, shape), y = RandomSet(rng, shape);
            if (i % 4 == 1) y = x;
            if (i % 4 == 2) y = x | y;
            if (i % 4 == 3) x = x & y;
            operands.emplace_back(x, y);
        }
        for (int kind : {int{kNodeSetIntersect}, int{kNodeSetUnion}, int{kNodeSetDiff}}) {
            Restart();
            Node* n = MakeOp(static_cast<std::uint8_t>(kind), type, SymNode(a), SymNode(b));
            SetNeed(n, inRegister ? TrsAtLeastOneGReg(0) : kCallNeed);
            GenNode(n, cg.allRegs);
            int c = LocOf(n);
            std::int32_t disp = DispOf(n);
            if (IsRegLoc(c)) {
                GenNode(SymNode(r), 0);
                StoreReg(SymNode(r), c);
            }
            GenByte(0xC3);
            X86Emulator m;
            Finish(m);
            for (const auto& [x, y] : operands) {
                Write(m, m.AddressOf(a), x, shape.lo, shape.size);
                Write(m, m.AddressOf(b), y, shape.lo, shape.size);
                Run(m);
                ASSERT_EQ(m.error, "");
                Bits got = IsRegLoc(c) ? Read(m, m.AddressOf(r), shape.lo, shape.size)
                                       : Read(m, kFrame + static_cast<std::uint32_t>(disp), shape.lo, shape.size);
                Bits want = kind == kNodeSetIntersect ? (x & y) : kind == kNodeSetUnion ? (x | y) : (x & ~y);
                EXPECT_EQ(got, want) << "lo " << shape.lo << " size " << shape.size << " kind " << kind;
            }
        }
        for (int kind = x86::kNodeEqSet; kind <= x86::kNodeGeSet; ++kind) {
            for (bool value : {false, true}) {
                Restart();
                Node* n = Compare(kind, SymNode(a), SymNode(b));
                if (!inRegister) SetNeed(n, kCallNeed);
                X86Emulator m;
                if (value)
                    ValueProgram(m, n, x86::GenScc);
                else
                    JumpProgram(m, n);
                for (const auto& [x, y] : operands) {
                    Write(m, m.AddressOf(a), x, shape.lo, shape.size);
                    Write(m, m.AddressOf(b), y, shape.lo, shape.size);
                    std::uint32_t got = Run(m);
                    ASSERT_EQ(m.error, "");
                    bool want = kind == x86::kNodeEqSet   ? x == y
                                : kind == x86::kNodeNeSet ? x != y
                                : kind == x86::kNodeLeSet ? (x & ~y).none()
                                                          : (y & ~x).none();
                    EXPECT_EQ(got, want ? 1u : 0u)
                        << "lo " << shape.lo << " size " << shape.size << " kind " << kind << " value " << value;
                }
            }
        }
        // x in A for a variable A, every byte value, as a value and as a jump.
        for (int slot : {int{kStdByte}, int{kStdShortInt}, int{kStdWord}, int{kStdInteger}}) {
            for (bool value : {false, true}) {
                Restart();
                Symbol* e = Global("E", Std(slot));
                Node* n = In(SymNode(e), SymNode(a));
                X86Emulator m;
                if (value)
                    ValueProgram(m, n, x86::GenIn);
                else
                    JumpProgram(m, n);
                const auto& x = operands[3].first;
                Write(m, m.AddressOf(a), x, shape.lo, shape.size);
                for (int v = -130; v < 300; ++v) {
                    auto raw = static_cast<std::uint32_t>(v);
                    m.Write(m.AddressOf(e), &raw, 4);
                    std::uint32_t got = Run(m);
                    ASSERT_EQ(m.error, "");
                    // The element is read at its own width.
                    std::int64_t seen = slot == kStdByte       ? static_cast<std::uint8_t>(v)
                                        : slot == kStdShortInt ? static_cast<std::int8_t>(v)
                                        : slot == kStdWord     ? static_cast<std::uint16_t>(v)
                                                               : v;
                    bool want = seen >= 0 && seen < 256 && x[static_cast<std::size_t>(seen)];
                    EXPECT_EQ(got, want ? 1u : 0u)
                        << "lo " << shape.lo << " size " << shape.size << " slot " << slot << ": " << v;
                }
            }
        }
    }
}

// Include and Exclude of variable and constant elements, and A + [x], A - [x], [x..y] + A.
TEST_F(SetsEmulatedTest, IncludeExcludeAndConstructorsAgreeWithABitset) {
    NEEDS_UNICORN();
    std::mt19937 rng(7);
    for (const Shape& shape : kShapes) {
        TypeRecord* type = SetOf(shape.lo, shape.size);
        Symbol* s = Global("S", type);
        Symbol* x = Global("X", Std(kStdByte));
        Symbol* y = Global("Y", Std(kStdByte));
        Bits start = RandomSet(rng, shape);
        int first = 8 * shape.lo, end = 8 * (shape.lo + shape.size);
        // Byte elements: every value the element can hold that the cases need.
        std::vector<int> values = {0, first, first + 1, end - 1, end & 255, 255, (first + end) / 2};
        for (int kind : {int{x86::kNodeSetIncl}, int{x86::kNodeSetExcl}}) {
            for (bool constant : {false, true}) {
                for (int v : constant ? values : std::vector<int>{0}) {
                    Restart();
                    Node* elem = constant ? Int(v, Std(kStdByte)) : SymNode(x);
                    GenNode(MakeStatement(static_cast<std::uint8_t>(kind), SymNode(s), elem), cg.allRegs);
                    GenByte(0xC3);
                    X86Emulator m;
                    Finish(m);
                    for (int w : constant ? std::vector<int>{v} : values) {
                        Write(m, m.AddressOf(s), start, shape.lo, shape.size);
                        auto raw = static_cast<std::uint32_t>(w);
                        m.Write(m.AddressOf(x), &raw, 4);
                        Run(m);
                        ASSERT_EQ(m.error, "");
                        Bits want = start;
                        if (w >= first && w < end) want.set(static_cast<std::size_t>(w), kind == x86::kNodeSetIncl);
                        EXPECT_EQ(Read(m, m.AddressOf(s), shape.lo, shape.size), want)
                            << "lo " << shape.lo << " size " << shape.size << " kind " << kind << ": " << w;
                    }
                }
            }
        }
        // A + [x], A - [x] and [x..y] + A into a temporary or a register.
        for (int form = 0; form < 3; ++form) {
            Restart();
            Node* ctor = form == 2 ? MakeOp(kNodeSetRange, type, SymNode(x), SymNode(y))
                                   : MakeOp(kNodeSetElement, type, SymNode(x), nullptr);
            SetNeed(ctor, kCallNeed);
            Node* n = form == 2   ? MakeOp(kNodeSetUnion, type, ctor, SymNode(s))
                      : form == 1 ? MakeOp(kNodeSetDiff, type, SymNode(s), ctor)
                                  : MakeOp(kNodeSetUnion, type, SymNode(s), ctor);
            SetNeed(n, kCallNeed);
            GenNode(n, cg.allRegs);
            int c = LocOf(n);
            std::int32_t disp = DispOf(n);
            Symbol* r = Global("R", type);
            if (IsRegLoc(c)) {
                GenNode(SymNode(r), 0);
                StoreReg(SymNode(r), c);
            }
            GenByte(0xC3);
            X86Emulator m;
            Finish(m);
            // A range's ends inside the set's range (what the helper makes of others is the run
            // time's matter).
            std::vector<int> ends = form == 2 ? std::vector<int>{first, first + 1, (first + end) / 2, end - 1} : values;
            for (int v : ends)
                for (int w : {v, std::min(v + 3, end - 1), end - 1}) {
                    Write(m, m.AddressOf(s), start, shape.lo, shape.size);
                    auto rv = static_cast<std::uint32_t>(v), rw = static_cast<std::uint32_t>(w);
                    m.Write(m.AddressOf(x), &rv, 4);
                    m.Write(m.AddressOf(y), &rw, 4);
                    Run(m);
                    ASSERT_EQ(m.error, "");
                    Bits part;
                    for (int e = v; e <= (form == 2 ? w : v); ++e)
                        if (e >= first && e < end && e < 256) part.set(static_cast<std::size_t>(e));
                    Bits want = form == 1 ? (start & ~part) : (start | part);
                    Bits got = IsRegLoc(c) ? Read(m, m.AddressOf(r), shape.lo, shape.size)
                                           : Read(m, kFrame + static_cast<std::uint32_t>(disp), shape.lo, shape.size);
                    EXPECT_EQ(got, want) << "lo " << shape.lo << " size " << shape.size << " form " << form << ": " << v
                                         << ".." << w;
                }
        }
    }
}

}  // namespace
