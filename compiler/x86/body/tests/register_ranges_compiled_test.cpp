// Through a whole compile, optimising: the ranges in which a register-held parameter is in its
// register, checked against the routine's decoded code. A debugger reads the parameter from the
// register at every instruction of a range, up to and including the one where the range ends, so
// no path may reach such an instruction after the register was overwritten: neither straight
// code nor a loop's jump back to its head.

#include <gtest/gtest.h>

#include <capstone/capstone.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MissingPrerequisite.h"
#include "compiled_bodies_fixture.h"
#include "frame_records.h"

namespace {

using namespace compiled_bodies;

class RegisterRangesTest : public CompiledBodiesTest {};

struct Insn {
    std::uint32_t at;
    std::uint32_t size;
    bool overwritesEax;  // writes it, or calls a routine, which may
    bool jumps;
    std::uint32_t target;
};

std::vector<Insn> Decode(const Body& body, std::string* error) {
    std::vector<Insn> out;
    csh cs;
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &cs) != CS_ERR_OK) {
        *error = "capstone";
        return out;
    }
    cs_option(cs, CS_OPT_DETAIL, CS_OPT_ON);
    cs_insn* insns = nullptr;
    const std::size_t count = cs_disasm(cs, body.code.data(), body.code.size(), 0, 0, &insns);
    for (std::size_t i = 0; i < count; ++i) {
        const cs_insn& in = insns[i];
        Insn d{static_cast<std::uint32_t>(in.address), in.size, false, false, 0};
        cs_regs read, written;
        std::uint8_t readCount = 0, writeCount = 0;
        if (cs_regs_access(cs, &in, read, &readCount, written, &writeCount) == CS_ERR_OK)
            for (std::uint8_t k = 0; k < writeCount; ++k)
                if (written[k] == X86_REG_EAX || written[k] == X86_REG_AX || written[k] == X86_REG_AL ||
                    written[k] == X86_REG_AH)
                    d.overwritesEax = true;
        if (cs_insn_group(cs, &in, X86_GRP_CALL)) d.overwritesEax = true;
        if (cs_insn_group(cs, &in, X86_GRP_JUMP) && in.detail->x86.op_count == 1 &&
            in.detail->x86.operands[0].type == X86_OP_IMM) {
            d.jumps = true;
            d.target = static_cast<std::uint32_t>(in.detail->x86.operands[0].imm);
        }
        out.push_back(d);
    }
    if (count == 0) *error = "nothing decoded";
    cs_free(insns, count);
    cs_close(&cs);
    return out;
}

// Whether the parameter is read from its register at the instruction: the last of its range
// entries at or before it starts a range, or ends one exactly there.
bool InRegister(const Body& body, const std::string& name, std::uint32_t at) {
    bool in = false;
    std::uint32_t since = 0;
    for (const Body::Range& r : body.ranges) {
        if (r.name != name || r.offset > at) continue;
        if (r.reg != x86::kRangeLeavesRegister)
            in = true, since = r.offset;
        else if (!in || (r.offset > since && r.offset < at))
            in = false;
    }
    return in;
}

TEST_F(RegisterRangesTest, AParametersRangeHoldsOnlyWhereEveryPathKeepsItsRegister) {
    Source("R",
           "{$O+}\nunit R; interface\nvar Counter: Integer;\n"
           "function SumTo(N: Integer): Integer;\nfunction Below(N: Integer): Integer;\n"
           "implementation\n"
           // N is read once, for the loop's end; the loop's head then passes I in EAX.
           "function SumTo(N: Integer): Integer;\nvar Total: Integer;\n"
           "  procedure Add(V: Integer);\n  begin\n    Total := Total + V;\n    Counter := Counter + 1;\n  end;\n"
           "var I: Integer;\nbegin\n  Total := 0;\n  for I := 1 to N do\n    Add(I);\n  SumTo := Total;\nend;\n"
           // N is compared on every pass: it keeps its register through the loop.
           "function Below(N: Integer): Integer;\nvar I: Integer;\nbegin\n  I := 0;\n"
           "  while I * 3 < N do\n    I := I + 1;\n  Below := I;\nend;\n"
           "end.");
    UnitRecord* unit = Compile("R");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    const struct {
        const char* routine;
        bool keptAtTheLoopsHead;
    } rows[] = {{"SumTo", false}, {"Below", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.routine);
        ASSERT_TRUE(bodies.count(row.routine));
        const Body& body = bodies[row.routine];
        std::string error;
        const std::vector<Insn> code = Decode(body, &error);
        if (error == "capstone") SKIP_OR_FAIL_MISSING("capstone");
        ASSERT_EQ(error, "");
        // N arrives in EAX and is there from the body's first instruction after the entry code.
        bool anyIn = false;
        for (const Insn& in : code) anyIn = anyIn || InRegister(body, "N", in.at);
        EXPECT_TRUE(anyIn) << "N has a range";
        const Insn* loopJump = nullptr;
        for (const Insn& in : code)
            if (in.jumps && in.target <= in.at) loopJump = &in;
        ASSERT_NE(loopJump, nullptr) << "the loop jumps back";
        EXPECT_EQ(InRegister(body, "N", loopJump->target), row.keptAtTheLoopsHead);
        // Straight code: within a range nothing before the instruction overwrote EAX since the
        // range began.
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (!InRegister(body, "N", code[i].at)) continue;
            for (std::size_t j = i; j-- > 0 && InRegister(body, "N", code[j].at);)
                EXPECT_FALSE(code[j].overwritesEax) << std::hex << code[j].at << " before " << code[i].at;
        }
        // Jumps back: an instruction in a range that a jump reaches again, with EAX overwritten on
        // the way from it to the jump, is not in the range.
        for (const Insn& jump : code) {
            if (!jump.jumps || jump.target > jump.at) continue;
            bool overwritten = false;
            for (const Insn& in : code)
                if (in.at >= jump.target && in.at <= jump.at) overwritten = overwritten || in.overwritesEax;
            if (overwritten)
                EXPECT_FALSE(InRegister(body, "N", jump.target))
                    << std::hex << jump.target << " reached again from " << jump.at;
        }
    }
}

}  // namespace
