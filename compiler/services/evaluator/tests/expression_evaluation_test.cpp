// Watch requests over a fake kernel and a small unit whose variables the fixture places in the
// debuggee: results and their encoding, format specifiers, modifiability, addresses, conditions,
// assignments, and the state every request restores. A fixture formatter writes ordinals as
// decimal (hexadecimal when asked) and errors as their message.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "runtime_helpers_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_values_read.h"
#include "debugger_expressions.h"
#include "evaluator_operations.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "evaluator_session_fixture.h"
#include "expression_evaluation.h"
#include "extended_real.h"
#include "fake_kernel.h"
#include "library_lifecycle.h"
#include "lookup_services.h"
#include "options.h"
#include "process_lifecycle.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Records where a test variable lives in the debuggee. Place files one per symbol in places and
// the symbol itself under its name in names; a request then gets from name to symbol through
// lookupSymbol and from symbol to location through symbolAddr, which copies these three fields. A
// register variable is placed with address 0 and a memory variable with reg 0.
struct Placed {
    std::uint8_t kind;
    std::uint32_t reg;
    std::uint64_t address;
};
// The service callbacks capture nothing, so the state they share with the tests stands at
// namespace scope and outlives a single test. SetUp has to clear it, or symbol pointers from an
// earlier compile would still be found.
std::map<std::string, Symbol*> names;
std::map<Symbol*, Placed> places;
std::vector<FormatSpec> formats;
std::vector<std::pair<ExprValue*, std::int32_t>> assignments;
int assignResult = 0;

// Records the format before writing the text, so a test can check the flags that reached the
// formatter as well as the answer. Values are cut to 32 bits, which the small numbers used here
// fit.
void WriteValue(OutBuf* out, ExprValue* value, FormatSpec* format) {
    formats.push_back(*format);
    char text[32];
    // A null type falls through to the value field, as does an eight-byte type without a cell
    // pointer.
    TypeRecord* t = ActualType(value->type);
    // A NativeInt is held in a cell.
    auto v = t && t->size == 8 && ValuePtr(*value) ? *static_cast<const std::int32_t*>(ValuePtr(*value))
                                                   : static_cast<std::int32_t>(value->value);
    // The unsigned cast prints a negative number as its 32-bit pattern: -1 would come out as
    // $FFFFFFFF, and 7 is $7.
    if (format->flags & kFmtHex)
        std::snprintf(text, sizeof text, "$%X", static_cast<unsigned>(v));
    else
        std::snprintf(text, sizeof text, "%d", v);
    OutStr(out, text);
}

void WriteError(OutBuf* out, ExprValue* value) {
    // The temporary string lives until the end of this statement, so the pointer from c_str()
    // holds for the whole of OutStr.
    OutStr(out, value->error == 1 ? "Inaccessible value" : ("error " + std::to_string(value->error)).c_str());
}

