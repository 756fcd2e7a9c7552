// Calls into a debuggee that really runs them: the unit's routines are mingw-built functions of a
// fixture library in the unicorn emulator, whose results show where they found their arguments,
// and the run-time helpers are nasm stand-ins that log their argument registers. Watches are
// evaluated as the kernel asks for them and formatted by the evaluator's own formatter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "call_frames.h"
#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debugger_expressions.h"
#include "debuggee_calls.h"
#include "debuggee_binding.h"
#include "debuggee_values_read.h"
#include "evaluator_operations.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "evaluator_session_fixture.h"
#include "expression_evaluation.h"
#include "expression_values.h"
#include "library_lifecycle.h"
#include "process_lifecycle.h"
#include "process_state.h"
#include "runtime_helper_calls.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unicorn_debuggee.h"

#ifndef QX_TARGET_X86

namespace {

constexpr char kUnitSource[] =
    "unit W;\ninterface\n"
    "type TPair = record A, B: Integer; end; TTriple = record A, B, C: Integer; end;\n"
    "  TNames = array[0..2] of string;\n"
    "  TThing = class function Name: string; virtual; end;\n"
    "function Mix(A: Integer; B: Double): Double;\n"
    "function Half(X: Single): Single;\n"
    "function Five(A, B, C, D, E: Int64): Int64;\n"
    "function Weighted(A01, A02, A03, A04, A05, A06, A07, A08, A09, A10, A11, A12, A13, A14, A15, A16, A17, A18, A19, "
    "A20, A21, A22, A23, A24, A25, A26, A27, A28, A29, A30, A31, A32, A33, A34: Int64): Int64;\n"
    "function Weighted35(A01, A02, A03, A04, A05, A06, A07, A08, A09, A10, A11, A12, A13, A14, A15, A16, A17, A18, "
    "A19, A20, A21, A22, A23, A24, A25, A26, A27, A28, A29, A30, A31, A32, A33, A34, A35: Int64): Int64;\n"
    "function MakePair(A, B: Integer): TPair;\n"
    "function MakeTriple(A, B, C: Integer): TTriple;\n"
    "function Names: TNames;\n"
    "function RawBits(C: Currency): Int64;\n"
    "function Gone: Integer;\n"
    "function Len(S: string): Integer;\n"
    "function WLen(S: WideString): Integer;\n"
    "function TripleSum(T: TTriple): Integer;\n"
    "var Thing: TThing; Nobody, Some: TObject; I: Integer;\n"
    "implementation\n"
    "function TThing.Name: string; begin end;\n"
    "function Mix(A: Integer; B: Double): Double; begin end;\n"
    "function Half(X: Single): Single; begin end;\n"
    "function Five(A, B, C, D, E: Int64): Int64; begin end;\n"
    "function Weighted(A01, A02, A03, A04, A05, A06, A07, A08, A09, A10, A11, A12, A13, A14, A15, A16, A17, A18, A19, "
    "A20, A21, A22, A23, A24, A25, A26, A27, A28, A29, A30, A31, A32, A33, A34: Int64): Int64; begin end;\n"
    "function Weighted35(A01, A02, A03, A04, A05, A06, A07, A08, A09, A10, A11, A12, A13, A14, A15, A16, A17, A18, "
    "A19, A20, A21, A22, A23, A24, A25, A26, A27, A28, A29, A30, A31, A32, A33, A34, A35: Int64): Int64; begin end;\n"
    "function MakePair(A, B: Integer): TPair; begin end;\n"
    "function MakeTriple(A, B, C: Integer): TTriple; begin end;\n"
    "function Names: TNames; begin end;\n"
    "function RawBits(C: Currency): Int64; begin end;\n"
    "function Gone: Integer; begin end;\n"
    "function Len(S: string): Integer; begin end;\n"
    "function WLen(S: WideString): Integer; begin end;\n"
    "function TripleSum(T: TTriple): Integer; begin end;\n"
    "end.\n";

// The unit's routines and the fixture's functions that stand for them.
const std::map<std::string, std::string> kRoutines = {
    {"Mix", "Mix"},
    {"Half", "Half"},
    {"Five", "Five"},
    {"Weighted", "Weighted"},
    {"Weighted35", "Weighted"},
    {"MakePair", "MakePair"},
    {"MakeTriple", "MakeTriple"},
    {"Names", "Names"},
    {"RawBits", "RawBits"},
    {"Len", "StringFacts"},
    {"WLen", "StringFacts"},
    {"TripleSum", "TripleSum"},
};
// The run-time helpers by the names the evaluator asks for.
const std::map<std::string, std::string> kHelpers = {
    {"@UStrClr", "FakeUStrClr"},
    {"@UStrArrayClr", "FakeUStrArrayClr"},
    {"@LStrClr", "FakeLStrClr"},
    {"@FinalizeArray", "FakeFinalizeArray"},
    {"@FinalizeRecord", "FakeFinalizeRecord"},
    {"@IsClass", "FakeIsClass"},
    {"@IntfCast", "FakeIntfCast"},
    {"@GetMem", "FakeGetMem"},
};

constexpr std::uint64_t kThingVar = 0x10100;
constexpr std::uint64_t kNobodyVar = 0x10108;
constexpr std::uint64_t kIVar = 0x10110;
constexpr std::uint64_t kSomeVar = 0x10118;
constexpr std::uint64_t kThingInstance = 0x10800;
constexpr std::uint64_t kThingTable = 0x10900;

UnicornDebuggee* debuggee = nullptr;
using debuggee_binding::DebuggeeBoundTest;
using debuggee_binding::helperSymbols;
using debuggee_binding::places;
using debuggee_binding::unit;

struct Logged {
    std::string helper;
    std::uint64_t rcx, rdx, r8, r9;
};

class DebuggeeCallsTest : public DebuggeeBoundTest {
protected:
    void SetUp() override {
        DebuggeeBoundTest::SetUp();
        kernel = std::make_unique<UnicornDebuggee>(CALL_FIXTURE_LIBRARY, CALL_FIXTURE_SYMBOLS);
        ASSERT_EQ(kernel->Problem(), "");
        debuggee = kernel.get();
        CompilerInit0();
        InstallUnitUseServices();
        Source("System", "unit System; interface type TObject = class end; implementation end.");
        Source("SysInit", "unit SysInit; interface implementation end.");
        Source("W", kUnitSource);
        unit = Compile("W");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        for (const auto& [routine, function] : kRoutines) Link(routine, function);
        Symbol* gone = Own(unit, "Gone");
        ASSERT_NE(gone, nullptr);
        gone->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
        places.clear();
        Place("Thing", kThingVar);
        Place("Nobody", kNobodyVar);
        Place("I", kIVar);
        Place("Some", kSomeVar);
        kernel->Put(kThingVar, kThingInstance);
        kernel->Put(kNobodyVar, std::uint64_t{0});
        kernel->Put(kSomeVar, kThingInstance);
        kernel->Put(kThingInstance, kThingTable);
        kernel->Put<std::int32_t>(kIVar, 5);
        kernel->Put<std::int32_t>(kIVar + 4, 0x7777);  // what follows I does not belong to it

        ASSERT_TRUE(BindHelpers(*kernel, kHelpers));
        StartSession(*kernel);
        mark = kernel->nextStack;
        kernel->log.clear();
    }
    void TearDown() override {
        processState.apiDepth = 0;
        unsetenv("DISABLE_FCALL_X64");
        EndEvaluatorSession();
        debuggee = nullptr;
        kernel.reset();
        DebuggeeBoundTest::TearDown();
    }
    void Link(const std::string& routine, const std::string& function) {
        Symbol* s = Own(unit, routine.c_str());
        ASSERT_NE(s, nullptr) << routine;
        s->value = kernel->Address(function);
        s->flags |= kSymFlagUsed;
        ASSERT_NE(s->value, 0u) << function;
    }
    void Place(const char* name, std::uint64_t address) {
        Symbol* s = Own(unit, name);
        ASSERT_NE(s, nullptr) << name;
        PlaceSymbol(s, address);
    }
    // A symbol with a debug location, at address.
    static void PlaceSymbol(Symbol* s, std::uint64_t address) {
        s->flags = static_cast<std::uint8_t>((s->flags & ~6) | 0x18 | 2);
        places[s] = address;
    }
    struct Answer {
        std::uint32_t result;
        std::string text;
    };
    Answer Eval(const std::string& expr) {
        char text[256];
        std::memset(text, 'z', sizeof text);
        std::int32_t modifiable = 0;
        EvalAddress address = 0;
        std::int32_t size = 0;
        Answer a{};
        a.result = Evaluate(expr.c_str(), text, sizeof text, &modifiable, 1, nullptr, nullptr, &address, &size);
        a.text = text;
        return a;
    }
    // The helpers called since the last look, with their registers.
    std::vector<Logged> HelperLog() {
        std::uint64_t log = kernel->Address("helper_log");
        std::uint64_t count = kernel->Word(log);
        std::vector<Logged> entries;
        for (; seen < count; ++seen) {
            std::uint64_t at = log + 8 + 40 * (seen % 64);
            entries.push_back({kernel->NameAt(kernel->Word(at)), kernel->Word(at + 8), kernel->Word(at + 16),
                               kernel->Word(at + 24), kernel->Word(at + 32)});
        }
        return entries;
    }
    double Xmm(const dbeval32::REGISTERS& regs, int n) {
        double d;
        std::memcpy(&d, reinterpret_cast<const std::uint8_t*>(&regs) + 324 + 16 * n, 8);
        return d;
    }
    // Where TThing's table holds the code of its virtual method Name; 0 when it has none.
    std::uint64_t NameSlot() {
        Symbol* thing = Own(unit, "TThing");
        for (Symbol* m = thing ? thing->type->st.members : nullptr; m; m = m->next)
            if (std::strcmp(m->name, "Name") == 0 && m->kind == kSymMethod)
                return kThingTable + 8 * static_cast<std::uint64_t>(static_cast<std::int64_t>(m->slot));
        return 0;
    }
    // The registers of every call of the code at address.
    std::vector<dbeval32::REGISTERS> CallsTo(std::uint64_t address) {
        std::vector<dbeval32::REGISTERS> found;
        for (const auto& r : kernel->calls)
            if (r.r64.rip == address) found.push_back(r);
        return found;
    }
    std::uint64_t CalleeArg(int n) { return kernel->Word(kernel->Address("callee_args") + 8 * n); }

