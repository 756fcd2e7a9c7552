// Dynamic arrays built from element lists: T.Create(...) stores each element into a temporary
// allocated to the list's length, an empty list is nil, and a type that is no dynamic array is
// refused; a type parameter's default construction calls System's New.

#include <gmock/gmock.h>

#include <sstream>
#include <string>

#include "dynamic_array_building.h"
#include "expression_parser_fixture.h"
#include "expression_state.h"
#include "scanner.h"
#include "symbol.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DynArrayBuildingTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        // The length is set by the analyser's own call node here; code emission's statement is
        // tested with the standard routines.
        savedServices = dynArrayBuildingServices;
        dynArrayBuildingServices.setDynArrayLength = nullptr;
        ints = NewDynamicArrayType(Std(kStdInteger));
        DeclareType("TIntArray", ints);
        Var("V", Std(kStdInteger));
        Var("D", ints);
    }
    // As the parser fixture dumps trees, with "(kind offset base)" for fields and indirections
    // and the temporaries (which have no name) as "tmp".
    static std::string Tree(Node* n) {
        if (!n) return "null";
        if (IsSymbolLeaf(n)) {
            const char* name = NodeSym(n)->name;
            return name[0] == kTempInUse || name[0] == kTempFree ? "tmp" : name;
        }
        if (n->kind == kNodeConst) return n->type && n->type->form == kFormDynArray && !n->value ? "nil" : Dump(n);
        std::ostringstream out;
        out << "(" << static_cast<int>(n->kind);
        if (n->kind >= kNodeField && n->kind <= kNodeIndir)
            out << " " << static_cast<std::int64_t>(n->ivalue) << " " << Tree(n->op2);
        else
            out << " " << Tree(n->op1) << " " << Tree(n->op2);
        return out.str() + ")";
    }
    // T.Create's list parsed from text for the type.
    Node* Create(TypeRecord* type, const std::string& text) {
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = ParseDynamicArrayInitializer(type);
                  }),
                  0)
            << text;
        return n;
    }
    void TearDown() override {
        dynArrayBuildingServices = savedServices;
        ExprParserTest::TearDown();
    }
    TypeRecord* ints = nullptr;
    DynArrayBuildingServices savedServices{};
};

TEST_F(DynArrayBuildingTest, ElementsAreStoredIntoATemporaryOfTheListsLength) {
    Node* n = Create(ints, "(1, 2, V)");
    EXPECT_EQ(Tree(n),
              "(203 (203 (41 tmp nil) (172 null (34 tmp (34 3 null)))) (203 (35 (30 0 tmp) 1) (203 (35 (30 4 tmp) 2) "
              "(203 (35 (30 8 tmp) V) tmp))))");
    EXPECT_EQ(n->type, ints);
    // The compiler's own statements carry the implicit mark.
    Node* allocation = n->op1;
    EXPECT_EQ(allocation->op1->nodeFlags & kNodeImplicit, kNodeImplicit);
    EXPECT_EQ(allocation->op2->nodeFlags & kNodeImplicit, kNodeImplicit);
    EXPECT_EQ(n->op2->op1->nodeFlags & kNodeImplicit, kNodeImplicit);
    EXPECT_EQ(NodeSym(n->op2->op2->op2->op2)->type, ints);
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(DynArrayBuildingTest, AnEmptyListIsNil) {
    Node* n = Create(ints, "()");
    EXPECT_EQ(Tree(n), "nil");
    EXPECT_EQ(n->type, ints);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(DynArrayBuildingTest, ListsReportWhatDoesNotFitAndGoOn) {
    struct Case {
        std::string text;
        std::size_t stores;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"(1, 'a', 3)", 3, {"E2010 Incompatible types: 'Integer' and 'Char'"}},
        // What cannot follow an element is skipped up to the next one.
        {"(1 : 2, 3)", 2, {"E2029 ',' or ')' expected but ':' found"}},
        {"(1 2, 3)", 2, {"E2066 Missing operator or semicolon"}},
        {"(1, 2", 2, {"E2029 ',' or ')' expected but end of file found"}},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Node* n = Create(ints, c.text);
        std::size_t stores = 0;
        for (Node* s = n->op2; s && !IsSymbolLeaf(s) && s->kind == kNodeSeq; s = s->op2) ++stores;
        EXPECT_EQ(stores, c.stores) << c.text;
        EXPECT_EQ(Errors(), c.errors) << c.text;
    }
}

TEST_F(DynArrayBuildingTest, OnlyDynamicArrayTypesAreConstructed) {
    EXPECT_EQ(Create(Type("array[0..2] of Integer"), "(1, 2, 3)"), ErrorNode());
    EXPECT_THAT(Errors(), ElementsAre("E2413 Dynamic array type needed"));
}

TEST_F(DynArrayBuildingTest, ALengthOfZeroOnlyClearsTheVariable) {
    EXPECT_EQ(Tree(BuildDynArrayNew(Parse("D"), ints, 0)), "(41 D nil)");
    dynArrayBuildingServices.setDynArrayLength = [](Node* variable, Node* length) {
        return MakeStatement(kNodeCall, variable, length);
    };
    EXPECT_EQ(Tree(BuildDynArrayNew(Parse("D"), ints, 2)), "(203 (41 D nil) (173 D 2))");
    dynArrayBuildingServices = {};
}

TEST_F(DynArrayBuildingTest, ATypeParameterIsConstructedByNew) {
    Resume(sys);
    Declare(kSymStdProc, "New", nullptr);
    Resume(main);
    TypeRecord param{};
    param.form = kFormTypeParam;
    param.typeSym = DeclareType("T", &param);
    for (const char* text : {"()", ";"}) {
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = ParseGenericParamDefaultConstructor(&param);
                  }),
                  0);
        EXPECT_EQ(Tree(n), "(172 New (34 T null))") << text;
        EXPECT_EQ(n->type, &param);
        EXPECT_EQ(::token.code, text[0] == '(' ? tEndOfFile : tSemicolon);
    }
    EXPECT_THAT(Codes(), IsEmpty());
    Open("(1)");
    Protected([&] { ParseGenericParamDefaultConstructor(&param); });
    EXPECT_THAT(Errors(), ElementsAre("E2029 ')' expected but number found"));
}

}  // namespace
