// Operators the parser hands over: short and long string concatenation and comparison with code
// pages, packed character arrays, pointer arithmetic scaled by the element size, Variants, type
// parameters compared with nil, and the comparisons a constant decides.

#include <gmock/gmock.h>

#include <cstring>
#include <string>

#include "constant_values.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "expression_parser_fixture.h"
#include "options.h"
#include "string_conversions.h"
#include "string_pointer_operators.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feature bit for arithmetic on ordinary typed pointers. The fixture clears it, and the pointer
// test sets it again halfway through.
constexpr std::uint32_t kPointerMathSwitch = 0x4000;

// One row of a table: the source text, the dump expected of its tree, or "error" for the error
// node, and the message codes in the order they are reported.
struct OperatorCase {
    const char* text;
    const char* tree;
    std::vector<std::string> codes;
};

// Declares one variable for each kind of operand, then runs tables of expressions through Expect,
// which parses a text with Tree and compares both the dumped tree and the message codes. Operators
// reach HandleOp through the hook that InitExpr installs, so the tests cover the route from source
// text to finished node.
class StringPointerOperatorTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        DeclareSystemStringTypes();
        // The analyser's start hands these operators to the parser.
        InitExpr();
        EXPECT_EQ(exprParserHooks.handleOp, HandleOp);
        // Turns on W1021 and W1022, the warnings for comparisons whose result is known to be false
        // or true.
        msgOptions.warnStates[21] = msgOptions.warnStates[22] = 1;
        // Saved before the pointer bit is cleared, so that TearDown puts back the flags as they
        // were before this fixture changed them.
        savedFeatures = compOptions.featureFlags;
        compOptions.featureFlags &= ~kPointerMathSwitch;
        // The size counts the length byte, so 101 is a string of up to 100 characters.
        Var("S100", NewStringType(101));
        Var("T100", NewStringType(101));
        Var("S200", NewStringType(201));
        Var("A1252", AnsiOf(1252));
        Var("B1252", AnsiOf(1252));
        Var("A1251", AnsiOf(1251));
        Var("U", NewUnicodeStringType());
        Var("CA", Type("array[0..9] of AnsiChar"));
        Var("CB", Type("array[0..9] of AnsiChar"));
        Var("CC", Type("array[0..4] of AnsiChar"));
        Var("WA", Type("array[0..4] of WideChar"));
        Var("PA", PCharType());
        Var("P1", NewPointerType(Std(kStdInteger), nullptr));
        Var("P2", NewPointerType(Std(kStdInteger), nullptr));
        Var("B", Std(kStdByte));
        Var("I", Std(kStdInteger));
        Var("Q", Std(kStdUInt64));
        Var("V", NewVariantType(0));
        // D1 and D2 share a single type record, while D3 gets a record of its own with the same
        // element type. The concatenation test relies on this difference.
        Var("D1", dynArray = NewDynamicArrayType(Std(kStdInteger)));
        Var("D2", dynArray);
        Var("D3", NewDynamicArrayType(Std(kStdInteger)));
    }
    void TearDown() override {
        compOptions.featureFlags = savedFeatures;
        ExprParserTest::TearDown();
    }
    // An AnsiString type carries its code page in arrayFlags. Each call makes a new record, so two
    // variables with equal code pages still have separate types.
    static TypeRecord* AnsiOf(std::uint16_t codePage) {
        TypeRecord* t = NewAnsiStringType();
        t->arr.arrayFlags = codePage;
        return t;
    }
    // Clears the earlier messages and the cache that suppresses repeats, so that a text is judged
    // by its own messages. Several table rows in a row expect the same E2015.
    std::string Tree(const std::string& text) {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
        Node* n = Parse(text);
        return n == ErrorNode() ? "error" : Dump(n);
    }
    void Expect(const std::vector<OperatorCase>& cases) {
        for (const OperatorCase& c : cases) {
            // Tree has to run before Codes, since it clears the old messages and parses the text
            // whose codes are then read.
            EXPECT_EQ(Tree(c.text), c.tree) << c.text;
            EXPECT_EQ(Codes(), c.codes) << c.text;
        }
    }
    std::uint32_t savedFeatures = 0;
    TypeRecord* dynArray = nullptr;
};

