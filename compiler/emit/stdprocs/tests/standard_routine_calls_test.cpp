// Calls of standard routines in whole compiles: the arguments read by the masks of their
// positions and reported where they are missing, surplus or of the wrong type, the I/O check
// under {$I+}, the unsafe-code warning, the argument context code insight reads, and the dispatch
// by id to the family lowerings (stand-ins here that record each call).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics.h"
#include "standard_arguments.h"
#include "standard_routine_fixture.h"
#include "standard_routine_ids.h"
#include "symbol.h"
#include "tamblor_context.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The calls the stand-in lowerings saw: "Name/family/arguments", "+built" for a call handed in, and
// the depth of the standard-routine argument contexts active while each was lowered.
struct Seen {
    std::vector<std::string> calls;
    std::vector<int> depths;
};
Seen* seen = nullptr;

Node* RecordCall(StdProcCall* call) {
    int arguments = 0;
    for (Node* a = call->args; a; a = a->op2) ++arguments;
    int depth = 0;
    for (TamblorContext* c = tamblorContext; c; c = c->outer)
        if (c->kind == kStdArgumentInsightKind) ++depth;
    seen->calls.push_back(std::string(call->name) + "/" + std::to_string(StdProcFamilyOf(call->id)) + "/" +
                          std::to_string(arguments) + (call->prebuilt ? "+built" : "") +
                          (call->memberName ? std::string("~") + call->memberName : ""));
    seen->depths.push_back(depth);
    // Typed as the routine's declaration says, so that a function's call can stand as a value.
    TypeRecord* declared = call->routine->type;
    TypeRecord* result = declared && declared->form == kFormProcedure ? declared->proc.resultType : nullptr;
    TypeRecord* type = result && result->form != kFormUntyped ? result : VoidType();
    if (call->prebuilt) type = NodeTypeOf(call->prebuilt);
    return MakeOp(kNodeIntrinsicCall, type, SymNode(call->routine), call->args);
}

class StandardRoutineCallsTest : public StdProcTest {
protected:
    void SetUp() override {
        StdProcTest::SetUp();
        seen = &record;
    }
    void TearDown() override {
        seen = nullptr;
        StdProcTest::TearDown();
    }
    void RecordLowerings() {
        for (auto& lower : stdProcLowering.lower) lower = RecordCall;
    }
    Seen record;
};

// Routine P with the variables the calls take, its statements after "begin".
std::string P(const std::string& statements) {
    return "procedure P; var S: string; I: Integer; F: Text; B: file; Q: Pointer; C: Char; D: Double;\n"
           "begin " +
           statements + " end;\n";
}

// Each routine's arguments are read by its own rule and handed to its family: types 0, memory 1,
// strings 2, files 3, the ordinal and arithmetic rest 4.
TEST_F(StandardRoutineCallsTest, EachCallReachesItsFamilyWithItsArguments) {
    RecordLowerings();
    ASSERT_TRUE(
        CompileMainUnit(P("I := SizeOf(Integer); GetMem(Q, 4); S := Copy(S, 1, 2); S := Copy(S, 1);\n"
                          "Reset(F); Reset(B, 1); Writeln(F, S, I); Writeln; Inc(I); Inc(I, 2);\n"
                          "Str(D:8:2, S); Halt; Halt(1); I := Length(S);\n"
                          "for C in S do ;\n")));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(record.calls, ElementsAre("SizeOf/0/1", "GetMem/1/2", "Copy/2/3", "Copy/2/2", "Reset/3/1", "Reset/3/2",
                                          "Writeln/3/3", "Writeln/3/0", "Inc/4/1", "Inc/4/2", "Str/2/4", "Halt/4/0",
                                          "Halt/4/1", "Length/2/1", "Length/2/1+built"));
}

// New's constructor and Dispose's destructor are names of the target's members, not expressions:
// they reach the family as names, whether or not they are visible where the call stands.
TEST_F(StandardRoutineCallsTest, NewAndDisposeNameAMemberOfTheTarget) {
    RecordLowerings();
    ASSERT_TRUE(
        CompileMainUnit("type TObj = object X: Integer; constructor Init; destructor Done; end; PObj = ^TObj;\n"
                        "constructor TObj.Init; begin end;\ndestructor TObj.Done; begin end;\n"
                        "procedure P; var O: PObj; begin New(O, Init); Dispose(O, Done); New(O); Dispose(O); end;\n"));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(record.calls, ElementsAre("New/1/1~Init", "Dispose/1/1~Done", "New/1/1", "Dispose/1/1"));
    CompileMainUnit(P("New(Q, 3);"));
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0], "E2029 Identifier expected but number found");
}

