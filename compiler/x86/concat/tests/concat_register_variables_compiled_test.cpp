// Through a whole compile under {$O+}: a join of two pieces is one helper call inside its
// statement, so the register variables its pieces read keep their registers until the call (a
// statement start there freed them, and the read ended in internal error C4501); run in unicorn
// against helper stubs that record EAX, EDX and ECX.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "runtime_helpers_fixture.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

#define CONCAT_REGISTER_HELPERS(part) part(_UStrCat3) part(_UStrCatN)

class ConcatRegisterVariablesTest : public CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS CONCAT_REGISTER_HELPERS(
                   QX_TEST_HELPER_DECLARATION) "implementation " QX_TEST_HELPER_BODIES
                   CONCAT_REGISTER_HELPERS(QX_TEST_HELPER_BODY) "end.");
    }
};

TEST_F(ConcatRegisterVariablesTest, ThePiecesReachTheHelperFromTheirRegisters) {
    Source("U",
           "unit U; interface\n"
           "var G, H: string; Count: Integer;\n"
           "implementation\n"
           "{$O+}\n"
           "function Exclaim(const A: string): string; begin Exclaim := A + '!' end;\n"
           "procedure Joined(const A, B: string; N: Integer); begin G := A + B; H := B + A; Count := N end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    constexpr std::uint32_t kA = 0x1100, kB = 0x2200, kN = 37, kResult = X86Emulator::kDataBase + 0x6000;
    const struct {
        const char* routine;
        X86Emulator::Regs args;
        // Each join's destination (0: not checked), first and second piece.
        std::vector<std::vector<std::uint32_t>> joins;
    } rows[] = {
        {"Exclaim", {kA, kResult, 0, 0x33, 0x44, 0x55}, {{kResult, kA, 0}}},
        {"Joined", {kA, kB, kN, 0x33, 0x44, 0x55}, {{0, kA, kB}, {0, kB, kA}}},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(bodies.count(row.routine)) << row.routine;
        const Body& body = bodies[row.routine];
        X86Emulator m;
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        const X86Emulator::Regs out = m.Call(row.args);
        ASSERT_EQ(m.error, "") << row.routine;
        // The registers the variables were held in are the caller's again.
        EXPECT_EQ(out.ebx, row.args.ebx) << row.routine;
        EXPECT_EQ(out.esi, row.args.esi) << row.routine;
        EXPECT_EQ(out.edi, row.args.edi) << row.routine;
        for (const BodyFix& f : body.fixes)
            if (std::string(f.target->name) == "Count") {
                const std::vector<std::uint8_t> count = m.Read(m.AddressOf(f.target), 4);
                EXPECT_EQ(count[0], kN) << row.routine << ": the third parameter kept until its store";
            }
        std::vector<const X86Emulator::HelperCall*> joins;
        for (const auto& c : m.calls)
            if (c.name == "@UStrCat3") joins.push_back(&c);
        ASSERT_EQ(joins.size(), row.joins.size()) << row.routine;
        for (std::size_t i = 0; i < joins.size(); ++i) {
            const std::string what = std::string(row.routine) + " join " + std::to_string(i);
            if (row.joins[i][0]) EXPECT_EQ(joins[i]->eax, row.joins[i][0]) << what << ": the destination in EAX";
            EXPECT_EQ(joins[i]->edx, row.joins[i][1]) << what << ": the first piece in EDX";
            if (row.joins[i][2]) EXPECT_EQ(joins[i]->ecx, row.joins[i][2]) << what << ": the second piece in ECX";
        }
    }
}

}  // namespace
