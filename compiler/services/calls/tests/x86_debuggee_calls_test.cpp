// Calls into the debuggee by the x86 library over a kernel whose callees are written here: watches
// are evaluated as the kernel asks for them and formatted by the evaluator's own formatter, and
// each callee shows where it found its arguments. Also the property getters, the string
// assignment helper and the finalization of string temporaries, which run the same way.

#include <gtest/gtest.h>

#ifdef QX_TARGET_X86

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debuggee_values.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_operations.h"
#include "evaluator_services.h"
#include "evaluator_session_fixture.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "options.h"
#include "process_lifecycle.h"
#include "memory.h"
#include "process_state.h"
#include "runtime_helper_calls.h"
#include "symbol.h"
#include "type_records.h"
#include "x86_call_kernel.h"

namespace {

// The bodies are empty because the callees below stand in for the code; only the declarations
// matter. The types are chosen by size and range: 3 bytes, 12 bytes, 1100 bytes to exceed the
// argument limit, and two byte-sized subranges, of which only TSmall goes below zero.
constexpr char kUnitSource[] =
    "unit W;\ninterface\n"
    "type TSmall = -100..100; TTiny = 0..200;\n"
    "  T3 = packed record A, B, C: Byte; end;\n"
    "  T12 = record A, B, C: Integer; end;\n"
    "  TBig = record Data: array[0..1099] of Byte; end;\n"
    "  TThing = class\n"
    "    function Sum3(A, B, C: Integer): Integer; virtual;\n"
    "    function Join(A, B: Integer): string; virtual; pascal;\n"
    "    function GetSize: Integer; virtual;\n"
    "    property Size: Integer read GetSize;\n"
    "  end;\n"
    "function Add(A, B: Integer): Integer;\n"
    "function Add3(A, B, C: Integer): Integer;\n"
    "function Add4(A, B, C, D: Integer): Integer;\n"
    "function Wide(A: Int64; B: Double): Integer;\n"
    "function Three(R: T3): Integer;\n"
    "function Twelve(R: T12): Integer;\n"
    "function TwelveC(R: T12): Integer; cdecl;\n"
    "function Huge(R: TBig): Integer; cdecl;\n"
    "function Short(A: Integer): ShortString; cdecl;\n"
    "function Gone: Integer;\n"
    "function Fails: Integer;\n"
    "function Small: TSmall;\n"
    "function Tiny: TTiny;\n"
    "var Thing: TThing; R3: T3; R12: T12; Big: TBig; U: string;\n"
    "implementation\n"
    "function TThing.Sum3(A, B, C: Integer): Integer; begin end;\n"
    "function TThing.Join(A, B: Integer): string; begin end;\n"
    "function TThing.GetSize: Integer; begin end;\n"
    "function Add(A, B: Integer): Integer; begin end;\n"
    "function Add3(A, B, C: Integer): Integer; begin end;\n"
    "function Add4(A, B, C, D: Integer): Integer; begin end;\n"
    "function Wide(A: Int64; B: Double): Integer; begin end;\n"
    "function Three(R: T3): Integer; begin end;\n"
    "function Twelve(R: T12): Integer; begin end;\n"
    "function TwelveC(R: T12): Integer; begin end;\n"
    "function Huge(R: TBig): Integer; begin end;\n"
    "function Short(A: Integer): ShortString; begin end;\n"
    "function Gone: Integer; begin end;\n"
    "function Fails: Integer; begin end;\n"
    "function Small: TSmall; begin end;\n"
    "function Tiny: TTiny; begin end;\n"
    "end.\n";

// Code addresses serve only as keys into the kernel's callees; nothing is stored at them.
constexpr std::uint32_t kFirstCode = 0x70000100;
constexpr std::uint32_t kFirstVariable = 0x11000;
// Thing's instance and its method table lie above the last variable, which starts at 0x13000, so
// the areas do not overlap.
constexpr std::uint32_t kThingInstance = 0x18000;
constexpr std::uint32_t kThingTable = 0x18800;
// Strings and blocks are handed out upward from here and never given back.
constexpr std::uint32_t kHeap = 0x60000;
// The return address the kernel offers for calls. It is expected in EBP when a routine runs, and
// as the argument when a call is abandoned.
constexpr std::uint32_t kToken = 0x10080;

// These live outside the fixture because the service hooks are lambdas without captures and can
// reach only such state.
UnitRecord* unit = nullptr;
std::map<Symbol*, std::uint32_t> places;
std::map<std::string, Symbol*> helperSymbols;
// Holds the bytes of the helper symbols that helperSymbols points into. Each symbol has its own
// inner vector, whose buffer stays put when the outer one grows, so the pointers remain valid.
std::vector<std::vector<std::uint8_t>> helperStorage;

class X86DebuggeeCallsTest : public CompileTest {
protected:
    // The order matters: the unit must be compiled before its symbols can be given addresses and
    // callees, and the kernel must be set as the evaluator's client before the process starts.
    void SetUp() override {
        CompileTest::SetUp();
        kernel = std::make_unique<X86CallKernel>();
        CompilerInit0();
        InstallUnitUseServices();
        Source("System", "unit System; interface type TObject = class end; implementation end.");
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("W", kUnitSource);
        // The routines' code is the callees': the unit is checked, not generated.
        defOptions.compileMode = 1;
        unit = Compile("W");
        defOptions.compileMode = 0;
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        places.clear();
        // The variables are 0x800 apart: Thing at 0x11000, R3 at 0x11800, R12 at 0x12000, Big at
        // 0x12800 and U at 0x13000. Big's 1100 bytes fit into its share.
        std::uint32_t at = kFirstVariable;
        for (const char* name : {"Thing", "R3", "R12", "Big", "U"}) {
            Symbol* s = Own(unit, name);
            ASSERT_NE(s, nullptr) << name;
            s->flags = static_cast<std::uint8_t>((s->flags & ~6) | 0x18 | 2);
            places[s] = at;
            address[name] = at;
            at += 0x800;
        }
        // Two steps lead to a virtual method: the variable holds the instance's address, and the
        // instance's first dword holds the table's.
        kernel->Put<std::uint32_t>(address["Thing"], kThingInstance);
        kernel->Put<std::uint32_t>(kThingInstance, kThingTable);
        const std::uint8_t three[] = {0x11, 0x22, 0x33};
        kernel->PutBytes(address["R3"], three, 3);
        kernel->Put<std::int32_t>(address["R12"], 7);
        kernel->Put<std::int32_t>(address["R12"] + 4, 8);
        kernel->Put<std::int32_t>(address["R12"] + 8, 9);
        DefineCallees();
        Symbol* gone = Own(unit, "Gone");
        ASSERT_NE(gone, nullptr);
        // Gone has no callee, and without this flag the evaluator reports it as eliminated by the
        // linker.
        gone->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);

