// The adjustor of one interface method, byte for byte, for each place Self has and each way the
// method is reached: the adjustment of Self by the interface's offset (the short and the long
// add), then a jump, a virtual-table slot or the dynamic-method dispatcher; a class helper's
// virtual method on the helper's instance; and the internal error of a convention the front end
// never produces.

#include <gtest/gtest.h>

#include <string>

#include "codegen_fixture.h"
#include "codegen_state.h"
#include "interfaces.h"
#include "options.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Generates single adjustors from hand-built method symbols, without compiling any source, so that
// the emitted bytes can be compared as text. Methods are described by convention, dispatch bits
// and slot, and the fixups are looked up apart from the bytes, whose address fields read as zeros.
class InterfaceAdjustorsTest : public CodeGenTest {
protected:
    void SetUp() override {
        CodeGenTest::SetUp();
        // The run-time helpers are declared in the System unit, and the main unit is resumed
        // afterwards so that the methods of the tests are declared there.
        Resume(sys);
        for (const char* h : {"@FindDynaInst", "@CallDynaInst", "@HandleFinally"})
            Declare(kSymProc, h, NewProcedureType());
        Resume(mainUnit);
    }
    void TearDown() override {
        // The option is global state, so it is cleared here for the tests that follow, even when
        // an assertion ended the test that set it.
        compOptions.codeFlags &= ~kCodePositionIndependent;
        CodeGenTest::TearDown();
    }
    // A method of the convention and dispatch kind (flags 0, 0x40, 0x80), its slot or dynamic
    // index, with Self and one Integer parameter; result: a type it returns.
    Symbol* Method(int cc, std::uint8_t dispatch, int slot, TypeRecord* result = nullptr) {
        TypeRecord* t = NewProcedureType();
        t->proc.callConv = static_cast<std::uint8_t>(cc);
        t->proc.resultType = result;
        Symbol* self = NewSymbol(kSymValParam, Std(kStdInteger), "Self");
        Symbol* arg = NewSymbol(kSymValParam, Std(kStdInteger), "X");
        self->next = arg;
        t->proc.params = self;
        Symbol* m = Declare(kSymMethod, "M", t);
        m->flags = dispatch;
        // Dynamic indexes are 16-bit and may be negative: -3 is emitted as FD FF.
        m->slot = static_cast<std::int16_t>(slot);
        return m;
    }
    std::string Adjustor(Symbol* method, std::int32_t offset) {
        // The mark comes before the stream is started, so the expected text would include bytes
        // from that step too. The null class and property mean there is no delegate: Self is only
        // adjusted.
        Mark();
        AdjustorStream holder = x86::GenIntfAdjustorStart(routine, 0);
        x86::GenIntfAdjustor(&holder, nullptr, nullptr, offset, method, nullptr);
        return HexOf(Emitted());
    }
    // The target of the fixup at the offset, or "".
    std::string FixTargetAt(std::int32_t offset, std::uint8_t kind) {
        // A fixup's offset is that of its 4-byte field, one past the opcode. Kind 5 is used for
        // the relative operand of a call or jump, kind 4 for an absolute address.
        for (const Fix& f : EmittedFixes())
            if (f.offset == offset && f.kind == kind) return f.target->name;
        return "";
    }
};

