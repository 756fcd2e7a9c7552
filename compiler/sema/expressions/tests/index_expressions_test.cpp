// Element access: constant indexes become fields at an offset, others index nodes whose offset
// takes the low bound, any constant added to a pointer-sized index and the view's marker, and
// whose index is scaled by a shift and a factor; pointers index only what they may.

#include <gmock/gmock.h>

#include <sstream>
#include <string>

#include "directive_words.h"
#include "expression_parser_fixture.h"
#include "expression_state.h"
#include "field_access.h"
#include "index_expressions.h"
#include "options.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t kIndexTestPointerMath = 0x4000;

struct IndexCase {
    const char* base;
    const char* index;
    const char* x64;
    const char* x86;
};

class IndexExprTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        DeclareSystemStringTypes();
        InitDecl();  // record types
        savedFeatures = compOptions.featureFlags;
        compOptions.featureFlags &= ~(kIndexTestPointerMath | kFeatureZeroBasedStrings);
        Var("A", Type("array[1..10] of Integer"));
        Var("R12", Type("array[0..9] of record a, b, c: Integer; end"));
        Var("I", Std(kStdInteger));
        Var("N", Std(kStdNativeInt));
        Var("W", Std(kStdWord));
        Var("L", Std(kStdInt64));
        Var("S", NewAnsiStringType());
        Var("U", NewUnicodeStringType());
        Var("PA", NewPointerType(Std(kStdAnsiChar), nullptr));
        Var("PW", NewPointerType(Std(kStdWideChar), nullptr));
        Var("PI", NewPointerType(Std(kStdInteger), nullptr));
        Var("PE", MathPointer(Type("record end")));
        Var("P3", MathPointer(Type("packed record a, b, c: Byte; end")));
        Var("D", NewDynamicArrayType(Std(kStdInteger)));
        InitLongBoolType(&longBool);
        Var("LB", &longBool);
        Var("AB", Type("array[Boolean] of Integer"));
        Var("Rec", Type("record x: Integer; arr: array[0..3] of Integer; end"));
    }
    void TearDown() override {
        compOptions.featureFlags = savedFeatures;
        ExprParserTest::TearDown();
    }
    static TypeRecord* MathPointer(TypeRecord* target) {
        TypeRecord* p = NewPointerType(target, nullptr);
        p->ptr.pointerMath = 1;
        return p;
    }
    // "(kind offset base)" for fields and indirections, "(32 offset base <<shift index)" for index
    // nodes; other nodes as the parser fixture dumps them.
    static std::string Access(Node* n) {
        if (!n || IsSymbolLeaf(n) || n->kind < kNodeField || n->kind > kNodeElement) return Dump(n);
        std::ostringstream out;
        out << "(" << static_cast<int>(n->kind) << " " << static_cast<std::int64_t>(n->ivalue) << " " << Access(n->op2);
        if (n->kind == kNodeElement) out << " <<" << reinterpret_cast<std::uintptr_t>(n->op4) << " " << Dump(n->op3);
        return out.str() + ")";
    }
    std::string Indexed(const char* base, const char* index) {
        Node* b =
            std::string(base) == "Rec.arr" ? MakeField(Parse("Rec"), 4, Type("array[0..3] of Integer")) : Parse(base);
        return Access(MakeIndexExpr(b, Parse(index)));
    }
    void Expect(const std::vector<IndexCase>& cases) {
        for (const IndexCase& c : cases) {
#ifdef QX_TARGET_X86
            const char* expected = c.x86;
#else
            const char* expected = c.x64;
#endif
            EXPECT_EQ(Indexed(c.base, c.index), expected) << c.base << "[" << c.index << "]";
        }
        EXPECT_THAT(Codes(), IsEmpty());
    }
    std::uint32_t savedFeatures = 0;
    TypeRecord longBool{};
};