    std::unique_ptr<UnicornDebuggee> kernel;
    std::uint64_t mark = 0;
    std::uint64_t seen = 0;
};

std::string Numbers(int from, int to) {
    std::string list;
    for (int i = from; i <= to; ++i) list += (list.empty() ? "" : ", ") + std::to_string(i);
    return list;
}

TEST_F(DebuggeeCallsTest, TheCalleeFindsItsArgumentsWhereTheConventionPutsThem) {
    struct Case {
        std::string expr;
        std::string text;
        std::vector<std::uint64_t> stackWords;
    };
    const Case cases[] = {
        // 1 in RCX and 2.5 in XMM1: a position is either register, never both.
        {"Mix(1, 2.5)", "102.5", {}},
        {"Five(1, 2, 3, 4, 5)", "54321", {5}},
        // 30 stack words, the first stack argument at the highest address of the block.
        {"Weighted(" + Numbers(1, 34) + ")", "13685", {}},
        {"Half(3)", "1.5", {}},
        {"I * 2 + Five(I, 0, 0, 0, 1)", "10015", {1}},
        // A string value copied to the stack: the characters' address, the length before them.
        {"Len('abc')", "3097", {}},
        {"WLen('abc')", "6097", {}},
        // A 12-byte record, the result of another call, passed as the address of a copy.
        {"TripleSum(MakeTriple(1, 2, 3))", "321", {}},
    };
    for (const Case& c : cases) {
        Answer a = Eval(c.expr);
        EXPECT_EQ(a.result, 0u) << c.expr;
        EXPECT_EQ(a.text, c.text) << c.expr;
        ASSERT_FALSE(kernel->blocks.empty()) << c.expr;
        if (c.expr.rfind("Weighted", 0) == 0) {
            std::vector<std::uint64_t> expected;
            for (int i = 34; i >= 5; --i) expected.push_back(static_cast<std::uint64_t>(i));
            EXPECT_EQ(kernel->blocks.back(), expected) << c.expr;
        } else {
            EXPECT_EQ(kernel->blocks.back(), c.stackWords) << c.expr;
        }
    }
    const dbeval32::REGISTERS& mix = kernel->calls[0];
    EXPECT_EQ(mix.r64.rcx, 1u);
    EXPECT_EQ(Xmm(mix, 1), 2.5);
    EXPECT_EQ(mix.r64.rbp, kernel->funcCallReturn) << "the routine returns to the kernel's address";
    EXPECT_EQ(mix.r64.rbx, 0u);
    EXPECT_EQ(kernel->Count("startFuncCall"), kernel->Count("doneFuncCall"));
}

TEST_F(DebuggeeCallsTest, ThirtyOneStackWordsAreNotPassed) {
    Answer a = Eval("Weighted35(" + Numbers(1, 35) + ")");
    EXPECT_EQ(a.text, "Inaccessible value");
    EXPECT_TRUE(kernel->calls.empty());
    EXPECT_EQ(kernel->Count("doneFuncCall"), 1);
}

TEST_F(DebuggeeCallsTest, RecordsComeBackInRaxOrThroughAHiddenPointer) {
    Answer pair = Eval("MakePair(7, -9)");
    EXPECT_EQ(pair.result, 0u);
    EXPECT_EQ(pair.text, "(7, -9)");
    ASSERT_EQ(kernel->calls.size(), 1u);
    EXPECT_EQ(kernel->calls[0].r64.rcx, 7u) << "no hidden pointer for 8 bytes";

    Answer triple = Eval("MakeTriple(1, 2, 3)");
    EXPECT_EQ(triple.text, "(1, 2, 3)");
    ASSERT_EQ(kernel->calls.size(), 2u);
    const regs64& r = kernel->calls[1].r64;
    EXPECT_LT(r.rcx, mark) << "the temporary lies below the request's stack mark";
    EXPECT_GE(r.rcx, kernel->nextStack);
    EXPECT_EQ(r.rdx, 1u);
    EXPECT_EQ(r.r8, 2u);
    EXPECT_EQ(r.r9, 3u);
}

TEST_F(DebuggeeCallsTest, AStringMethodGetsSelfAndItsTemporaryWhichIsClearedOnce) {
    // Only the method's own slot of the table leads to the function.
    std::uint64_t slot = NameSlot();
    ASSERT_NE(slot, 0u);
    kernel->Put(slot, kernel->Address("ThingName"));

    Answer a = Eval("Thing.Name");
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.text, "'Thing'");
    std::vector<dbeval32::REGISTERS> calls = CallsTo(kernel->Address("ThingName"));
    ASSERT_EQ(calls.size(), 1u);
    std::uint64_t temporary = calls[0].r64.rdx;
    EXPECT_EQ(calls[0].r64.rcx, kThingInstance);
    EXPECT_EQ(CalleeArg(0), kThingInstance);
    EXPECT_EQ(CalleeArg(1), temporary);
    EXPECT_LT(temporary, mark);
    std::vector<Logged> cleared = HelperLog();
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].helper, "FakeUStrClr");
    EXPECT_EQ(cleared[0].rcx, temporary);
    EXPECT_EQ(kernel->Word(temporary), 0u) << "the helper ran on the temporary";

    Answer twice = Eval("Thing.Name + Thing.Name");
    EXPECT_EQ(twice.text, "'ThingThing'");
    cleared = HelperLog();
    ASSERT_EQ(cleared.size(), 2u);
    EXPECT_EQ(cleared[0].helper, "FakeUStrClr");
    EXPECT_EQ(cleared[1].helper, "FakeUStrClr");
    EXPECT_NE(cleared[0].rcx, cleared[1].rcx);

    // The next request gives the whole stack back.
    Eval("I");
    EXPECT_EQ(kernel->nextStack, mark);
    EXPECT_TRUE(HelperLog().empty()) << "nothing is finalized twice";
}