        // With block and load base both zero, the value that Define stores in a symbol is already
        // its full code address.
        debugSymbolServices.blockOfSymbol = [](Symbol*) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) -> std::uint64_t { return 0; };
        debugSymbolServices.findCompilerHelper = [](const char* name) -> Symbol* {
            auto it = helperSymbols.find(name);
            return it == helperSymbols.end() ? nullptr : it->second;
        };
        // Names of W hide those of System; a name in neither gives null.
        debugSymbolServices.lookupSymbol = [](std::uint8_t, const char* name) -> Symbol* {
            Symbol* s = Own(unit, name);
            if (s) return s;
            UnitRecord* system = FindCompiledUnit("System");
            return system ? Own(system, name) : nullptr;
        };
        kernel->funcCallReturn = kToken;
        evalClientOps = kernel.get();
        StartProcess();
        initEvaluate();
        // Set after initEvaluate, so that this hook is the one in force during the tests. A symbol
        // without a place leaves the result untouched.
        evaluatorServices.symbolAddr = [](Symbol* sym, ExprValue* out) {
            auto it = places.find(sym);
            if (it == places.end()) return;
            out->location = {kLocDebuggee, 0, it->second};
        };
        processState.apiDepth = 1;
        // The stack grows downward, so whatever a later request reserves lies below this mark.
        mark = static_cast<std::uint32_t>(kernel->nextStack);
        // Drops what starting the session logged, so that a test counts only its own kernel calls.
        kernel->log.clear();
    }
    void TearDown() override {
        processState.apiDepth = 0;
        // The session ends before the kernel is destroyed, because evalClientOps still points at
        // it.
        EndEvaluatorSession();
        kernel.reset();
        helperSymbols.clear();
        CompileTest::TearDown();
    }

    // Each routine gets a code address and a callee.
    void Define(Symbol* s, const std::string& name, X86CallKernel::Callee callee) {
        // The number of callees so far gives the next free address: 0x70000100, then 0x70000110,
        // and so on. Method counts the same way, so routines, methods and helpers never share one.
        std::uint32_t code = kFirstCode + 0x10 * static_cast<std::uint32_t>(kernel->callees.size());
        s->value = code;
        s->flags |= kSymFlagUsed;
        kernel->Define(code, name, std::move(callee));
    }
    void Routine(const std::string& name, X86CallKernel::Callee callee) {
        Symbol* s = Own(unit, name.c_str());
        // A failed assertion leaves only this function, not the test that called it.
        ASSERT_NE(s, nullptr) << name;
        Define(s, name, std::move(callee));
    }
    void Method(const std::string& name, X86CallKernel::Callee callee) {
        Symbol* thing = Own(unit, "TThing");
        ASSERT_NE(thing, nullptr);
        // The method's symbol gets no code address here, so a call finds its callee only by going
        // through the instance and its table.
        for (Symbol* m = thing->type->st.members; m; m = m->next) {
            if (name != m->name || (m->kind != kSymProc && m->kind != kSymMethod)) continue;
            // A virtual method's code is its slot of the table.
            std::uint32_t code = kFirstCode + 0x10 * static_cast<std::uint32_t>(kernel->callees.size());
            // Slots are 4 bytes wide: slot 2 would be written at 0x18808.
            kernel->Put<std::uint32_t>(kThingTable + 4 * static_cast<std::uint32_t>(m->slot), code);
            kernel->Define(code, name, std::move(callee));
            return;
        }
        ADD_FAILURE() << "TThing has no " << name;
    }
    void Helper(const std::string& name, X86CallKernel::Callee callee) {
        // The bytes start as zero, and only the kind, value and flags are then filled in. This is
        // enough for a helper, which is looked up by name in helperSymbols.
        helperStorage.emplace_back(kSymFixedSize + 2);
        auto* s = reinterpret_cast<Symbol*>(helperStorage.back().data());
        s->kind = kSymProc;
        Define(s, name, std::move(callee));
        helperSymbols[name] = s;
    }
    // A UnicodeString of the run time on the debuggee's heap: the address of its characters.
    std::uint32_t NewString(const std::u16string& text) {
        // For the text "12" at 0x60000 the length goes to 0x60008, the characters to 0x6000C and
        // the terminator to 0x60010. The address returned is 0x6000C and the next block starts at
        // 0x60016.
        std::uint32_t at = heap;
        const std::uint8_t header[] = {0xB0, 0x04, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        kernel->PutBytes(at, header, sizeof header);
        kernel->Put<std::uint32_t>(at + 8, static_cast<std::uint32_t>(text.size()));
        kernel->PutBytes(at + 12, text.data(), 2 * text.size());
        kernel->Put<std::uint16_t>(at + 12 + 2 * static_cast<std::uint32_t>(text.size()), 0);
        heap += 16 + 2 * static_cast<std::uint32_t>(text.size() + 1);
        return at + 12;
    }
    void DefineCallees() {
        // Adds up everything the callee received, wrapping at 32 bits. An argument in the wrong
        // place would leave the sum unchanged, which is why the tests also compare registers and
        // stack one by one.
        auto sum = [](const X86CallIn& in) {
            X86CallOut out;
            out.eax = in.eax + in.edx + in.ecx;
            for (std::uint32_t w : in.stack) out.eax += w;
            return out;
        };
        for (const char* name : {"Add", "Add3", "Add4", "Wide", "Three", "TwelveC", "Huge"}) Routine(name, sum);
        // Gets the record's address in EAX and reads its three fields from the debuggee's memory,
        // so a record passed by value would give a wrong sum.
        Routine("Twelve", [this](const X86CallIn& in) {
            X86CallOut out;
            out.eax = kernel->Dword(in.eax) + kernel->Dword(in.eax + 4) + kernel->Dword(in.eax + 8);
            return out;
        });
        Routine("Short", [this](const X86CallIn& in) {
            // The result pointer lies lowest: a ShortString of the argument's digit.
            const std::uint8_t text[] = {1, static_cast<std::uint8_t>('0' + in.stack.at(1))};
            kernel->PutBytes(in.stack.at(0), text, sizeof text);
            return X86CallOut{};
        });
        // A non-zero ECX marks the call as failed; EAX and EDX then carry the details of the
        // failure.
        Routine("Fails", [](const X86CallIn&) { return X86CallOut{0x1234, 0x5678, 0xC0000005}; });
        // The upper three bytes are filled with other digits, so the right value comes out only if
        // AL alone is used.
        Routine("Small", [](const X86CallIn&) { return X86CallOut{0x1234569C}; });  // AL = -100
        Routine("Tiny", [](const X86CallIn&) { return X86CallOut{0x123456C8}; });   // AL = 200
        Method("Sum3", sum);
        // Answers 42 only when Self arrived in EAX, and 0 otherwise.
        Method("GetSize", [](const X86CallIn& in) { return X86CallOut{in.eax == kThingInstance ? 42u : 0u}; });
        Method("Join", [this](const X86CallIn& in) {
            // Self, the result pointer, B, A from the lowest address up.
            std::u16string text = {static_cast<char16_t>('0' + in.stack.at(3)),
                                   static_cast<char16_t>('0' + in.stack.at(2))};
            // The result pointer is the address of a string variable, so the callee stores the new
            // string's address there and returns nothing in EAX.
            kernel->Put<std::uint32_t>(in.stack.at(1), NewString(text));
            return X86CallOut{};
        });
        Helper("@UStrClr", [this](const X86CallIn& in) {
            kernel->Put<std::uint32_t>(in.eax, 0);
            return X86CallOut{};
        });
        // Stores the source address without copying the text, so the variable afterwards points at
        // the very characters the evaluator passed.
        Helper("@UStrAsg", [this](const X86CallIn& in) {
            kernel->Put<std::uint32_t>(in.eax, in.edx);
            return X86CallOut{};
        });
        Helper("@GetMem", [this](const X86CallIn& in) {
            std::uint32_t block = heap;
            // Sizes are rounded up to 16 bytes, so a request for 4 moves the heap on by 16.
            heap += (in.eax + 15) & ~15u;
            return X86CallOut{block};
        });
        // Stores the source reference where EAX points. The GUID address in ECX is ignored here
        // and checked by the test.
        Helper("@IntfCast", [this](const X86CallIn& in) {
            kernel->Put<std::uint32_t>(in.eax, in.edx);
            return X86CallOut{};
        });
    }

    std::string Eval(const std::string& expr) {
        char text[256];
        // The filler makes a text that was never written stand out in a comparison instead of
        // passing for an empty one.
        std::memset(text, 'z', sizeof text);
        std::int32_t modifiable = 0;
        EvalAddress where = 0;
        std::int32_t size = 0;
        Evaluate(expr.c_str(), text, sizeof text, &modifiable, 1, nullptr, nullptr, &where, &size);
        return text;
    }
    // The kernel's way of changing an item: the item evaluated, then the new value's text.
    std::string Change(const std::string& item, const std::string& value) {
        // Modify is given no item and acts on the one evaluated last, so this call must come
        // first; its text is not needed.
        Eval(item);
        char text[256];
        Modify(value.c_str(), text, sizeof text);
        return text;
    }

    std::unique_ptr<X86CallKernel> kernel;
    std::map<std::string, std::uint32_t> address;
    std::uint32_t mark = 0;
    std::uint32_t heap = kHeap;
};

