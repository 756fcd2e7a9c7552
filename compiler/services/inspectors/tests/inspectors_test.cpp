// Inspector windows over the library's engine: handles checked against the open inspectors before
// anything of them is read, binding once, the kind of the inspected value, the texts of type, value
// and address (with the pointer a pointer-like value holds), refreshing after the debuggee has left
// the bound frame, the error texts, the frame found again on a rebuilt call stack and the symbols
// shown as local variables.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "call_frames.h"
#include "compile_fixture.h"
#include "debug_symbol_services.h"
#include "debugger_symbol_lookup.h"
#include "evaluator_engine.h"
#include "evaluator_output.h"
#include "evaluator_session_fixture.h"
#include "fake_kernel.h"
#include "inspector_items.h"
#include "inspectors.h"
#include "library_lifecycle.h"
#include "memory.h"
#include "process_lifecycle.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"

// Named, so that the unity build keeps these fixtures apart from their neighbours'.
namespace inspector_tests {
namespace {

constexpr std::uint64_t kModuleBlock = 0x10000;
// The pointer stored in the variable Obj. It reappears as the second number of Obj's address text,
// "$10170 : $12340".
constexpr std::uint64_t kObject = 0x12340;

// The variables differ in form so that they fall into different inspector kinds: a pointer to a
// record counts as an object, a pointer to an array as a scalar. Proc has exactly two locals, a
// number the locals tests rely on.
const char* const kUnitV =
    "unit V;\n"
    "interface\n"
    "type\n"
    "  TRec = record A, B, C: Integer; end;\n"
    "  PRec = ^TRec;\n"
    "  TArr = array[0..3] of Integer;\n"
    "  PArr = ^TArr;\n"
    "  TNotify = procedure(X: Integer) of object;\n"
    "  TThing = class Field: Integer; end;\n"
    "var\n"
    "  I: Integer;\n"
    "  R: TRec;\n"
    "  PR: PRec;\n"
    "  PA: PArr;\n"
    "  M: TNotify;\n"
    "  Obj: TThing;\n"
    "procedure Proc;\n"
    "implementation\n"
    "procedure Proc;\n"
    "var Alpha, Beta: Integer;\n"
    "begin end;\n"
    "end.\n";

struct VarAt {
    const char* name;
    std::uint64_t offset;
};
// SetUp writes memory at some of these offsets with literal numbers, and the address tests spell
// out the sums, so moving a variable means changing those as well. R takes 12 bytes from 0x110,
// which ends before PR.
constexpr VarAt kVariables[] = {{"I", 0x100}, {"R", 0x110}, {"PR", 0x130}, {"PA", 0x140}, {"M", 0x150}, {"Obj", 0x170}};

class InspectorsTest : public CompileTest {
protected:
    // The order matters: System is supplied before V is compiled, the symbols are placed and the
    // services and kernel installed before the process starts, and the evaluation state is opened
    // last because it needs a started process.
    void SetUp() override {
        CompileTest::SetUp();
        CompilerInit0();
        InstallUnitUseServices();
        AddRuntimeUnits();
        Source("System",
               "unit System; interface type TObject = class end; IInterface = interface end; "
               "TClassHelperBase = class end; implementation end.");
        Source("V", kUnitV);
        unit = Compile("V");
        ASSERT_NE(unit, nullptr) << ::testing::PrintToString(Messages());
        // Each variable is placed by hand: its offset goes into the symbol's value and the symbol
        // is marked present, so that an expression naming it resolves to an address in the fake
        // kernel's memory.
        for (const VarAt& v : kVariables) {
            Symbol* s = Own(unit, v.name);
            ASSERT_NE(s, nullptr) << v.name;
            s->value = v.offset;
            s->flags |= kSymPresent;
        }
        proc = nullptr;
        // The name alone does not settle it: the entry must also have a procedure type whose
        // params are set. The loop has no break, so the last match in the list is the one kept,
        // and every frame of SetCallStack gets it as its routine.
        for (Symbol* s = unit->unitScope->symList; s; s = s->next)
            if (s->kind == kSymProc && std::strcmp(s->name, "Proc") == 0 && s->type &&
                s->type->form == kFormProcedure && s->type->proc.params)
                proc = s;
        ASSERT_NE(proc, nullptr);
        kernel.Put<std::int32_t>(kModuleBlock + 0x100, 41);
        kernel.Put<std::uint64_t>(kModuleBlock + 0x130, kModuleBlock + 0x110);
        kernel.Put<std::uint64_t>(kModuleBlock + 0x170, kObject);
        debugSymbolServices.lookupSymbol = LookupAtExecutionPoint;
        debugSymbolServices.findExecutionUnit = ExecutionUnit;
        // Every symbol belongs to block 0 and every block has the same load base, which leaves a
        // symbol's value as the only thing that tells two addresses apart.
        debugSymbolServices.blockOfSymbol = [](Symbol*) { return 0; };
        debugSymbolServices.blockLoadBase = [](std::int32_t) { return kModuleBlock; };
        evalClientOps = &kernel;
        StartProcess();
        ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
    }
    // Tests may leave inspectors open, since this loop closes whatever is still listed. It ends
    // only because InspectorDestroy takes the record off openInspectors, and it runs while the
    // evaluator session and the compiled unit still exist.
    void TearDown() override {
        while (openInspectors) InspectorDestroy(openInspectors);
        processState.currentFrame = nullptr;
        EndEvaluatorSession();
        CompileTest::TearDown();
    }
    // A call stack of the given activations of Proc, innermost first.
    struct Activation {
        // Becomes the frame's physicalNumber, which callers pass to name a frame. It is not the
        // index in the stack: a list may hold the numbers 1, 3 and 4.
        std::int32_t number;
        std::uint64_t rsp;
        // Stored as returnAddressAt, which InspectorSetFrame records as the frame base.
        std::uint64_t base;
    };
    // Replaces the whole stack, as a new stop would. Each entry is cleared before it is filled,
    // and all get the same unit and routine, so only number, stack pointer and base distinguish
    // them. An empty list leaves a frame count of 0.
    void SetCallStack(const std::vector<Activation>& activations) {
        ResetCallFrames();
        CallFrame* frames = CallFrames();
        for (std::size_t i = 0; i < activations.size(); ++i) {
            frames[i] = CallFrame{};
            frames[i].unit = unit;
            frames[i].routine = proc;
            frames[i].physicalNumber = activations[i].number;
            frames[i].rsp = activations[i].rsp;
            frames[i].returnAddressAt = activations[i].base;
        }
        processState.frameCount = static_cast<std::int32_t>(activations.size());
    }
    // Returns the inspector even when an evaluation error was expected, because a failed
    // expression can still leave it bound. The text lives in a local copy that is gone on return,
    // so a later refresh has to work from what the inspector itself kept.
    void* Bound(const char* expr, int expected = 0) {
        void* insp = InspectorCreate();
        EXPECT_NE(insp, nullptr);
        std::string text = expr;
        EXPECT_EQ(InspectorInspect(insp, text.data(), CodePos{}), expected) << expr;
        return insp;
    }