// Each test body starts inside a running evaluation: V is compiled, its variables are placed, the
// callbacks are installed and the kernel's call log is empty. The kernel is a member, and
// evalClientOps points to it until the session is ended.
class ExpressionEvaluationTest : public CompileTest {
protected:
    void SetUp() override {
        CompileTest::SetUp();
        names.clear();
        places.clear();
        formats.clear();
        assignments.clear();
        assignResult = 0;
        // The library runs before the kernel binds its evaluator.
        CompilerInit0();
        InstallUnitUseServices();
        AddRuntimeUnits();
        // V's finalization clears its managed globals through the run time's helpers.
        Source("System",
               "unit System; interface type TE = (Red, Green); P = ^TE; A = array[0..3] of Byte; const C = 10; "
               "var V: A; " QX_TEST_HELPER_DECLARATIONS "implementation " QX_TEST_HELPER_BODIES "end.");
        Source("V",
               "unit V;\ninterface\nvar I, J: Integer; B: Boolean; R: Integer; Odd: Integer; S: string; D: array of "
               "Integer;\n"
               "implementation\nend.\n");
        unit = Compile("V");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        // The variables lie 0x100 apart inside the fake kernel's memory, which covers 0x10000 up
        // to 0x20000. Bytes no test writes read as zero, so S and D start as nil pointers.
        Place("I", kLocDebuggee, 0, 0x10100);
        Place("J", kLocDebuggee, 0, 0x10200);
        Place("B", kLocDebuggee, 0, 0x10300);
        Place("R", kLocRegister, 3, 0);
        Place("Odd", kLocDebuggee, 0, 0x10400);
        Place("S", kLocDebuggee, 0, 0x10500);
        Place("D", kLocDebuggee, 0, 0x10600);
        kernel.Put<std::int32_t>(0x10100, 7);
        kernel.Put<std::uint8_t>(0x10300, 1);
        // The range is half open and covers exactly J's four bytes. A read that starts at 0x10200
        // moves nothing, while B at 0x10300 stays readable.
        kernel.unreadable.push_back({0x10200, 0x10204});
#ifdef QX_TARGET_X86
        std::memcpy(kernel.RecordBytes() + 4, "\x2A\0\0\0", 4);  // ebx = 42
#else
        // This is the record's second eight-byte slot, although R is placed in register 3: the
        // record and the location number the registers differently. It has to be filled before
        // initEvaluate, which reads the registers on entry.
        std::memcpy(kernel.RecordBytes() + 8, "\x2A\0\0\0\0\0\0\0", 8);  // rbx = 42
#endif

        // The debuggee's scope: the unit's variables, then what System declares.
        debugSymbolServices.lookupSymbol = [](std::uint8_t, const char* name) -> Symbol* {
            auto it = names.find(name);
            if (it != names.end()) return it->second;
            // A name that Place never filed is looked for in System; without a compiled System the
            // answer is null.
            UnitRecord* system = FindCompiledUnit("System");
            return system ? Own(system, name) : nullptr;
        };
        evaluatorServices.symbolAddr = [](Symbol* sym, ExprValue* out) {
            auto it = places.find(sym);
            // A symbol without a place leaves the caller's location as it was.
            if (it == places.end()) return;
            out->location = {it->second.kind, it->second.reg, it->second.address};
        };
        valueTextServices = {WriteValue, WriteError, nullptr};
        evaluatorOperationServices.exprAssign = [](ExprValue* target, ExprValue* value) {
            assignments.emplace_back(target, static_cast<std::int32_t>(value->value));
            return assignResult;
        };
        evalClientOps = &kernel;
        // The order counts: initEvaluate without a started process does not enter an evaluation,
        // and it calls the kernel, so evalClientOps must be set before it.
        StartProcess();
        initEvaluate();
        // The evaluator looks up the symbols it reads through its own services again.
        evaluatorServices.symbolAddr = [](Symbol* sym, ExprValue* out) {
            auto it = places.find(sym);
            if (it == places.end()) return;
            out->location = {it->second.kind, it->second.reg, it->second.address};
        };
        // Drops the calls made while entering, so that a log checked by a test holds only what its
        // own requests caused.
        kernel.log.clear();
    }
    void TearDown() override {
        // Closing the evaluation hands the reserved stack back through the kernel, so it comes
        // before the base class takes its part down and while the kernel member still exists.
        EndEvaluatorSession();
        CompileTest::TearDown();
    }
    // Makes a variable of V visible to both callbacks. A failed ASSERT_NE returns from this
    // function only; SetUp itself goes on.
    void Place(const char* name, std::uint8_t kind, std::uint32_t reg, std::uint64_t address) {
        Symbol* s = Own(unit, name);
        ASSERT_NE(s, nullptr) << name;
        // Clears bits 1 and 2, then sets bits 1, 3 and 4, leaving the rest alone: flags of 0x05
        // become 0x1B.
        s->flags = static_cast<std::uint8_t>((s->flags & ~6) | 0x18 | 2);
        names[name] = s;
        places[s] = {kind, reg, address};
    }
    struct Answer {
        std::uint32_t result;
        std::string text;
        std::int32_t modifiable;
        EvalAddress address;
        std::int32_t size;
    };
    // Fills every output with a value no test expects before the call, so an output that Evaluate
    // leaves unwritten shows up as -7, 0x5555 or a run of z. The buffer holds no zero of its own;
    // the one that ends a.text has to come from Evaluate.
    Answer Eval(const char* expr, const char* options = nullptr, std::int32_t mode = 0) {
        Answer a{};
        char text[256];
        std::memset(text, 'z', sizeof text);
        a.modifiable = -7;
        a.address = 0x5555;
        a.size = -7;
        a.result = Evaluate(expr, text, sizeof text, &a.modifiable, mode, nullptr, options, &a.address, &a.size);
        a.text = text;
        return a;
    }
    UnitRecord* unit = nullptr;
    FakeKernel kernel;
};