// A nested call's context is its own and is gone again before the outer call is lowered.
TEST_F(StandardRoutineCallsTest, AnArgumentsOwnCallHasItsContextOnlyWhileItIsRead) {
    RecordLowerings();
    ASSERT_TRUE(CompileMainUnit(P("I := Length(Copy(S, 1, 2));")));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(record.calls, ElementsAre("Copy/2/3", "Length/2/1"));
    EXPECT_THAT(record.depths, ElementsAre(2, 1));
    EXPECT_EQ(tamblorContext, nullptr);
}

// A statement may be an atomic function's call alone, dropping its result, only under {$X+}; any
// other standard function's value must be used.
TEST_F(StandardRoutineCallsTest, OnlyAtomicResultsAreDroppedInStatements) {
    RecordLowerings();
    struct Case {
        const char* statements;
        std::vector<std::string> messages;
    } cases[] = {
        {"{$X+} AtomicIncrement(I); AtomicCmpExchange(I, 1, 2);", {}},
        {"{$X-} AtomicIncrement(I);", {"E2014 Statement expected, but expression of type 'Integer' found"}},
        {"{$X+} Length(S);", {"E2014 Statement expected, but expression of type 'Integer' found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        CompileMainUnit(P(c.statements));
        EXPECT_EQ(Messages(), c.messages);
    }
}

// Without a lowering the call is an intrinsic call of the routine over its arguments.
TEST_F(StandardRoutineCallsTest, IoRoutinesAreCheckedUnderIoChecking) {
    stdProcLowering.lower[kStdFamilyFiles] = nullptr;
    ASSERT_TRUE(CompileMainUnit(P("{$I+} Reset(F); {$I-} Reset(F);")));
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(Body("P"), "{(176 (172 Reset (34 F))) (172 Reset (34 F))}");
}

TEST_F(StandardRoutineCallsTest, MissingSurplusAndMistypedArgumentsAreReported) {
    struct Case {
        const char* statements;
        std::string first;
    } cases[] = {
        {"Copy(S; I := 1;", "E2035 Not enough actual parameters"},
        {"Copy(S: I := 1;", "E2034 Too many actual parameters"},
        {"Length(S, 1);", "E2029 ')' expected but ',' found"},
        {"Copy(S, 1, 2, 3);", "E2029 ')' expected but ',' found"},
        // Addr and Assigned take one expression each.
        {"Q := Addr(I, I);", "E2029 ')' expected but ',' found"},
        {"Assigned(Q, Q);", "E2029 ')' expected but ',' found"},
        {"Reset;", "E2029 '(' expected but ';' found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        CompileMainUnit(P(c.statements));
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages()[0], c.first);
    }
    // The wrong type is the only report: parsing goes on to the ")" and the statements after it.
    ASSERT_TRUE(CompileMainUnit(P("Chr(S); Ord(C);")));
    EXPECT_THAT(Messages(), ElementsAre("E2008 Incompatible types"));
}

TEST_F(StandardRoutineCallsTest, UnsafeRoutinesWarnWhenUnsafeCodeIsReported) {
    // The test System has no memory routines to call.
    stdProcLowering.lower[kStdFamilyMemory] = RecordCall;
    ASSERT_TRUE(
        CompileMainUnit(P("GetMem(Q, 4); {$WARN UNSAFE_CODE ON} GetMem(Q, 4); I := Hi(I); FreeMem(Q); I := Ord(C);")));
    EXPECT_THAT(Messages(),
                ElementsAre("W1047 Unsafe code 'GetMem'", "W1047 Unsafe code 'Hi'", "W1047 Unsafe code 'FreeMem'"));
}

// Routines only the compiler builds are never parsed from a source; nor is anything but a standard
// routine handed to CallStdProc.
TEST_F(StandardRoutineCallsTest, WhatIsNeverParsedEndsTheCompile) {
    ASSERT_TRUE(CompileMainUnit(""));
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"@GetClassType", "F2084 Internal Error: ST6665"},     {"@_MulDivInt64", "F2084 Internal Error: ST7016"},
        {"@_GetVMTPtrOffset", "F2084 Internal Error: ST7016"},
#ifndef QX_TARGET_X86
        {"@_MulDivComp", "F2084 Internal Error: ST6773"},
#endif
        {"TObject", "F2084 Internal Error: ST3464"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Symbol* s = SystemSymbol(c.name);
        ASSERT_NE(s, nullptr);
        host.messages.clear();
        fatalErrorFlag = false;
        ClearMultipleMessageSupressionCache();
        EXPECT_NE(Protected([&] { CallStdProc(SymNode(s)); }), 0);
        EXPECT_THAT(Messages(), ElementsAre(c.message));
        EXPECT_EQ(tamblorContext, nullptr);
    }
}

}  // namespace
