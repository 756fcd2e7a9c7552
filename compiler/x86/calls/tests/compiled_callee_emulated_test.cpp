// Through a whole compile: under each of the five conventions, callers with random argument lists
// (Integer, Int64, Double, Extended, records of 3, 7 and 12 bytes, short strings, method pointers)
// call a callee whose own code the body generator made; the callee folds the bytes of each of its
// parameters, as its layout finds them, into a checksum that must equal the one C++ computes from
// the caller's values, and the stack must be balanced after the call.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace compiled_callees {

using namespace compiled_bodies;

constexpr std::uint32_t kCalleeBase = 0x480000;
constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;

// The parameter kinds: their type's name in the unit and the bytes of a value.
const struct {
    const char* type;
    const char* global;
    std::size_t size;
} kKinds[] = {
    {"Integer", "GI", 4}, {"Int64", "GQ", 8}, {"Double", "GD", 8}, {"Extended", "GE", 10}, {"R3", "GR3", 3},
    {"R7", "GR7", 7},     {"R12", "GRC", 12}, {"S10", "GS", 11},   {"TM", "GM", 8},
};
constexpr std::size_t kShortString = 7;
constexpr std::size_t kMethodPointer = 8;
constexpr int kMaxArgs = 7;

const struct {
    const char* directive;
    bool callerCleans;
} kConventions[] = {{"", false}, {" cdecl;", true}, {" pascal;", false}, {" stdcall;", false}, {" safecall;", false}};

struct Round {
    std::size_t convention;
    std::vector<std::size_t> kinds;
};

std::string GlobalOf(std::size_t kind, std::size_t position) {
    return std::string(kKinds[kind].global) + std::to_string(position);
}

// The unit: a global of every kind for every argument position, and for each round a callee
// F<n> folding its parameters' bytes into H and a caller C<n> passing the globals.
std::string UnitSource(const std::vector<Round>& rounds) {
    std::string s =
        "unit U; interface\n"
        "type TB = array[0..15] of Byte; PB = ^TB;\n"
        "  R3 = packed record B: array[0..2] of Byte end; R7 = packed record B: array[0..6] of Byte end;\n"
        "  R12 = packed record B: array[0..11] of Byte end; S10 = string[10]; TM = procedure of object;\n"
        "var H: Cardinal;\n";
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
        s += "  ";
        for (int i = 0; i < kMaxArgs; ++i) s += (i ? ", " : "") + GlobalOf(k, static_cast<std::size_t>(i));
        s += std::string(": ") + kKinds[k].type + ";\n";
    }
    s += "implementation\n";
    for (std::size_t n = 0; n < rounds.size(); ++n) {
        const Round& r = rounds[n];
        std::string params, body = "H := 7;", args;
        for (std::size_t i = 0; i < r.kinds.size(); ++i) {
            std::string p = "p" + std::to_string(i);
            std::size_t k = r.kinds[i];
            params += (i ? "; " : "") + p + ": " + kKinds[k].type;
            args += (i ? ", " : "") + GlobalOf(k, i);
            // A procedural parameter's own bytes are its address's target; one @ would name the code.
            std::string at = (k == kMethodPointer ? "@@" : "@") + p;
            body += " P := PB(" + at + "); I := 0; while I < " + std::to_string(kKinds[k].size) +
                    " do begin H := H * 31 + P^[I]; I := I + 1 end;";
        }
        std::string id = std::to_string(n);
        s += "procedure F" + id + "(" + params + ");" + kConventions[r.convention].directive +
             " var P: PB; I: Integer; begin " + body + " end;\n";
        s += "procedure C" + id + "; begin F" + id + "(" + args + ") end;\n";
    }
    return s + "end.";
}

std::uint32_t Checksum(const std::vector<std::vector<std::uint8_t>>& values) {
    std::uint32_t h = 7;
    for (const auto& v : values)
        for (std::uint8_t b : v) h = h * 31u + b;
    return h;
}

