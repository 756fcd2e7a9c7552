// Generated calls run in unicorn. Under each of the five conventions, random argument lists
// (Integer, Int64, Double, Extended, records of 3, 7 and 12 bytes, short strings, method pointers)
// reach a callee that records its registers and its stack parameters; each argument read back
// from where the callee's layout says it is (its register or slot, the value or its address) must
// be the caller's value byte for byte, and the stack must be balanced after the call. Callees that
// the cross compiler built from C (cdecl and stdcall) compute a checksum of integers, doubles and
// records that must equal the C++ one.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "calls_fixture.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "x86_emulator.h"

namespace {

// Fixed places in the emulated memory: the callee's code starts at kCallee, and what it observes
// goes to kRecord. The first 16 bytes there are four saved registers, so the copy of the stack
// parameters begins right after them. The recording callee, the tests that read it back and these
// offsets have to change together.
constexpr std::uint32_t kCallee = 0x480000;
constexpr std::uint32_t kRecord = 0x4F0000;
constexpr std::uint32_t kStackCopy = kRecord + 16;

enum class Kind { kInteger, kInt64, kDouble, kExtended, kRec3, kRec7, kRec12, kShortString, kMethodPointer };
// Random lists are drawn from this array, so a kind missing here is never tried. A new kind also
// needs its size in SizeOf, its type in TypeOf and its rule in CalleeLayout.
constexpr Kind kKinds[] = {Kind::kInteger, Kind::kInt64, Kind::kDouble,      Kind::kExtended,     Kind::kRec3,
                           Kind::kRec7,    Kind::kRec12, Kind::kShortString, Kind::kMethodPointer};

// The bytes of the value itself, not of its stack slot: an Extended is 10 here although its slot
// takes 12. Comparisons use this size, so padding in a slot may hold anything.
std::int32_t SizeOf(Kind k) {
    switch (k) {
        case Kind::kInteger: return 4;
        case Kind::kInt64:
        case Kind::kDouble:
        case Kind::kMethodPointer: return 8;
        case Kind::kExtended: return 10;
        case Kind::kRec3: return 3;
        case Kind::kRec7: return 7;
        case Kind::kRec12: return 12;
        case Kind::kShortString: return 11;
    }
    return 0;
}

// The callee's view, independent of the code generator: where each parameter arrives.
struct Home {
    // Also the index of the saved word: the recording callee stores EAX, EDX and ECX at kRecord +
    // 4 * reg. It stays -1 for a stack parameter.
    int reg = -1;              // 0 EAX, 1 EDX, 2 ECX
    std::int32_t offset = -1;  // from the first stack parameter
    bool address = false;      // the slot or register holds the value's address
};

// Works in two passes, because under the left-to-right conventions an offset depends on the total
// of all slots. Example for the register convention with Integer, Double, 7-byte record, Integer,
// Integer: EAX, stack, EDX, ECX, stack. The slots are 8 and 4, the total is 12, so the Double lies
// at offset 4 and the last Integer at 0.
std::vector<Home> CalleeLayout(const std::vector<Kind>& args, int cc, std::int32_t* stackBytes) {
    bool stackConv = cc == kCallCdecl || cc == kCallStdcall || cc == kCallSafecall;
    std::vector<Home> homes(args.size());
    std::vector<std::int32_t> slot(args.size(), 0);
    // Starting at 3 means no register is left, which sends everything to the stack outside the
    // register convention.
    int nextReg = cc == kCallRegister ? 0 : 3;
    for (std::size_t i = 0; i < args.size(); ++i) {
        Kind k = args[i];
        // A kind that does not fit uses up no register, so a later argument can still take the
        // next one. The 3-byte record is the one record here that never travels in a register.
        bool fits = k == Kind::kInteger || k == Kind::kRec7 || k == Kind::kRec12 || k == Kind::kShortString;
        // A short string goes by address under every convention tested, the 7 and 12 byte records
        // only under register and pascal. The 3-byte record is always a copy in its slot.
        bool address = k == Kind::kShortString || (!stackConv && (k == Kind::kRec7 || k == Kind::kRec12));
        homes[i].address = address;
        if (fits && nextReg < 3) {
            homes[i].reg = nextReg++;
            continue;
        }
        // Rounded up to whole 32-bit words: 3 becomes 4, 7 becomes 8, 10 becomes 12.
        slot[i] = address ? 4 : (SizeOf(k) + 3) & ~3;
    }
    std::int32_t total = 0;
    for (std::int32_t s : slot) total += s;
    // Left to right pushes put the first stack parameter highest; last first puts it lowest.
    std::int32_t at = stackConv ? 0 : total;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (homes[i].reg >= 0) continue;
        if (stackConv) {
            homes[i].offset = at;
            at += slot[i];
        } else {
            // Subtracting before storing gives the low end of the slot, since the running position
            // is the end of the free space above it.
            at -= slot[i];
            homes[i].offset = at;
        }
    }
    *stackBytes = total;
    return homes;
}