TEST_F(DebuggeeCallsTest, AStaticArrayOfStringsIsClearedByOneArrayHelperCall) {
    Answer a = Eval("Names");
    EXPECT_EQ(a.result, 0u) << a.text;
    std::vector<dbeval32::REGISTERS> calls = CallsTo(kernel->Address("Names"));
    ASSERT_EQ(calls.size(), 1u);
    std::uint64_t temporary = calls[0].r64.rcx;
    EXPECT_EQ(CalleeArg(0), temporary);
    std::vector<Logged> cleared = HelperLog();
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].helper, "FakeUStrArrayClr");
    EXPECT_EQ(cleared[0].rcx, temporary);
    EXPECT_EQ(cleared[0].rdx, 3u);
}

TEST_F(DebuggeeCallsTest, CallsThatAreNotMade) {
    setenv("DISABLE_FCALL_X64", "1", 1);
    EXPECT_EQ(Eval("Mix(1, 2.5)").text, "Inaccessible value");
    EXPECT_EQ(kernel->Count("startFuncCall"), 0) << "nothing at all reaches the kernel";
    unsetenv("DISABLE_FCALL_X64");

    kernel->funcCallReturn = 0;
    EXPECT_EQ(Eval("Mix(1, 2.5)").text, "Inaccessible value");
    EXPECT_EQ(kernel->Count("startFuncCall"), 1);
    EXPECT_EQ(kernel->Count("doneFuncCall"), 0) << "a call the kernel did not prepare is not ended";
    kernel->funcCallReturn = kernel->memBase + 0x80;

    EXPECT_EQ(Eval("Gone").text, "Function to be called, Gone, was eliminated by linker");
    EXPECT_EQ(kernel->Count("doneFuncCall"), 1);

    // A routine that faults: the kernel answers false.
    kernel->Put(NameSlot(), std::uint64_t{0x10});
    EXPECT_EQ(Eval("Thing.Name").text, "Inaccessible value");
    EXPECT_EQ(CallsTo(0x10).size(), 1u);
    EXPECT_EQ(kernel->Count("startFuncCall"), kernel->Count("doneFuncCall") + 1)
        << "only the call without a return address is not ended";
}

