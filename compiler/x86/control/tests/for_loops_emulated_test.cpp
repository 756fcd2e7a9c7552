// Whole compiles through the code generator's start, run in unicorn: for loops of every shape
// (hidden counter with each kind of start, constant end, both bounds constant; to and downto; the
// control variable's value needed or not) over the ordinal widths and Int64, against C++ loops
// for the number of passes, the control variable's values in the body and its value afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

// Turns the table in Shapes into one Pascal unit, compiles it with the O switch on and then off,
// and runs each routine in the emulator once per pair of bounds. The type's suffix links the two
// sides: UnitText declares globals under the names that CheckShapes later writes and reads. Oracle
// supplies the expected pass count, sum and final value, cut to the widths of the Pascal
// variables. A second test does the same for a case statement inside a loop, with its argument and
// result in registers.
struct TypeInfo {
    const char* suffix;  // of the globals A, B, S and F of the type
    const char* name;
    int width;
    bool isSigned;
};

constexpr TypeInfo kInteger{"I", "Integer", 4, true};
constexpr TypeInfo kCardinal{"C", "Cardinal", 4, false};
constexpr TypeInfo kByte{"B", "Byte", 1, false};
constexpr TypeInfo kShortInt{"H", "ShortInt", 1, true};
constexpr TypeInfo kWord{"W", "Word", 2, false};
constexpr TypeInfo kSmallInt{"M", "SmallInt", 2, true};
constexpr TypeInfo kInt64{"Q", "Int64", 8, true};

// A loop: its bounds as Pascal text ("A", "B" or a literal) with the literal's value, the
// direction, and whether the body and the code after it read the control variable.
struct Shape {
    const char* routine;
    const TypeInfo* type;
    const char* start;
    const char* end;
    bool downto;
    bool used;
    // A number whose bound is a literal in the shape is ignored, so the 0 in ConstEnd's {11, 0}
    // has no effect.
    std::vector<std::pair<std::int64_t, std::int64_t>> inputs;  // values of A and B
};

// The first character decides, so a negative literal such as -3 counts as one, and a named bound
// must begin with A or B.
bool IsLiteral(const char* bound) { return bound[0] != 'A' && bound[0] != 'B'; }
std::int64_t BoundValue(const char* bound, std::int64_t a, std::int64_t b) {
    if (!IsLiteral(bound)) return bound[0] == 'A' ? a : b;
    return std::stoll(bound);
}

// Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined; one byte gives
// 2^8 - 1 = 0xFF.
std::uint64_t Mask(int width) { return width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1; }

struct Want {
    std::int64_t count = 0;
    std::uint64_t sum = 0;    // of the control variable's values, in the sum variable's width
    std::uint64_t final = 0;  // the control variable after a loop that ran
};

// The C++ loop over the same bounds.
Want Oracle(std::int64_t first, std::int64_t last, bool downto, int width) {
    Want w;
    // This has to match the type UnitText gives the S globals: Int64 for an Int64 loop, otherwise
    // four bytes.
    int sumWidth = width == 8 ? 8 : 4;
    if (!downto) {
        // The 128-bit index can step past INT64_MAX, where a 64-bit one would overflow before the
        // condition could turn false.
        for (__int128 i = first; i <= last; ++i) {
            ++w.count;
            // Negative values are sign-extended to 64 bits and then cut to the sum's width, as the
            // compiled addition wraps: after -3 alone a four-byte sum is 0xFFFFFFFD, and -3 to 3
            // ends at 0.
            w.sum = (w.sum + static_cast<std::uint64_t>(static_cast<std::int64_t>(i))) & Mask(sumWidth);
        }
    } else {
        for (__int128 i = first; i >= last; --i) {
            ++w.count;
            w.sum = (w.sum + static_cast<std::uint64_t>(static_cast<std::int64_t>(i))) & Mask(sumWidth);
        }
    }
    // The variable ends one step past the last bound, wrapped to its own width: a Byte loop up to
    // 255 leaves 256, masked to 0. The value is filled in for an empty loop too, where CheckShapes
    // does not compare it.
    w.final = static_cast<std::uint64_t>(last + (downto ? -1 : 1)) & Mask(width);
    return w;
}

