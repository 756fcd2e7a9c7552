// Set constants in constant expressions: constructors and the bytes they store, the set operators
// and "in", named set constants, conversion to declared set types, and the errors on the way.

#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

#include "constant_expressions.h"
#include "constant_symbols.h"
#include "declaration_fixture.h"
#include "enumeration_types.h"
#include "expression_parser_fixture.h"
#include "memory.h"
#include "options.h"
#include "scanner.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SetConstantTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        colour = Enum("TColour", "(Red, Green, Blue)");
        Declare(kSymConst, "True", StdType(kStdBoolean))->value = 1;
    }
    // An enumeration type declared under name.
    TypeRecord* Enum(const char* name, const std::string& text) {
        Symbol* sym = Declare(kSymType, name, nullptr);
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      Scan();  // (
                      sym->type = ParseEnumType(nullptr, sym, 0, 0, nullptr);
                  }),
                  0);
        return sym->type;
    }
    // A true constant holding the folded text.
    void Named(const char* name, const std::string& text) {
        Node* value = Constant(text);
        Symbol* c = Declare(kSymConst, name, nullptr);
        EXPECT_EQ(Protected([&] { SetSymToConst(c, value); }), 0);
    }
    Node* OfType(TypeRecord* type, const std::string& text) {
        Node* n = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      n = ConstExprOfType(type);
                  }),
                  0);
        return n;
    }
    // "first byte/size: stored bytes" of a set constant.
    static std::string Stored(const Node* n) {
        if (!n || !n->type || n->type->form != kFormSet) return "not a set";
        std::string out = std::to_string(n->type->set.firstByte) + "/" + std::to_string(n->type->size) + ":";
        const auto* bytes = static_cast<const std::uint8_t*>(n->value);
        for (std::int32_t i = 0; i < n->type->size; ++i) {
            char text[4];
            std::snprintf(text, sizeof text, " %02x", bytes[i]);
            out += text;
        }
        return out;
    }

    TypeRecord* colour = nullptr;
};

