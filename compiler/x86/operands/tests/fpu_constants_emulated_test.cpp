// The x87 constant table against the x87 itself (in unicorn): each instruction's loaded value,
// stored as ten bytes, is the value the table matches constants by.

#include <gtest/gtest.h>

#include <vector>

#include "MissingPrerequisite.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "constant_operands.h"
#include "fixups.h"
#include "type_records.h"
#include "x86_emulator.h"

namespace {

class FpuConstantsEmulatedTest : public CodeGenTest {};

TEST_F(FpuConstantsEmulatedTest, EachInstructionLoadsTheTablesValue) {
    X86Emulator probe;
    if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    TypeRecord extended{};
    extended.form = kFormReal;
    extended.size = 10;
    extended.real.subtype = kRealExtended;
    Symbol* out = Global("Out", &extended);
    for (const x86::FpuConstRecord& record : x86::fpuConstTable) {
        X86Emulator m;
        Mark();
        Gen2Bytes(record.load[0], record.load[1]);
        Gen2Bytes(0xDB, 0x3D);  // FSTP TBYTE [Out]
        GenFixup(4, out);
        GenLong(0);
        GenByte(0xC3);
        std::vector<X86Emulator::Fix> fixes;
        for (const Fix& f : EmittedFixes()) fixes.push_back({f.offset, f.kind, f.target});
        m.Load(Emitted(), fixes);
        m.Call({});
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.Read(m.AddressOf(out), 10), std::vector<std::uint8_t>(record.value, record.value + 10))
            << HexOf({record.load[0], record.load[1]});
    }
}

}  // namespace
