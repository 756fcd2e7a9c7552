// Code insight through the library's job: the parse stops at the insight point and hands back
// the record the parsers' hook filled there (kind, scopes, overloads and argument positions,
// identifier and symbol), or kind 1 when no hook was reached.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "designators.h"
#include "expression_services.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "insight_job.h"
#include "statement_parser.h"
#include "variant_dispatch.h"
#include "job_fixture.h"
#include "code_insight.h"
#include "standard_argument_check.h"
#include "symbol.h"
#include "tamblor_recording.h"
#include "type_insight.h"
#include "type_records.h"

namespace {

class TamblorRecordingTest : public CompileJobsTest {
protected:
    // The run-time library built again with the root class.
    void SetUp() override {
        CompileJobsTest::SetUp();
        Source("System",
               "unit System; interface type TE = (Red, Green); TObject = class end;\n"
               "TClassHelperBase = class end; implementation end.");
        ASSERT_NE(Compile("Boot"), nullptr) << ::testing::PrintToString(Messages());
        ReleaseCompiledUnits();
        Forget();
        // Bodies parsed into statements, as the library's start-up installs it.
        InitExpr();
        savedServices = expressionServices;
        InstallStatementParser();
        InstallDesignators();
        InstallVariantDispatch();
    }
    void TearDown() override {
        statementHooks = {};
        designatorHooks = {};
        exprParserHooks = {};
        expressionServices = savedServices;
        CompileJobsTest::TearDown();
    }
    ExpressionServices savedServices{};
    TamblorResult At(const std::string& marked) { return InsightAt(marked); }
    static std::vector<std::string> ScopeNames(const TamblorResult& r) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < r.scopeCount && i < 20; ++i)
            names.push_back(r.scopes[i] ? r.scopes[i]->name : "-");
        return names;
    }
};

TEST_F(TamblorRecordingTest, AfterAnObjectAndADotInAMethodTheObjectsTypeIsTheOnlyScope) {
    TamblorResult r =
        At("program P;\n"
           "type\n"
           "  TItem = class\n"
           "    Count: Integer;\n"
           "  end;\n"
           "  TOwner = class\n"
           "    procedure Run;\n"
           "  end;\n"
           "procedure TOwner.Run;\n"
           "var obj: TItem;\n"
           "begin\n"
           "  obj.|\n"
           "end;\n"
           "begin\n"
           "end.\n");
    EXPECT_EQ(r.kind, 2);
    ASSERT_EQ(r.scopeCount, 1);
    ASSERT_NE(r.scopes[0], nullptr);
    EXPECT_STREQ(r.scopes[0]->name, "TItem");
    ASSERT_NE(r.classType, nullptr);
    EXPECT_STREQ(r.classType->typeSym->name, "TOwner");
    ASSERT_NE(r.unit, nullptr);
    EXPECT_EQ(r.line, 12);
    EXPECT_EQ(r.useUnits, nullptr);
}

TEST_F(TamblorRecordingTest, InTheThirdArgumentOfAnOverloadedCallEachOverloadGivesItsThirdParameter) {
    TamblorResult r =
        At("program P;\n"
           "procedure F(a: Integer); overload; begin end;\n"
           "procedure F(a, b: Integer); overload; begin end;\n"
           "procedure F(a, b: Integer; c: Char); overload; begin end;\n"
           "procedure F(a, b, c, d: Integer); overload; begin end;\n"
           "begin\n"
           "  F(1, 2, |\n"
           "end.\n");
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.argIndex, 3);
    ASSERT_EQ(r.overloadCount, 4);
    ASSERT_NE(r.overloads, nullptr);
    EXPECT_STREQ(r.overloads->name, "F");
    ASSERT_NE(r.argParams, nullptr);
    // Filled from the last entry down while the overloads are walked first to last.
    int withThird = 0;
    for (int i = 0; i < 4; ++i) {
        if (!r.argParams[i]) continue;
        ++withThird;
        EXPECT_STREQ(r.argParams[i]->name, "c") << i;
    }
    EXPECT_EQ(withThird, 2);
    // The name's place, then the start of each argument written.
    EXPECT_EQ(r.argPos[0].line, 7);
    EXPECT_EQ(r.argPos[3].line, 7);
    EXPECT_GT(r.argPos[3].column, r.argPos[2].column);
    EXPECT_NE(r.unit, nullptr);
}

