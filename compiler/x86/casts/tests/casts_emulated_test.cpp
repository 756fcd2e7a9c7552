// The inline conversions run in unicorn against the host's: ordinal widening and narrowing from
// memory and from a register, the Boolean normalisations, Int64 values made by CDQ or a zero high
// half, integers of every width (UInt64 above 2^63 included) loaded onto the x87 stack exactly, and
// reals rounded to the narrower type as the host's conversion rounds; the helper calls reach the
// run time with the registers and the pushed code page the conversions need.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "casts.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "constant_operands.h"
#include "constant_pool_emission.h"
#include "locations.h"
#include "node_dispatch.h"
#include "real_types.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "register_needs.h"
#include "set_constructors.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit_emission.h"
#include "x86_emulator.h"
#include "x87_operations.h"

namespace {

// A host whose long double is only a Double could not hold 0xFFFFFFFFFFFFFFFF, which needs 64
// significant bits, so its expected values would themselves be rounded.
static_assert(std::numeric_limits<long double>::digits == 64, "the reference is the x87's 80-bit arithmetic");

// The EBP given to every run. Generated code reaches its temporaries relative to it, so a node's
// frame displacement added to kFrame is the temporary's emulated address.
constexpr std::uint32_t kFrame = X86Emulator::kStackTop - 0x1000;

// Each test builds a cast by hand, generates it once, closes the routine with Finish, and then
// calls the loaded code repeatedly with different values in memory or registers. Node checks such
// as LocOf and fpuDepth belong between generation and the run.
class CastsEmulatedTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        SetGenProc(kNodeConst, x86::GenConst);
    }
    Node* Cast(TypeRecord* target, Node* operand) {
        // The node does not come from the front end, so its register need is set here from the
        // operand's: at least one general register, and marked as a call because some casts end in
        // a run-time helper.
        Node* n = MakeOp(kNodeConvert, target, operand, nullptr);
        SetNeed(n, TrsMarkCall(TrsAtLeastOneGReg(NeedOf(operand))));
        return n;
    }
    void Finish(X86Emulator& m) {
        // The RET goes in before the constant pool, so that execution cannot run on into the
        // pool's data.
        GenByte(0xC3);
        // The label is zero when the cast used no pooled constant. The UInt64 to real cast does
        // use one, the Double 2^63, and its instruction refers to the pool by this label.
        if (cg.constPoolLabel) {
            StartConstPool(cg.constPoolLabel);
            x86::FlushConst();
        }
        EndProcInTable(routine, 0, nullptr);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        // The routine's address is set back by mark, so that the code emitted from offset mark
        // onwards falls exactly on kCodeBase.
        m.Place(routine, X86Emulator::kCodeBase - static_cast<std::uint32_t>(mark));
        m.Load(Emitted(), fixes);
    }
    // The ordinal result in EAX (EDX:EAX for a pair).
    void ResultToEax(Node* n) {
        // A pair needs no move, as its low half is already in EAX; a pair in other registers would
        // fail the assertion, which leaves this helper but not the calling test.
        int c = LocOf(n);
        if (IsPairLoc(c)) {
            ASSERT_EQ(c, kLocPairEdxEax);
        } else if (IsRegLoc(c)) {
            MoveReg(kEAX, c);
        } else {
            // The result may be a memory operand addressed through EAX. Releasing the register
            // lets LoadReg use it for the address and overwrite it with the value.
            if (!(cg.freeRegs & RegBit(kEAX))) FreeLoc(kEAX);
            LoadReg(kEAX, n);
        }
    }
    // ECX and EDX:EAX hold the raw value for the operands that stand in registers.
    X86Emulator::Regs Run(X86Emulator& m, std::uint64_t raw = 0) {
        // The low half goes into both ECX and EAX, so one call serves operands placed in ECX and
        // those placed in EDX:EAX. Code that reads its operand from memory does not depend on
        // these values.
        X86Emulator::Regs in;
        in.ebp = kFrame;
        in.ecx = static_cast<std::uint32_t>(raw);
        in.eax = static_cast<std::uint32_t>(raw);
        in.edx = static_cast<std::uint32_t>(raw >> 32);
        return m.Call(in);
    }
    std::string Code() { return HexOf(Emitted()); }
    TypeRecord* WindowsBool(int size) { return NewWindowsBoolType(size, size == 1 ? 254 : size == 2 ? 248 : 80); }
};