TEST_F(SetConstantTest, ConstructorsStoreOnlyTheBytesThatHoldElements) {
    struct Case {
        const char* text;
        const char* stored;
    };
    for (const Case& c : {
             Case{"[1, 3, 5]", "0/1: 2a"},
             {"['a'..'z']", "12/4: fe ff ff 07"},
             {"[0, 255]",
              "0/32: 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 80"},
             {"[16..23]", "2/1: ff"},
             // Three bytes are stored in four, five to seven in eight.
             {"[8..31]", "1/4: ff ff ff 00"},
             {"[0, 40]", "0/8: 01 00 00 00 00 01 00 00"},
             {"[5..2]", "0/1: 00"},
             {"[2 * 20, 1 + 1]", "0/8: 04 00 00 00 00 01 00 00"},
             {"[Green, Blue]", "0/1: 06"},
             {"[True]", "0/1: 02"},
         }) {
        Node* n = Constant(c.text);
        EXPECT_EQ(Stored(n), c.stored) << c.text;
        EXPECT_TRUE(n->valueFlags & kValConstant) << c.text;
        EXPECT_EQ(::token.code, tEndOfFile) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(SetConstantTest, TheFirstElementFixesTheElementType) {
    EXPECT_EQ(Constant("[1, 3]")->type->set.elementType, StdType(kStdByte));
    EXPECT_EQ(Constant("['x']")->type->set.elementType, StdType(kStdAnsiChar));
    EXPECT_EQ(Constant("[Red]")->type->set.elementType, colour);
    // An enumeration reaching past 255 is cut to its elements 0..255.
    TypeRecord* wide = Enum("TWide", "(Low = -1, High = 300)");
    TypeRecord* element = Constant("[High]")->type->set.elementType;
    EXPECT_EQ(element->ord.low, 0);
    EXPECT_EQ(element->ord.high, 255);
    EXPECT_EQ(element->ord.baseType, wide);
    // The empty set has no element type and stands for every set.
    Node* empty = Constant("[]");
    EXPECT_EQ(empty->type->set.elementType, nullptr);
    EXPECT_EQ(empty->type->size, 32);
    EXPECT_THAT(Errors(), ElementsAre("E1012 Constant expression violates subrange bounds"));
}

TEST_F(SetConstantTest, FaultyElementsAreReportedAndLeftOut) {
    struct Case {
        const char* text;
        const char* stored;
        std::vector<std::string> errors;
    };
    for (const Case& c : {
             Case{"[300]", "0/1: 00", {"E1012 Constant expression violates subrange bounds"}},
             {"[-1, 2]", "0/1: 04", {"E1012 Constant expression violates subrange bounds"}},
             {"[250..300]", "31/1: fc", {"E1012 Constant expression violates subrange bounds"}},
             {"[1, 'a']", "0/1: 02", {"E2010 Incompatible types: 'Integer' and 'AnsiChar'"}},
             {"[Red, 1]", "0/1: 01", {"E2010 Incompatible types: 'TColour' and 'Integer'"}},
             {"[1.5, 2]", "0/1: 04", {"E2001 Ordinal type required"}},
             {"[Nowhere, 2]", "0/1: 04", {"E2003 Undeclared identifier: 'Nowhere'"}},
             {"[1, 2", "0/1: 06", {"E2029 ']' expected but end of file found"}},
             // A WideChar the code page cannot hold is narrowed to what it gives, with a warning.
             {"[#$263A]", "7/1: 80", {"W1061 Narrowing given WideChar constant (#$263A) to AnsiChar lost information"}},
         }) {
        Node* n = Constant(c.text);
        EXPECT_EQ(Stored(n), c.stored) << c.text;
        EXPECT_EQ(Errors(), c.errors) << c.text;
        host.messages.clear();
    }
}

TEST_F(SetConstantTest, SetOperatorsAndComparisonsFold) {
    struct Case {
        const char* text;
        const char* stored;  // a set result
        int truth;           // a Boolean result (-1: none)
    };
    for (const Case& c : {
             Case{"[1, 2] + [3]", "0/1: 0e", -1},
             {"[1..5] - [2, 4]", "0/1: 2a", -1},
             // The result keeps the type of the operand whose range holds the other's.
             {"[1..5] * [4..9]", "0/2: 30 00", -1},
             {"[] + [9]", "1/1: 02", -1},
             // Neither range holds the other: the whole set of the element's base type.
             {"[1] + [200]",
              "0/32: 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 "
              "00 00 00 00 00",
              -1},
             {"['a'..'c'] - ['b']", "12/1: 0a", -1},
             {"[1, 2] = [2, 1]", nullptr, 1},
             {"[1] = [1, 200]", nullptr, 0},
             {"[1] <> [1]", nullptr, 0},
             {"[] = []", nullptr, 1},
             {"[1] <= [1, 2]", nullptr, 1},
             {"[1, 3] <= [1, 2]", nullptr, 0},
             {"[] <= [5]", nullptr, 1},
             {"[1, 200] >= [200]", nullptr, 1},
             {"2 in [1..3]", nullptr, 1},
             {"7 in [1..3]", nullptr, 0},
             {"255 in [0, 255]", nullptr, 1},
             {"1 in []", nullptr, 0},
             {"Green in [Green..Blue]", nullptr, 1},
             {"Blue in [Red, Green]", nullptr, 0},
             {"(2 in [2]) and not (3 in [2])", nullptr, 1},
             // in binds less tightly than +.
             {"1 + 1 in [2]", nullptr, 1},
         }) {
        Node* n = Constant(c.text);
        if (c.stored) {
            EXPECT_EQ(Stored(n), c.stored) << c.text;
        } else {
            ASSERT_EQ(n->type, StdType(kStdBoolean)) << c.text;
            EXPECT_EQ(n->ivalue, c.truth) << c.text;
        }
        EXPECT_EQ(::token.code, tEndOfFile) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(SetConstantTest, OperatorsSetsDoNotTakeAreReported) {
    struct Case {
        const char* text;
        std::string error;
    };
    for (const Case& c : {
             Case{"[1] < [2]", "E2015 Operator not applicable to this operand type"},
             {"[1] > [2]", "E2015 Operator not applicable to this operand type"},
             {"[1] + 1", "E2015 Operator not applicable to this operand type"},
             {"[1] div [2]", "E2015 Operator not applicable to this operand type"},
             {"1 in 2", "E2015 Operator not applicable to this operand type"},
             {"1.5 in [1]", "E2015 Operator not applicable to this operand type"},
             {"['a'] + [1]", "E2010 Incompatible types: 'AnsiChar' and 'Integer'"},
             {"not [1]", "E2015 Operator not applicable to this operand type"},
             {"-[1]", "E2015 Operator not applicable to this operand type"},
         }) {
        Node* n = Constant(c.text);
        EXPECT_TRUE(n->type == errorType || n->type == StdType(kStdBoolean)) << c.text;
        EXPECT_THAT(Errors(), ElementsAre(c.error)) << c.text;
        host.messages.clear();
    }
    // A mismatched element of "in" is reported and the test still folds.
    Node* n = Constant("Red in [1]");
    EXPECT_EQ(n->type, StdType(kStdBoolean));
    EXPECT_THAT(Errors(), ElementsAre("E2010 Incompatible types: 'TColour' and 'Integer'"));
}

TEST_F(SetConstantTest, NamedSetConstantsKeepOnlyTheirStoredBytes) {
    // The constant's block holds its stored bytes alone: reading it must not look before them.
    Named("Lower", "['a'..'c']");
    Named("Small", "[1..3]");
    EXPECT_EQ(Stored(Constant("Lower")), "12/1: 0e");
    EXPECT_EQ(Stored(Constant("Small + [5]")), "0/1: 2e");
    EXPECT_EQ(Stored(Constant("Lower + ['a'..'z']")), "12/4: fe ff ff 07");
    EXPECT_EQ(Constant("Lower = ['a', 'b', 'c']")->ivalue, 1);
    EXPECT_EQ(Constant("Small * [2..9] = [2, 3]")->ivalue, 1);
    EXPECT_EQ(Constant("2 in Small")->ivalue, 1);
    EXPECT_THAT(Errors(), IsEmpty());
    // Character literals are WideChar here: their elements were narrowed, a WideChar tested
    // against a set of AnsiChar is warned about.
    EXPECT_EQ(Constant("'b' in Lower")->ivalue, 1);
    EXPECT_THAT(Errors(), ElementsAre("W1050 WideChar reduced to byte char in set expressions.  Consider using "
                                      "'CharInSet' function in 'SysUtils' unit."));
}

TEST_F(SetConstantTest, ASetWidenedNearTheTopKeepsItsBytesWhenCopied) {
    // Bytes 27 to 31 are stored in eight, up to byte 34 of the image.
    Node* top = Constant("[216, 255]");
    EXPECT_EQ(Stored(top), "27/8: 01 00 00 00 80 00 00 00");
    EXPECT_EQ(Stored(CloneConstNode(top, &UnitAllocator)), "27/8: 01 00 00 00 80 00 00 00");
    EXPECT_EQ(Constant("255 in [216, 255]")->ivalue, 1);
}

TEST_F(SetConstantTest, ConversionToADeclaredSetTypeTakesItsByteRange) {
    TypeRecord* small = Type("set of 0..7");
    TypeRecord* chars = Type("set of AnsiChar");
    Enum("TBig", "(Forty = 40, FortyOne, Sixty = 60)");
    // Bytes 5 to 7, widened to 5 to 8.
    TypeRecord* big = Type("set of TBig");
    ASSERT_EQ(big->set.firstByte, 5);
    ASSERT_EQ(big->size, 4);
    struct Case {
        TypeRecord* type;
        const char* text;
        const char* stored;
    };
    for (const Case& c : {
             Case{small, "[1, 3]", "0/1: 0a"},
             {small, "[]", "0/1: 00"},
             {chars, "['a']",
              "0/32: 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00"},
             {big, "[Sixty]", "5/4: 00 00 10 00"},
             {big, "[Forty, FortyOne] + [Sixty]", "5/4: 03 00 10 00"},
         }) {
        Node* n = OfType(c.type, c.text);
        EXPECT_EQ(n->type, c.type) << c.text;
        EXPECT_EQ(Stored(n), c.stored) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(OfType(small, "['a']")->type, errorType);
    EXPECT_EQ(OfType(small, "5")->type, errorType);
    EXPECT_THAT(Errors(), ElementsAre("E2008 Incompatible types", "E2010 Incompatible types: 'Set' and 'Integer'"));
}

TEST_F(SetConstantTest, ComparisonsOfOrdinalsAndReals) {
    struct Case {
        const char* text;
        int truth;
    };
    for (const Case& c : {Case{"1 < 2", 1},
                          {"2 <= 1", 0},
                          {"3 = 3", 1},
                          {"3 <> 3", 0},
                          {"-1 > 4294967295", 0},
                          {"2.5 >= 3", 0},
                          {"2 = 2.0", 1},
                          {"'a' < 'b'", 1},
                          {"Blue > Red", 1}}) {
        Node* n = Constant(c.text);
        ASSERT_EQ(n->type, StdType(kStdBoolean)) << c.text;
        EXPECT_EQ(n->ivalue, c.truth) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
    Constant("Red = 1");
    EXPECT_THAT(Errors(), ElementsAre("E2010 Incompatible types: 'TColour' and 'Integer'"));
}

TEST_F(SetConstantTest, AHighBoundEndsBeforeEquals) {
    // "var X: 1..5 = 3": the initial value follows the subrange's high bound.
    Node* n = nullptr;
    EXPECT_EQ(Protected([&] {
                  Open("5 = 3");
                  n = HighBoundExprOfType(StdType(kStdInteger));
              }),
              0);
    EXPECT_EQ(GetInt64Value(n), 5);
    EXPECT_EQ(::token.code, tEqual);
    TypeRecord* t = Type("1..2 + 3");
    EXPECT_EQ(t->ord.high, 5);
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace

namespace {

class SetConstructorNodesTest : public ExprParserTest {
protected:
    void TearDown() override {
        compOptions.switches['R' - 'A'] = 0;
        ExprParserTest::TearDown();
    }
};

TEST_F(SetConstructorNodesTest, VariableElementsAreUnionedWithTheConstantPart) {
    Var("I", StdType(kStdInteger));
    Var("J", StdType(kStdInteger));
    Var("W", StdType(kStdWideChar));
    struct Case {
        const char* text;
        const char* tree;
    };
    for (const Case& c : {
             Case{"[I, 1..3]", "(144 const (146 I))"},
             {"[I]", "(146 I)"},
             {"[1..I, J]", "(144 (147 1 I) (146 J))"},
             {"[W]", "(146 (174 W))"},
         }) {
        Node* n = Parse(c.text);
        EXPECT_EQ(Dump(n), c.tree) << c.text;
        EXPECT_EQ(NodeTypeOf(n)->form, kFormSet) << c.text;
        EXPECT_FALSE(n->valueFlags & kValConstant) << c.text;
    }
    Node* mixed = Parse("[I, 1..3]");
    // The constant part keeps the element type's whole byte range while variables join it.
    EXPECT_EQ(static_cast<const std::uint8_t*>(mixed->op1->value)[0], 0x0e);
    EXPECT_EQ(mixed->op1->type, mixed->op2->type);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(SetConstructorNodesTest, RangeCheckingWrapsVariableElements) {
    Var("I", StdType(kStdInteger));
    compOptions.switches['R' - 'A'] = 1;
    EXPECT_EQ(Dump(Parse("[I]")), "(146 (188 I))");
    // A constant out of range is reported once and becomes a checked element.
    Node* n = Parse("[300]");
    EXPECT_THAT(Codes(), ElementsAre("E1012"));
    EXPECT_EQ(n->kind, kNodeSetElement);
}

}  // namespace