// MOV [R], EAX / EDX / ECX / ESP; copy 256 bytes of the stack parameters; RET n (RET for cdecl).
std::vector<std::uint8_t> RecordingCallee(std::int32_t popBytes) {
    // The registers are stored before anything else runs, because the copy loop needs ESI, EDI and
    // ECX for itself.
    std::vector<std::uint8_t> c;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) c.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    c.push_back(0xA3);
    u32(kRecord);
    c.insert(c.end(), {0x89, 0x15});
    u32(kRecord + 4);
    c.insert(c.end(), {0x89, 0x0D});
    u32(kRecord + 8);
    c.insert(c.end(), {0x89, 0x25});
    u32(kRecord + 12);
    // Three pushes and the return address put 16 bytes between ESP and the first stack parameter,
    // hence the displacement 0x10 in the LEA. Another push here would have to raise it by 4.
    c.insert(c.end(), {0x56, 0x57, 0x51, 0x8D, 0x74, 0x24, 0x10, 0xBF});
    u32(kStackCopy);
    // The count 0x40 is in doublewords, which makes the 256 bytes that the tests read back. The
    // pops then restore the three registers in reverse order of the pushes.
    c.insert(c.end(), {0xB9, 0x40, 0x00, 0x00, 0x00, 0xF3, 0xA5, 0x59, 0x5F, 0x5E});
    if (popBytes) {
        // The operand of RET n is 16 bits, low byte first.
        c.insert(c.end(), {0xC2, static_cast<std::uint8_t>(popBytes), static_cast<std::uint8_t>(popBytes >> 8)});
    } else {
        c.push_back(0xC3);
    }
    return c;
}

class CallsEmulatedTest : public CallsTest {
protected:
    // The emulator is probed after the base fixture is set up; an error reported on construction
    // ends the test before its body runs.
    void SetUp() override {
        CallsTest::SetUp();
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }

public:
    // For kDouble this hands out doubleType, so a test must fill that field before asking for the
    // type of a Double.
    TypeRecord* TypeOf(Kind k) {
        switch (k) {
            case Kind::kInteger: return Std(kStdInteger);
            case Kind::kInt64: return Std(kStdInt64);
            case Kind::kDouble: return doubleType;
            case Kind::kExtended: return Std(kStdExtended);
            case Kind::kRec3: return RecordOf(3);
            case Kind::kRec7: return RecordOf(7);
            case Kind::kRec12: return RecordOf(12);
            case Kind::kShortString: return NewStringType(11);
            case Kind::kMethodPointer: {
                // A routine type becomes a method pointer by its flag together with its size: 8
                // bytes for the code and data halves. Both have to be set.
                TypeRecord* t = RoutineType(kCallRegister);
                t->proc.routineFlags |= kProcFlagOfObject;
                t->size = 8;
                return t;
            }
        }
        return nullptr;
    }
    TypeRecord* doubleType = nullptr;
};