TEST_F(IndexExprTest, ArraysFoldConstantPartsAndScaleTheRest) {
    Expect({
        {"A", "3", "(29 8 A)", "(29 8 A)"},
        {"A", "I", "(32 -4 A <<2 (174 I))", "(32 -4 A <<2 I)"},
        // Only a pointer-sized index gives up its constant to the offset.
        {"A", "N + 1", "(32 0 A <<2 N)", "(32 0 A <<2 N)"},
        {"A", "N - 2", "(32 -12 A <<2 N)", "(32 -12 A <<2 N)"},
        {"A", "I + 1", "(32 -4 A <<2 (174 (42 I 1)))", "(32 0 A <<2 I)"},
        {"A", "W", "(32 -4 A <<2 (174 W))", "(32 -4 A <<2 (174 W))"},
        {"A", "L", "(32 -4 A <<2 L)", "(32 -4 A <<2 (174 L))"},
        {"R12", "I", "(32 0 R12 <<2 (72 (174 I) 3))", "(32 0 R12 <<2 (44 I 3))"},
        {"R12", "N + 2", "(32 24 R12 <<2 (72 N 3))", "(32 24 R12 <<2 (44 N 3))"},
        // A field is indexed in place, its offset kept.
        {"Rec.arr", "I", "(32 4 Rec <<2 (174 I))", "(32 4 Rec <<2 I)"},
        {"Rec.arr", "2", "(29 12 Rec)", "(29 12 Rec)"},
        {"D", "I", "(32 0 (30 0 D) <<2 (174 I))", "(32 0 (30 0 D) <<2 I)"},
        // A LongBool index is first taken as the array's Boolean.
        {"AB", "LB", "(32 0 AB <<2 (174 (174 LB)))", "(32 0 AB <<2 (174 (174 LB)))"},
    });
    Node* boolean = MakeIndexExpr(Parse("AB"), Parse("LB"))->op3->op1;
    EXPECT_EQ(boolean->type->form, kFormBoolean);
    EXPECT_EQ(boolean->type->size, 1);
}

TEST_F(IndexExprTest, StringsAreIndexedThroughTheirCharacterView) {
    Expect({
        {"S", "1", "(30 0 S)", "(30 0 S)"},
        {"S", "I", "(32 -1 (30 0 S) <<0 (174 I))", "(32 -1 (30 0 S) <<0 I)"},
        {"U", "I", "(32 -2 (30 0 U) <<1 (174 I))", "(32 -2 (30 0 U) <<1 I)"},
    });
    Node* element = MakeIndexExpr(Parse("U"), Parse("3"));
    EXPECT_EQ(element->type, pwcharArrayType.arr.elementType);
    compOptions.featureFlags |= kFeatureZeroBasedStrings;
    EXPECT_EQ(StringIndexType()->ord.low, 0);
    Expect({{"S", "0", "(30 0 S)", "(30 0 S)"}, {"U", "1", "(30 2 U)", "(30 2 U)"}});
}

// The view of a pointer target is indexed by NativeInt from its lowest value: the marker of
// PAnsiChar and of odd element sizes makes the offsets come out as plain byte offsets.
TEST_F(IndexExprTest, PointersIndexTheirTargetFromZero) {
    compOptions.featureFlags |= kIndexTestPointerMath;
    Expect({
        {"PA", "2", "(30 2 PA)", "(30 2 PA)"},
        {"PA", "I", "(32 0 (30 0 PA) <<0 (174 I))", "(32 0 (30 0 PA) <<0 I)"},
        {"PW", "I", "(32 0 (30 0 PW) <<1 (174 I))", "(32 0 (30 0 PW) <<1 I)"},
        {"PI", "N - 1", "(32 -4 (30 0 PI) <<2 N)", "(32 -4 (30 0 PI) <<2 N)"},
        {"P3", "I", "(32 0 (30 0 P3) <<0 (72 (174 I) 3))", "(32 0 (30 0 P3) <<0 (44 I 3))"},
        {"P3", "5", "(30 15 P3)", "(30 15 P3)"},
        // An empty target scales every index by 0.
        {"PE", "I", "(32 0 (30 0 PE) <<0 0)", "(32 0 (30 0 PE) <<0 0)"},
    });
}

