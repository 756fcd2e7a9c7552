// Through a whole compile under {$O+}: a register variable read for the last time as an argument
// bound for another register keeps its value there until the call, while the argument ahead of it
// takes its own register; run in unicorn, the callee records the registers it was handed.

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

constexpr std::uint32_t kArgumentCalleeBase = 0x480000;
// Where the recording callee leaves EAX and EDX.
constexpr std::uint32_t kArgumentsSeen = X86Emulator::kDataBase + 0x7000;

class RegisterVariableArgumentsTest : public CompiledBodiesTest {};

// The short string's store before the call (through ESI and EDI) leaves the variable in EAX,
// where the string's address goes: the variable moves to EDX by exchange, not by a move that
// overwrites it first.
TEST_F(RegisterVariableArgumentsTest, AVariableInTheFirstArgumentsRegisterReachesTheSecond) {
    Source("R",
           "unit R; interface\n"
           "var G: Integer; S: string[20];\n"
           "implementation\n"
           "{$O+}\n"
           "procedure Take(const A: ShortString; N: Integer); begin end;\n"
           "procedure Stored; var K: Integer; begin S := 'ab'; K := 3; Take(S, K) end;\n"
           "procedure Loaded; var K: Integer; begin S := 'ab'; K := G; Take(S, K) end;\n"
           "procedure Plain; var K: Integer; begin K := G; Take(S, K) end;\n"
           "end.");
    ASSERT_NE(Compile("R"), nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    // MOV [seen], EAX; MOV [seen + 4], EDX; RET.
    const std::uint8_t recorder[] = {0xA3, 0x00, 0x70, 0x50, 0x00, 0x89, 0x15, 0x04, 0x70, 0x50, 0x00, 0xC3};
    const struct {
        const char* routine;
        std::int32_t g;
        std::int32_t n;
    } rows[] = {
        {"Stored", 0, 3},
        {"Loaded", 41, 41},
        {"Loaded", -5, -5},
        {"Plain", 77, 77},
    };
    for (const auto& row : rows) {
        std::string what = std::string(row.routine) + " with G " + std::to_string(row.g);
        ASSERT_TRUE(bodies.count(row.routine) && bodies.count("Take")) << what;
        EmulatedBody e;
        e.m.Place(bodies["Take"].routine, kArgumentCalleeBase);
        e.m.Write(kArgumentCalleeBase, recorder, sizeof recorder);
        e.Load(bodies[row.routine]);
        e.Put<std::int32_t>("G", row.g);
        e.m.Call({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
        ASSERT_EQ(e.m.error, "") << what;
        std::uint32_t seen[2] = {};
        const std::vector<std::uint8_t> bytes = e.m.Read(kArgumentsSeen, sizeof seen);
        std::memcpy(seen, bytes.data(), sizeof seen);
        EXPECT_EQ(seen[0], e.Address("S")) << what << ": the string's address in EAX";
        EXPECT_EQ(static_cast<std::int32_t>(seen[1]), row.n) << what << ": the variable in EDX";
    }
}

}  // namespace