TEST_F(CallsEmulatedTest, RandomArgumentListsArriveWhereEachConventionsCalleeLooks) {
    doubleType = NewRealType(kRealDouble, 8, 0);
    // The fixed seed repeats the same lists on every run, so the convention and round in a failure
    // message are enough to find the case again.
    std::mt19937 random(226);
    const int conventions[] = {kCallRegister, kCallCdecl, kCallPascal, kCallStdcall, kCallSafecall};
    for (int cc : conventions) {
        for (int round = 0; round < 25; ++round) {
            Restart();
            std::vector<Kind> kinds;
            // One to seven arguments: enough to run out of the three registers, and at most 7 * 12
            // = 84 stack bytes, well within the 256 copied.
            std::size_t n = 1 + random() % 7;
            for (std::size_t i = 0; i < n; ++i) kinds.push_back(kKinds[random() % std::size(kKinds)]);
            std::vector<Symbol*> vars;
            std::vector<std::vector<std::uint8_t>> values;
            std::vector<Node*> nodes;
            for (std::size_t i = 0; i < n; ++i) {
                TypeRecord* t = TypeOf(kinds[i]);
                vars.push_back(Global("v", t));
                nodes.push_back(SymNode(vars.back()));
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(SizeOf(kinds[i])));
                // Arbitrary bytes for every kind, so a Double or Extended may be a NaN pattern.
                // The arguments must arrive as raw bits, which is why the check compares bytes and
                // not numbers.
                for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
                values.push_back(bytes);
            }
            Node* args = nullptr;
            // link points at the empty end of the chain, so each cell is appended and the list
            // keeps source order.
            Node** link = &args;
            for (Node* v : nodes) {
                Node* cell = MakeArgNode(v, nullptr);
                cell->type = NodeTypeOf(v);
                *link = cell;
                link = &cell->op2;
            }
            Symbol* f = Routine("F", cc);
            std::string what = "convention " + std::to_string(cc) + " round " + std::to_string(round);
            GenNode(CallOf(SymNode(f), args), cg.allRegs);
            // The generator's own count of pushed bytes must be back to zero, whether the caller
            // or the callee removes the arguments.
            ASSERT_EQ(cg.stackAdjust, 0) << what;
            Bytes code = Emitted();
            // A RET closes the generated fragment so that the emulated call can return.
            code.push_back(0xC3);
            std::vector<X86Emulator::Fix> fixes;
            for (const Fix& fx : EmittedFixes()) fixes.push_back({fx.offset, fx.kind, fx.target});
            std::int32_t stackBytes = 0;
            std::vector<Home> homes = CalleeLayout(kinds, cc, &stackBytes);
            X86Emulator m;
            // The callee symbol gets its address before the code whose CALL refers to it is
            // loaded.
            m.Place(f, kCallee);
            m.Load(code, fixes);
            // Under cdecl the caller drops the arguments, so the callee pops nothing; in the other
            // conventions it pops exactly the bytes of the layout. A wrong count on either side
            // shows in the ESP check below.
            std::vector<std::uint8_t> callee = RecordingCallee(cc == kCallCdecl ? 0 : stackBytes);
            m.Write(kCallee, callee.data(), callee.size());
            for (std::size_t i = 0; i < n; ++i) m.Write(m.AddressOf(vars[i]), values[i].data(), values[i].size());
            // Distinct starting values, so an argument register that was never loaded shows up as
            // a mismatch.
            X86Emulator::Regs before{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
            m.Call(before);
            ASSERT_EQ(m.error, "") << what;
            // The 4 is the return address taken by the final RET; any other difference is an
            // unbalanced stack.
            EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << what;
            std::vector<std::uint8_t> regs = m.Read(kRecord, 16);
            std::vector<std::uint8_t> stack = m.Read(kStackCopy, 256);
            for (std::size_t i = 0; i < n; ++i) {
                const Home& h = homes[i];
                std::uint32_t word = 0;
                std::vector<std::uint8_t> got;
                if (h.reg >= 0) {
                    std::memcpy(&word, &regs[static_cast<std::size_t>(4 * h.reg)], 4);
                } else if (h.address) {
                    std::memcpy(&word, &stack[static_cast<std::size_t>(h.offset)], 4);
                }
                // The word is either the value or its address. Only an Integer arrives as a value
                // in a register, so four bytes match its size exactly.
                if (h.reg >= 0 || h.address) {
                    if (h.address)
                        got = m.Read(word, values[i].size());
                    else
                        got.assign(reinterpret_cast<std::uint8_t*>(&word), reinterpret_cast<std::uint8_t*>(&word) + 4);
                } else {
                    // Reads only the value's own bytes, leaving out the slot's padding: 10 of 12
                    // for an Extended.
                    got.assign(stack.begin() + h.offset, stack.begin() + h.offset + SizeOf(kinds[i]));
                }
                EXPECT_EQ(got, values[i]) << what << ", argument " << i << " of kind " << static_cast<int>(kinds[i]);
            }
        }
    }
}