TEST_F(ExpressionEvaluationTest, AValueWithItsAddressSizeAndModifiability) {
    Answer a = Eval("I");
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.text, "7");
    EXPECT_EQ(a.modifiable, 1);
    EXPECT_EQ(a.address, EvalAddress{0x10100});
    EXPECT_EQ(a.size, 4);
    // R's value comes from the register record, not from memory, and the address output then
    // carries a register number instead of an address.
    Answer r = Eval("R");
    EXPECT_EQ(r.text, "42");
    // The debugger's number of the register: the compiler's own in the x64 build, CodeView's EBX in
    // the x86 build.
#ifdef QX_TARGET_X86
    EXPECT_EQ(r.address, EvalAddress{20}) << "a register variable reports its register number";
#else
    EXPECT_EQ(r.address, EvalAddress{3}) << "a register variable reports its register number";
#endif
}

TEST_F(ExpressionEvaluationTest, AnEmptyExpressionTouchesNothing) {
    Answer a = Eval("");
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.text, "");
    // A 0 here, not the -7 that Eval put in, shows that the output is written even when there is
    // nothing to evaluate.
    EXPECT_EQ(a.modifiable, 0);
    EXPECT_TRUE(kernel.log.empty());
    EXPECT_TRUE(formats.empty());
}

TEST_F(ExpressionEvaluationTest, ASyntaxErrorGivesItsOffsetAndMessage) {
    Answer a = Eval("I + )");
    // The low word is 1 for a failure and the high word holds the position: 0x50001 >> 16 is 5,
    // and the closing parenthesis is the fifth character of the expression.
    EXPECT_EQ(a.result, 0x50001u);
    // rfind with position 0 matches at the start only, so this tests the prefix of the message and
    // leaves its exact number open.
    EXPECT_EQ(a.text.rfind("E2", 0), 0u) << a.text;
    EXPECT_EQ(a.address, ~EvalAddress{0});
    EXPECT_EQ(a.size, 0);
    Answer unknown = Eval("Nowhere");
    EXPECT_EQ(unknown.result & 0xFFFF, 1u);
    EXPECT_NE(unknown.text.find("Nowhere"), std::string::npos) << unknown.text;
}

TEST_F(ExpressionEvaluationTest, FormatSpecifiersAndOptions) {
    // One request with the format that must reach WriteValue. Specifiers come after a comma in
    // expr or as letters in options; null and an empty options string are separate cases.
    struct Case {
        const char* expr;
        const char* options;
        std::uint16_t flags;
        std::int32_t repeat;
        // 0 stands for no count given, and the check below then expects kDefaultRealDigits.
        std::int32_t digits;
        const char* text;
        std::int32_t modifiable;
    };
    // The rows pin the limits and the way specifiers combine. A digit count of 99 is held to 18
    // and a repeat count of 99999 to 16384; a repeat count or m makes the item unmodifiable. In
    // "hd" the later d takes the hexadecimal flag away again. Comma specifiers keep bit 0x1000,
    // while a non-empty options string drops it.
    const Case cases[] = {
        {"I,10hr", nullptr, 0x1800 | 0x0040 | 0x0010, 10, 0, "$7", 0},
        {"I,h", nullptr, 0x1800 | 0x0040, 0, 0, "$7", 1},
        {"I,f", nullptr, 0x1800 | 0x0400, 0, 2, "7", 1},
        {"I,f6", nullptr, 0x1800 | 0x0400, 0, 6, "7", 1},
        {"I,f99", nullptr, 0x1800 | 0x0400, 0, 18, "7", 1},
        {"I,99999", nullptr, 0x1800, 16384, 0, "7", 0},
        {"I,m", nullptr, 0x1000 | 0x0004, 0, 0, "7", 0},
        {"I", "", 0x1800, 0, 0, "7", 1},
        {"I", "hd", 0x0800 | 0x0002, 0, 0, "7", 1},
        {"I", "p", 0x0008, 0, 0, "7", 1},
        {"I", "xc", 0x0800 | 0x0040 | 0x0001, 0, 0, "$7", 1},
        {"I", "sc", 0x0800 | 0x0001, 0, 0, "7", 1},
    };
    for (const Case& c : cases) {
        // WriteValue appends, so without this the check for exactly one formatted value would fail
        // from the second row on.
        formats.clear();
        Answer a = Eval(c.expr, c.options);
        std::string label = std::string(c.expr) + " / " + (c.options ? c.options : "null");
        ASSERT_EQ(a.result, 0u) << label << ": " << a.text;
        ASSERT_EQ(formats.size(), 1u) << label;
        // The initial format's bit and digit count stay unless the specifiers change them.
        EXPECT_EQ(formats[0].flags, c.flags | kFmtInitial) << label;
        EXPECT_EQ(formats[0].repeat, c.repeat) << label;
        EXPECT_EQ(formats[0].digits, c.digits ? c.digits : kDefaultRealDigits) << label;
        EXPECT_EQ(a.text, c.text) << label;
        EXPECT_EQ(a.modifiable, c.modifiable) << label;
    }
}