TEST_F(IndexExprTest, OnlyCharacterArrayAndPointerMathPointersAreIndexable) {
    EXPECT_TRUE(VerifyIndexableBaseType(Parse("A")));
    EXPECT_TRUE(VerifyIndexableBaseType(Parse("PA")));
    EXPECT_TRUE(VerifyIndexableBaseType(Parse("PE")));
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_FALSE(VerifyIndexableBaseType(Parse("PI")));
    EXPECT_THAT(Codes(), ElementsAre("E2016"));
    compOptions.featureFlags |= kIndexTestPointerMath;
    host.messages.clear();
    EXPECT_TRUE(VerifyIndexableBaseType(Parse("PI")));
    EXPECT_THAT(Codes(), IsEmpty());
}

// "[" in an expression: the index converted and checked against the index type, then the
// element built as above; several indexes apply in turn.
TEST_F(IndexExprTest, BracketsApplyEachIndexToTheValue) {
    struct Case {
        const char* text;
        const char* x64;
        const char* x86;
        std::vector<std::string> errors;
    };
    Var("M", Type("array[0..2] of array[1..4] of Integer"));
    Var("AC", Type("array[AnsiChar] of Byte"));
    Var("WC", Type("array[WideChar] of Byte"));
    Var("C", Std(kStdAnsiChar));
    Var("X", Std(kStdWideChar));
    Var("E", Type("record end"));
    const std::vector<Case> cases = {
        {"S[1]", "(30 0 S)", "(30 0 S)", {}},
        {"S[0]", "(30 -1 S)", "(30 -1 S)", {"E2157 Element 0 inaccessible - use 'Length' or 'SetLength'"}},
        {"U[I]", "(32 -2 (30 0 U) <<1 (174 I))", "(32 -2 (30 0 U) <<1 I)", {}},
        {"A[N + 1]", "(32 0 A <<2 N)", "(32 0 A <<2 N)", {}},
        {"A[I + 1]", "(32 -4 A <<2 (174 (42 I 1)))", "(32 0 A <<2 I)", {}},
        {"A[11]", "(29 40 A)", "(29 40 A)", {"E1012 Constant expression violates subrange bounds"}},
        {"R12[I]", "(32 0 R12 <<2 (72 (174 I) 3))", "(32 0 R12 <<2 (44 I 3))", {}},
        {"M[1, I]", "(32 12 M <<2 (174 I))", "(32 12 M <<2 I)", {}},
        {"M[1][2]", "(29 20 M)", "(29 20 M)", {}},
        {"D[2]", "(30 8 D)", "(30 8 D)", {}},
        {"PA[3]", "(30 3 PA)", "(30 3 PA)", {}},
        // A character of the other width: a WideChar constant that narrows is cast.
        {"AC['a']", "(29 97 AC)", "(29 97 AC)", {}},
        {"AC[X]",
         "(32 0 AC <<0 (174 X))",
         "(32 0 AC <<0 (174 X))",
         {"E2010 Incompatible types: 'AnsiChar' and 'Char'"}},
        {"WC[C]", "(32 0 WC <<0 (174 (174 C)))", "(32 0 WC <<0 (174 C))", {}},
        {"PI[1]", "null", "null", {"E2016 Array type required"}},
        {"I[1]", "null", "null", {"E2016 Array type required"}},
        {"E[1]", "null", "null", {"E2016 Array type required"}},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Node* n = Parse(c.text);
#ifdef QX_TARGET_X86
        const char* expected = c.x86;
#else
        const char* expected = c.x64;
#endif
        EXPECT_EQ(n == ErrorNode() ? "null" : Access(n), expected) << c.text;
        EXPECT_EQ(Errors(), c.errors) << c.text;
    }
}

TEST_F(IndexExprTest, ZeroBasedStringsIndexFromZero) {
    compOptions.featureFlags |= kFeatureZeroBasedStrings;
    EXPECT_EQ(Access(Parse("S[0]")), "(30 0 S)");
    EXPECT_EQ(Access(Parse("U[2]")), "(30 4 U)");
    EXPECT_THAT(Codes(), IsEmpty());
}

