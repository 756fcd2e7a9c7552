// The constant entries over the expression parser: a constant or E2026 once with the error
// type's 0, conversion to the expected type, the subrange's high bound, resource strings, and
// the constants of generic declarations.

#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "constant_entries.h"
#include "diagnostics.h"
#include "expression_parser_fixture.h"
#include "scanner.h"
#include "string_conversions.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ConstantEntriesTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        Var("V", Std(kStdInteger));
        Declare(kSymConst, "Five", Std(kStdInteger))->value = 5;
        // A constant whose declaration failed: reported then, silent now.
        Declare(kSymConst, "Failed", errorType);
    }
    // The entry's result for text; the token after it must be the one named.
    Node* Read(const std::string& text, const std::function<Node*()>& entry, TokenCode after = tEndOfFile) {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = entry();
                  }),
                  0)
            << text;
        EXPECT_EQ(::token.code, after) << text;
        return n;
    }
    static bool IsPlaceholder(Node* n) { return n->kind == kNodeConst && n->type == errorType && n->ivalue == 0; }
    // A call of System's LoadResString on the address of a resource string.
    Node* LoadCall(Symbol* resource) {
        Symbol* routine = Declare(kSymProc, "LoadResString", NewProcedureType());
        routine->level = -1;
        Node* address = MakeOp(kNodeAddressOf, Std(kStdPointer), SymNode(resource), nullptr);
        return MakeOp(kNodeCall, UnicodeStringType(), SymNode(routine),
                      MakeOp(kNodeArg, Std(kStdPointer), address, nullptr));
    }
};

// Each entry answers a constant, or E2026 once and the placeholder; an expression of the error
// type was reported where it failed and stays silent.
TEST_F(ConstantEntriesTest, WhatIsNoConstantIsReportedOnceAndReplaced) {
    struct Case {
        const char* text;
        const char* report;  // null: silent
    };
    const Case cases[] = {
        {"V", "E2026 Constant expression expected"},
        {"V + 1", "E2026 Constant expression expected"},
        // A type's name is no constant.
        {"Integer", "E2026 Constant expression expected"},
        {"Failed", nullptr},
        {"Failed + 1", nullptr},
    };
    const std::pair<std::string, std::function<Node*()>> entries[] = {
        {"ConstExpr", [] { return analyser::ConstExpr(); }},
        {"ConstExprOfType", [] { return analyser::ConstExprOfType(StdType(kStdInteger)); }},
        {"HighBoundExprOfType", [] { return analyser::HighBoundExprOfType(StdType(kStdInteger)); }},
        {"ConstOrResStringExpr", [] { return analyser::ConstOrResStringExpr(StdType(kStdInteger)); }},
        {"GenericConstExprOfType", [] { return analyser::GenericConstExprOfType(StdType(kStdInteger)); }},
    };
    for (const auto& [name, entry] : entries) {
        for (const Case& c : cases) {
            Node* n = Read(c.text, entry);
            EXPECT_EQ(NodeTypeOf(n), errorType) << name << " " << c.text;
            if (c.report) {
                EXPECT_TRUE(IsPlaceholder(n)) << name << " " << c.text;
                EXPECT_THAT(Texts(), ElementsAre(c.report)) << name << " " << c.text;
            } else {
                EXPECT_THAT(Texts(), IsEmpty()) << name << " " << c.text;
            }
        }
        // Undeclared: the lookup's report alone (each name is reported once, hence one per entry).
        std::string missing = "Missing" + name;
        EXPECT_TRUE(IsPlaceholder(Read(missing, entry))) << name;
        EXPECT_THAT(Texts(), ElementsAre("E2003 Undeclared identifier: '" + missing + "'")) << name;
    }
}

// Constants are folded, converted where a type is expected, and kept as they are where not.
TEST_F(ConstantEntriesTest, ConstantsAreFoldedAndConvertedToTheExpectedType) {
    Node* seven = Read("3 + 4", [] { return analyser::ConstExpr(); });
    ASSERT_EQ(seven->kind, kNodeConst);
    EXPECT_EQ(seven->ivalue, 7);

    Node* byte = Read("Five + 2", [] { return analyser::ConstExprOfType(StdType(kStdByte)); });
    ASSERT_EQ(byte->kind, kNodeConst);
    EXPECT_EQ(byte->ivalue, 7);
    EXPECT_THAT(Codes(), IsEmpty());

    // Out of range: the conversion's own error, and a constant all the same.
    Node* big = Read("300", [] { return analyser::ConstExprOfType(StdType(kStdByte)); });
    EXPECT_EQ(big->kind, kNodeConst);
    EXPECT_NE(big->type, errorType);
    EXPECT_THAT(Texts(), ElementsAre("E1012 Constant expression violates subrange bounds"));

    // Incompatible: the conversion's message only, no E2026 after it.
    Node* text = Read("'abc'", [] { return analyser::ConstExprOfType(StdType(kStdInteger)); });
    EXPECT_TRUE(IsPlaceholder(text));
    EXPECT_THAT(Codes(), ElementsAre("E2010"));
}

TEST_F(ConstantEntriesTest, ConstExprWithSymStartsFromTheSymbolRead) {
    Symbol* ten = Declare(kSymConst, "Ten", Std(kStdInteger));
    ten->value = 10;
    Node* n = Read("* 2", [ten] { return analyser::ConstExprWithSym(ten); });
    ASSERT_EQ(n->kind, kNodeConst);
    EXPECT_EQ(n->ivalue, 20);

    Symbol* v = Declare(kSymVar, "W", Std(kStdInteger));
    EXPECT_TRUE(IsPlaceholder(Read("+ 1", [v] { return analyser::ConstExprWithSym(v); })));
    EXPECT_THAT(Texts(), ElementsAre("E2026 Constant expression expected"));
}