// A macro and not a function, so that a return inside SKIP_OR_FAIL_MISSING leaves the test itself.
// The do/while makes it usable as one statement.
#define NEEDS_UNICORN()                                            \
    do {                                                           \
        X86Emulator probe;                                         \
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn"); \
    } while (0)

std::int64_t Extend(std::uint64_t raw, int size, bool isSigned) {
    // Eight bytes must leave early, because the mask below would shift a 64-bit value by 64, which
    // is undefined.
    if (size >= 8) return static_cast<std::int64_t>(raw);
    std::uint64_t mask = (std::uint64_t{1} << (8 * size)) - 1;
    raw &= mask;
    // For raw 0x80 and size 1 the top bit is set, so a signed source has every bit above the mask
    // filled and gives -128, while an unsigned one stays 128.
    if (isSigned && (raw >> (8 * size - 1))) raw |= ~mask;
    return static_cast<std::int64_t>(raw);
}

// Ordinals and Booleans from memory and from a register, each value of a table.
TEST_F(CastsEmulatedTest, OrdinalAndBooleanConversionsGiveTheHostsValues) {
    NEEDS_UNICORN();
    TypeRecord* boolean = Std(kStdBoolean);
    TypeRecord* byteBool = WindowsBool(1);
    TypeRecord* wordBool = WindowsBool(2);
    TypeRecord* longBool = WindowsBool(4);
    // The values sit on both sides of the 8, 16 and 32-bit sign and size limits. 0x100 is zero to
    // a one-byte source but non-zero to a WordBool, and 0x123456789 must come out of the Int64 to
    // Integer cast as 0x23456789.
    const std::vector<std::uint64_t> values = {
        0,      1,      2,      5,          0x7F,        0x80,        0xFF,           0x100,
        0x7FFF, 0x8000, 0xFFFF, 0x12345678, 0x80000000u, 0xFFFFFFFFu, 0x123456789ull, 0xFFFFFFFFFFFFFFFFull};
    // The rule selects the expected value. ByteBool to LongBool and Byte to Boolean stand under
    // kOrdinal because neither is normalised: the first is widened with its sign, so 1 stays 1,
    // and the second keeps a byte of 5 as 5.
    enum Rule { kOrdinal, kToWindowsBool, kToBoolean };
    const struct {
        const char* what;
        TypeRecord* source;
        TypeRecord* target;
        Rule rule;
    } rows[] = {
        {"ShortInt to Integer", Std(kStdShortInt), Std(kStdInteger), kOrdinal},
        {"Byte to Integer", Std(kStdByte), Std(kStdInteger), kOrdinal},
        {"SmallInt to Cardinal", Std(kStdSmallInt), Std(kStdCardinal), kOrdinal},
        {"Word to Integer", Std(kStdWord), Std(kStdInteger), kOrdinal},
        {"ShortInt to Word", Std(kStdShortInt), Std(kStdWord), kOrdinal},
        {"Integer to Byte", Std(kStdInteger), Std(kStdByte), kOrdinal},
        {"Cardinal to SmallInt", Std(kStdCardinal), Std(kStdSmallInt), kOrdinal},
        {"Int64 to Integer", Std(kStdInt64), Std(kStdInteger), kOrdinal},
        {"Int64 to Byte", Std(kStdInt64), Std(kStdByte), kOrdinal},
        {"Integer to AnsiChar", Std(kStdInteger), Std(kStdAnsiChar), kOrdinal},
        {"Integer to Pointer", Std(kStdInteger), Std(kStdPointer), kOrdinal},
        {"Boolean to LongBool", boolean, longBool, kToWindowsBool},
        {"Boolean to ByteBool", boolean, byteBool, kToWindowsBool},
        {"Boolean to WordBool", boolean, wordBool, kToWindowsBool},
        {"LongBool to Boolean", longBool, boolean, kToBoolean},
        {"WordBool to Boolean", wordBool, boolean, kToBoolean},
        {"ByteBool to Boolean", byteBool, boolean, kToBoolean},
        {"ByteBool to LongBool", byteBool, longBool, kOrdinal},
        {"Byte to Boolean", Std(kStdByte), boolean, kOrdinal},
    };
    for (const auto& row : rows) {
        std::int32_t ssize = row.source->form == kFormInt64 ? 8 : row.source->size;
        // The Windows Boolean types have a range that begins at -2147483648, so they count as
        // signed here, in line with the sign extension their widening gets.
        bool isSigned = row.source->ord.low < 0;
        for (bool inRegister : {false, true}) {
            // The register variant places its operand in ECX alone, which cannot hold an Int64.
            if (inRegister && ssize == 8) continue;
            Restart();
            Symbol* v = Global("V", row.source);
            Node* operand = SymNode(v);
            if (inRegister) {
                // ECX is taken before the node is made, so that the allocator does not hand it out
                // while the operand still lives there.
                AllocReg(RegBit(kECX));
                operand = At(kECX, row.source);
            }
            Node* n = Cast(row.target, operand);
            // The code is generated once per source, target and operand place, then run for the
            // whole table, so it cannot depend on the value being converted.
            GenNode(n, cg.allRegs);
            ResultToEax(n);
            X86Emulator m;
            Finish(m);
            for (std::uint64_t raw : values) {
                // Eight bytes are written whatever the source's size. The bytes after a narrow
                // source hold the rest of raw, so a load that reads too much shows up as a wrong
                // value.
                m.Write(m.AddressOf(v), &raw, 8);
                std::uint32_t got = Run(m, static_cast<std::uint32_t>(raw)).eax;
                ASSERT_EQ(m.error, "") << row.what;
                std::int64_t value = Extend(raw, ssize, isSigned);
                std::int64_t want;
                // The sources under this rule are one-byte Booleans, so the low byte alone
                // decides: raw 0x100 expects 0 and raw 2 expects -1.
                if (row.rule == kToWindowsBool)
                    want = (raw & 0xFF) ? -1 : 0;
                else if (row.rule == kToBoolean)
                    want = Extend(raw, ssize, false) != 0 ? 1 : 0;
                else
                    want = value;
                // Only the target's own bytes are compared, since the upper part of EAX is not
                // part of a narrow result. Integer to Byte with 0x12345678 is compared as 0x78,
                // and a -1 expected in a ByteBool as 0xFF.
                std::uint64_t mask = row.target->size >= 4 ? 0xFFFFFFFFull : (1ull << (8 * row.target->size)) - 1;
                EXPECT_EQ(got & mask, static_cast<std::uint64_t>(want) & mask)
                    << row.what << (inRegister ? " from a register" : " from memory") << ": " << raw;
            }
        }
    }
}

// Int64 targets: CDQ for a signed source, XOR EDX, EDX for an unsigned one.
TEST_F(CastsEmulatedTest, Int64FromSmallerOrdinals) {
    NEEDS_UNICORN();
    // The extension is the text of the last instruction expected. CDQ copies EAX's sign through
    // EDX, so it suits the signed sources; the others need EDX cleared, or 4294967295 would become
    // -1.
    const struct {
        int slot;
        const char* extension;
        std::vector<std::int64_t> values;
    } rows[] = {
        {kStdInteger, "99", {-1, 0, 1, -2147483648LL, 2147483647}},
        {kStdCardinal, "33 D2", {4294967295LL, 0, 2147483648LL}},
        {kStdShortInt, "99", {-1, -128, 127}},
        {kStdByte, "33 D2", {255, 0, 128}},
        {kStdSmallInt, "99", {-32768, -1, 32767}},
        {kStdWord, "33 D2", {65535, 32768}},
    };
    for (const auto& row : rows) {
        Restart();
        Symbol* v = Global("V", Std(row.slot));
        Node* n = Cast(Std(kStdInt64), SymNode(v));
        GenNode(n, cg.allRegs);
        EXPECT_EQ(LocOf(n), kLocPairEdxEax);
        // Taken before Finish, which appends the RET, so that the widening of EDX is still the end
        // of the code.
        std::string code = Code();
        EXPECT_EQ(code.substr(code.size() - std::strlen(row.extension)), row.extension) << code;
        X86Emulator m;
        Finish(m);
        for (std::int64_t value : row.values) {
            // The low bytes of the little-endian value are the variable's own contents: -1 gives a
            // ShortInt the byte FF, and 255 gives a Byte the same one. The two results differ only
            // by the extension chosen.
            m.Write(m.AddressOf(v), &value, 8);
            X86Emulator::Regs out = Run(m);
            ASSERT_EQ(m.error, "");
            std::int64_t got = static_cast<std::int64_t>((std::uint64_t{out.edx} << 32) | out.eax);
            EXPECT_EQ(got, value) << "slot " << row.slot;
        }
    }
}

// Integers of every width onto the x87 stack, from memory and from registers, compared with the
// host's exact conversion; the memory forms load directly where the width allows.
TEST_F(CastsEmulatedTest, IntegersLoadOntoTheX87Exactly) {
    NEEDS_UNICORN();
    // Extended serves as both the cast's target and the type of R, so neither the cast nor the
    // final store rounds the loaded integer.
    TypeRecord* ext = MakeRealTypeEx(kRealExtended, 0);
    // 0x1FFFFFFFFFFFFF still fits the 53 significant bits of a Double, while 0x7FFFFFFFFFFFFFFF
    // and 0x8000000000000001 need 63 and 64, so a detour through a Double would change them. The
    // values from 2^63 upwards exercise the bias: 0xFFFFFFFFFFFFFFFF is stored as
    // 0x7FFFFFFFFFFFFFFF, loaded, and has 2^63 added back; 0 is loaded as -2^63 and returns to 0.
    const std::vector<std::uint64_t> values = {0,
                                               1,
                                               0x7F,
                                               0x80,
                                               0xFF,
                                               0x7FFF,
                                               0x8000,
                                               0xFFFF,
                                               0x7FFFFFFF,
                                               0x80000000u,
                                               0xFFFFFFFFu,
                                               0x1FFFFFFFFFFFFFull,
                                               0x7FFFFFFFFFFFFFFFull,
                                               0x8000000000000000ull,
                                               0x8000000000000001ull,
                                               0xFFFFFFFFFFFFFFFFull,
                                               0xFFFFFFFFFFFFF800ull};
    // FILD reads signed words, dwords and qwords. SmallInt, Integer and Int64 can therefore be
    // loaded where they stand. The byte types have no FILD of their size, and a Word of 0x8000, a
    // Cardinal of 0x80000000 or a UInt64 of 2^63 would be read as negative.
    const struct {
        int slot;
        const char* directLoad;  // the FILD of the variable itself, or null when it is converted first
    } rows[] = {
        {kStdShortInt, nullptr}, {kStdByte, nullptr},     {kStdSmallInt, "DF 05"}, {kStdWord, nullptr},
        {kStdInteger, "DB 05"},  {kStdCardinal, nullptr}, {kStdInt64, "DF 2D"},    {kStdUInt64, nullptr},
    };
    for (const auto& row : rows) {
        TypeRecord* source = Std(row.slot);
        std::int32_t size = source->form == kFormInt64 ? 8 : source->size;
        bool isSigned = source->ord.low < 0;
        for (bool inRegister : {false, true}) {
            Restart();
            Symbol* v = Global("V", source);
            Symbol* r = Global("R", ext);
            Node* operand = SymNode(v);
            // A 64-bit operand occupies EDX:EAX, matching the way Run splits raw; narrower ones
            // use ECX as in the ordinal test.
            if (inRegister && size == 8) {
                AllocReg(RegBit(kEAX));
                AllocReg(RegBit(kEDX));
                operand = At(kLocPairEdxEax, source);
            } else if (inRegister) {
                AllocReg(RegBit(kECX));
                operand = At(kECX, source);
            }
            Mark();
            Node* n = Cast(ext, operand);
            GenNode(n, cg.allRegs);
            EXPECT_EQ(LocOf(n), kLocFpuTop);
            // Exactly one value may be left on the x87 stack, even when the UInt64 path has also
            // added its constant.
            EXPECT_EQ(cg.fpuDepth, 1);
            std::string code = Code();
            if (!inRegister) {
                // Five characters of the hex text are the opcode and ModRM bytes. A row without a
                // direct load is checked for not starting with the word form, and the values below
                // settle whether its conversion is right.
                if (row.directLoad)
                    EXPECT_EQ(code.substr(0, 5), row.directLoad) << "slot " << row.slot << ": " << code;
                else
                    EXPECT_NE(code.substr(0, 5), "DF 05") << "slot " << row.slot << ": " << code;
            }
            GenNode(SymNode(r), 0);
            FpuStore(SymNode(r), false);
            X86Emulator m;
            Finish(m);
            for (std::uint64_t raw : values) {
                // The value is put both in the variable and, through Run, in the registers, so
                // this loop serves both operand places.
                m.Write(m.AddressOf(v), &raw, 8);
                Run(m, raw);
                ASSERT_EQ(m.error, "");
                long double got = 0;
                // An Extended occupies ten bytes, fewer than a long double usually takes in the
                // host's memory, so just those ten are copied over a zeroed variable.
                std::vector<std::uint8_t> b = m.Read(m.AddressOf(r), 10);
                std::memcpy(&got, b.data(), 10);
                // Unsigned values are masked to their size and converted from uint64_t, so
                // 0x8000000000000000 is expected as +2^63. Size 8 is kept away from the shift,
                // which would be by 64.
                long double want = isSigned ? static_cast<long double>(Extend(raw, size, true))
                                            : static_cast<long double>(static_cast<std::uint64_t>(
                                                  size == 8 ? raw : raw & ((1ull << (8 * size)) - 1)));
                EXPECT_EQ(got, want) << "slot " << row.slot << (inRegister ? " in a register" : "") << ": " << raw;
            }
        }
    }
}

// A real converted to a narrower real is the value its store rounds to; to a wider one it stays.
TEST_F(CastsEmulatedTest, RealsRoundToTheNarrowerType) {
    NEEDS_UNICORN();
    // 1e-40 lies in Single's subnormal range, where fewer bits remain, and 3.4028235677973366e38
    // lies at the edge where rounding to Single passes from the largest finite value to infinity.
    // Most of the others have no finite binary form, so each narrowing must round them.
    const long double values[] = {1.0L / 3, -2.0L / 7, 1e-40L, 3.4028235677973366e38L, 123456789.123456789L, 0.1L};
    const struct {
        int from, to;
    } rows[] = {{kRealExtended, kRealSingle},
                {kRealExtended, kRealDouble},
                {kRealDouble, kRealSingle},
                {kRealSingle, kRealExtended},
                {kRealDouble, kRealExtended}};
    TypeRecord* ext = MakeRealTypeEx(kRealExtended, 0);
    for (const auto& row : rows) {
        Restart();
        TypeRecord* from = MakeRealTypeEx(static_cast<std::uint8_t>(row.from), 0);
        TypeRecord* to = MakeRealTypeEx(static_cast<std::uint8_t>(row.to), 0);
        Symbol* v = Global("V", from);
        Symbol* r = Global("R", ext);
        Node* n = Cast(to, SymNode(v));
        GenNode(n, cg.allRegs);
        bool narrower = to->size < from->size;
        // A narrowing cast ends in a frame temporary, because storing to the narrower type is what
        // rounds the value. Otherwise the value stays on the x87 stack.
        EXPECT_EQ(LocOf(n), narrower ? kLocFrame : kLocFpuTop) << row.from << " to " << row.to;
        // The rounded temporary is loaded again, so that both kinds of result reach R through the
        // same store.
        if (narrower) FpuLoad(n);
        GenNode(SymNode(r), 0);
        FpuStore(SymNode(r), false);
        // The store into R has to remove the value, leaving the generator's count of the x87 stack
        // balanced.
        EXPECT_EQ(cg.fpuDepth, 0);
        X86Emulator m;
        Finish(m);
        for (long double x : values) {
            std::uint8_t bytes[10] = {};
            // The variable must hold x in the source type's own encoding, so x is first rounded to
            // that type; the unused bytes stay zero.
            if (row.from == kRealSingle) {
                auto f = static_cast<float>(x);
                std::memcpy(bytes, &f, 4);
            } else if (row.from == kRealDouble) {
                auto d = static_cast<double>(x);
                std::memcpy(bytes, &d, 8);
            } else {
                std::memcpy(bytes, &x, 10);
            }
            m.Write(m.AddressOf(v), bytes, 10);
            Run(m);
            ASSERT_EQ(m.error, "");
            long double got = 0;
            std::vector<std::uint8_t> b = m.Read(m.AddressOf(r), 10);
            std::memcpy(&got, b.data(), 10);
            // The expected value takes the same two steps as the test's data. For Double to
            // Single, x is rounded to Double when it is stored in V and again by the cast, which
            // can differ from rounding x to Single once.
            long double source = row.from == kRealSingle   ? static_cast<float>(x)
                                 : row.from == kRealDouble ? static_cast<double>(x)
                                                           : x;
            long double want = row.to == kRealSingle   ? static_cast<float>(source)
                               : row.to == kRealDouble ? static_cast<double>(source)
                                                       : source;
            EXPECT_EQ(got, want) << row.from << " to " << row.to << ": " << x;
        }
    }
}

// The helper calls with the registers the run time reads: EAX the destination, EDX the source, ECX
// the maximum length, the element count or the set's byte range, and the code page pushed.
TEST_F(CastsEmulatedTest, HelpersReceiveTheirArguments) {
    NEEDS_UNICORN();
    TypeRecord* ansi = NewAnsiStringType();
    // Both arrays have ten elements and differ in their lower bound alone, so they receive the
    // same count in ECX but must reach different helpers: "@LStrFromArray" for 0..9 and
    // "@LStrFromPCharLen" for 1..10.
    TypeRecord* index0 = NewSubrangeType(Std(kStdInteger), 0, 9);
    TypeRecord* index1 = NewSubrangeType(Std(kStdInteger), 1, 10);
    TypeRecord* zeroBased = NewArrayType(index0, Std(kStdAnsiChar), 10);
    TypeRecord* oneBased = NewArrayType(index1, Std(kStdAnsiChar), 10);
    TypeRecord* narrowSet = MakeSetType(NewSubrangeType(Std(kStdByte), 10, 20));
    TypeRecord* fullSet = MakeSetType(Std(kStdByte));
    // A long string is passed as the pointer its variable holds, arrays and sets by address. The
    // set's ECX follows from its stored bytes: 10..20 lies in bytes 1 and 2, so CastToSet forms 1
    // + 256 * (2 + 1) = 0x0301.
    const struct {
        const char* what;
        TypeRecord* source;
        TypeRecord* target;
        const char* helper;
        std::uint32_t ecx;
        bool pushed;
        bool sourceByAddress;
    } rows[] = {
        {"AnsiString to string[10]", ansi, NewStringType(11), "@LStrToString", 10, false, false},
        {"array[0..9] of AnsiChar to AnsiString", zeroBased, ansi, "@LStrFromArray", 10, true, true},
        {"array[1..10] of AnsiChar to AnsiString", oneBased, ansi, "@LStrFromPCharLen", 10, true, true},
        {"set of 10..20 to set of 0..255", narrowSet, fullSet, "@setexpand", 0x0301, false, true},
    };
    for (const auto& row : rows) {
        Restart();
        Symbol* v = Global("V", row.source);
        Node* n = Cast(row.target, SymNode(v));
        GenNode(n, cg.allRegs);
        // The cast's node now stands for the temporary that receives the result, so its
        // displacement tells where the helper must have been asked to write.
        std::int32_t dest = DispOf(n);
        // The generator's stack count must be level again, also in the rows where a code page was
        // pushed and is removed by the helper.
        EXPECT_EQ(cg.stackAdjust, 0) << row.what;
        X86Emulator m;
        Finish(m);
        // Starts at a value different from the expected 0, so a code page that was not read from
        // the stack cannot pass.
        std::uint32_t codePage = 0xFFFFFFFF;
        // The helper takes the pushed code page off the stack, as the run time's does.
        m.behaviours[row.helper] = [&m, &codePage, &row](X86Emulator::HelperState& s) {
            if (!row.pushed) return;
            // On entry the return address is at ESP and the pushed code page four bytes above it.
            // The return address is copied over the code page and ESP raised by 4, so the return
            // also drops the argument.
            std::vector<std::uint8_t> b = m.Read(s.esp, 8);
            std::memcpy(&codePage, b.data() + 4, 4);
            m.Write(s.esp + 4, b.data(), 4);
            s.esp += 4;
        };
        // A recognisable value, not a real string. The emulated helper does not follow it, so it
        // is enough that it arrives in EDX unchanged.
        std::uint32_t sourceValue = 0x00C0FFEE;
        m.Write(m.AddressOf(v), &sourceValue, 4);
        Run(m);
        ASSERT_EQ(m.error, "") << row.what;
        // Asserted before calls[0] is read, as a cast that made no call would leave the list
        // empty.
        ASSERT_EQ(m.calls.size(), 1u) << row.what;
        const X86Emulator::HelperCall& call = m.calls[0];
        EXPECT_EQ(call.name, row.helper) << row.what;
        EXPECT_EQ(call.ecx, row.ecx) << row.what;
        std::uint32_t temp = kFrame + static_cast<std::uint32_t>(dest);
        // "@setexpand" takes its operands the other way round, source in EAX and destination in
        // EDX. The target 0..255 begins at byte 0, so the node's displacement is the start of the
        // 32-byte temporary and can be compared with EDX directly.
        if (std::string(row.helper) == "@setexpand") {
            EXPECT_EQ(call.eax, m.AddressOf(v)) << row.what;
            EXPECT_EQ(call.edx, temp) << row.what;
            EXPECT_EQ(LocOf(n), kLocFrame);
        } else {
            EXPECT_EQ(call.eax, temp) << row.what;
            EXPECT_EQ(call.edx, row.sourceByAddress ? m.AddressOf(v) : sourceValue) << row.what;
        }
        if (row.pushed) EXPECT_EQ(codePage, 0u) << row.what;
    }
}

}  // namespace
