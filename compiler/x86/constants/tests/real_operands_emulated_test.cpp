// A 6-byte real operand's load run in unicorn: the run-time helper is reached with the operand's
// address in EAX, and its result on the x87 top is what the compiler's own reader makes of the bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MissingPrerequisite.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "extended_real.h"
#include "node_dispatch.h"
#include "real_operands.h"
#include "symbol.h"
#include "type_records.h"
#include "x87_operations.h"
#include "x86_emulator.h"

namespace {

class RealOperandsEmulatedTest : public CodeGenTest {};

// A stand-in of the run-time library's conversion, assembled from this text with GNU as:
//     movzx ecx, byte [eax]; test ecx, ecx; jz zero; add ecx, 0x3F7E; mov edx, [eax+2]
//     test edx, edx; jns plus; or ecx, 0x8000
//   plus: or edx, 0x80000000; sub esp, 12; mov [esp+8], cx; mov [esp+4], edx
//     movzx edx, byte [eax+1]; shl edx, 24; mov [esp], edx; fld tbyte [esp]; add esp, 12; ret
//   zero: fldz; ret
const std::uint8_t kReal2Ext[] = {
    0x0f, 0xb6, 0x08, 0x85, 0xc9, 0x74, 0x36, 0x81, 0xc1, 0x7e, 0x3f, 0x00, 0x00, 0x8b, 0x50, 0x02,
    0x85, 0xd2, 0x79, 0x06, 0x81, 0xc9, 0x00, 0x80, 0x00, 0x00, 0x81, 0xca, 0x00, 0x00, 0x00, 0x80,
    0x83, 0xec, 0x0c, 0x66, 0x89, 0x4c, 0x24, 0x08, 0x89, 0x54, 0x24, 0x04, 0x0f, 0xb6, 0x50, 0x01,
    0xc1, 0xe2, 0x18, 0x89, 0x14, 0x24, 0xdb, 0x2c, 0x24, 0x83, 0xc4, 0x0c, 0xc3, 0xd9, 0xee, 0xc3,
};
constexpr std::uint32_t kReal2ExtAt = X86Emulator::kStubBase + 0x28000;

TEST_F(RealOperandsEmulatedTest, TheHelperGetsTheOperandsAddressAndLeavesItsValueOnTop) {
    X86Emulator m;
    if (!m.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    TypeRecord real48{};
    real48.form = kFormReal;
    real48.size = 6;
    real48.real.subtype = kReal48;
    TypeRecord extended{};
    extended.form = kFormReal;
    extended.size = 10;
    extended.real.subtype = kRealExtended;
    Symbol* r48 = Global("R48", &real48);
    Symbol* result = Global("Result10", &extended);
    x86::FpuLoadValue(reinterpret_cast<Node*>(r48));
    GenNode(reinterpret_cast<Node*>(result), 0);
    FpuStore(reinterpret_cast<Node*>(result), false);
    GenByte(0xC3);
    EndProcInTable(routine, 0, nullptr);
    std::vector<X86Emulator::Fix> fixes;
    Symbol* helper = nullptr;
    for (const Fix& f : EmittedFixes()) {
        fixes.push_back({f.offset, f.kind, f.target});
        if (f.target && std::strcmp(f.target->name, "@real2ext") == 0) helper = f.target;
    }
    ASSERT_NE(helper, nullptr);
    m.Load(Emitted(), fixes);
    // The stub jumps on to the stand-in.
    std::uint32_t stub = m.AddressOf(helper);
    std::uint32_t rel = kReal2ExtAt - (stub + 5);
    std::uint8_t jump[5] = {0xE9, static_cast<std::uint8_t>(rel), static_cast<std::uint8_t>(rel >> 8),
                            static_cast<std::uint8_t>(rel >> 16), static_cast<std::uint8_t>(rel >> 24)};
    m.Write(stub, jump, sizeof jump);
    m.Write(kReal2ExtAt, kReal2Ext, sizeof kReal2Ext);

    const std::uint8_t cases[][6] = {
        {0x81, 0, 0, 0, 0, 0x00},
        {0x81, 0, 0, 0, 0, 0x80},
        {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49},
        {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A},
    };
    for (const auto& bytes : cases) {
        m.calls.clear();
        m.Write(m.AddressOf(r48), bytes, 6);
        m.Call({});
        ASSERT_EQ(m.error, "");
        ASSERT_EQ(m.calls.size(), 1u);
        EXPECT_EQ(m.calls[0].name, "@real2ext");
        EXPECT_EQ(m.calls[0].eax, m.AddressOf(r48));
        long double expected = _Real2Ext(bytes);
        std::vector<std::uint8_t> got = m.Read(m.AddressOf(result), 10);
        EXPECT_EQ(std::memcmp(got.data(), &expected, 10), 0) << static_cast<double>(expected);
    }
}

}  // namespace