TEST_F(ExpressionEvaluationTest, AnUnreadableItemEndsTheRequestWithItsStateRestored) {
    // Set after initEvaluate, which copies the default switches over compOptions, so the 1 is in
    // place when the request begins.
    compOptions.switches['Y' - 'A'] = 1;
    std::uint16_t before = FpuControlWord();
    SetFpuControlWord(static_cast<std::uint16_t>(before ^ 0x0C00));
    // Read back instead of computed, so the later comparison uses the word as it was really
    // stored.
    std::uint16_t changed = FpuControlWord();
    Answer a = Eval("J");
    EXPECT_EQ(a.result, 1u);
    EXPECT_EQ(a.text, "Inaccessible value");
    EXPECT_EQ(a.address, ~EvalAddress{0});
    EXPECT_EQ(a.size, 0);
    EXPECT_EQ(compOptions.switches['Y' - 'A'], 1);
    EXPECT_EQ(FpuControlWord(), changed);
    // The control word belongs to the thread, not to the fixture, and would otherwise carry over
    // into the tests that follow.
    SetFpuControlWord(before);
}

TEST_F(ExpressionEvaluationTest, AnUnknownRangeClassIsAnInternalError) {
    Symbol* odd = names["Odd"];
    // The type record may be shared with V's other Integer variables, so the odd range class goes
    // into a copy that only this symbol uses.
    TypeRecord* strange = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
    *strange = *odd->type;
    strange->ord.rangeMask = 0x40;
    odd->type = strange;
    Answer a = Eval("Odd");
    EXPECT_EQ(a.result & 1, 1u);
    EXPECT_EQ(a.text.rfind("F2084 Internal Error: B", 0), 0u) << a.text;
    // Exactly four characters must follow the prefix; which ones is left open.
    EXPECT_EQ(a.text.size(), std::string("F2084 Internal Error: B").size() + 4) << a.text;
}

TEST_F(ExpressionEvaluationTest, LengthsOfStringsAndDynamicArrays) {
    const char16_t text[] = u"hello";
    // S holds a pointer to its characters, and the header lies in the 12 bytes before them: the
    // length 5 is at 0x10710 - 4 = 0x1070C. D works alike, with an eight-byte length of 3 at
    // 0x10810 - 8 = 0x10808.
    kernel.Put<std::uint64_t>(0x10500, 0x10710);
    kernel.Put<std::uint16_t>(0x10710 - 12, 1200);
    kernel.Put<std::uint16_t>(0x10710 - 10, 2);
    kernel.Put<std::int32_t>(0x10710 - 4, 5);
    kernel.PutBytes(0x10710, text, sizeof text);
    kernel.Put<std::uint64_t>(0x10600, 0x10810);
    kernel.Put<std::int64_t>(0x10810 - 8, 3);
    // Length's argument as the folder hands it over.
    auto length = [](const char* name) {
        ExprValue v{};
        Symbol* s = names[name];
        bool array = ActualType(s->type)->form == kFormDynArray;
        if (array)
            EvaluateDynArrayLength(SymNode(s), &v);
        else
            EvaluateStrLength(SymNode(s), &v);
        // Errors are mapped below -1000 so that they cannot be taken for a length: error 1 becomes
        // -1001.
        if (v.error) return std::int64_t{-1000} - v.error;
        // An array's length is a NativeInt in a cell, a string's an Integer.
        return array ? static_cast<std::int64_t>(VDGetValue64(v)) : std::int64_t{static_cast<std::int32_t>(v.value)};
    };
    EXPECT_EQ(length("S"), 5);
    EXPECT_EQ(length("D"), 3);
    kernel.Put<std::uint64_t>(0x10600, 0);
    EXPECT_EQ(length("D"), 0) << "a nil array";
    // 0x1020C - 12 is 0x10200, the start of J's unreadable range, so reading the header from its
    // beginning yields no bytes.
    kernel.Put<std::uint64_t>(0x10500, 0x1020C);  // the header is unreadable
    EXPECT_EQ(length("S"), -1001);
}