TEST_F(InterfaceAdjustorsTest, SelfIsAdjustedInItsPlaceAndTheMethodReachedByItsDispatchKind) {
    TypeRecord* big = Record("Big");
    big->size = 12;
    // In the register rows EAX, EDX and ECX are all taken, so a virtual method's address travels
    // over the stack: push Self, load the address into EAX, exchange it with the pushed Self and
    // return into the method. The stack conventions have EAX free and jump through it.
    const struct {
        const char* name;
        int cc;
        std::uint8_t dispatch;
        // Slots are 4 bytes each: slot 5 is displacement 14 hex, slot 40 is 160, too large for a
        // signed byte, so the 32-bit form appears.
        int slot;
        // The result's address takes the word above the return address in stdcall and cdecl, which
        // moves Self from [ESP + 4] to [ESP + 8]. In pascal Self stays at [ESP + 4].
        bool hiddenResult;
        // Subtracted from Self by adding its negative: 8 gives the byte F8, while -0x100 does not
        // fit a signed byte and needs the long add.
        std::int32_t offset;
        const char* code;
    } rows[] = {
        {"register virtual", kCallRegister, 0x40, 5, false, 12, "83 C0 F4 50 8B 00 8B 40 14 87 04 24 C3"},
        {"register virtual, slot 40", kCallRegister, 0x40, 40, false, 12,
         "83 C0 F4 50 8B 00 8B 80 A0 00 00 00 87 04 24 C3"},
        {"register static", kCallRegister, 0x00, 0, false, 8, "83 C0 F8 E9 00 00 00 00"},
        {"register static at 0x100", kCallRegister, 0x00, 0, false, 0x100, "05 00 FF FF FF E9 00 00 00 00"},
        {"register dynamic", kCallRegister, 0x80, -3, false, 12,
         "83 C0 F4 50 52 51 66 BA FD FF E8 00 00 00 00 59 5A 87 04 24 C3"},
        {"stdcall static", kCallStdcall, 0x00, 0, false, 8, "83 44 24 04 F8 E9 00 00 00 00"},
        {"stdcall static, hidden result", kCallStdcall, 0x00, 0, true, 8, "83 44 24 08 F8 E9 00 00 00 00"},
        {"stdcall static at 0x100", kCallStdcall, 0x00, 0, false, 0x100, "81 44 24 04 00 FF FF FF E9 00 00 00 00"},
        {"cdecl static, hidden result", kCallCdecl, 0x00, 0, true, 8, "83 44 24 08 F8 E9 00 00 00 00"},
        {"pascal static, hidden result", kCallPascal, 0x00, 0, true, 8, "83 44 24 04 F8 E9 00 00 00 00"},
        {"stdcall virtual", kCallStdcall, 0x40, 2, false, 8, "83 44 24 04 F8 8B 44 24 04 8B 00 FF 60 08"},
        {"safecall virtual, slot 0", kCallSafecall, 0x40, 0, false, 8, "83 44 24 04 F8 8B 44 24 04 8B 00 FF 60 00"},
        {"stdcall dynamic", kCallStdcall, 0x80, 3, false, 8,
         "83 44 24 04 F8 8B 44 24 04 66 BA 03 00 E8 00 00 00 00 FF E0"},
        {"cdecl message method", kCallCdecl, 0xC0, 7, false, 4,
         "83 44 24 04 FC 8B 44 24 04 66 BA 07 00 E8 00 00 00 00 FF E0"},
    };
    for (const auto& row : rows) {
        Restart();
        Symbol* m = Method(row.cc, row.dispatch, row.slot, row.hiddenResult ? big : nullptr);
        EXPECT_EQ(Adjustor(m, row.offset), row.code) << row.name;
        std::string code = row.code;
        if (row.dispatch == 0) {
            // Each byte takes three characters, bar the last with two. "83 C0 F8 E9 00 00 00 00"
            // has 23, so 8 bytes, and the jump's operand is the last four, from offset 4.
            auto jump = static_cast<std::int32_t>((code.size() + 1) / 3 - 4);
            EXPECT_EQ(FixTargetAt(jump, 5), "M") << row.name;
        } else if (row.dispatch >= 0x80) {
            // Finds the call's opcode in the text and steps past it: at character 39 it is byte
            // 13, so the operand is at 14. A row must not contain E8 before its call.
            auto call = static_cast<std::int32_t>(code.find("E8") / 3 + 1);
            EXPECT_EQ(FixTargetAt(call, 5), "@FindDynaInst") << row.name;
        }
    }
}

TEST_F(InterfaceAdjustorsTest, PositionIndependentCodePushesTheMethodAndReturnsToIt) {
    compOptions.codeFlags |= kCodePositionIndependent;
    Restart();
    Symbol* m = Method(kCallRegister, 0x00, 0);
    // PUSH of the method's absolute address, then RET to it. Self is already adjusted in EAX, and
    // no register is needed for the address.
    EXPECT_EQ(Adjustor(m, 4), "83 C0 FC 68 00 00 00 00 C3");
    EXPECT_EQ(FixTargetAt(4, 4), "M");
}

