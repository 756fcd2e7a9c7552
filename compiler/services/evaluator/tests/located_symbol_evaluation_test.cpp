// A watch over the library's engine with the library's own name lookup and symbol locations: a
// unit variable found among the process's units, read from its module's block in the debuggee
// and assigned there.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_access.h"
#include "debugger_symbol_lookup.h"
#include "evaluator_engine.h"
#include "evaluator_operations.h"
#include "evaluator_session_fixture.h"
#include "expression_values.h"
#include "fake_kernel.h"
#include "library_lifecycle.h"
#include "process_lifecycle.h"
#include "symbol.h"
#include "type_records.h"

namespace {

constexpr std::uint64_t kModuleBlock = 0x10000;

class LocatedSymbolEvaluationTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        CompilerInit0();
        InstallUnitUseServices();
        AddRuntimeUnits();
        Source("V", "unit V;\ninterface\nvar X: Integer;\nimplementation\nend.\n");
        UnitRecord* unit = Compile("V");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        Symbol* x = Own(unit, "X");
        ASSERT_NE(x, nullptr);
        x->value = 0x100;
        x->flags |= kSymPresent;
        kernel.Put<std::int32_t>(kModuleBlock + 0x100, 41);
        debugSymbolServices.lookupSymbol = LookupAtExecutionPoint;
        debugSymbolServices.findExecutionUnit = ExecutionUnit;
        debugSymbolServices.blockOfSymbol = [](Symbol*) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) { return kModuleBlock; };
        // The assignment writes the value's bytes where the target was located.
        evaluatorOperationServices.exprAssign = [](ExprValue* target, ExprValue* value) {
            auto word = static_cast<std::int32_t>(value->value);
            return PutToAddress(&target->location, &word, 4);
        };
        evalClientOps = &kernel;
        StartProcess();
    }
    void TearDown() override {
        EndEvaluatorSession();
        CompileTest::TearDown();
    }
    std::string Eval(const char* expr) {
        char text[128] = {};
        int modifiable = 0, size = 0;
        dbeval32::ADDRESS address = 0;
        std::string copy = expr;
        evaluatorEngine.evaluateEx(copy.data(), text, sizeof text, &modifiable, 0, CodePos{}, nullptr, &address, &size,
                                   nullptr, 0);
        return text;
    }
    // The type text the watch names.
    std::string TypeOf(const char* expr) {
        char text[128] = {}, type[64] = {};
        int modifiable = 0, size = 0;
        dbeval32::ADDRESS address = 0;
        std::string copy = expr;
        evaluatorEngine.evaluateEx(copy.data(), text, sizeof text, &modifiable, 0, CodePos{}, nullptr, &address, &size,
                                   type, sizeof type);
        return type;
    }
    FakeKernel kernel;
};

TEST_F(LocatedSymbolEvaluationTest, AUnitVariableIsReadAndWrittenInItsModulesBlock) {
    ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
    EXPECT_EQ(Eval("X+1"), "42");
    EXPECT_EQ(Eval("X"), "41");
    char result[64] = {};
    std::string value = "7";
    EXPECT_EQ(evaluatorEngine.modify(value.data(), result, sizeof result), 0) << result;
    const std::uint8_t expected[4] = {7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(kernel.At(kModuleBlock + 0x100), expected, 4), 0);
    EXPECT_EQ(Eval("X"), "7");
}

// An integer operation over the debuggee's values names the type the language gives it, not the
// range of the value its fold computed (X + X * 10 of an Integer read "0..127"); a constant
// expression keeps the type of its constant.
TEST_F(LocatedSymbolEvaluationTest, AnIntegerOperationOverVariablesNamesItsOperandsType) {
    ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
    const struct {
        const char* expr;
        const char* value;
        const char* type;
    } cases[] = {{"X", "41", "Integer"},   {"X + 1", "42", "Integer"},   {"X + X * 10", "451", "Integer"},
                 {"-X", "-41", "Integer"}, {"X div 2", "20", "Integer"}, {"X - 50", "-9", "Integer"},
                 {"6 * 7", "42", "0..127"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(c.expr), c.value);
        EXPECT_EQ(TypeOf(c.expr), c.type);
    }
}

}  // namespace