std::string RoutineText(const Shape& s) {
    std::string t = s.type->suffix;
    // A named bound gets the type's suffix, so A in an Int64 shape becomes the global AQ; a
    // literal goes into the text unchanged.
    std::string bound = [&](const char* b) { return IsLiteral(b) ? std::string(b) : std::string(b) + t; }(s.start);
    std::string endBound = IsLiteral(s.end) ? std::string(s.end) : std::string(s.end) + t;
    std::string head = std::string("for v := ") + bound + (s.downto ? " downto " : " to ") + endBound + " do ";
    // The routine resets C but not S, so the caller has to clear S before each run.
    std::string text = std::string("procedure ") + s.routine + "; var v: " + s.type->name + "; begin C := 0; ";
    // Reading v in the body and again after the loop keeps its value needed; in the other form
    // nothing reads it, which leaves the compiler free to count passes instead.
    if (s.used)
        text += head + "begin C := C + 1; S" + t + " := S" + t + " + v end; F" + t + " := v end;\n";
    else
        text += head + "C := C + 1 end;\n";
    return text;
}

const std::vector<Shape>& Shapes() {
    // A loop ending at kMaxI steps its variable from 0x7FFFFFFF to 0x80000000, so a bottom test
    // for "not above the end" would not stop it.
    constexpr std::int64_t kMaxI = INT32_MAX, kMinI = INT32_MIN;
    // Each routine name becomes a procedure of the one unit and the key into bodies, so it has to
    // be unique. Many bounds straddle points where a wrong compare shows: CardinalTo from
    // 0x7FFFFFFE to 0x80000002 makes 5 passes, while a signed compare would take the end as
    // negative and skip the loop. QVar from 4294967294 to 4294967297 makes 4 passes and carries
    // from the low half into the high one.
    static const std::vector<Shape> shapes = {
        // A hidden counter: start 0, start 1 going up, another constant, a variable.
        {"ZeroTo", &kInteger, "0", "B", false, true, {{0, -1}, {0, 0}, {0, 7}, {0, -5}}},
        {"ZeroDownto", &kInteger, "0", "B", true, true, {{0, 1}, {0, 0}, {0, -7}, {0, 5}}},
        {"OneTo", &kInteger, "1", "B", false, false, {{0, 0}, {0, 1}, {0, 9}, {0, -3}}},
        {"OneToUsed", &kInteger, "1", "B", false, true, {{0, 0}, {0, 1}, {0, 9}}},
        {"FiveTo", &kInteger, "5", "B", false, true, {{0, 4}, {0, 5}, {0, 12}}},
        {"FiveDownto", &kInteger, "5", "B", true, false, {{0, 6}, {0, 5}, {0, -2}}},
        {"VarTo",
         &kInteger,
         "A",
         "B",
         false,
         true,
         {{3, 2}, {3, 3}, {-4, 4}, {kMaxI - 2, kMaxI}, {kMinI, kMinI + 3}, {kMaxI, kMinI}}},
        {"VarToUnused", &kInteger, "A", "B", false, false, {{3, 2}, {-4, 4}, {kMaxI - 2, kMaxI}}},
        {"VarDownto",
         &kInteger,
         "A",
         "B",
         true,
         true,
         {{2, 3}, {3, 3}, {4, -4}, {kMinI + 2, kMinI}, {kMaxI, kMaxI - 3}}},
        {"CardinalTo",
         &kCardinal,
         "A",
         "B",
         false,
         true,
         {{0x7FFFFFFE, 0x80000002}, {0x80000002, 0x7FFFFFFE}, {0xFFFFFFFC, 0xFFFFFFFF}}},
        {"CardinalOne", &kCardinal, "1", "B", false, true, {{0, 0}, {0, 3}}},
        {"ByteVar", &kByte, "A", "B", false, true, {{0, 255}, {250, 255}, {5, 4}, {7, 7}}},
        {"ByteVarDown", &kByte, "A", "B", true, false, {{255, 0}, {4, 5}, {200, 190}}},
        {"ByteZero", &kByte, "0", "B", false, false, {{0, 255}, {0, 0}, {0, 9}}},
        {"ShortVar", &kShortInt, "A", "B", false, true, {{-128, 127}, {-3, 3}, {5, -5}, {120, 127}}},
        {"WordVar", &kWord, "A", "B", false, true, {{65530, 65535}, {0, 3}, {9, 8}}},
        {"SmallVar", &kSmallInt, "A", "B", true, true, {{-32760, -32768}, {3, -3}, {-3, 3}}},
        // A constant end: the control variable against the value after the end.
        {"ConstEnd", &kInteger, "A", "10", false, true, {{11, 0}, {10, 0}, {-5, 0}}},
        {"ConstEndUnused", &kInteger, "A", "10", false, false, {{11, 0}, {10, 0}, {-5, 0}}},
        {"ConstEndDown", &kInteger, "A", "-3", true, false, {{-4, 0}, {-3, 0}, {6, 0}}},
        {"ConstEndZero", &kInteger, "A", "1", true, true, {{0, 0}, {1, 0}, {9, 0}}},
        {"ConstEndMax", &kInteger, "A", "2147483647", false, true, {{kMaxI - 3, 0}, {kMaxI, 0}}},
        {"ByteToMax", &kByte, "A", "255", false, true, {{250, 0}, {0, 0}, {255, 0}}},
        {"ByteToMaxUnused", &kByte, "A", "255", false, false, {{250, 0}, {0, 0}}},
        {"WordToMax", &kWord, "A", "65535", false, false, {{65500, 0}, {65535, 0}}},
        // Both bounds constant: the loop runs at least once.
        {"Once", &kInteger, "3", "7", false, true, {{0, 0}}},
        {"OnceDown", &kInteger, "10", "1", true, false, {{0, 0}}},
        {"OnceDownUsed", &kInteger, "10", "1", true, true, {{0, 0}}},
        {"OnceByte", &kByte, "0", "255", false, false, {{0, 0}}},
        {"OnceByteUsed", &kByte, "0", "255", false, true, {{0, 0}}},
        {"OnceShort", &kShortInt, "-128", "127", false, false, {{0, 0}}},
        {"OnceSingle", &kInteger, "4", "4", true, true, {{0, 0}}},
        // Int64 bounds around 2^31, 2^32 and 2^63.
        {"QVar",
         &kInt64,
         "A",
         "B",
         false,
         true,
         {{2147483645, 2147483650},
          {4294967294, 4294967297},
          {5, 4},
          {-3, 3},
          {INT64_MAX - 2, INT64_MAX},
          {INT64_MIN, INT64_MIN + 2}}},
        {"QVarUnused",
         &kInt64,
         "A",
         "B",
         false,
         false,
         {{4294967294, 4294967297}, {5, 4}, {-1, 1}, {INT64_MAX - 2, INT64_MAX}}},
        {"QVarDown", &kInt64, "A", "B", true, true, {{4294967297, 4294967294}, {4, 5}, {INT64_MIN + 2, INT64_MIN}}},
        {"QVarDownUnused", &kInt64, "A", "B", true, false, {{4294967297, 4294967294}, {4, 5}, {3, -3}}},
        {"QConstEnd", &kInt64, "A", "4294967296", false, true, {{4294967290, 0}, {4294967297, 0}}},
        {"QConstEndUnused", &kInt64, "A", "4294967296", false, false, {{4294967290, 0}, {4294967296, 0}}},
        {"QConstEndZero", &kInt64, "A", "1", true, false, {{6, 0}, {0, 0}}},
        {"QOnce", &kInt64, "4294967290", "4294967300", false, false, {{0, 0}}},
        {"QOnceDown", &kInt64, "2147483650", "2147483640", true, false, {{0, 0}}},
        {"QOnceUsed", &kInt64, "9223372036854775805", "9223372036854775807", false, true, {{0, 0}}},
    };
    return shapes;
}