TEST_F(DebuggeeCallsTest, AnIsTestOnNilAsksTheHelperAndAnswersFalse) {
    // The class operand is the class's method table, which an instance's first word names.
    Symbol* thing = Own(unit, "TThing");
    ASSERT_NE(thing, nullptr);
    Symbol* table = thing->type->st.cls.vmtSym;
    ASSERT_NE(table, nullptr);
    table->value = kThingTable;
    PlaceSymbol(table, kThingTable);

    Answer a = Eval("Nobody is TThing");
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.text, "False");
    std::vector<Logged> calls = HelperLog();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].helper, "FakeIsClass");
    EXPECT_EQ(calls[0].rcx, 0u);
    EXPECT_EQ(calls[0].rdx, kThingTable);

    Answer is = Eval("Some is TThing");
    EXPECT_EQ(is.text, "True");
    calls = HelperLog();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rcx, kThingInstance);
    EXPECT_EQ(calls[0].rdx, kThingTable);
}

TEST_F(DebuggeeCallsTest, ACurrencyArgumentIsItsRawCount) {
    Answer a = Eval("RawBits(1.5)");
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.text, "15000");
}

TEST_F(DebuggeeCallsTest, AnInterfaceCastAssignsANewHeapBlockThroughTheHelper) {
    auto* intf = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
    intf->form = kFormInterface;
    intf->size = 8;
    for (int i = 0; i < 16; ++i) intf->st.intf.guid[i] = static_cast<std::uint8_t>(0xA0 + i);
    ExprValue source{}, result{};
    VDSetValue64(&source, 0x12345678);
    IntfCast(&source, intf, &result);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(VDGetValue64(result), 0x12345678u) << "the value is fetched from the assigned block";
    std::vector<Logged> calls = HelperLog();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].helper, "FakeGetMem");
    EXPECT_EQ(calls[0].rcx, 8u);
    EXPECT_EQ(calls[1].helper, "FakeIntfCast");
    EXPECT_EQ(calls[1].rcx, result.location.address);
    EXPECT_EQ(result.location.kind, kLocDebuggee);
    EXPECT_EQ(calls[1].rdx, 0x12345678u);
    std::uint8_t guid[16];
    ASSERT_EQ(kernel->getDebugMem(calls[1].r8, guid, 16), 16u);
    EXPECT_EQ(std::memcmp(guid, intf->st.intf.guid, 16), 0);

    ExprValue nil{};
    VDSetValue64(&nil, 0);
    IntfCast(&nil, intf, &result);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(VDGetValue64(result), 0u);
    EXPECT_TRUE(HelperLog().empty()) << "nil needs no helper";
}