TEST_F(InterfaceAdjustorsTest, AClassHelpersVirtualMethodRunsOnTheHelpersInstance) {
    TypeRecord* helper = NewHelperRecord();
    helper->form = kFormHelper;
    // The virtual table is the helper's, but Self must become the instance stored at offset 12 of
    // the helper. The stack form exchanges the two, leaving the helper in EAX for the table
    // lookup. The register form fetches the method first and replaces EAX last, since the helper
    // is needed until then.
    const struct {
        const char* name;
        int cc;
        std::uint32_t flags;
        const char* code;
    } rows[] = {
        {"on the stack", kCallStdcall, kProcFlagInHelper,
         "83 44 24 04 F8 8B 44 24 04 8B 40 0C 87 44 24 04 8B 00 FF 60 08"},
        {"in EAX", kCallRegister, kProcFlagInHelper, "83 C0 F8 50 8B 00 8B 40 08 87 04 24 8B 40 0C C3"},
        // A helper of a class type called on the class reference: Self is not the helper's instance.
        {"class self", kCallRegister, kProcFlagInHelper | kProcFlagHelperClassSelf,
         "83 C0 F8 50 8B 00 8B 40 08 87 04 24 C3"},
    };
    for (const auto& row : rows) {
        Restart();
        Symbol* m = Method(row.cc, 0x40, 2);
        m->type->outerType = helper;
        m->type->proc.routineFlags |= row.flags;
        EXPECT_EQ(Adjustor(m, 8), row.code) << row.name;
    }
}

TEST_F(InterfaceAdjustorsTest, AConventionAboveSafecallIsAnInternalError) {
    // Safecall is convention 4, so 5 is the first value past the valid range.
    Symbol* m = Method(5, 0x00, 0);
    EXPECT_EQ(FailureOf([&] { Adjustor(m, 8); }), "F2084 Internal Error: C5301");
}

TEST_F(InterfaceAdjustorsTest, ResultRegistersAndReturnsFollowTheConvention) {
    TypeRecord* big = Record("Big");
    big->size = 12;
    // These are the registers that must be kept while a delegate is released. Int64 comes back in
    // EDX:EAX and Extended on the floating-point stack, so the latter needs none, nor does a
    // record returned through a hidden parameter.
    const struct {
        const char* name;
        int cc;
        TypeRecord* result;
        std::uint32_t regs;
    } rows[] = {
        {"none", kCallRegister, nullptr, 0},
        {"Integer", kCallStdcall, Std(kStdInteger), RegBit(kEAX)},
        {"Int64", kCallCdecl, Std(kStdInt64), RegBit(kEAX) | RegBit(kEDX)},
        {"Extended", kCallRegister, Std(kStdExtended), 0},
        {"hidden", kCallRegister, big, 0},
    };
    for (const auto& row : rows) {
        Symbol* m = Method(row.cc, 0, 0, row.result);
        EXPECT_EQ(x86::ResultRegs(m->type), row.regs) << row.name;
        EXPECT_EQ(x86::ResultInParam(m->type), row.result == big) << row.name;
    }
    Symbol* cdecl = Method(kCallCdecl, 0, 0);
    Symbol* stdcall = Method(kCallStdcall, 0, 0);
    // The two conventions are complementary: for 12 bytes of arguments the cdecl caller removes
    // all 12 and the stdcall caller none, its callee returning with C2 0C 00. With nothing to
    // remove, stdcall also gets the plain C3.
    EXPECT_EQ(x86::CallerPopBytes(cdecl->type, 12), 12);
    EXPECT_EQ(x86::CallerPopBytes(stdcall->type, 12), 0);
    Mark();
    x86::GenAdjustorReturn(cdecl->type, 12);
    x86::GenAdjustorReturn(stdcall->type, 12);
    x86::GenAdjustorReturn(stdcall->type, 0);
    EXPECT_EQ(HexOf(Emitted()), "C3 C2 0C 00 C3");
    EXPECT_EQ(x86::GetOffsetOfFInstanceInTClassHelperBase(), 12) << "no TClassHelperBase in this System";
}

}  // namespace