std::string UnitText(const char* switches) {
    std::string text = std::string(switches) + "unit U; interface var C: Integer;\n";
    // A type has to be in this list before a shape can use it, since the routines refer to its
    // globals.
    for (const TypeInfo* t : {&kInteger, &kCardinal, &kByte, &kShortInt, &kWord, &kSmallInt, &kInt64})
        text += std::string("  A") + t->suffix + ", B" + t->suffix + ", F" + t->suffix + ": " + t->name + "; S" +
                t->suffix + ": " +
                (t->width == 8 ? "Int64"
                 : t->isSigned ? "Integer"
                               : "Cardinal") +
                ";\n";
    text += "implementation\n";
    for (const Shape& s : Shapes()) text += RoutineText(s);
    return text + "end.";
}

class ForLoopsEmulatedTest : public CompiledBodiesTest {
protected:
    void CheckShapes(const char* switches);
    struct Machine : EmulatedBody {
        // Copies the low width bytes of v, which relies on a little-endian host. A zero address
        // makes the call do nothing.
        void PutN(const std::string& name, std::uint64_t v, int width) {
            if (std::uint32_t at = Address(name.c_str())) m.Write(at, &v, static_cast<std::size_t>(width));
        }
        std::uint64_t GetN(const std::string& name, int width) {
            // Narrow values come back zero-extended, so signed results compare equal to Oracle's
            // masked ones: a ShortInt of -128 reads as 0x80. A name with a zero address reads as
            // 0.
            std::uint64_t v = 0;
            if (std::uint32_t at = Address(name.c_str())) {
                std::vector<std::uint8_t> b = m.Read(at, static_cast<std::size_t>(width));
                std::memcpy(&v, b.data(), b.size());
            }
            return v;
        }
    };
};