// "=" ends a high bound, since an initial value may follow the type; the bound is not converted.
TEST_F(ConstantEntriesTest, HighBoundStopsAtEqualsAndIsNotConverted) {
    Node* n = Read(
        "2 + 3 = 5", [] { return analyser::HighBoundExprOfType(StdType(kStdByte)); }, tEqual);
    ASSERT_EQ(n->kind, kNodeConst);
    EXPECT_EQ(n->ivalue, 5);
    // Outside the type's range, and no conversion to report it.
    Node* big = Read("300", [] { return analyser::HighBoundExprOfType(StdType(kStdByte)); });
    EXPECT_EQ(big->ivalue, 300);
    // Other comparisons still belong to the bound.
    Node* b = Read("2 < 3", [] { return analyser::HighBoundExprOfType(StdType(kStdBoolean)); });
    EXPECT_EQ(b->type, Std(kStdBoolean));
    EXPECT_THAT(Codes(), IsEmpty());
}

// A resource string read where a string constant may stand is kept as its symbol.
TEST_F(ConstantEntriesTest, ResourceStringsAreKeptAsTheirSymbol) {
    static Node* loadCall = nullptr;
    static Symbol* resource = nullptr;
    resource = Declare(kSymResString, "SHello", UnicodeStringType());
    loadCall = LoadCall(resource);
    // The expression parser reads a resource string as the call that loads it.
    exprParserHooks.designator = [](Symbol* s, std::uint8_t) { return s == resource ? loadCall : SymNode(s); };

    Node* n = Read("SHello", [] { return analyser::ConstOrResStringExpr(UnicodeStringType()); });
    EXPECT_EQ(n, SymNode(resource));
    Node* g = Read("SHello", [] { return analyser::GenericConstExprOfType(UnicodeStringType()); });
    EXPECT_EQ(g, SymNode(resource));
    EXPECT_THAT(Codes(), IsEmpty());

    // Where only a constant may stand the load is none.
    EXPECT_TRUE(IsPlaceholder(Read("SHello", [] { return analyser::ConstExprOfType(UnicodeStringType()); })));
    EXPECT_THAT(Codes(), ElementsAre("E2026"));
}

// Inside a generic declaration what is known when the unit is linked is kept for the
// instantiations; what is known only when running is not.
TEST_F(ConstantEntriesTest, GenericConstantsKeepWhatIsKnownAtLinkTime) {
    Symbol* g = Declare(kSymVar, "G", Std(kStdInteger));
    Declare(kSymVar, "L", Std(kStdInteger))->level = 1;
    Node* kept = Read("@G", [] { return analyser::GenericConstExprOfType(StdType(kStdPointer)); });
    ASSERT_EQ(kept->kind, kNodeAddressOf);
    EXPECT_EQ(kept->op1, SymNode(g));
    EXPECT_THAT(Codes(), IsEmpty());

    EXPECT_TRUE(IsPlaceholder(Read("@L", [] { return analyser::GenericConstExprOfType(StdType(kStdPointer)); })));
    EXPECT_THAT(Texts(), ElementsAre("E2026 Constant expression expected"));

    // Without an expected type a constant stays as it is.
    Node* n = Read("Five * 2", [] { return analyser::GenericConstExprOfType(nullptr); });
    EXPECT_EQ(n->kind, kNodeConst);
    EXPECT_EQ(n->ivalue, 10);
}

// The generic check decides by the form of the value's type, on a copy: the kept tree itself is
// never folded, since the instantiations fold it with the real type arguments.
TEST_F(ConstantEntriesTest, GenericCheckJudgesByFormOnACopy) {
    Symbol* g = Declare(kSymVar, "G", Std(kStdInteger));
    Symbol* local = Declare(kSymVar, "L", Std(kStdInteger));
    local->level = 1;
    Symbol* routine = Declare(kSymProc, "Run", NewProcedureType());
    Symbol* vmt = Declare(kSymClassVmt, "TThingVmt", Std(kStdPointer));
    Symbol* resource = Declare(kSymResString, "SText", UnicodeStringType());
    TypeRecord* classRef = NewClassRefRecord();
    classRef->form = kFormClassRef;
    auto addressOf = [](Symbol* s) { return MakeOp(kNodeAddressOf, StdType(kStdPointer), SymNode(s), nullptr); };
    struct Case {
        const char* what;
        Node* tree;
        TypeRecord* type;  // retyped to this form's type, null: as built
        bool accepted;
    };
    Case cases[] = {
        {"a sum of constants", Op(kNodeAdd, Std(kStdInteger), Int(2), Int(3)), nullptr, true},
        {"a variable's value", SymNode(g), nullptr, false},
        {"a global's address", addressOf(g), Std(kStdPointer), true},
        {"a local's address", addressOf(local), Std(kStdPointer), false},
        {"a class reference", SymNode(vmt), classRef, true},
        {"a routine's address", addressOf(routine), NewProcedureType(), true},
        {"a global's address as a routine", addressOf(g), NewProcedureType(), false},
        {"a resource string", LoadCall(resource), nullptr, true},
        {"a resource string as a pointer", LoadCall(resource), Std(kStdPointer), false},
    };
    for (Case& c : cases) {
        if (c.type && !IsSymbolLeaf(c.tree)) c.tree->type = c.type;
        if (c.type && IsSymbolLeaf(c.tree)) c.tree = MakeOp(kNodeConvert, c.type, c.tree, nullptr);
        std::uint8_t kind = c.tree->kind;
        EXPECT_EQ(analyser::VerifyGenericConstExpr(c.tree), c.accepted) << c.what;
        EXPECT_EQ(c.tree->kind, kind) << c.what;
    }
    EXPECT_THAT(Codes(), IsEmpty());
}

}  // namespace