// The innermost context answers: an array property's index inside a call's argument is read
// from the property's context, not from the call's around it.
TEST_F(TamblorRecordingTest, AnIndexOfAPropertyInsideAnArgumentIsTheIndexNotTheArgument) {
    TamblorResult r =
        At("program P;\n"
           "type\n"
           "  TList = class\n"
           "    function Get(i, j: Integer): Integer;\n"
           "    property Items[i, j: Integer]: Integer read Get;\n"
           "  end;\n"
           "function TList.Get(i, j: Integer): Integer; begin Result := 0; end;\n"
           "procedure F(a, b, c: Integer); begin end;\n"
           "var L: TList;\n"
           "begin\n"
           "  F(1, 2, L.Items[0, |\n"
           "end.\n");
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.argIndex, 2);
    EXPECT_EQ(r.overloads, nullptr);
    EXPECT_EQ(r.overloadCount, 0);
    ASSERT_NE(r.classType, nullptr);
    EXPECT_STREQ(r.classType->typeSym->name, "TList");
    // The index's place, on the line of the call; nothing is left of the call's own places.
    EXPECT_EQ(r.argPos[2].line, 11);
    EXPECT_EQ(r.argPos[0].line, 0);
    EXPECT_EQ(r.argPos[3].line, 0);
}

// Inside a set or open-array constructor the context's mode is 1, in the argument and outside
// any call; after the constructor it is what it was.
TEST_F(TamblorRecordingTest, ConstructorsSetModeOneOnTheActiveContext) {
    const std::string head =
        "program P;\n"
        "type TE2 = (A1, A2); TS = set of TE2;\n"
        "procedure F(s: TS; n: Integer); begin end;\n"
        "procedure G(const a: array of Integer; n: Integer); begin end;\n"
        "var s: TS;\n"
        "begin\n";
    struct Case {
        const char* text;
        std::uint8_t kind;
        std::int32_t mode;
    };
    const Case cases[] = {
        {"  F([A1, |\n", 3, 1},
        {"  G([1, |\n", 3, 1},
        {"  F([A1], |\n", 3, 0},
        {"  s := [|\n", 6, 1},
    };
    for (const Case& c : cases) {
        TamblorResult r = At(head + c.text + "end.\n");
        EXPECT_EQ(r.kind, c.kind) << c.text << ::testing::PrintToString(Messages());
        EXPECT_EQ(r.mode, c.mode) << c.text;
    }
}

// A type cast's operand may be any value: it asks as a statement does, not for the value the
// cast itself stands in (an assignment's type, a call's argument).
TEST_F(TamblorRecordingTest, ATypeCastsOperandAsksForAnyValue) {
    const std::string head =
        "program P;\n"
        "procedure F(a: Integer); begin end;\n"
        "var i: Integer;\n"
        "begin\n";
    struct Case {
        const char* text;
        std::uint8_t kind;
        bool expected;  // an expected type is recorded
    };
    const Case cases[] = {
        {"  i := Integer(|\n", 7, false}, {"  F(Integer(|\n", 7, false},     {"  i := Integer(Byte(|\n", 7, false},
        {"  i := |\n", 6, true},          {"  F(Integer(i), |\n", 3, false},
    };
    for (const Case& c : cases) {
        TamblorResult r = At(head + c.text + "end.\n");
        EXPECT_EQ(r.kind, c.kind) << c.text << ::testing::PrintToString(Messages());
        EXPECT_EQ(r.expectedType != nullptr, c.expected) << c.text;
        EXPECT_EQ(r.overloadCount, c.kind == 3 ? 1 : 0) << c.text;
    }
}

TEST_F(TamblorRecordingTest, AnIdentifierOfSeventyCharactersArrivesAsItsFirstSixtyThree) {
    std::string name = "V" + std::string(69, 'x');
    TamblorResult r = At("program P;\nvar " + name + ": Integer;\nbegin\n  " + name + "|\nend.\n");
    EXPECT_EQ(std::strlen(r.ident), 63u);
    EXPECT_EQ(std::string(r.ident), name.substr(0, 63));
    ASSERT_NE(r.symbol, nullptr);
    EXPECT_EQ(std::string(r.symbol->name), name);
}

