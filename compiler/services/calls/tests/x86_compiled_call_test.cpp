// A routine the x86 library compiled itself, called in a 32-bit debuggee that runs it: the body
// driver's code for the routine is loaded into the unicorn debuggee, and a watch calls it through
// the kernel's contract.

#include <gtest/gtest.h>

#ifdef QX_TARGET_X86

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "block_services.h"
#include "code_gen_hooks.h"
#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "emission_buffer.h"
#include "evaluator_client.h"
#include "evaluator_services.h"
#include "evaluator_session_fixture.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "process_lifecycle.h"
#include "process_state.h"
#include "runtime_helpers_fixture.h"
#include "symbol.h"
#include "unit.h"
#include "x86_unicorn_debuggee.h"
#include "byte_patterns.h"

namespace {

using byte_patterns::Hex;

using Bytes = std::vector<std::uint8_t>;

void (*libraryGenBody)(Node*, Symbol*, std::uint8_t) = nullptr;
std::map<std::string, Bytes> codeOf;
UnitRecord* unit = nullptr;

class X86CompiledCallTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        kernel = std::make_unique<X86UnicornDebuggee>();
        ASSERT_EQ(kernel->Problem(), "");
        CompilerInit0();
        InstallUnitUseServices();
        InitCodeGen();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "var IsConsole: Boolean; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "end.");
        // Each routine's finished code, as the body driver leaves it in the unit's code table.
        libraryGenBody = blockServices.genBody;
        codeOf.clear();
        blockServices.genBody = [](Node* body, Symbol* routine, std::uint8_t kind) {
            std::int32_t start = EmissionOpen() ? CodeOffset() : 0;
            libraryGenBody(body, routine, kind);
            if (!EmissionOpen()) return;
            const std::uint8_t* base = objOutState.tabs[kTabCode].base;
            codeOf[routine->name] = Bytes(base + start, base + CodeOffset());
        };
    }
    void TearDown() override {
        blockServices.genBody = libraryGenBody;
        processState.apiDepth = 0;
        EndEvaluatorSession();
        kernel.reset();
        CompileTest::TearDown();
    }
    // Loads the routine's code into the debuggee (an address in its code area) and links the routine there.
    void Load(const char* name, std::uint32_t address) {
        Symbol* s = Own(unit, name);
        ASSERT_NE(s, nullptr) << name;
        if (address >= X86UnicornDebuggee::kCodeBase &&
            address < X86UnicornDebuggee::kCodeBase + X86UnicornDebuggee::kCodeSize) {
            ASSERT_TRUE(codeOf.count(name)) << name;
            kernel->LoadCode(address, codeOf[name]);
            ASSERT_EQ(kernel->Problem(), "");
        }
        s->value = address;
        s->flags |= kSymFlagUsed;
    }
    void StartSession() {
        debugSymbolServices.blockOfSymbol = [](Symbol*) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) -> std::uint64_t { return 0; };
        debugSymbolServices.lookupSymbol = [](std::uint8_t, const char* name) -> Symbol* { return Own(unit, name); };
        kernel->funcCallReturn = kernel->memBase + 0x80;
        evalClientOps = kernel.get();
        StartProcess();
        initEvaluate();
        processState.apiDepth = 1;
    }
    std::string Eval(const std::string& expr) {
        char text[256];
        std::memset(text, 'z', sizeof text);
        std::int32_t modifiable = 0;
        EvalAddress where = 0;
        std::int32_t size = 0;
        Evaluate(expr.c_str(), text, sizeof text, &modifiable, 1, nullptr, nullptr, &where, &size);
        return text;
    }

    std::unique_ptr<X86UnicornDebuggee> kernel;
};

// A function of two Integers under the register convention, compiled by the library, called in
// the debuggee with its arguments in EAX and EDX, gives back their sum.
TEST_F(X86CompiledCallTest, ARoutineTheLibraryCompiledRunsInTheDebuggee) {
    Source("W",
           "unit W; interface\n"
           "function Sum(A, B: Integer): Integer;\n"
           "function Lost(A, B: Integer): Integer;\n"
           "implementation\n"
           "function Sum(A, B: Integer): Integer; begin Result := A + B; end;\n"
           "function Lost(A, B: Integer): Integer; begin end;\n"
           "end.\n");
    unit = Compile("W");
    ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
    ASSERT_TRUE(codeOf.count("Sum"));
    ASSERT_FALSE(codeOf["Sum"].empty()) << "the body driver generated no code";
    Load("Sum", X86UnicornDebuggee::kCodeBase);
    // Lost is linked where the debuggee has no code: the call faults there.
    Load("Lost", 0x500000);
    StartSession();

    EXPECT_EQ(Eval("Sum(2, 3)"), "5") << Hex(codeOf["Sum"]);
    ASSERT_EQ(kernel->calls.size(), 1u);
    EXPECT_EQ(kernel->calls[0].r32.eax, 2u);
    EXPECT_EQ(kernel->calls[0].r32.edx, 3u);
    EXPECT_EQ(kernel->calls[0].r32.esi, 0u);
    EXPECT_EQ(kernel->calls[0].r32.ebx, X86UnicornDebuggee::kCodeBase);
    EXPECT_EQ(kernel->calls[0].r32.ebp, kernel->funcCallReturn);

    // The kernel reports the fault in ECX, with where it stopped in EAX.
    EXPECT_EQ(Eval("Lost(2, 3)"), "Access violation at 00500000 accessing 00000000");
    EXPECT_EQ(kernel->Count("startFuncCall"), kernel->Count("doneFuncCall"));
}

}  // namespace

#endif