TEST_F(StringPointerOperatorTest, ShortStringsConcatenateWhileTheyFit) {
    Node* fits = Parse("S100 + T100");
    ASSERT_EQ(fits->kind, 148);
    EXPECT_EQ(fits->type->form, kFormShortString);
    // 100 characters plus 100 plus the length byte make 201, which a ShortString can hold.
    EXPECT_EQ(fits->type->size, 201);

    Node* tooLong = Parse("S200 + S100");
    // 200 plus 100 characters exceed the 255 a ShortString can hold, so the operator changes from
    // 148 to 149 and the operands are converted to AnsiString.
    ASSERT_EQ(tooLong->kind, 149);
    EXPECT_EQ(tooLong->type->form, kFormAnsiString);
    EXPECT_EQ(tooLong->op1->kind, kNodeConvert);

    // Two constants fold on AnsiStrings.
    Node* folded = MakeErrorOrStringOp(148, MakeShortStringConst("ab", 2), MakeShortStringConst("cd", 2));
    ASSERT_EQ(folded->kind, kNodeConst);
    EXPECT_EQ(folded->type->form, kFormAnsiString);
    // The characters begin 12 bytes into the constant's value. The operation was asked for as 148,
    // the short string form, but its folded result is laid out as an AnsiString.
    EXPECT_EQ(std::string(static_cast<const char*>(folded->value) + 12, 4), "abcd");
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(StringPointerOperatorTest, StringComparisonsByForm) {
    // Equal code pages compare directly. Where they differ, both sides are converted (node 174),
    // and next to a UnicodeString just the Ansi side is, with W1057 for the implicit conversion.
    // Character arrays compare only when size and character type agree.
    Expect({
        {"A1252 = B1252", "(136 A1252 B1252)", {}},
        {"A1252 < A1251", "(138 (174 A1252) (174 A1251))", {}},  // through UTF-16
        {"A1252 + U", "(149 (174 A1252) U)", {"W1057"}},
        {"S100 = T100", "(130 S100 T100)", {}},
        {"CA = CB", "(130 CA CB)", {}},
        {"CA <> CC", "error", {"E2015"}},  // sizes differ
        {"CC = WA", "error", {"E2015"}},   // AnsiChar and WideChar
        {"S100 * T100", "error", {"E2015"}},
        {"I + S100", "error", {"E2008"}},
    });
    Node* unicode = Parse("A1252 < A1251");
    // The dump shows a conversion as 174 but not its target, so the operand types are checked here
    // on the nodes.
    EXPECT_EQ(unicode->op1->type->form, kFormUnicodeString);
    EXPECT_EQ(unicode->op2->type->form, kFormUnicodeString);
}

TEST_F(StringPointerOperatorTest, PointerArithmeticScalesByTheElementSize) {
    // With the pointer bit clear, PAnsiChar arithmetic works and the integer pointers are refused.
    // A character takes one byte, so the 3 stays unscaled.
    Expect({
        {"PA + 3", "(42 PA 3)", {}},
        {"3 + PA", "(42 PA 3)", {}},
        {"P1 + 1", "error", {"E2015"}},
        {"P1 - P2", "error", {"E2015"}},
    });
    Node* advanced = Parse("PA + 3");
    EXPECT_EQ(advanced->type, PCharType());

    compOptions.featureFlags |= kPointerMathSwitch;
    // NativeInt follows the target's pointer width, and the trees differ with it: a 64-bit target
    // uses the 64-bit operators and must first widen the 32-bit I.
    bool wide = StdType(kStdNativeInt)->size > 4;
    // The subtraction (43) gives a distance in bytes, which is divided by 4, the size of an
    // Integer, to count elements. In the other direction an index is multiplied by 4, and the
    // constant in P1 + 1 is folded to 4 at once.
    const char* difference = wide ? "(73 (43 P1 P2) 4)" : "(45 (43 P1 P2) 4)";
    const char* scaled = wide ? "(42 P1 (72 (174 I) 4))" : "(42 P1 (44 I 4))";
    Expect({
        {"P1 - P2", difference, {}},
        {"P1 + I", scaled, {}},
        {"P1 + 1", "(42 P1 4)", {}},
    });
    Node* fromSwitch = Parse("P1 - P2");
    EXPECT_EQ(fromSwitch->type, StdType(kStdNativeInt));
}

TEST_F(StringPointerOperatorTest, VariantsAndDynamicArrays) {
    // The operand that is not a Variant is converted to one, on whichever side it stands. Dynamic
    // arrays concatenate when they share a type, as D1 and D2 do.
    Expect({
        {"V + I", "(151 V (174 I))", {}},
        {"I * V", "(153 (174 I) V)", {}},
        {"V < V", "(166 V V)", {}},
        {"D1 + D2", "(150 D1 D2)", {}},
        {"D1 + D3", "error", {"E2008"}},  // two unnamed types of one name
    });
}

TEST_F(StringPointerOperatorTest, ComparisonsAConstantDecides) {
    // A Byte ranges from 0 to 255, so B <= 255 is true for any B and B = 300 for none, while B <
    // 255 still depends on B. A decided comparison is warned about but keeps its node instead of
    // being folded to a constant.
    Expect({
        {"B <= 255", "(117 B 255)", {"W1022"}},
        {"B = 300", "(114 (174 B) 300)", {"W1021"}},
        {"B < 0", "(116 B 0)", {"W1021"}},
        {"B < 255", "(116 B 255)", {}},
        {"255 >= B", "(119 255 B)", {"W1022"}},  // seen from the variable: B <= 255
        {"B <> 300", "(115 (174 B) 300)", {"W1022"}},
        {"B > 0", "(118 B 0)", {}},
        // UInt64's bounds, 0 and the top of the 64 bits, ordered as unsigned numbers.
        {"Q = 0", "(94 Q 0)", {}},
        {"Q > 0", "(98 Q 0)", {}},
        {"Q < 0", "(96 Q 0)", {"W1021"}},
        {"Q >= 0", "(99 Q 0)", {"W1022"}},
        {"Q = 5000000000", "(94 Q 5000000000)", {}},
    });
}

TEST_F(StringPointerOperatorTest, TypeParametersCompareWithNilByTheirConstraints) {
    // Makes a variable whose type is a generic parameter with the given constraint flags. The
    // operators are then handed to HandleOp directly, without source text.
    auto param = [this](const char* name, std::uint32_t flags) {
        TypeRecord* t = NewGenericParamType(NewSymbol(kSymType, nullptr, name), nullptr, nullptr);
        t->param.flags = flags;
        return Var(name, t);
    };
    Node* nil = MakeConst(StdType(kStdPointer), 0);
    Node* objects = param("X", 4);
    Node* plain = param("Y", 0);
    // Flag 4 permits equality and inequality with nil, on either side, and between two such
    // parameters. Without it the comparison gives E2015.
    EXPECT_EQ(HandleOp(114, objects, nil)->kind, 114);
    EXPECT_EQ(HandleOp(115, nil, objects)->kind, 115);
    EXPECT_EQ(HandleOp(114, objects, param("Z", 4))->kind, 114);
    EXPECT_THAT(Codes(), IsEmpty());
    EXPECT_EQ(HandleOp(114, plain, nil), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
    host.messages.clear();
    ClearMultipleMessageSupressionCache();
    // The flag covers comparison alone: adding two such values is still refused. The cache was
    // cleared just before, since the same code is expected a second time.
    EXPECT_EQ(HandleOp(42, objects, objects), ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
}

}  // namespace

namespace {

TEST_F(StringPointerOperatorTest, ResourceStringsLoadThroughSystemAndGuidsAreConstants) {
    // The routine must be declared while the System unit is current, and the main unit resumed
    // before the call is built, so that the call has to import it.
    Resume(sys);
    Symbol* load = DeclareRoutine("LoadResString", false);
    load->type->proc.resultType = UnicodeStringType();
    load->type->proc.routineFlags |= 0x02;
    Resume(main);
    Symbol* text = Declare(kSymVar, "SText", Std(kStdPointer));
    Node* call = MakeLoadResStringExpr(text);
    ASSERT_EQ(call->kind, kNodeCall);
    EXPECT_EQ(call->type->form, kFormUnicodeString);
    // The names are compared and not the symbols, because the import gives the current unit a
    // symbol of its own.
    EXPECT_STREQ(NodeSym(call->op1)->name, load->name);  // imported into the current unit
    EXPECT_EQ(Dump(call->op2), "(34 (33 SText))");

    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Node* guid = MakeGuidConst(bytes);
    ASSERT_EQ(guid->kind, kNodeConst);
    EXPECT_EQ(guid->type, TGuidType());
    EXPECT_NE(guid->value, static_cast<const void*>(bytes));  // a copy
    EXPECT_EQ(std::memcmp(guid->value, bytes, 16), 0);
    EXPECT_TRUE(guid->valueFlags & kValConstant);
}

}  // namespace

namespace {

TEST_F(StringPointerOperatorTest, ZeroBasedCharacterArraysStandForPointersOnlyUnderExtendedSyntax) {
    std::uint8_t saved = compOptions.switches['X' - 'A'];
    compOptions.switches['X' - 'A'] = 1;
    Node* advanced = Parse("CA + 2");
    compOptions.switches['X' - 'A'] = 0;
    std::string plain = Tree("CA + 2");
    // The switch is put back before the first ASSERT, which leaves the function when it fails and
    // would skip a later restore.
    compOptions.switches['X' - 'A'] = saved;
    ASSERT_EQ(advanced->kind, 42);
    EXPECT_EQ(advanced->type, PCharType());
    // With the switch on, the array operand is wrapped in node 33 and takes part as a PAnsiChar;
    // with it off, the same text is an error.
    EXPECT_EQ(Dump(advanced->op1), "(33 CA)");
    EXPECT_EQ(plain, "error");
}

}  // namespace