TEST_F(ForLoopsEmulatedTest, PassesAndControlValuesMatchCxxLoops) {
    // With optimisation the variables live in registers and unneeded control variables count; without
    // it everything is in the frame.
    for (const char* switches : {"{$O+}", "{$O-}"}) {
        Source("U", UnitText(switches));
        // Both passes use the same routine names, so bodies left from the first could stand in for
        // ones the second fails to produce.
        bodies.clear();
        ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
        CheckShapes(switches);
    }
}

void ForLoopsEmulatedTest::CheckShapes(const char* switches) {
    for (const Shape& s : Shapes()) {
        ASSERT_TRUE(bodies.count(s.routine)) << s.routine << " got no code";
        const TypeInfo& t = *s.type;
        std::string suffix = t.suffix;
        int sumWidth = t.width == 8 ? 8 : 4;
        for (const auto& [a, b] : s.inputs) {
            Machine mc;
            if (!mc.m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
            mc.Load(bodies[s.routine]);
            mc.PutN("A" + suffix, static_cast<std::uint64_t>(a), t.width);
            mc.PutN("B" + suffix, static_cast<std::uint64_t>(b), t.width);
            mc.PutN("S" + suffix, 0, sumWidth);
            // F and C start with patterns instead of zeros, so a routine that fails to store them
            // cannot match an expected 0 by chance, such as F after a Byte loop up to 255.
            mc.PutN("F" + suffix, 0xA5A5A5A5A5A5A5A5ull, t.width);
            mc.PutN("C", 0x5A5A5A5A, 4);
            mc.m.Call({});
            ASSERT_EQ(mc.m.error, "") << s.routine;
            std::int64_t first = BoundValue(s.start, a, b), last = BoundValue(s.end, a, b);
            Want want = Oracle(first, last, s.downto, t.width);
            std::string at =
                std::string(switches) + s.routine + " from " + std::to_string(first) + " to " + std::to_string(last);
            EXPECT_EQ(static_cast<std::int32_t>(mc.GetN("C", 4)), want.count) << at;
            // Routines of unused shapes contain no statement that touches S or F, so only their
            // pass count can be compared.
            if (!s.used) continue;
            EXPECT_EQ(mc.GetN("S" + suffix, sumWidth), want.sum) << at;
            // After a loop that did not run the local control variable holds nothing defined.
            if (want.count) EXPECT_EQ(mc.GetN("F" + suffix, t.width), want.final) << at;
        }
    }
}

// A C++ for loop with a switch in its body, as the Pascal routine below writes it.
std::int32_t LoopWithSwitch(std::int32_t n) {
    // Each arm adds a different power of ten, so a wrong arm changes the total. For n = 5 the
    // values 1, 3 and 5 add 1 each while 2 and 4 fall to the default, giving 200003.
    std::int32_t r = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        switch (i) {
            case 1:
            case 3:
            case 5: r += 1; break;
            case 10:
            case 11:
            case 12:
            case 13:
            case 14: r += 10; break;
            case 40: r += 100; break;
            case 50:
            case 51:
            case 52: r += 1000; break;
            case 70: r += 10000; break;
            default: r += 100000; break;
        }
    }
    return r;
}

// The case reads i on each pass, so the loop has to keep the variable's real value, and the
// selector code must not disturb what the bottom test relies on.
TEST_F(ForLoopsEmulatedTest, ACaseStatementInsideAForLoopRunsAsCxxDoes) {
    Source("L",
           "unit L; interface function Tally(n: Integer): Integer; implementation\n"
           "function Tally(n: Integer): Integer; var i, r: Integer; begin r := 0;\n"
           "  for i := 1 to n do\n"
           "    case i of 1, 3, 5: r := r + 1; 10..14: r := r + 10; 40: r := r + 100; 50..52: r := r + 1000;\n"
           "      70: r := r + 10000; else r := r + 100000 end;\n"
           "  Result := r end;\n"
           "end.");
    ASSERT_NE(Compile("L"), nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(bodies.count("Tally"));
    // Several counts stop at the edges of label ranges, such as 14 and 15 or 69, 70 and 71; -1 and
    // 0 check that the loop is skipped and the initial 0 returned.
    for (std::int32_t n : {-1, 0, 1, 2, 5, 9, 14, 15, 40, 52, 69, 70, 71, 200}) {
        Machine mc;
        if (!mc.m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
        mc.Load(bodies["Tally"]);
        X86Emulator::Regs in;
        // Under the default register convention the first Integer argument arrives in EAX, and an
        // Integer result comes back there.
        in.eax = static_cast<std::uint32_t>(n);
        X86Emulator::Regs out = mc.m.Call(in);
        ASSERT_EQ(mc.m.error, "") << n;
        EXPECT_EQ(static_cast<std::int32_t>(out.eax), LoopWithSwitch(n)) << "n = " << n;
    }
}

}  // namespace