TEST_F(X86DebuggeeCallsTest, TheCalleeFindsItsArgumentsWhereTheConventionPutsThem) {
    struct Case {
        std::string expr;
        std::string text;
        std::uint32_t eax, edx, ecx;
        std::vector<std::uint32_t> stack;
    };
    // In the Wide case 2.5 is 0x4004000000000000 as a Double, so its low dword 0 lies lowest and
    // 0x40040000 above it, followed by 5 and 0 for the Int64. The expected registers are 0 where
    // no argument goes, which also keeps stray values out of the sums.
    const Case cases[] = {
        {"Add(2, 3)", "5", 2, 3, 0, {}},
        {"Add3(1, 2, 3)", "6", 1, 2, 3, {}},
        // A fourth argument goes to the stack.
        {"Add4(1, 2, 3, 4)", "10", 1, 2, 3, {4}},
        // Self in EAX, then the arguments in EDX and ECX; the third on the stack.
        {"Thing.Sum3(1, 2, 3)", std::to_string(kThingInstance + 6), kThingInstance, 1, 2, {3}},
        // An Int64 and a Double never take a register; the first value pushed lies highest.
        {"Wide(5, 2.5)", std::to_string(0x40040000u + 5), 0, 0, 0, {0, 0x40040000, 5, 0}},
        // Three bytes are one stack dword, never a register.
        {"Three(R3)", std::to_string(0x332211), 0, 0, 0, {0x332211}},
        // Twelve bytes: by address in a register, by value under cdecl.
        {"TwelveC(R12)", "24", 0, 0, 0, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the single run expected below belongs to this expression.
        kernel->runs.clear();
        EXPECT_EQ(Eval(c.expr), c.text) << c.expr;
        ASSERT_EQ(kernel->runs.size(), 1u) << c.expr;
        const X86CallKernel::Run& r = kernel->runs[0];
        EXPECT_EQ(r.in.eax, c.eax) << c.expr;
        EXPECT_EQ(r.in.edx, c.edx) << c.expr;
        EXPECT_EQ(r.in.ecx, c.ecx) << c.expr;
        EXPECT_EQ(r.in.stack, c.stack) << c.expr;
        EXPECT_EQ(r.ebp, kToken) << c.expr << ": the routine returns to the kernel's token";
    }
    // Twelve is checked apart from the table because its register holds an address that the
    // fixture assigned, not a value from the expression.
    kernel->runs.clear();
    EXPECT_EQ(Eval("Twelve(R12)"), "24");
    ASSERT_EQ(kernel->runs.size(), 1u);
    EXPECT_EQ(kernel->runs[0].in.eax, address["R12"]);
    EXPECT_TRUE(kernel->runs[0].in.stack.empty());
    // Each function call request opened with the kernel must also be closed.
    EXPECT_EQ(kernel->Count("startFuncCall"), kernel->Count("doneFuncCall"));
}

TEST_F(X86DebuggeeCallsTest, HiddenResultPointersAndSelfByConvention) {
    // pascal: the arguments from left to right, then the result pointer, then Self lowest.
    EXPECT_EQ(Eval("Thing.Join(1, 2)"), "'12'");
    std::vector<X86CallKernel::Run> join = kernel->RunsOf("Join");
    ASSERT_EQ(join.size(), 1u);
    ASSERT_EQ(join[0].in.stack.size(), 4u);
    EXPECT_EQ(join[0].in.stack[0], kThingInstance);
    std::uint32_t temporary = join[0].in.stack[1];
    EXPECT_LT(temporary, mark) << "the result is a temporary below the request's stack mark";
    EXPECT_EQ(join[0].in.stack[2], 2u);
    EXPECT_EQ(join[0].in.stack[3], 1u);
    EXPECT_EQ(join[0].in.eax, 0u) << "pascal passes nothing in registers";
    // The string temporary is finalized with the request, once.
    std::vector<X86CallKernel::Run> cleared = kernel->RunsOf("@UStrClr");
    // The callee set the temporary to the new string's address; the helper wrote 0 over it, which
    // the dword read below confirms.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].in.eax, temporary);
    EXPECT_EQ(kernel->Dword(temporary), 0u);
    // A second request would finalize the temporary again if it were still listed, so the count
    // must stay at one.
    Eval("Add(1, 1)");
    EXPECT_EQ(kernel->RunsOf("@UStrClr").size(), 1u) << "nothing is finalized twice";

    // cdecl: the result pointer lies lowest, the arguments above it.
    EXPECT_EQ(Eval("Short(7)"), "'7'");
    std::vector<X86CallKernel::Run> shorts = kernel->RunsOf("Short");
    ASSERT_EQ(shorts.size(), 1u);
    ASSERT_EQ(shorts[0].in.stack.size(), 2u);
    EXPECT_EQ(shorts[0].in.stack[1], 7u);
}

TEST_F(X86DebuggeeCallsTest, CallsThatFailOrAreNotMade) {
    // A routine the linker dropped: nothing reaches the kernel's call.
    EXPECT_EQ(Eval("Gone"), "Function to be called, Gone, was eliminated by linker");
    EXPECT_TRUE(kernel->runs.empty());
    EXPECT_TRUE(kernel->handedBack.empty());
    // The request is closed although no call was made, and unlike the next case no token is handed
    // back.
    EXPECT_EQ(kernel->Count("doneFuncCall"), 1);

    // Over 1024 bytes of arguments: nothing runs and the kernel gets its token back.
    EXPECT_EQ(Eval("Huge(Big)"), "Expression illegal in evaluator");
    EXPECT_TRUE(kernel->runs.empty());
    EXPECT_EQ(kernel->handedBack, std::vector<dbeval32::ADDRESS>{kToken});
    EXPECT_EQ(kernel->Count("startFuncCall"), kernel->Count("doneFuncCall"));

    // A callee that fails: its status from ECX, EAX and EDX as the data.
    ExprValue failed{};
    FormatSpec format;
    InitFormat(&format);
    EXPECT_EQ(ExprEval("Fails", &failed, &format, 1), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(failed.error), 0xC0000005u);
    EXPECT_EQ(failed.errorArg1, 0x1234u);
    EXPECT_EQ(failed.errorArg2, 0x5678u);

    // A kernel that cannot call at all.
    kernel->funcCallReturn = 0;
    EXPECT_EQ(Eval("Add(1, 2)"), "Inaccessible value");
    kernel->funcCallReturn = kToken;
}

TEST_F(X86DebuggeeCallsTest, SmallResultsAreExtendedByTheirLowerBound) {
    // A negative lower bound makes the byte signed: 0x9C is -100, where an unsigned reading would
    // give 156.
    EXPECT_EQ(Eval("Small"), "-100");
    // A lower bound of 0 makes it unsigned: 0xC8 is 200, where a signed reading would give -56.
    EXPECT_EQ(Eval("Tiny"), "200");
}

TEST_F(X86DebuggeeCallsTest, APropertyIsReadThroughItsGetter) {
    // The getter is virtual, so this read also goes through the instance's table.
    EXPECT_EQ(Eval("Thing.Size"), "42");
    std::vector<X86CallKernel::Run> runs = kernel->RunsOf("GetSize");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].in.eax, kThingInstance);
}

