// Code insight inside expressions: what a parse that reaches the insight point records (the
// expression, the symbol before the point, a reserved word being typed, labels after goto) and
// the context it was reached in, with the type the value there is expected to have.

#include <gmock/gmock.h>

#include "code_insight.h"
#include "expression_insight.h"
#include "expression_parser_fixture.h"
#include "host_callbacks.h"
#include "options.h"
#include "scanner.h"
#include "source_reader.h"
#include "symbol.h"
#include "type_insight.h"
#include "type_records.h"

namespace {

using ::testing::IsEmpty;

class ExpressionInsightTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        Var("I", Std(kStdInteger));
        Var("J", Std(kStdInteger));
        Var("B", Std(kStdBoolean));
        base = Class("TBase");
        Var("CD", Class("TDerived", Class("TMiddle", base)));
        compOptions.compileMode = 3;
        tamblorFlag = 1;
    }
    void TearDown() override {
        tamblorFlag = 0;
        compOptions.compileMode = 0;
        ResetCodeInsight();
        ExprParserTest::TearDown();
    }
    // Parses text in the context with the insight point where "|" stands (removed from the
    // text); true when the parse ended there. The request is kept in request.
    bool InsightAt(const std::string& text, std::uint8_t context) {
        bool ended = ParseAtInsightPoint(text, context);
        request = lastTamblorRequest;
        ResetCodeInsight();
        return ended;
    }

    TypeRecord* base = nullptr;
    TamblorRequest request{0, 0};
};

TEST_F(ExpressionInsightTest, RequestsRecordWhatWasTypedAndTheTypeExpectedThere) {
    struct Case {
        const char* text;
        std::uint8_t context;
        int kind;  // 6 in an expression, 16 (a type request, 8 labels) after goto
        std::uint32_t which;
        int contextKind;  // 6 where a value of a known type is wanted, else 0
        TypeRecord* expected;
        const char* symbol;
        const char* word;
    };
    TypeRecord* integer = Std(kStdInteger);
    TypeRecord* boolean = Std(kStdBoolean);
    const Case cases[] = {
        {"I := |", ctxStmt, 6, kTamblorAtExpr, 6, integer, nullptr, ""},
        {"I := J + |", ctxStmt, 6, kTamblorAtExpr, 6, integer, nullptr, ""},
        {"B = |", ctxExpr, 6, kTamblorAtExpr, 6, boolean, nullptr, ""},
        {"I >= |", ctxExpr, 6, kTamblorAtExpr, 6, integer, nullptr, ""},
        {"I + |", ctxExpr, 6, kTamblorAtExpr, 0, nullptr, nullptr, ""},  // no type to expect
        {"CD as |", ctxExpr, 6, kTamblorAtExpr, 6, base, nullptr, ""},
        {"I as |", ctxExpr, 6, kTamblorAtExpr, 0, nullptr, nullptr, ""},
        {"|", ctxExpr, 6, kTamblorAtExpr, 0, nullptr, nullptr, ""},
        {"I|", ctxExpr, 6, kTamblorAtExprSymbol, 0, nullptr, "I", ""},
        {"I + J|", ctxExpr, 6, kTamblorAtExprSymbol, 0, nullptr, "J", ""},
        {"I < J|", ctxExpr, 6, kTamblorAtExprSymbol, 6, integer, "J", ""},
        {"(I + J)|", ctxExpr, 6, kTamblorAtExpr, 0, nullptr, nullptr, ""},
        {"I := then|", ctxStmt, 6, kTamblorAtExprIdent, 6, integer, nullptr, "THEN"},
        {"goto |", ctxStmt, 16, 8, 0, nullptr, nullptr, ""},
        {"goto L1|", ctxStmt, 16, 8, 0, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        ASSERT_TRUE(InsightAt(c.text, c.context)) << c.text;
        EXPECT_EQ(request.kind, c.kind) << c.text;
        EXPECT_EQ(request.value, c.which) << c.text;
        EXPECT_EQ(request.contextKind, c.contextKind) << c.text;
        EXPECT_EQ(request.expectedType, c.expected) << c.text;
        if (c.symbol) {
            ASSERT_NE(request.symbol, nullptr) << c.text;
            EXPECT_EQ(request.symbol->name, std::string(c.symbol)) << c.text;
        } else {
            EXPECT_EQ(request.symbol, nullptr) << c.text;
        }
        EXPECT_EQ(request.text, c.word) << c.text;
        EXPECT_EQ(tamblorContext, nullptr) << c.text;  // every context installed was taken out
        EXPECT_THAT(Errors(), IsEmpty()) << c.text;
    }
}

TEST_F(ExpressionInsightTest, ContextsOfTheRightOperandAreGoneAfterIt) {
    // The comparison's context ends with its right operand: the point after the whole
    // comparison is in the assignment's context, which expects the target's type.
    ASSERT_TRUE(InsightAt("B := (I = J) and |", ctxStmt));
    EXPECT_EQ(request.contextKind, 6);
    EXPECT_EQ(request.expectedType, Std(kStdBoolean));
}

TEST_F(ExpressionInsightTest, ComparisonsNestedFarBeyondAFewLevelsReachThePoint) {
    // Each comparison's right operand pushes a context: a deep nest must neither overflow the
    // context stack nor leave contexts behind.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "B = (";
    ASSERT_TRUE(InsightAt(text + "|", ctxExpr));
    EXPECT_EQ(request.contextKind, 6);
    EXPECT_EQ(request.expectedType, Std(kStdBoolean));
    EXPECT_EQ(tamblorContext, nullptr);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(ExpressionInsightTest, OutsideCodeInsightNoContextIsPushed) {
    tamblorFlag = 0;
    compOptions.compileMode = 0;
    // The request is still recorded, but the parse goes on past the point.
    EXPECT_FALSE(InsightAt("I := |", ctxStmt));
    EXPECT_EQ(request.kind, 6);
    EXPECT_EQ(request.contextKind, 0);
    EXPECT_EQ(tamblorContext, nullptr);
}

}  // namespace