// A nested routine and its enclosing one, as the symbol tables chain them.
class NestedCallTest : public DebuggeeCallsTest {
protected:
    Symbol* Routine(const char* name, std::int8_t level, std::uint8_t flags, std::uint32_t procFlags, Symbol* next) {
        auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + 16));
        s->kind = kSymProc;
        s->level = level;
        s->flags = flags;
        std::strcpy(s->name, name);
        s->next = next;
        auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        t->form = kFormProcedure;
        t->size = 8;
        t->proc.resultType = StdType(kStdInt64);
        t->proc.routineFlags = procFlags;
        s->type = t;
        return s;
    }
    void Frames(std::initializer_list<std::pair<Symbol*, std::uint64_t>> frames) {
        ResetCallFrames();
        for (const auto& [routine, rbp] : frames) {
            GrowCallFramesIfNeeded();
            CallFrame& f = CallFrames()[processState.frameCount++];
            f = CallFrame{};
            f.routine = routine;
            f.rbp = rbp;
        }
    }
    ExprValue Call(Symbol* routine, std::int64_t argument) {
        Node* call = MakeOp(kNodeCall, StdType(kStdInt64), SymNode(routine),
                            MakeArgList1(MakeLongConst(StdType(kStdInt64), argument)));
        ExprValue result{};
        EvaluateCall(call, &result);
        return result;
    }
    static std::int64_t Cell(const ExprValue& v) {
        return ValuePtr(v) ? *static_cast<const std::int64_t*>(ValuePtr(v)) : -1;
    }
};