TEST_F(TamblorRecordingTest, WithScopesComeFirstThenTheRoutinesInnermostFirstThenTheClass) {
    TamblorResult r =
        At("program P;\n"
           "type\n"
           "  TA = record X: Integer; end;\n"
           "  TB = record Y: Integer; end;\n"
           "  TOwner = class\n"
           "    procedure Run;\n"
           "  end;\n"
           "procedure TOwner.Run;\n"
           "var a: TA; b: TB;\n"
           "  procedure Inner;\n"
           "  begin\n"
           "    with a do\n"
           "      with b do\n"
           "        |\n"
           "  end;\n"
           "begin\n"
           "end;\n"
           "begin\n"
           "end.\n");
    EXPECT_EQ(r.kind, 7);
    EXPECT_EQ(ScopeNames(r), (std::vector<std::string>{"TB", "TA", "Inner", "TOwner.Run", "TOwner"}));
    ASSERT_NE(r.classType, nullptr);
    EXPECT_STREQ(r.classType->typeSym->name, "TOwner");
}

TEST_F(TamblorRecordingTest, AnErrorBeforeThePointGivesKindOneAndNoLine) {
    TamblorResult r =
        At("program P;\n"
           "{$I Missing.inc}\n"
           "begin\n"
           "  |\n"
           "end.\n");
    EXPECT_THAT(Messages(), ::testing::Contains(::testing::HasSubstr("F1026")));
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.line, 0);
    EXPECT_EQ(r.scopeCount, 0);
}

// Inside a standard routine's argument the record names the routine, the argument begun, its
// type mask and the places up to that argument; kind 4 is set last, whatever the context was.
TEST_F(TamblorRecordingTest, AStandardRoutinesArgumentGivesKindFourWithTheRoutineAndItsMask) {
    Symbol inc{};
    inc.kind = kSymStdProc;
    inc.value = 28;
    Symbol* routine = &inc;
    struct Case {
        std::int32_t argCount;
        std::int32_t lastCopied;
    };
    for (Case c : {Case{2, 2}, Case{40, 32}}) {
        const void* carried = nullptr;
        {
            TamblorContextFrame frame(4);
            TamblorContext& record = frame.Record();
            record.overloads = routine;
            record.argIndex = c.argCount;
            record.filter = static_cast<std::int32_t>(kStdArgInteger | kStdArgVariable);
            for (std::uint16_t i = 0; i < 33; ++i) record.argPos[i] = {static_cast<std::uint16_t>(100 + i), i};
            try {
                TamblorStdArg();
            } catch (const TamblorUnwind& unwind) {
                carried = unwind.record;
            }
        }
        ASSERT_EQ(carried, &res);
        EXPECT_EQ(res.kind, 4);
        EXPECT_EQ(res.overloads, routine);
        EXPECT_EQ(res.argIndex, c.argCount);
        EXPECT_EQ(static_cast<std::uint32_t>(res.filter), kStdArgInteger | kStdArgVariable);
        for (std::int32_t i = 0; i < 33; ++i) {
            std::uint16_t line = i <= c.lastCopied ? static_cast<std::uint16_t>(100 + i) : 0;
            EXPECT_EQ(res.argPos[i].line, line) << i;
        }
    }
    // Without a context only the kind and the scopes are recorded.
    try {
        TamblorStdArg();
    } catch (const TamblorUnwind&) {}
    EXPECT_EQ(res.kind, 4);
    EXPECT_EQ(res.overloads, nullptr);
    EXPECT_EQ(res.argIndex, 0);
    EXPECT_EQ(res.argPos[0].line, 0);
}