TEST_F(ExpressionEvaluationTest, ConditionsMustBeBoolean) {
    char text[128];
    // The answer has three values: -1 for true, 0 for false and 1 for a condition that could not
    // be decided, with the reason in text.
    EXPECT_EQ(EvalCondition("B", text, sizeof text), -1);
    kernel.Put<std::uint8_t>(0x10300, 0);
    EXPECT_EQ(EvalCondition("B", text, sizeof text), 0);
    EXPECT_EQ(EvalCondition("I", text, sizeof text), 1);
    EXPECT_STREQ(text, "E2012 Type of expression must be BOOLEAN");
    EXPECT_EQ(EvalCondition("J = 1", text, sizeof text), 1);
    EXPECT_STREQ(text, "Inaccessible value") << "an unreadable operand is no false condition";
}

// A change made answers 0; one not made answers 1 with the reason, so that a kernel's client is
// told of the failure by the return code as well as by the text.
TEST_F(ExpressionEvaluationTest, ModifyAssignsToTheLastItem) {
    char text[128];
    // No item has been evaluated yet, so lastEvaluateVal is still empty and there is nothing to
    // assign to.
    EXPECT_EQ(Modify("5", text, sizeof text), 1);
    EXPECT_STREQ(text, "E2453 Destination cannot be assigned to");
    EXPECT_TRUE(assignments.empty());

    // Eval leaves its item in lastEvaluateVal, which is the target the next Modify hands to
    // exprAssign.
    Eval("I");
    EXPECT_EQ(Modify("2 + 3", text, sizeof text), 0);
    EXPECT_STREQ(text, "5");
    ASSERT_EQ(assignments.size(), 1u);
    EXPECT_EQ(assignments[0].first, &lastEvaluateVal);
    EXPECT_EQ(assignments[0].second, 5);

    Eval("I");
    EXPECT_EQ(Modify("2 +", text, sizeof text), 1) << "a value that does not parse";
    EXPECT_NE(text[0], '\0');
    // Still the one entry from before: the failed parse never reached exprAssign.
    EXPECT_EQ(assignments.size(), 1u);

    Eval("J");
    EXPECT_EQ(Modify("1", text, sizeof text), 1);
    EXPECT_STREQ(text, "E2453 Destination cannot be assigned to") << "an unreadable item";
}

}  // namespace

namespace {

// Adding a process's table frees what its load left on the global list, which unbinds the
// compile's System; an evaluation still finds the string types a literal takes, in the process's
// run-time units, and puts the binding back after.
TEST_F(ExpressionEvaluationTest, AStringLiteralTakesItsTypeFromTheProcesssSystem) {
    UnitRecord* const compiled = systemUnit;
    ASSERT_NE(compiled, nullptr);
    // Both this callback and systemUnit are put back at the end. The checks after this point are
    // EXPECTs, which do not leave the function, so the restoring lines are reached even when one
    // fails.
    const auto savedRuntimeUnit = debugSymbolServices.runtimeUnit;
    debugSymbolServices.runtimeUnit = [](int index) { return index == 0 ? FindCompiledUnit("System") : nullptr; };
    systemUnit = nullptr;
    char text[128];
    Eval("S");
    EXPECT_EQ(Modify("'ab'", text, sizeof text), 0) << text;
    EXPECT_EQ(assignments.size(), 1u);
    EXPECT_EQ(systemUnit, nullptr) << "the binding is the evaluation's own";
    debugSymbolServices.runtimeUnit = savedRuntimeUnit;
    systemUnit = compiled;
}

}  // namespace
