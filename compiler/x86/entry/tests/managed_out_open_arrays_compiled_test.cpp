// Through a whole compile: a routine with a managed out open-array parameter initialises the
// caller's elements on entry, counting them from the hidden high bound (times the elements of a
// static array inside), under each convention's placement of the array and its bound (the stack's,
// or EAX and EDX); run in unicorn, the initialisation helper gets the array's address, the element
// type and the count.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>
#include <string>

#include "MissingPrerequisite.h"
#include "code_gen_hooks.h"
#include "compiled_bodies_fixture.h"
#include "emulated_bodies.h"
#include "x86_emulator.h"

namespace {

using namespace compiled_bodies;

class ManagedOutOpenArraysTest : public CompiledBodiesTest {
protected:
    void SetUp() override {
        CompiledBodiesTest::SetUp();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; procedure _InitializeArray; " QX_TEST_HELPER_DECLARATIONS
               "implementation procedure _InitializeArray; begin end; " QX_TEST_HELPER_BODIES "end.");
    }
    // The released units took the code generator's routine records with them: each compile starts
    // the code generator afresh, as a compile job does.
    void NextCompile() {
        ReleaseCompiledUnits();
        ResetCodeGen();
        host.messages.clear();
        bodies.clear();
    }
};

TEST_F(ManagedOutOpenArraysTest, OutOpenArraysAreInitialisedByTheirLength) {
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    constexpr std::uint32_t kArray = X86Emulator::kDataBase + 0x9000;
    constexpr std::uint32_t kArgs = X86Emulator::kStackTop - 0x100 + 4;
    enum class Passing { kRightToLeft, kLeftToRight, kRegisters };
    const struct {
        const char* convention;
        Passing passing;
        const char* element;
        std::uint32_t high;
        std::uint32_t count;
    } rows[] = {
        {" cdecl;", Passing::kRightToLeft, "string", 4, 5},    {" stdcall;", Passing::kRightToLeft, "string", 0, 1},
        {" pascal;", Passing::kLeftToRight, "string", 9, 10},  {" cdecl;", Passing::kRightToLeft, "TTriple", 3, 12},
        {" stdcall;", Passing::kRightToLeft, "TTriple", 0, 3}, {"", Passing::kRegisters, "string", 4, 5},
        {" register;", Passing::kRegisters, "string", 0, 1},   {"", Passing::kRegisters, "TTriple", 3, 12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.element) + row.convention + " high " + std::to_string(row.high));
        Source("O", std::string("unit O; interface implementation\n"
                                "type TTriple = array[0..2] of string;\n"
                                "procedure P(out A: array of ") +
                        row.element + ");" + row.convention + " begin end;\nend.");
        UnitRecord* unit = Compile("O");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(bodies.count("P"));
        EmulatedBody e;
        e.Load(bodies["P"]);
        X86Emulator::Regs in{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
        std::uint32_t first = kArray, second = row.high;
        if (row.passing == Passing::kLeftToRight) std::swap(first, second);
        if (row.passing == Passing::kRegisters) {
            // The array's address comes in EAX, its high bound in EDX; the stack holds nothing of theirs.
            in.eax = kArray;
            in.edx = row.high;
            first = second = 0xDEADBEEF;
        }
        e.m.Write(kArgs, &first, 4);
        e.m.Write(kArgs + 4, &second, 4);
        // The innermost element type's information is reached through its pointer cell.
        e.Put<std::uint32_t>("string", 0x00ABCDEF);
        e.m.Call(in);
        ASSERT_EQ(e.m.error, "");
        ASSERT_EQ(e.m.calls.size(), 1u);
        EXPECT_EQ(e.m.calls[0].name, "@InitializeArray");
        EXPECT_EQ(e.m.calls[0].eax, kArray);
        EXPECT_EQ(e.m.calls[0].ecx, row.count);
        EXPECT_EQ(e.m.calls[0].edx, 0x00ABCDEFu);
        NextCompile();
    }
}

// Under the register convention managed parameters arrive in EAX and EDX only; with an empty body
// the routine stores nothing into its caller's stack (the return address and what lies above it),
// keeps EBX and returns with the stack as it was (value parameters too, which are never read and so
// have no home). Only a managed out open array calls a helper.
TEST_F(ManagedOutOpenArraysTest, RegisterParametersLeaveTheCallersStackAlone) {
    {
        X86Emulator probe;
        if (!probe.error.empty()) SKIP_OR_FAIL_MISSING("unicorn");
    }
    constexpr std::uint32_t kArray = X86Emulator::kDataBase + 0x9000;
    constexpr std::uint32_t kEntry = X86Emulator::kStackTop - 0x100;
    constexpr std::size_t kWatched = 0x40;
    const struct {
        const char* params;
        std::size_t calls;
    } rows[] = {
        {"var A: array of string", 0},
        {"const A: array of string", 0},
        {"out A: array of string", 1},
        {"var A: array of TTriple", 0},
        {"const A: array of TTriple", 0},
        {"out A: array of TTriple", 1},
        {"var S: string", 0},
        {"const S: string", 0},
        {"out S: string", 0},
        {"S: string", 0},
        {"I: IInterface", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.params);
        Source("O", std::string("unit O; interface implementation\n"
                                "type TTriple = array[0..2] of string;\n"
                                "procedure P(") +
                        row.params + "); begin end;\nend.");
        UnitRecord* unit = Compile("O");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        ASSERT_TRUE(bodies.count("P"));
        EmulatedBody e;
        e.Load(bodies["P"]);
        e.Put<std::uint32_t>("string", 0x00ABCDEF);
        // A managed value parameter's routine protects its end through the thread's frame chain.
        e.m.SetFsBase(X86Emulator::kDataBase + 0x8000);
        std::vector<std::uint8_t> callers(kWatched);
        for (std::size_t i = 0; i < kWatched; ++i) callers[i] = static_cast<std::uint8_t>(0xA0 + i);
        e.m.Write(kEntry + 4, callers.data(), callers.size());
        // EAX: the array's address (for S: a cell's, or the string itself), EDX: a high bound of 2.
        X86Emulator::Regs in{kArray, 2, 0x33, 0x44, 0x55, 0x66, 0x77};
        X86Emulator::Regs out = e.m.Call(in);
        ASSERT_EQ(e.m.error, "");
        EXPECT_EQ(e.m.Esp(), kEntry + 4);
        EXPECT_EQ(out.ebx, in.ebx);
        EXPECT_EQ(e.m.Read(kEntry + 4, kWatched), callers);
        EXPECT_EQ(e.m.calls.size(), row.calls);
        NextCompile();
    }
}

}  // namespace