TEST_F(NestedCallTest, TheEnclosingRoutinesFrameIsTheStaticLink) {
    Symbol* other = Routine("Other", 0, kSymFlagUsed, 0, nullptr);
    Symbol* outer = Routine("Outer", 0, kSymFlagUsed, 0, other);
    Symbol* inner = Routine("Inner", 1, kSymFlagUsed | 0x80, 0, outer);
    inner->value = kernel->Address("Nested");
    // The innermost activation of the enclosing routine gives the link.
    Frames({{inner, 0x9000}, {other, 0x9100}, {outer, 0x9200}, {outer, 0x9300}});
    ExprValue r = Call(inner, 7);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(Cell(r), 0x9207);
    ASSERT_EQ(kernel->calls.size(), 1u);
    EXPECT_EQ(kernel->calls[0].r64.rcx, 0x9200u);
    EXPECT_EQ(kernel->calls[0].r64.rdx, 7u);

    // Self beside the static link: there is nothing to pass for it.
    Symbol* method = Routine("Method", 1, kSymFlagUsed | 0x80, kProcFlagHasSelf, outer);
    method->value = kernel->Address("Nested");
    EXPECT_EQ(Call(method, 7).error, 3);
    EXPECT_EQ(kernel->calls.size(), 1u);
}

}  // namespace

#endif