// Procedural values: a plain procedure variable is called through its memory operand, a method
// pointer hands its data half to the callee as Self (in EAX under the register convention, pushed
// last under stdcall) and its arguments move up one place.
TEST_F(CallsEmulatedTest, ProceduralValuesAndMethodPointersReachTheirCode) {
    TypeRecord* i = Std(kStdInteger);
    struct Case {
        const char* name;
        int cc;
        bool method;
        // What the callee sees: EAX, EDX, ECX and the first two stack words (-1: not checked).
        std::int64_t eax, edx, ecx, s0, s1;
    } cases[] = {
        {"procedure, register", kCallRegister, false, 101, 202, -1, -1, -1},
        {"method pointer, register", kCallRegister, true, 0xD47A, 101, 202, -1, -1},
        {"procedure, stdcall", kCallStdcall, false, -1, -1, -1, 101, 202},
        {"method pointer, stdcall", kCallStdcall, true, -1, -1, -1, 0xD47A, 101},
    };
    for (const Case& k : cases) {
        Restart();
        TypeRecord* pt = RoutineType(k.cc);
        if (k.method) {
            pt->proc.routineFlags |= kProcFlagOfObject;
            pt->size = 8;
        } else {
            pt->size = 4;
        }
        Symbol* pv = Global("pv", pt);
        Symbol* a = Global("a", i);
        Symbol* b = Global("b", i);
        GenNode(CallOf(SymNode(pv), Args({SymNode(a), SymNode(b)})), cg.allRegs);
        ASSERT_EQ(cg.stackAdjust, 0) << k.name;
        Bytes code = Emitted();
        code.push_back(0xC3);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& fx : EmittedFixes()) fixes.push_back({fx.offset, fx.kind, fx.target});
        X86Emulator m;
        m.Load(code, fixes);
        // Two Integers fit in registers, leaving nothing to pop; under stdcall they take 8 bytes,
        // and Self adds 4 more.
        std::int32_t pop = k.cc == kCallRegister ? 0 : (k.method ? 12 : 8);
        std::vector<std::uint8_t> callee = RecordingCallee(pop);
        m.Write(kCallee, callee.data(), callee.size());
        // Code half first, data half above it. The callee's address reaches the call through this
        // variable, so no symbol is placed; a plain procedure variable gets the first word only.
        std::uint32_t cell[2] = {kCallee, 0xD47A};
        m.Write(m.AddressOf(pv), cell, k.method ? 8 : 4);
        std::uint32_t va = 101, vb = 202;
        m.Write(m.AddressOf(a), &va, 4);
        m.Write(m.AddressOf(b), &vb, 4);
        m.Call({});
        ASSERT_EQ(m.error, "") << k.name;
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << k.name;
        std::vector<std::uint8_t> regs = m.Read(kRecord, 16);
        std::vector<std::uint8_t> stack = m.Read(kStackCopy, 8);
        // Widened from unsigned, so a recorded word can never equal the -1 that marks an unchecked
        // place.
        auto word = [](const std::vector<std::uint8_t>& v, std::size_t at) {
            std::uint32_t w;
            std::memcpy(&w, &v[at], 4);
            return static_cast<std::int64_t>(w);
        };
        const std::int64_t want[] = {k.eax, k.edx, k.ecx};
        for (int r = 0; r < 3; ++r)
            if (want[r] >= 0) EXPECT_EQ(word(regs, static_cast<std::size_t>(4 * r)), want[r]) << k.name << " reg " << r;
        if (k.s0 >= 0) EXPECT_EQ(word(stack, 0), k.s0) << k.name;
        if (k.s1 >= 0) EXPECT_EQ(word(stack, 4), k.s1) << k.name;
    }
}

