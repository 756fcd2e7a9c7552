// Through a whole compile: a short string joined with a character becomes a long string in a
// temporary, and the character is appended to that temporary: the append helper gets the address
// the conversion filled, run in unicorn against helper stubs that record EAX, EDX and ECX.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "runtime_helpers_fixture.h"
#include "symbol.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

#define APPEND_TARGET_HELPERS(part) part(_UStrFromString) part(_UStrFromChar) part(_UStrFromWChar) part(_UStrToString)

class AppendTargetsCompiledTest : public CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS APPEND_TARGET_HELPERS(
                   QX_TEST_HELPER_DECLARATION) "implementation " QX_TEST_HELPER_BODIES
                   APPEND_TARGET_HELPERS(QX_TEST_HELPER_BODY) "end.");
    }
};

TEST_F(AppendTargetsCompiledTest, TheCharacterIsAppendedToTheConvertedShortString) {
    Source("U",
           "unit U; interface\n"
           "var S, T: ShortString; I: Integer;\n"
           "implementation\n"
           "procedure Global; begin T := S + Chr(I) end;\n"
           "procedure Local(const A: ShortString; N: Integer); var B: ShortString; begin B := A + Chr(N); T := B end;\n"
           "end.");
    ASSERT_NE(Compile("U"), nullptr) << ::testing::PrintToString(Messages());
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    for (const char* routine : {"Global", "Local"}) {
        ASSERT_TRUE(bodies.count(routine)) << routine;
        const Body& body = bodies[routine];
        X86Emulator m;
        std::vector<X86Emulator::Fix> fixes;
        for (const BodyFix& f : body.fixes) fixes.push_back({f.offset, f.kind, f.target});
        m.Place(body.routine, X86Emulator::kCodeBase);
        m.Load(body.code, fixes);
        // The temporaries' frame links itself into the chain at FS:[0].
        constexpr std::uint32_t kThreadBlock = X86Emulator::kDataBase + 0x8000;
        m.SetFsBase(kThreadBlock);
        std::uint32_t head = 0x12345678;
        m.Write(kThreadBlock, &head, 4);
        m.Call({0x100, 0x200, 0x300});
        ASSERT_EQ(m.error, "") << routine;
        std::vector<std::string> names;
        for (const auto& c : m.calls) names.push_back(c.name);
        ASSERT_GE(names.size(), 4u) << routine;
        EXPECT_EQ(names[0], "@UStrFromString") << routine;
        EXPECT_EQ(names[2], "@UStrCat") << routine;
        EXPECT_EQ(m.calls[2].eax, m.calls[0].eax) << routine << ": the append goes to the converted string";
        EXPECT_NE(m.calls[2].eax, m.calls[1].eax) << routine;
        EXPECT_EQ(names[3], "@UStrToString") << routine;
    }
}

}  // namespace