// Under pointer math a typed pointer indexes its target, even one of size 0.
TEST_F(IndexExprTest, PointerMathIndexesTypedTargets) {
    compOptions.featureFlags |= kIndexTestPointerMath;
#ifdef QX_TARGET_X86
    EXPECT_EQ(Access(Parse("PI[I]")), "(32 0 (30 0 PI) <<2 I)");
    EXPECT_EQ(Access(Parse("PE[I]")), "(32 0 (30 0 PE) <<0 0)");
#else
    EXPECT_EQ(Access(Parse("PI[I]")), "(32 0 (30 0 PI) <<2 (174 I))");
    EXPECT_EQ(Access(Parse("PE[I]")), "(32 0 (30 0 PE) <<0 0)");
#endif
    EXPECT_EQ(Access(Parse("PE[3]")), "(30 0 PE)");
    EXPECT_THAT(Codes(), IsEmpty());
}

// Under {$R+} a variable index that may leave the index type, and every dynamic-array or string
// index, is range-checked; a WideString's check is marked.
TEST_F(IndexExprTest, RangeChecksGuardIndexesThatMayLeaveTheRange) {
    Var("WS", NewWideStringType());
    Var("B", Type("1..5"));
    compOptions.switches['R' - 'A'] = 1;
    auto checked = [](Node* n) {
        Node* index = n->kind == kNodeElement ? n->op3 : nullptr;
        while (index && !IsSymbolLeaf(index) && index->kind != kNodeRangeCheck) index = index->op1;
        return index && !IsSymbolLeaf(index) ? index : nullptr;
    };
    Node* a = Parse("A[I]");
    ASSERT_NE(checked(a), nullptr);
    EXPECT_EQ(checked(a)->type, Parse("A")->type->arr.indexType);
    EXPECT_EQ(checked(Parse("A[B]")), nullptr);
    Node* d = Parse("D[B]");
    ASSERT_NE(checked(d), nullptr);
    Node* u = Parse("U[I]");
    ASSERT_NE(checked(u), nullptr);
    EXPECT_EQ(checked(u)->nodeFlags & 0x40, 0);
    Node* w = Parse("WS[I]");
    ASSERT_NE(checked(w), nullptr);
    EXPECT_EQ(checked(w)->nodeFlags & 0x40, 0x40);
    compOptions.switches['R' - 'A'] = 0;
    EXPECT_EQ(checked(Parse("D[I]")), nullptr);
    EXPECT_THAT(Codes(), IsEmpty());
}

// An element whose size depends on a type parameter is left for instantiation.
TEST_F(IndexExprTest, ElementsOfUnfixedSizeWaitForTheirTypeArguments) {
    TypeRecord param{};
    param.form = kFormTypeParam;
    Var("G", NewArrayType(Std(kStdInteger), &param, 4));
    Node* n = Parse("G[I]");
    EXPECT_EQ(Dump(n), "(215 G I)");
    EXPECT_EQ(n->type, &param);
    EXPECT_EQ(NodeValueFlags(n) & kValConstant, 0);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(IndexExprTest, SizesThatDependOnATypeParameterAreNotFixed) {
    TypeRecord param{};
    param.form = kFormTypeParam;
    TypeRecord* record = Type("record a: Integer; b: Integer; end");
    TypeRecord* open = Type("record a: Integer; b: Integer; end");
    open->st.members->next->type = &param;
    TypeRecord* nested = Type("record a: Integer; end");
    nested->st.members->type = NewArrayType(Std(kStdInteger), open, 2);
    TypeRecord* self = Type("record a: Integer; end");
    self->st.members->type = self;  // a type seen again counts as fixed
    EXPECT_TRUE(IsFixedTypeSize(Std(kStdInteger)));
    EXPECT_TRUE(IsFixedTypeSize(record));
    EXPECT_TRUE(IsFixedTypeSize(self));
    EXPECT_FALSE(IsFixedTypeSize(&param));
    EXPECT_FALSE(IsFixedTypeSize(NewArrayType(Std(kStdInteger), &param, 3)));
    EXPECT_FALSE(IsFixedTypeSize(open));
    EXPECT_FALSE(IsFixedTypeSize(nested));
}

}  // namespace
