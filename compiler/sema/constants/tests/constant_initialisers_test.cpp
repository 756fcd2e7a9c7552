// Initial values: constants converted to the declared type, addresses known when the unit is
// linked, resource strings through their load call, and the copy that outlives the expression
// arena.

#include <gmock/gmock.h>

#include "constant_initialisers.h"
#include "diagnostics.h"
#include "expression_parser_fixture.h"
#include "memory.h"
#include "scanner.h"
#include "string_conversions.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConstantInitialiserTest : public ExprParserTest {
protected:
    // A call of a LoadResString routine of the level on the address of a resource string.
    // The initial value of the type read from text; the token after it must end the text.
    Node* Read(const std::string& text, TypeRecord* type) {
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = InitExprOfType(type);
                  }),
                  0)
            << text;
        EXPECT_EQ(::token.code, tEndOfFile) << text;
        return n;
    }
    Node* LoadCall(std::int8_t level, Symbol** resource) {
        Symbol* routine = Declare(kSymProc, level < 0 ? "LoadResString" : "loadresstring", NewProcedureType());
        routine->level = level;
        *resource = Declare(kSymResString, "SHello", UnicodeStringType());
        Node* address = MakeOp(kNodeAddressOf, Std(kStdPointer), SymNode(*resource), nullptr);
        Node* arg = MakeOp(kNodeArg, Std(kStdPointer), address, nullptr);
        return MakeOp(kNodeCall, UnicodeStringType(), SymNode(routine), arg);
    }
};

TEST_F(ConstantInitialiserTest, GlobalAddressIsKeptAndOutlivesTheArena) {
    Symbol* g = Declare(kSymVar, "G", Std(kStdInteger));
    Node* checked = CheckConstForInitExprOfType(Std(kStdPointer), Parse("@G"));
    ASSERT_EQ(checked->kind, kNodeAddressOf);
    EXPECT_THAT(Codes(), IsEmpty());

    Node* kept = MakeConstInitializer(checked);
    ASSERT_NE(kept, checked);
    ExprReset();
    // Read after the reset: under the address sanitizer a copy left in the arena fails here.
    EXPECT_EQ(kept->kind, kNodeAddressOf);
    EXPECT_EQ(kept->op1, SymNode(g));
}

TEST_F(ConstantInitialiserTest, WhatIsNotKnownBeforeRunningIsReportedOnce) {
    Symbol* local = Declare(kSymVar, "L", Std(kStdInteger));
    local->level = 1;
    Declare(kSymVar, "V", Std(kStdInteger));
    struct Case {
        const char* text;
        TypeRecord* type;
    };
    for (const Case& c : {Case{"@L", Std(kStdPointer)}, {"V", Std(kStdInteger)}, {"V + 1", Std(kStdInteger)}}) {
        Node* r = CheckConstForInitExprOfType(c.type, Parse(c.text));
        EXPECT_EQ(r->type, errorType) << c.text;
        EXPECT_EQ(r->kind, kNodeConst) << c.text;
        EXPECT_THAT(Texts(), ElementsAre("E2026 Constant expression expected")) << c.text;
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
    }

    // An expression already reported stays silent.
    host.messages.clear();
    CheckConstForInitExprOfType(Std(kStdInteger), ErrorNode());
    EXPECT_THAT(Codes(), IsEmpty());
}

// Read by the expression parser, checked, and copied so that it outlives the arena; what is not
// known before running is reported once, and a value reported already is not reported again.
TEST_F(ConstantInitialiserTest, InitialValuesAreReadCheckedAndKept) {
    Symbol* g = Declare(kSymVar, "G", Std(kStdInteger));
    Declare(kSymVar, "L", Std(kStdInteger))->level = 1;
    Node* address = Read("@G", Std(kStdPointer));
    Node* seven = Read("3 + 4", Std(kStdByte));
    EXPECT_THAT(Codes(), IsEmpty());
    ExprReset();
    // Read after the reset: under the address sanitizer a copy left in the arena fails here.
    ASSERT_EQ(address->kind, kNodeAddressOf);
    EXPECT_EQ(address->op1, SymNode(g));
    ASSERT_EQ(seven->kind, kNodeConst);
    EXPECT_EQ(seven->ivalue, 7);

    struct Case {
        const char* text;
        TypeRecord* type;
        const char* report;
        bool placeholder;  // the constant 0 of the error type stands for the value
    };
    for (const Case& c : {Case{"@L", Std(kStdPointer), "E2026 Constant expression expected", true},
                          {"G + 1", Std(kStdInteger), "E2026 Constant expression expected", true},
                          {"Missing", Std(kStdInteger), "E2003 Undeclared identifier: 'Missing'", true},
                          // Still a constant after the conversion's own report.
                          {"300", Std(kStdByte), "E1012 Constant expression violates subrange bounds", false}}) {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        Node* r = Read(c.text, c.type);
        EXPECT_EQ(r->kind, kNodeConst) << c.text;
        EXPECT_EQ(r->type == errorType, c.placeholder) << c.text;
        EXPECT_THAT(Texts(), ElementsAre(c.report)) << c.text;
    }
}

TEST_F(ConstantInitialiserTest, ConstantsAreConvertedAndMadePermanent) {
    Node* r = CheckConstForInitExprOfType(Std(kStdByte), Int(7));
    ASSERT_EQ(r->kind, kNodeConst);
    EXPECT_EQ(r->type, Std(kStdByte));
    Node* kept = MakeConstInitializer(r);
    ExprReset();
    EXPECT_EQ(kept->type, Std(kStdByte));
    EXPECT_EQ(kept->ivalue, 7);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(ConstantInitialiserTest, ResourceStringsAreRecognisedByTheirLoadCall) {
    Symbol* resource = nullptr;
    Node* call = LoadCall(-1, &resource);
    EXPECT_EQ(UnwrapIfResStringLoad(call), resource);
    EXPECT_EQ(UnwrapIfResStringLoad(MakeOp(kNodeConvert, UnicodeStringType(), call, nullptr)), resource);
    EXPECT_EQ(CheckConstForInitExprOfType(UnicodeStringType(), call), SymNode(resource));
    EXPECT_THAT(Codes(), IsEmpty());

    // A routine of that name declared by the program is not the System unit's.
    Node* own = LoadCall(0, &resource);
    EXPECT_EQ(UnwrapIfResStringLoad(own), nullptr);
    EXPECT_EQ(CheckConstForInitExprOfType(UnicodeStringType(), own)->type, errorType);
    EXPECT_THAT(Codes(), ElementsAre("E2026"));
}

}  // namespace