TEST_F(X86DebuggeeCallsTest, AStringIsAssignedThroughItsRunTimeHelper) {
    Change("U", "'hi'");
    std::vector<X86CallKernel::Run> asg = kernel->RunsOf("@UStrAsg");
    ASSERT_EQ(asg.size(), 1u);
    EXPECT_EQ(asg[0].in.eax, address["U"]);
    // The source is a copy on the debuggee's stack: header (code page, element size, count,
    // length), the characters and their terminator; the helper gets its characters.
    std::vector<std::uint8_t> copy(18);
    kernel->getDebugMem(asg[0].in.edx - 12, copy.data(), 18);
    EXPECT_EQ(copy,
              (std::vector<std::uint8_t>{0xB0, 0x04, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'h', 0, 'i', 0, 0, 0}));
    EXPECT_EQ(kernel->Dword(address["U"]), asg[0].in.edx);
    // The variable now points at the copy on the stack, and reading it back shows that those bytes
    // are still there after the request.
    EXPECT_EQ(Eval("U"), "'hi'");
}

TEST_F(X86DebuggeeCallsTest, AnInterfaceCastAssignsANewHeapBlockThroughTheHelper) {
    // An interface type built by hand, with zero in the fields not set below. The GUID bytes A0 to
    // AF all differ, so a shifted or reordered copy would be noticed.
    auto* intf = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
    intf->form = kFormInterface;
    intf->size = 4;
    for (int i = 0; i < 16; ++i) intf->st.intf.guid[i] = static_cast<std::uint8_t>(0xA0 + i);
    ExprValue source{}, result{};
    // Any non-zero number will do as the reference, since the helper's callee only stores it and
    // never follows it.
    source.value = 0x12345678;
    IntfCast(&source, intf, &result);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(PointerOfValue(result, intf), 0x12345678u) << "the value is fetched from the assigned block";
    std::vector<X86CallKernel::Run> block = kernel->RunsOf("@GetMem");
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].in.eax, 4u) << "a 32-bit interface reference";
    std::vector<X86CallKernel::Run> cast = kernel->RunsOf("@IntfCast");
    ASSERT_EQ(cast.size(), 1u);
    EXPECT_EQ(result.location.kind, kLocDebuggee);
    // The helper's destination and the result's location must be the same block, or the fetched
    // value would come from elsewhere.
    EXPECT_EQ(cast[0].in.eax, result.location.address);
    EXPECT_EQ(cast[0].in.edx, 0x12345678u);
    std::uint8_t guid[16];
    // The GUID belongs to the evaluator, so the helper can be given only the address of a copy in
    // the debuggee's memory.
    ASSERT_EQ(kernel->getDebugMem(cast[0].in.ecx, guid, 16), 16u);
    EXPECT_EQ(std::memcmp(guid, intf->st.intf.guid, 16), 0);

    ExprValue nil{};
    // The result of the first cast is passed in again, so its old value must be replaced by nil
    // and not merely left alone.
    IntfCast(&nil, intf, &result);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(PointerOfValue(result, intf), 0u);
    EXPECT_EQ(kernel->RunsOf("@IntfCast").size(), 1u) << "nil needs no helper";
}

}  // namespace

#endif
