// A 6-byte real operand's load run in unicorn: the run-time helper is reached with the operand's
// address in EAX.

#include <gtest/gtest.h>

#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "real_operands.h"
#include "symbol.h"
#include "type_records.h"
#include "x86_emulator.h"

namespace {

class RealOperandsEmulatedTest : public CodeGenTest {};

TEST_F(RealOperandsEmulatedTest, TheHelperGetsTheOperandsAddress) {
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    TypeRecord real48{};
    real48.form = kFormReal;
    real48.size = 6;
    real48.real.subtype = kReal48;
    Symbol* r48 = Global("R48", &real48);
    x86::FpuLoadValue(reinterpret_cast<Node*>(r48));
    GenByte(0xC3);
    EndProcInTable(routine, 0, nullptr);
    std::vector<X86Emulator::Fix> fixes;
    for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
    m.Load(Emitted(), fixes);
    m.Call({});
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(m.calls.size(), 1u);
    EXPECT_EQ(m.calls[0].name, "@real2ext");
    EXPECT_EQ(m.calls[0].eax, m.AddressOf(r48));
}

}  // namespace