// The cross compiler's callees: their code extracted from the objects CMake built.
std::vector<std::uint8_t> ReadFile(const char* path) {
    // A file that cannot be opened gives an empty vector, which the caller asserts against.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

#ifdef X86_CALLS_C_CALLEES
// The checksum the C callees compute (x86_calls_callees.c): h = h * 31 + each 32-bit word of the
// parameters in order, a record's bytes zero-padded to whole words.
std::uint32_t Checksum(const std::vector<std::vector<std::uint8_t>>& values) {
    // The multiplication makes order count: words 1, 2 give (7 * 31 + 1) * 31 + 2 = 6760, while 2,
    // 1 give 6790. Swapped arguments are therefore noticed. Overflow wraps modulo 2^32.
    std::uint32_t h = 7;
    for (const auto& v : values) {
        std::vector<std::uint8_t> padded = v;
        padded.resize((v.size() + 3) & ~std::size_t{3}, 0);
        for (std::size_t o = 0; o < padded.size(); o += 4) {
            std::uint32_t w;
            std::memcpy(&w, &padded[o], 4);
            h = h * 31u + w;
        }
    }
    return h;
}
#endif

TEST_F(CallsEmulatedTest, CrossCompiledCdeclAndStdcallCalleesAgreeOnTheirChecksums) {
#ifndef X86_CALLS_C_CALLEES
    SKIP_OR_FAIL_MISSING("i686-w64-mingw32-gcc and objcopy for the C callees");
#else
    doubleType = NewRealType(kRealDouble, 8, 0);
    // f(int a, double b, struct R3 c, struct R7 d, int e, struct R12 g)
    const Kind kinds[] = {Kind::kInteger, Kind::kDouble, Kind::kRec3, Kind::kRec7, Kind::kInteger, Kind::kRec12};
    // The macro has to expand to a string literal, since it is joined with the file names next to
    // it.
    const struct {
        const char* file;
        int cc;
    } callees[] = {{X86_CALLS_C_CALLEES "/cdecl_sum.bin", kCallCdecl},
                   {X86_CALLS_C_CALLEES "/stdcall_sum.bin", kCallStdcall}};
    std::mt19937 random(2026);
    for (const auto& c : callees) {
        std::vector<std::uint8_t> callee = ReadFile(c.file);
        ASSERT_FALSE(callee.empty()) << c.file;
        for (int round = 0; round < 20; ++round) {
            Restart();
            std::vector<Symbol*> vars;
            std::vector<std::vector<std::uint8_t>> values;
            Node* args = nullptr;
            Node** link = &args;
            for (Kind k : kinds) {
                vars.push_back(Global("v", TypeOf(k)));
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(SizeOf(k)));
                for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
                values.push_back(bytes);
                Node* cell = MakeArgNode(SymNode(vars.back()), nullptr);
                cell->type = NodeTypeOf(SymNode(vars.back()));
                *link = cell;
                link = &cell->op2;
            }
            Symbol* f = Routine("F", c.cc, Std(kStdCardinal));
            Node* call = CallOf(SymNode(f), args, Std(kStdCardinal));
            GenNode(call, cg.allRegs);
            // The Cardinal result must be reported in EAX, the register where the checksum is read
            // after the run.
            ASSERT_EQ(LocOf(call), kEAX);
            ASSERT_EQ(cg.stackAdjust, 0);
            Bytes code = Emitted();
            code.push_back(0xC3);
            std::vector<X86Emulator::Fix> fixes;
            for (const Fix& fx : EmittedFixes()) fixes.push_back({fx.offset, fx.kind, fx.target});
            X86Emulator m;
            m.Place(f, kCallee);
            m.Load(code, fixes);
            m.Write(kCallee, callee.data(), callee.size());
            for (std::size_t i = 0; i < vars.size(); ++i)
                m.Write(m.AddressOf(vars[i]), values[i].data(), values[i].size());
            // The registers after the return; EAX carries the callee's checksum, compared with the
            // one computed here from the same bytes.
            X86Emulator::Regs out = m.Call({});
            ASSERT_EQ(m.error, "") << c.file;
            EXPECT_EQ(out.eax, Checksum(values)) << c.file << " round " << round;
            EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << c.file;
        }
    }
#endif
}

}  // namespace