// The same through a whole compile: the parse of the routine's arguments stops at the point with
// the routine, the argument begun and its mask in the record.
TEST_F(TamblorRecordingTest, AnArgumentOfAStandardRoutineInACompileGivesKindFour) {
    struct Case {
        const char* text;
        std::int32_t argIndex;
        std::uint32_t mask;
    } cases[] = {
        {"program P;\nvar S: string;\nbegin\n  S := Copy(|\nend.\n", 1, 0x1780},
        {"program P;\nvar S: string;\nbegin\n  S := Copy(S, |\nend.\n", 2, kStdArgInteger},
        {"program P;\nvar S: string;\nbegin\n  S := Copy(S, 1, Length(|\nend.\n", 1, 0x211780},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TamblorResult r = At(c.text);
        EXPECT_EQ(r.kind, 4) << ::testing::PrintToString(Messages());
        ASSERT_NE(r.overloads, nullptr);
        EXPECT_STREQ(r.overloads->name, c.argIndex == 1 && c.mask == 0x211780 ? "Length" : "Copy");
        EXPECT_EQ(r.argIndex, c.argIndex);
        EXPECT_EQ(static_cast<std::uint32_t>(r.filter), c.mask);
        // The "(" and each argument begun lie on the statement's line.
        for (std::int32_t i = 0; i <= c.argIndex; ++i) EXPECT_EQ(r.argPos[i].line, 4) << i;
        EXPECT_NE(r.unit, nullptr);
    }
}

// A constant's value asks for constants of its type, before and after what was typed (typed and
// initialised values, a subrange's bound); a loop bound asks for values of the control's type.
TEST_F(TamblorRecordingTest, ConstantsAskForConstantsOfTheirType) {
    struct Case {
        const char* text;
        int kind;
        std::uint8_t expectedForm;  // kFormUntyped: not compared (a bound's type is the parser's)
    };
    const Case cases[] = {
        {"const C: Integer = |;\nbegin\nend.\n", 8, kFormInteger},
        {"const C: Integer = 5 |;\nbegin\nend.\n", 8, kFormInteger},
        {"const C: Boolean = True |;\nbegin\nend.\n", 8, kFormBoolean},
        {"var C: Integer = 7 |;\nbegin\nend.\n", 8, kFormInteger},
        {"type TR = 1..9 |;\nbegin\nend.\n", 8, kFormUntyped},
        {"var i: Integer;\nbegin\n  for i := 1 | to 3 do ;\nend.\n", 6, kFormInteger},
    };
    for (const Case& c : cases) {
        TamblorResult r = At(std::string("program P;\n") + c.text);
        EXPECT_EQ(r.kind, c.kind) << c.text << ::testing::PrintToString(Messages());
        EXPECT_NE(r.expectedType, nullptr) << c.text;
        if (r.expectedType && c.expectedForm != kFormUntyped) {
            EXPECT_EQ(r.expectedType->form, c.expectedForm) << c.text;
        }
    }
}

// Type positions pass their filter: a type definition 0, an ancestor or a helped type 2, an
// interface list or an interface's ancestor 4.
TEST_F(TamblorRecordingTest, TypePositionsPassTheirFilter) {
    struct Case {
        const char* text;
        std::int32_t filter;
    };
    const Case cases[] = {
        {"type TA = |;\n", 0},
        {"type TA = Int|;\n", 0},
        {"var v: Int|;\n", 0},
        {"type TP = ^|;\n", 1},
        {"procedure X(a: |); begin end;\n", 1},
        {"procedure X(a: Int|); begin end;\n", 1},
        {"type [|] TA = class end;\n", 16},
        {"type [TCustomAttribute, |] TA = class end;\n", 16},
        {"type TA = class(|) end;\n", 2},
        {"type TA = class(TOb|) end;\n", 2},
        {"type TA = class(TObject, |) end;\n", 4},
        {"type TA = class(TObject, IIn|) end;\n", 4},
        {"type TA = type Int|;\n", 1},
        {"type TA = object(|) end;\n", 2},
        {"type TH = record helper for |\n end;\n", 2},
        {"type TH = record helper for Int|\n end;\n", 2},
        {"type TI = interface(|) end;\n", 4},
        {"type TI = interface(IInt|) end;\n", 4},
        {"type TA = class end; TH0 = class helper for TA end; TH = class helper(|) for TA end;\n", 2},
    };
    for (const Case& c : cases) {
        TamblorResult r = At(std::string("program P;\n") + c.text + "begin\nend.\n");
        EXPECT_EQ(r.kind, 5) << c.text << ::testing::PrintToString(Messages());
        EXPECT_EQ(r.filter, c.filter) << c.text;
    }
}

}  // namespace