    FakeKernel kernel;
    UnitRecord* unit = nullptr;
    Symbol* proc = nullptr;
};

// Every answer a handle that is not an open inspector gets, without the record being read.
void ExpectRefused(void* handle) {
    char text[] = "I";
    EXPECT_EQ(InspectorVerify(handle), 1);
    EXPECT_EQ(InspectorGetFlags(handle), 0u);
    EXPECT_EQ(InspectorGetKind(handle), static_cast<unsigned>(IK_ERROR));
    // This call has no error code of its own, so 0 stands for refusal both when the options are
    // queried and when they are set.
    EXPECT_EQ(InspectorSetDisplayOptions(handle, IDF_CURRFLAGS), 0u);
    EXPECT_EQ(InspectorSetDisplayOptions(handle, IDF_METHODS), 0u);
    EXPECT_EQ(InspectorRefresh(handle), 1);
    EXPECT_EQ(InspectorInspect(handle, text, CodePos{}), 1);
    EXPECT_EQ(InspectorInspectLocals(handle, CodePos{}, 1), 1);
    for (const char* got : {InspectorGetTitleLine(handle), InspectorGetOriginalString(handle),
                            InspectorGetTypeName(handle), InspectorGetValue(handle), InspectorGetAddress(handle)})
        EXPECT_STREQ(got, "(none)");
    CodePos pos = InspectorGetSourcePos(handle);
    // Or-ing the three fields gives 0 only if each of them is 0.
    EXPECT_EQ(pos.file_index | pos.line_no | pos.symtab_no, 0u);
    // A second destroy of the same handle ends here too: it reports 1 instead of freeing the
    // record again.
    EXPECT_EQ(InspectorDestroy(handle), 1);
}

TEST_F(InspectorsTest, HandlesThatAreNoOpenInspectorAreRefusedUnread) {
    // Destroyed: the record is freed, so only the list may be consulted.
    void* destroyed = Bound("I");
    ASSERT_EQ(InspectorDestroy(destroyed), 0);
    ExpectRefused(destroyed);
    // Foreign: a record with the right magic that the library never made.
    auto* forged = new InspectorBlock{};
    // Magic and flags are those of a bound inspector, so a check of the record's contents alone
    // would accept it. It is refused because it is not in the list of open inspectors.
    forged->magic = kInspectorMagic;
    forged->flags = IF_BOUND | IF_LANG_PASCAL;
    ExpectRefused(forged);
    delete forged;
    ExpectRefused(nullptr);
    // A live inspector is untouched by the others' removal.
    void* a = Bound("I");
    // Created between a and c, so b is the middle entry whichever end of the list new inspectors
    // join. Removing it must keep both neighbours linked.
    void* b = Bound("I");
    void* c = Bound("I");
    EXPECT_EQ(InspectorDestroy(b), 0);
    EXPECT_EQ(InspectorVerify(a), 0);
    EXPECT_EQ(InspectorVerify(c), 0);
    EXPECT_EQ(InspectorVerify(b), 1);
}

TEST_F(InspectorsTest, AnExpressionIsBoundOnceAndNotBeyondItsLength) {
    void* insp = InspectorCreate();
    // Verify answers 1 for an inspector that is open but not yet bound, the same answer a refused
    // handle gets.
    EXPECT_EQ(InspectorVerify(insp), 1);
    EXPECT_STREQ(InspectorGetTitleLine(insp), "(none)");
    EXPECT_EQ(InspectorInspect(insp, nullptr, CodePos{}), 1);
    // One "I" and 4095 blanks make 4096 characters, which fill the buffer and leave no room for
    // the terminator. Trailing blanks do not alter the expression, so the shortened text below
    // still evaluates to 41.
    std::string tooLong = "I" + std::string(kInspectorBufferSize - 1, ' ');
    ASSERT_EQ(tooLong.size(), 4096u);
    EXPECT_EQ(InspectorInspect(insp, tooLong.data(), CodePos{}), 1);
    // A refused text leaves the inspector unbound, which is why the next attempt on the same
    // handle can succeed.
    EXPECT_EQ(InspectorVerify(insp), 1);
    std::string longest = tooLong.substr(0, kInspectorTextMax);
    EXPECT_EQ(InspectorInspect(insp, longest.data(), CodePos{7, 8, 9}), 0);
    EXPECT_EQ(InspectorVerify(insp), 0);
    EXPECT_EQ(InspectorGetSourcePos(insp).line_no, 8u);
    EXPECT_STREQ(InspectorGetValue(insp), "41");
    // A second binding changes nothing.
    char other[] = "R";
    EXPECT_EQ(InspectorInspect(insp, other, CodePos{}), 1);
    EXPECT_EQ(InspectorGetOriginalString(insp), longest);
    EXPECT_STREQ(InspectorGetValue(insp), "41");
    EXPECT_EQ(InspectorGetSourcePos(insp).line_no, 8u);
}

TEST_F(InspectorsTest, LocalsOfAFrameAreBoundEvenWhenTheFrameIsNone) {
    SetCallStack({{1, 0x7E000, 0x7E100}});
    struct Case {
        int frame;
        int error;
    };
    // Only frame 1 exists. The numbers 0, -2 and 5 return error 1, yet the inspector is bound as
    // local variables all the same, with its title and kind in place.
    for (Case c : {Case{0, 1}, Case{-2, 1}, Case{5, 1}, Case{1, 0}}) {
        void* insp = InspectorCreate();
        EXPECT_EQ(InspectorInspectLocals(insp, CodePos{}, c.frame), c.error) << c.frame;
        EXPECT_EQ(InspectorVerify(insp), 0) << c.frame;
        EXPECT_STREQ(InspectorGetTitleLine(insp), "local variables");
        EXPECT_EQ(InspectorGetKind(insp), static_cast<unsigned>(IK_OBJECT));
        EXPECT_EQ(InspectorGetFlags(insp) & (IF_BOUND | IF_LOCALVARS), static_cast<unsigned>(IF_BOUND | IF_LOCALVARS));
        char text[] = "I";
        // Binding is used up even where the first call returned an error: neither locals nor an
        // expression can be bound afterwards.
        EXPECT_EQ(InspectorInspectLocals(insp, CodePos{}, 1), 1);
        EXPECT_EQ(InspectorInspect(insp, text, CodePos{}), 1);
    }
}

TEST_F(InspectorsTest, DisplayOptionsAreReadWithoutChange) {
    void* insp = Bound("I");
    EXPECT_EQ(InspectorSetDisplayOptions(insp, IDF_CURRFLAGS), static_cast<unsigned>(IDF_INHERITED));
    // With IDF_CURRFLAGS present the call is a pure query, and the hex bit passed along with it is
    // ignored.
    EXPECT_EQ(InspectorSetDisplayOptions(insp, IDF_CURRFLAGS | IDF_INT_HEX), static_cast<unsigned>(IDF_INHERITED));
    // Setting returns the options that held before, and the new ones replace them: the next query
    // gives IDF_INT_HEX alone, without IDF_INHERITED.
    EXPECT_EQ(InspectorSetDisplayOptions(insp, IDF_INT_HEX), static_cast<unsigned>(IDF_INHERITED));
    EXPECT_EQ(InspectorSetDisplayOptions(insp, IDF_CURRFLAGS), static_cast<unsigned>(IDF_INT_HEX));
    void* unbound = InspectorCreate();
    EXPECT_EQ(InspectorSetDisplayOptions(unbound, IDF_CURRFLAGS), 0u);
}

TEST_F(InspectorsTest, TheKindComesFromTheValuesTypeAndStays) {
    struct Case {
        const char* expr;
        unsigned kind;
    };
    const Case cases[] = {
        {"I", IK_SCALAR}, {"R", IK_OBJECT},   {"PR", IK_OBJECT}, {"PA", IK_SCALAR},
        {"M", IK_OBJECT}, {"Obj", IK_OBJECT}, {"Proc", IK_FUNC},
    };
    for (const Case& c : cases) {
        void* insp = InspectorCreate();
        std::string text = c.expr;
        // The result is left unchecked because only the kind matters here, and it is asked for
        // whatever the binding returned.
        InspectorInspect(insp, text.data(), CodePos{});
        EXPECT_EQ(InspectorGetKind(insp), c.kind) << c.expr;
        // Kept once known, whatever the value becomes.
        static_cast<InspectorBlock*>(insp)->value.type = Own(unit, "TRec")->type;
        EXPECT_EQ(InspectorGetKind(insp), c.kind) << c.expr;
    }
    void* unbound = InspectorCreate();
    EXPECT_EQ(InspectorGetKind(unbound), static_cast<unsigned>(IK_ERROR));
}

TEST_F(InspectorsTest, AValueOfNoInspectableFormLeavesTheKindUnknown) {
    struct Case {
        std::uint8_t form;
        std::uint8_t error;
        bool blank;
    };
    // Untyped: an expression error. A helper or type parameter: an internal error, contained.
    for (Case c : {Case{kFormUntyped, 2, false}, Case{kFormHelper, 1, true}, Case{kFormTypeParam, 1, true},
                   Case{kFormCount, 1, true}}) {
        // Starts from a properly bound inspector and then swaps in a bare type record, so that the
        // form is the only thing classification can stumble over.
        void* handle = Bound("I");
        auto* insp = static_cast<InspectorBlock*>(handle);
        TypeRecord odd{};
        odd.form = c.form;
        insp->value.type = &odd;
        insp->kind = IK_ERROR;  // not classified yet
        EXPECT_EQ(InspectorGetKind(handle), static_cast<unsigned>(IK_ERROR)) << int{c.form};
        EXPECT_EQ(insp->kind, static_cast<std::uint32_t>(IK_ERROR));
        // The error is kept in the inspector and in the global lastInspectorError. An internal
        // error also blanks the inspector, while the expression error for an untyped value does
        // not.
        EXPECT_EQ(insp->error, c.error) << int{c.form};
        EXPECT_EQ(lastInspectorError, c.error);
        EXPECT_EQ((InspectorGetFlags(handle) & IF_BLANK) != 0, c.blank) << int{c.form};
        // The type record is a local of this loop pass, while the inspector stays open until
        // TearDown. The pointer is cleared so that it does not outlast the record.
        insp->value.type = nullptr;
    }
}

TEST_F(InspectorsTest, TextsShowTypeValueAndAddressWithThePointerHeld) {
    struct Case {
        const char* expr;
        const char* address;
    };
    const Case cases[] = {
        {"I", "$10100"},
        {"Obj", "$10170 : $12340"},
        {"PR", "$10130 : $10110"},
        {"R", "$10110"},
    };
    for (const Case& c : cases) {
        void* insp = Bound(c.expr);
        EXPECT_STREQ(InspectorGetAddress(insp), c.address) << c.expr;
    }
    void* i = Bound("I");
    EXPECT_STREQ(InspectorGetTypeName(i), "Integer");
    EXPECT_STREQ(InspectorGetValue(i), "41");
    void* obj = Bound("Obj");
    EXPECT_STREQ(InspectorGetTypeName(obj), "TThing");
}

TEST_F(InspectorsTest, AnExpressionThatDoesNotParseIsAnExpressionError) {
    // The failed parse returns 2 but still binds: Verify answers 0 below, and the inspector is
    // blank rather than unusable.
    void* insp = Bound("I +", 2);
    EXPECT_NE(InspectorGetFlags(insp) & IF_BLANK, 0u);
    EXPECT_EQ(InspectorGetFlags(insp) & IF_MODIFIABLE, 0u);
    EXPECT_STREQ(InspectorGetErrorString(), "expression error");
    EXPECT_EQ(InspectorVerify(insp), 0);
}

TEST_F(InspectorsTest, AVariableInModifiableStorageMakesAModifiableInspector) {
    EXPECT_NE(InspectorGetFlags(Bound("I")) & IF_MODIFIABLE, 0u);
    // The sum is a computed result with no variable behind it, so there is nothing to assign to.
    EXPECT_EQ(InspectorGetFlags(Bound("I+1")) & IF_MODIFIABLE, 0u);
}

TEST_F(InspectorsTest, RefreshingAfterTheFrameIsLeftIsOutOfScope) {
    SetCallStack({{1, 0x7E000, 0x7E100}, {2, 0x7E200, 0x7E300}});
    void* insp = Bound("I");
    // Ties the inspector to activation 1, recording stack pointer 0x7E000 and base 0x7E100.
    InspectorSetFrame(static_cast<InspectorBlock*>(insp), 1);
    kernel.Put<std::int32_t>(kModuleBlock + 0x100, 42);
    EXPECT_EQ(InspectorRefresh(insp), 0);
    EXPECT_STREQ(InspectorGetValue(insp), "42");
    // The debuggee returns from the inner activation.
    SetCallStack({{1, 0x7E200, 0x7E300}});
    // The remaining activation is again number 1 and runs the same routine, but its base is
    // 0x7E300, not 0x7E100. Comparing numbers would wrongly find the frame, so the recorded
    // position has to decide.
    EXPECT_EQ(InspectorRefresh(insp), 3);
    EXPECT_STREQ(InspectorGetErrorString(), "out of scope");
    EXPECT_NE(InspectorGetFlags(insp) & IF_BLANK, 0u);
}

TEST_F(InspectorsTest, LocalsWhoseFrameHasGoneAreRefreshedWithAnError) {
    SetCallStack({{1, 0x7E000, 0x7E100}});
    void* insp = InspectorCreate();
    ASSERT_EQ(InspectorInspectLocals(insp, CodePos{}, 1), 0);
    EXPECT_EQ(InspectorRefresh(insp), 0);
    EXPECT_NE(InspectorGetFlags(insp) & IF_MODIFIABLE, 0u);
    SetCallStack({});
    // With no frame left a locals inspector reports 1, where an expression whose frame was left
    // reports 3. It stays bound.
    EXPECT_EQ(InspectorRefresh(insp), 1);
    EXPECT_STREQ(InspectorGetErrorString(), "precondition violation");
    EXPECT_EQ(InspectorVerify(insp), 0);
}

// The value text of member n, or the inspector's error when it gives none.
std::string MemberValue(void* insp, unsigned n) {
    char* name = nullptr;
    char* type = nullptr;
    char* value = nullptr;
    dbeval32::ADDRESS addr = 0;
    unsigned flags = 0;
    int result = InspectorGetItem(insp, n, &name, &type, &value, &addr, &flags);
    // The prefix keeps an error from being mistaken for a member's text, so comparing with "20"
    // also fails when the read fails.
    if (result != 0) return "error " + std::to_string(result);
    return value ? value : "(no text)";
}

// What the evaluator computed is freed once the debuggee resumes, while inspectors stay open: a
// value that points there must not be read again before the inspector is refreshed at the next
// stop.
TEST_F(InspectorsTest, AnInspectorForgetsItsValueWhenTheDebuggeeResumes) {
    // Fills A, B and C of R with 10, 20 and 30 at 0x110, 0x114 and 0x118. Members count from 0, so
    // member 1 is B and reads "20".
    for (std::int32_t i = 0; i < 3; ++i) kernel.Put<std::int32_t>(kModuleBlock + 0x110 + 4 * i, 10 * (i + 1));
    struct Case {
        const char* expr;
        const char* other;  // evaluated at the next stop before the first is read again
    };
    // All three expressions lead to the same record, directly or through PR, so one expected
    // member value serves every case.
    const Case cases[] = {
        {"PR", "Obj"},
        {"R", "PA"},
        {"PR^", "M"},
    };
    for (const Case& c : cases) {
        void* insp = Bound(c.expr);
        ASSERT_EQ(InspectorGetKind(insp), static_cast<unsigned>(IK_OBJECT)) << c.expr;
        ASSERT_EQ(MemberValue(insp, 1), "20") << c.expr;
        EXPECT_EQ(InspectorGetFlags(insp) & IF_BLANK, 0u);
        // Closing and reopening the evaluation state plays the debuggee resuming and stopping
        // again. The other expression is then evaluated first, so that storage freed at the resume
        // may already be in use when the inspector is read.
        doneEvaluate();
        ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
        Bound(c.other);
        EXPECT_NE(InspectorGetFlags(insp) & IF_BLANK, 0u) << c.expr;
        const auto* block = static_cast<const InspectorBlock*>(insp);
        EXPECT_EQ(block->value.type, nullptr) << c.expr;
        EXPECT_EQ(block->value.node, nullptr) << c.expr;
        EXPECT_EQ(block->value.value, 0u) << c.expr;
        EXPECT_NE(MemberValue(insp, 1), "20") << c.expr << ": a blank inspector shows no member";
        // Refreshing evaluates again at this stop.
        EXPECT_EQ(InspectorRefresh(insp), 0) << c.expr;
        EXPECT_EQ(InspectorGetFlags(insp) & IF_BLANK, 0u);
        EXPECT_EQ(MemberValue(insp, 1), "20") << c.expr;
        EXPECT_EQ(InspectorGetKind(insp), static_cast<unsigned>(IK_OBJECT)) << c.expr;
    }
}

// At a stop no compile provides zones, so each parse makes its own and the next parse frees them.
// Inspectors are evaluated one after another: the parse of one must leave what another's value
// refers to (the type made for a literal) in place.
TEST_F(InspectorsTest, AnInspectorsValueOutlivesTheParsesOfOthers) {
    // The member saved is initialised before the constructor body clears unitZone, so it holds the
    // old zone. The destructor puts it back even when a failed ASSERT leaves the test early, and
    // before TearDown runs.
    struct ZonesOfNoCompile {
        HZDesc* saved = unitZone;
        ZonesOfNoCompile() { unitZone = nullptr; }
        ~ZonesOfNoCompile() { unitZone = saved; }
    } noCompile;
    struct Case {
        const char* expr;
        std::uint8_t form;
        const char* value;
    };
    // The elements 1 and 2 are adjacent, so the set is shown as the range "[1..2]", both before
    // and after a refresh.
    const Case cases[] = {{"'abc'", kFormUnicodeString, "'abc'"}, {"[1, 2]", kFormSet, "[1..2]"}};
    std::vector<void*> inspectors;
    for (const Case& c : cases) inspectors.push_back(Bound(c.expr));
    // Three further parses run before the first two inspectors are looked at. A type kept in a
    // zone shared between parses would be gone by then.
    for (const char* other : {"'xyzzy'", "[3..5]", "I"}) Bound(other);
    for (std::size_t i = 0; i < inspectors.size(); ++i) {
        const Case& c = cases[i];
        TypeRecord* type = static_cast<InspectorBlock*>(inspectors[i])->value.type;
        ASSERT_NE(type, nullptr) << c.expr;
        EXPECT_EQ(type->form, c.form) << c.expr;
        EXPECT_STREQ(InspectorGetValue(inspectors[i]), c.value);
        EXPECT_EQ(InspectorRefresh(inspectors[i]), 0) << c.expr;
        EXPECT_STREQ(InspectorGetValue(inspectors[i]), c.value);
    }
    // Destroying an inspector releases its zones; the others' stay.
    InspectorDestroy(inspectors[0]);
    Bound("'q'");
    EXPECT_EQ(static_cast<InspectorBlock*>(inspectors[1])->value.type->form, kFormSet);
}

// A local-variables inspector keeps no value of the evaluator's: its items are evaluated in the
// frame each time they are read, so resuming leaves it bound and readable at the next stop.
TEST_F(InspectorsTest, LocalsAreReadAgainAfterTheDebuggeeResumes) {
    SetCallStack({{1, 0x7E000, 0x7E100}});
    void* insp = InspectorCreate();
    ASSERT_EQ(InspectorInspectLocals(insp, CodePos{}, 1), 0);
    doneEvaluate();
    ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
    // The same stack pointer and base as before, so the inspector's recorded activation is found
    // again on the new stack.
    SetCallStack({{1, 0x7E000, 0x7E100}});
    Bound("Obj");
    EXPECT_EQ(InspectorRefresh(insp), 0);
    EXPECT_EQ(InspectorGetNofField(insp), 2);
}

// Inspectors evaluate only while the evaluation state of a started process is open, the state
// that holds a stack mark; without a process no mark is ever taken.
TEST_F(InspectorsTest, WithoutAStackMarkNothingIsEvaluated) {
    void* bound = Bound("I");
    doneEvaluate();
    struct Case {
        std::uint8_t state;
        const char* what;
    };
    const Case cases[] = {{kProcStopped, "the state closed"}, {kProcNone, "no process"}, {kProcEnded, "ended"}};
    for (const Case& c : cases) {
        processState.state = c.state;
        ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
        // initEvaluate succeeds in every case, but only a stopped process gets a mark from it.
        // That case therefore has to close the state again to reach a mark of 0.
        if (c.state == kProcStopped) doneEvaluate();
        ASSERT_EQ(processState.stackMark, 0u) << c.what;
        void* insp = InspectorCreate();
        char text[] = "I";
        EXPECT_EQ(InspectorInspect(insp, text, CodePos{}), 1) << c.what;
        EXPECT_EQ(InspectorRefresh(bound), 1) << c.what;
        EXPECT_NE(InspectorGetFlags(bound) & IF_BLANK, 0u) << c.what;
        InspectorDestroy(insp);
    }
    // Once the process counts as stopped and the state is reopened, the inspector bound at the
    // start refreshes normally: the failures in between blanked it but did not unbind it.
    processState.state = kProcStopped;
    ASSERT_EQ(evaluatorEngine.initEvaluate(), 0);
    EXPECT_EQ(InspectorRefresh(bound), 0);
    EXPECT_STREQ(InspectorGetValue(bound), "41");
}

TEST_F(InspectorsTest, ClearingTheStackForgetsAValueInSpaceReservedSinceTheMark) {
    const std::uint64_t mark = processState.stackMark;
    ASSERT_NE(mark, 0u);
    struct Case {
        std::uint8_t kind;
        std::uint64_t below;  // distance below the mark
        std::uint8_t kept;
    };
    // The reserved space is the 0x100 bytes below the mark. An address 0x80 or 0x100 below lies
    // inside, the latter being its lowest byte; 0x101 below and the mark itself lie outside.
    // Register and compiler locations are kept whatever their address.
    const Case cases[] = {
        {kLocDebuggee, 0x80, kLocNowhere}, {kLocDebuggee, 0x100, kLocNowhere}, {kLocDebuggee, 0x101, kLocDebuggee},
        {kLocDebuggee, 0, kLocDebuggee},   {kLocRegister, 0x80, kLocRegister}, {kLocCompiler, 0x80, kLocCompiler},
    };
    for (const Case& c : cases) {
        // Reserved anew in each pass, because clearing gives the space back and returns the stack
        // to the mark.
        kernel.reserveStackSpace(0x100);
        InspectorBlock insp{};
        insp.value.location.kind = c.kind;
        insp.value.location.address = mark - c.below;
        InspectorClearStack(&insp);
        EXPECT_EQ(insp.value.location.kind, c.kept) << c.below;
        // Everything reserved is given back and the mark taken again.
        EXPECT_EQ(kernel.nextStack, mark);
        EXPECT_EQ(processState.stackMark, mark);
    }
}

TEST_F(InspectorsTest, ErrorTextsAreTheMessageTablesOwn) {
    struct Case {
        std::uint8_t code;
        const char* text;
    };
    const Case cases[] = {
        {0, "none"},
        {1, "precondition violation"},
        {2, "expression error"},
        {3, "out of scope"},
        {4, "Inaccessible value"},
        {5, "not linked into program"},
        {6, "too complex for evaluator"},
        {7, "Symbol was eliminated by linker"},
        {9, "(unknown error)"},
        {255, "(unknown error)"},
    };
    for (const Case& c : cases) {
        // The text is looked up from this global, not from an inspector, so no inspector is needed
        // here.
        lastInspectorError = c.code;
        EXPECT_STREQ(InspectorGetErrorString(), c.text) << int{c.code};
    }
}

TEST_F(InspectorsTest, ValueErrorsAndInspectorErrorsMapBothWays) {
    struct Case {
        std::int32_t valueError;
        std::uint8_t inspectorError;
    };
    // The value errors 1 to 4 are the inspector errors 4 to 7, a shift of 3, and 0 is 0 on both
    // sides.
    for (Case c : {Case{0, 0}, Case{1, 4}, Case{2, 5}, Case{3, 6}, Case{4, 7}}) {
        EXPECT_EQ(InspectorErrorOfValue(c.valueError), c.inspectorError);
        EXPECT_EQ(ValueErrorOfInspector(c.inspectorError), c.valueError);
    }
    EXPECT_EQ(InspectorErrorOfValue(5), 1);
    EXPECT_EQ(InspectorErrorOfValue(-1), 1);
    // Inspector errors without a counterpart become 1, which is also the value error for 4. The
    // round trip is therefore not exact: 2 becomes 1, and 1 comes back as 4.
    for (std::uint8_t other : {1, 2, 3, 8}) EXPECT_EQ(ValueErrorOfInspector(other), 1) << int{other};
}

TEST_F(InspectorsTest, TheValueFormatFollowsTheDisplayOptions) {
    FormatSpec plain;
    InitFormat(&plain);
    struct Case {
        std::uint32_t options;
        std::uint16_t added;
    };
    // Leaving out IDF_USEGETTERS is what adds 0x200. The last case lacks it and has IDF_AUTODEREF,
    // giving 0x200 + 0x800 = 0xA00; its other three options add nothing.
    const Case cases[] = {
        {IDF_USEGETTERS, 0},
        {IDF_USEGETTERS | IDF_INT_HEX, 0x40},
        {IDF_USEGETTERS | IDF_INT_HEX | IDF_INT_DECIMAL, 0x42},
        {IDF_USEGETTERS | IDF_INT_DECIMAL, 0x02},
        {0, 0x200},
        {IDF_USEGETTERS | IDF_AUTODEREF, 0x800},
        {IDF_INHERITED | IDF_METHODS | IDF_QUAL_NAMES | IDF_AUTODEREF, 0xA00},
    };
    for (const Case& c : cases) {
        InspectorBlock insp{};
        insp.options = c.options;
        FormatSpec format;
        InspectorFormat(&insp, &format);
        EXPECT_EQ(format.flags, plain.flags | c.added) << c.options;
    }
}

TEST_F(InspectorsTest, AFrameIsFoundAgainByItsActivation) {
    // Two activations of the same routine: the frame base tells them apart.
    SetCallStack({{1, 0x7E000, 0x7E100}, {3, 0x7E200, 0x7E300}, {4, 0x7E400, 0x7E500}});
    InspectorBlock insp{};
    InspectorSetFrame(&insp, 3);
    EXPECT_EQ(insp.frame.stackPointer, 0x7E200u);
    EXPECT_EQ(insp.frame.frameBase, 0x7E300u);
    EXPECT_EQ(insp.frame.routine, proc);
    // Number 3 sits at index 1, so the number must be searched for and not used as an index.
    EXPECT_EQ(InspectorFindFrame(&insp), CallFrames() + 1);
    // Rebuilt with more activations further in: the same activation, at another index.
    SetCallStack({{1, 0x7DE00, 0x7DF00}, {2, 0x7E000, 0x7E100}, {3, 0x7E200, 0x7E300}, {4, 0x7E400, 0x7E500}});
    EXPECT_EQ(InspectorFindFrame(&insp), CallFrames() + 2);
    // Gone, with an activation of the same routine in its place further in.
    SetCallStack({{1, 0x7E100, 0x7E180}, {2, 0x7E400, 0x7E500}});
    EXPECT_EQ(InspectorFindFrame(&insp), nullptr);
    // An inner entry that merely shares the frame base is not it: the walk stops below the frame.
    SetCallStack({{1, 0x7E000, 0x7E300}});
    EXPECT_EQ(InspectorFindFrame(&insp), nullptr);
    // A frame number no entry has clears the record.
    InspectorSetFrame(&insp, 7);
    // An unknown number does not leave the earlier activation in place: stack pointer and routine
    // are reset.
    EXPECT_EQ(insp.frame.stackPointer, 0u);
    EXPECT_EQ(insp.frame.routine, nullptr);
}

TEST_F(InspectorsTest, LocalVariablesAreTheNamedDataSymbolsOfTheRoutine) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::uint8_t flags;
        bool shown;
    };
    // Both kind and name decide. A name starting with "@", a digit or "$" is hidden even for a
    // plain variable, while an underscore is accepted. A typed constant depends on its flags: 0x02
    // is shown, 0x01 is not.
    const Case cases[] = {
        {"Alpha", kSymVar, 0, true},
        {"x", kSymValParam, 0, true},
        {"Out", kSymVarParam, 0, true},
        {"Result", kSymResult, 0, true},
        {"Abs", kSymAbsolute, 0, true},
        {"T", kSymThreadVar, 0, true},
        {"S", kSymClassVarStorage, 0, true},
        {"Res", kSymResString, 0, true},
        {"Pool", kSymStringPool, 0, true},
        {"Typed", kSymTypedConst, 0x02, true},
        {"Typed", kSymTypedConst, 0x01, false},
        {"K", kSymConst, 0, false},
        {"Nested", kSymProc, 0, false},
        {"L", kSymLabel, 0, false},
        {"@hidden", kSymVar, 0, false},
        {"0x", kSymVar, 0, false},
        {"$frame", kSymVar, 0, false},
        {"_under", kSymVar, 0, true},
    };
    for (const Case& c : cases) {
        // The name's characters are stored at the end of the Symbol, so the buffer needs room for
        // them and the terminator. The vector zeroes its bytes, which leaves all fields not set
        // below at zero.
        std::vector<char> bytes(sizeof(Symbol) + std::strlen(c.name) + 1);
        auto* s = reinterpret_cast<Symbol*>(bytes.data());
        s->kind = c.kind;
        s->flags = c.flags;
        std::strcpy(s->name, c.name);
        EXPECT_EQ(IsInspectorLocal(s), c.shown) << c.name << " " << int{c.kind};
    }
    SetCallStack({{1, 0x7E000, 0x7E100}});
    void* locals = InspectorCreate();
    ASSERT_EQ(InspectorInspectLocals(locals, CodePos{}, 1), 0);
    auto* insp = static_cast<InspectorBlock*>(locals);
    // The locals come in declaration order and are counted from 0. An index past the end or below
    // 0 gives null.
    ASSERT_EQ(InspectorLocalCount(insp), 2);
    EXPECT_STREQ(InspectorNthLocal(insp, 0)->name, "Alpha");
    EXPECT_STREQ(InspectorNthLocal(insp, 1)->name, "Beta");
    EXPECT_EQ(InspectorNthLocal(insp, 2), nullptr);
    EXPECT_EQ(InspectorNthLocal(insp, -1), nullptr);
}

}  // namespace
}  // namespace inspector_tests
