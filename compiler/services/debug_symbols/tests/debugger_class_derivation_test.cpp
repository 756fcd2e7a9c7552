// Class derivation asked by names as the execution point sees them: derived, not derived, and
// which of the two names denotes nothing; the debugger lookups are removed afterwards.

#include <gtest/gtest.h>

#include "call_frames.h"
#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debugger_class_derivation.h"
#include "debugger_symbol_lookup.h"
#include "process_state.h"
#include "symbol_table.h"

namespace {

// Unit C, holding a three-level class chain, an unrelated class and a variable, is compiled and
// made the execution point, so that a test can ask IsClassDerived with bare names.
class DebuggerClassDerivationTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; implementation end.");
        Source("C",
               "unit C;\ninterface\ntype\n  TBase = class end;\n  TChild = class(TBase) end;\n"
               "  TGrandChild = class(TChild) end;\n  TOther = class end;\nvar NotAType: Integer;\n"
               "implementation\nend.\n");
        unit = Compile("C");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        debugSymbolServices.lookupSymbol = LookupAtExecutionPoint;
        debugSymbolServices.findExecutionUnit = ExecutionUnit;
        frame.unit = unit;
        processState.currentFrame = &frame;
    }
    void TearDown() override {
        // The frame is a member of the fixture, so the global pointer to it must not outlive the
        // test.
        processState.currentFrame = nullptr;
        debugSymbolServices = {};
        CompileTest::TearDown();
    }
    UnitRecord* unit = nullptr;
    CallFrame frame{};
};

TEST_F(DebuggerClassDerivationTest, AnswersByTheTwoNames) {
    // The answers are 2 for derived at any depth, 1 for two classes not so related, 4 when only
    // the parent's name is unknown and 8 when the child's is. With both unknown the child's answer
    // wins, hence 8 for Nowhere and Elsewhere.
    struct Case {
        const char* parent;
        const char* child;
        int expected;
    } cases[] = {
        {"TBase", "TChild", 2},  {"TBase", "TGrandChild", 2}, {"tbase", "TCHILD", 2},   {"TChild", "TBase", 1},
        {"TOther", "TChild", 1}, {"TBase", "Nowhere", 8},     {"Nowhere", "TChild", 4}, {"Nowhere", "Elsewhere", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parent) + " " + c.child);
        // Copies in strings give data() a writable, terminated buffer, which a literal is not.
        std::string parent = c.parent, child = c.child;
        EXPECT_EQ(IsClassDerived(parent.data(), child.data()), c.expected);
        // Checked after each case, so the answers 4 and 8 must clean up just as the successful
        // ones do.
        EXPECT_EQ(dbugSymLookupProc, nullptr) << "the debugger lookups are removed again";
        EXPECT_EQ(dbugFindExecutionUnitProc, nullptr);
    }
}

}  // namespace
