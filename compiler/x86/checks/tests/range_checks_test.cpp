// The forms of the range check: no sign test where the value's type and the range share the
// Integer or the Cardinal mask, no addition for a minimum of 0, only a jump over the error call
// for a range of all 2^32 values, the compare against the span for a bound the front end has
// checked already, and the internal error of that mark on a 64-bit check.

#include <gtest/gtest.h>

#include <string>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "range_checks.h"
#include "register_needs.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

class RangeChecksTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        X86InitCodeGen();
        StartRoutine();
    }
    Node* Check(TypeRecord* range, Node* value, std::uint8_t flags = 0) {
        Node* n = MakeOp(kNodeRangeCheck, range, value, nullptr);
        n->valueFlags = kValYields;
        n->nodeFlags = flags;
        SetNeed(n, TrsAtLeastTwoGRegs(NeedOf(value)));
        return n;
    }
    // The routine ended, so that its branches have their final forms (a NOP before the RET keeps
    // a jump to the end a jump); the code before them.
    std::string Code() {
        GenByte(0x90);
        GenByte(0xC3);
        EndProcInTable(routine, 0, nullptr);
        std::string hex = HexOf(Emitted());
        return hex.substr(0, hex.size() - 6);
    }
};

TEST_F(RangeChecksTest, TheFormsOfTheStaticCheck) {
    TypeRecord* integer = Std(kStdInteger);
    const struct {
        const char* what;
        TypeRecord* value;
        TypeRecord* range;
        std::uint8_t flags;
        const char* code;
    } rows[] = {
        // MOVZX; CMP EAX, 255; JBE ok; CALL @bounderr
        {"Byte against 0..255", Std(kStdByte), Std(kStdByte), 0,
         "0F B6 05 00 00 00 00 3D FF 00 00 00 76 05 E8 00 00 00 00"},
        {"Byte against 0..9", Std(kStdByte), NewSubrangeType(integer, 0, 9), 0,
         "0F B6 05 00 00 00 00 83 F8 09 76 05 E8 00 00 00 00"},
        // ADD -10, CMP 10, JBE, CALL, ADD 10
        {"Integer against 10..20", integer, NewSubrangeType(integer, 10, 20), 0,
         "A1 00 00 00 00 83 C0 F6 83 F8 0A 76 05 E8 00 00 00 00 83 C0 0A"},
        // TEST; JS error; JMP ok; error: CALL (the jumps joined into JNS ok)
        {"Integer against Cardinal", integer, Std(kStdCardinal), 0, "A1 00 00 00 00 85 C0 79 05 E8 00 00 00 00"},
        // JMP ok over the call; the jump to the routine's short tail becomes a copy of it.
        {"Cardinal against Cardinal", Std(kStdCardinal), Std(kStdCardinal), 0, "A1 00 00 00 00 90 C3 E8 00 00 00 00"},
        // Cardinal against -5..5: the masks share no bit, the sign is tested first.
        {"Cardinal against -5..5", Std(kStdCardinal), NewSubrangeType(integer, -5, 5), 0,
         "A1 00 00 00 00 85 C0 78 08 83 C0 05 83 F8 0A 76 05 E8 00 00 00 00 83 C0 FB"},
        // A bound known to be at least the minimum: CMP against the span, JLE.
        {"checked bound", integer, NewSubrangeType(integer, 0, 9), 0x80,
         "A1 00 00 00 00 83 F8 09 7E 05 E8 00 00 00 00"},
    };
    for (const auto& row : rows) {
        Restart();
        Mark();
        Node* n = Check(row.range, SymNode(Global("V", row.value)), row.flags);
        GenNode(n, RegBit(kEAX));
        EXPECT_EQ(LocOf(n), kEAX) << row.what;
        EXPECT_EQ(Code(), row.code) << row.what;
    }
}

TEST_F(RangeChecksTest, TheFormsOfThe64BitCheck) {
    TypeRecord* int64 = Std(kStdInt64);
    const struct {
        const char* what;
        TypeRecord* value;
        TypeRecord* range;
        const char* code;
    } rows[] = {
        // PUSH EAX; SAR EAX, 31; CMP EAX, EDX; POP EAX; JE ok; CALL
        {"Int64 against Integer", int64, Std(kStdInteger),
         "8B 05 00 00 00 00 8B 15 04 00 00 00 50 C1 F8 1F 3B C2 58 74 05 E8 00 00 00 00"},
        // TEST EDX, EDX; JE ok; CALL
        {"Int64 against Cardinal", int64, Std(kStdCardinal),
         "8B 05 00 00 00 00 8B 15 04 00 00 00 85 D2 74 05 E8 00 00 00 00"},
        // An Integer widened by CDQ against an Int64 range of its own values: the span compare.
        {"Integer against 0..2^32+4", Std(kStdInteger), NewSubrangeType(int64, 0, 0x100000004ll),
         "A1 00 00 00 00 99 83 FA 01 75 03 83 F8 04 76 05 E8 00 00 00 00"},
    };
    for (const auto& row : rows) {
        Restart();
        Mark();
        Node* n = Check(row.range, SymNode(Global("V", row.value)));
        GenNode(n, cg.allRegs);
        EXPECT_EQ(Code(), row.code) << row.what;
    }
    Restart();
    Node* marked = Check(Std(kStdInteger), SymNode(Global("Q", int64)), 0x80);
    EXPECT_EQ(FailureOf([&] { GenNode(marked, cg.allRegs); }), "F2084 Internal Error: C6412");
}

}  // namespace