class CompiledCalleeTest : public CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; procedure _CheckAutoResult; " QX_TEST_HELPER_DECLARATIONS
               "implementation procedure _CheckAutoResult; begin end; " QX_TEST_HELPER_BODIES "end.");
    }
    // The callee's code at its own address, its fixups resolved as the emulator resolves the
    // caller's.
    static void LoadCallee(X86Emulator& m, const Body& callee) {
        std::vector<std::uint8_t> code = callee.code;
        for (const BodyFix& f : callee.fixes) {
            ASSERT_TRUE(f.kind == 4 || f.kind == 5) << "fixup kind " << int(f.kind);
            std::uint32_t value;
            std::memcpy(&value, &code[static_cast<std::size_t>(f.offset)], 4);
            value += m.AddressOf(f.target);
            if (f.kind == 5) value -= kCalleeBase + static_cast<std::uint32_t>(f.offset) + 4;
            std::memcpy(&code[static_cast<std::size_t>(f.offset)], &value, 4);
        }
        m.Write(kCalleeBase, code.data(), code.size());
    }
};

TEST_F(CompiledCalleeTest, RandomArgumentListsReachCompiledCalleesWithTheCallersValues) {
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    std::mt19937 random(2261);
    std::vector<Round> rounds;
    for (std::size_t cc = 0; cc < std::size(kConventions); ++cc) {
        std::vector<bool> seen(std::size(kKinds));
        for (int i = 0; i < 16; ++i) {
            Round r{cc, {}};
            std::size_t n = 1 + random() % kMaxArgs;
            for (std::size_t a = 0; a < n; ++a) r.kinds.push_back(random() % std::size(kKinds));
            for (std::size_t k : r.kinds) seen[k] = true;
            rounds.push_back(r);
        }
        // Every kind reaches every convention's callees.
        for (std::size_t k = 0; k < seen.size(); ++k)
            ASSERT_TRUE(seen[k]) << kKinds[k].type << " under" << kConventions[cc].directive;
    }
    Source("U", UnitSource(rounds));
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    for (std::size_t n = 0; n < rounds.size(); ++n) {
        const Round& r = rounds[n];
        std::string what = "round " + std::to_string(n) + " (convention" + kConventions[r.convention].directive + ")";
        std::string id = std::to_string(n);
        ASSERT_TRUE(bodies.count("F" + id) && bodies.count("C" + id)) << what;
        const Body& caller = bodies["C" + id];
        const Body& callee = bodies["F" + id];
        ASSERT_FALSE(callee.code.empty()) << what << ": the callee got no code";
        X86Emulator m;
        m.SetFsBase(kThreadBlock);
        m.Place(caller.routine, X86Emulator::kCodeBase);
        m.Place(callee.routine, kCalleeBase);
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : caller.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(caller.code, fixes);
        LoadCallee(m, callee);
        // The caller's globals, in argument order: random bytes, a short string at its full length.
        std::vector<std::vector<std::uint8_t>> values;
        for (std::size_t i = 0; i < r.kinds.size(); ++i) {
            std::size_t k = r.kinds[i];
            std::vector<std::uint8_t> bytes(kKinds[k].size);
            for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
            if (k == kShortString) bytes[0] = 10;
            values.push_back(bytes);
            Symbol* global = FixTarget(caller, GlobalOf(k, i).c_str());
            ASSERT_NE(global, nullptr) << what << ": the caller does not name " << GlobalOf(k, i);
            m.Write(m.AddressOf(global), bytes.data(), bytes.size());
        }
        Symbol* h = FixTarget(callee, "H");
        ASSERT_NE(h, nullptr) << what;
        m.Call({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
        ASSERT_EQ(m.error, "") << what;
        std::uint32_t got;
        std::vector<std::uint8_t> word = m.Read(m.AddressOf(h), 4);
        std::memcpy(&got, word.data(), 4);
        EXPECT_EQ(got, Checksum(values)) << what;
        EXPECT_EQ(m.Esp(), X86Emulator::kStackTop - 0x100 + 4) << what;
    }
}

}  // namespace compiled_callees
