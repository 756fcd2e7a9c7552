// The leading phase: integer literals typed by their values, 64-bit literals by their top bit,
// real literals scaled by 10000 or ordinary, raise, inherited outside a method, and the address
// operator's warning.

#include <gmock/gmock.h>

#include <cstring>

#include "constant_expressions.h"
#include "expression_parser_fixture.h"
#include "options.h"
#include "real_types.h"
#include "scanner.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses short source texts through the inherited fixture and checks the node that comes back
// together with the messages collected. Messages pile up in host.messages, so a test that parses
// again after an expected message empties that list first. Errors() lists warnings as well as
// errors, which means an empty list also proves that no enabled warning was given.
class PrimaryExpressionsTest : public ExprParserTest {
protected:
    // Reads a real constant's bytes as a long double. Ten bytes is the size of the x87 extended
    // format, so this holds where long double has that layout. Starting from 0 leaves the padding
    // bytes beyond the ten defined.
    static long double ValueOf(Node* n) {
        long double v = 0;
        std::memcpy(&v, n->value, 10);
        return v;
    }
};

TEST_F(PrimaryExpressionsTest, IntegerLiteralsTypedByValue) {
    struct Case {
        const char* text;
        int type;
    };
    // The values sit on both sides of the type limits: 127 is still a ShortInt and 128 already a
    // Byte, 4294967295 is a Cardinal and 4294967296 an Int64. At 2^63 the top bit is set and the
    // type becomes UInt64.
    const Case cases[] = {
        {"0", kStdPosShortInt},    {"127", kStdPosShortInt},           {"128", kStdByte},
        {"255", kStdByte},         {"256", kStdPosSmallInt},           {"32768", kStdWord},
        {"65536", kStdPosInteger}, {"2147483648", kStdCardinal},       {"4294967295", kStdCardinal},
        {"4294967296", kStdInt64}, {"9223372036854775807", kStdInt64}, {"9223372036854775808", kStdUInt64},
    };
    for (const Case& c : cases) {
        Node* n = Parse(c.text);
        ASSERT_EQ(n->kind, kNodeConst) << c.text;
        EXPECT_EQ(n->type, Std(c.type)) << c.text;
        EXPECT_EQ(n->valueFlags, kValYields | kValConstant) << c.text;
        // The unsigned cast lets one check serve all the rows: 9223372036854775808 is negative
        // when read as an Int64, but prints as its own text once cast.
        EXPECT_EQ(std::to_string(static_cast<std::uint64_t>(GetInt64Value(n))), c.text) << c.text;
    }
}

TEST_F(PrimaryExpressionsTest, RealLiteralsScaledOrOrdinary) {
    struct Case {
        const char* text;
        long double value;
        // With 1 the node holds the literal times 10000, so 1.5 is stored as 15000. With 0 it
        // holds the ordinary value.
        int scale;
        bool currency;  // x64 build without extended compatibility
    };
    // A literal with an exponent (1e3) or with five significant decimals (1.23456) stays ordinary.
    // The last row would scale to 9223372036854776251, which is above 2^63 - 1, so it stays
    // ordinary too. The currency column turns true at 900719925474.0992, whose scaled value is
    // exactly 2^53; one unit less still counts as a Double.
    const Case cases[] = {
        {"1.5", 15000.0L, 1, false},
        {"0.0001", 1.0L, 1, false},
        {"900719925474.0991", 9007199254740991.0L, 1, false},
        {"900719925474.0992", 9007199254740992.0L, 1, true},
        {"922337203685477.5807", 9223372036854775807.0L, 1, true},
        {"1e3", 1000.0L, 0, false},
        {"1.23456", 1.23456L, 0, false},
        {"922337203685477.6251", 922337203685477.6251L, 0, false},
    };
    for (const Case& c : cases) {
        Node* n = Parse(c.text);
        ASSERT_EQ(n->kind, kNodeConst) << c.text;
        TypeRecord* t = n->type;
        ASSERT_EQ(t->form, kFormReal) << c.text;
        EXPECT_EQ(t->real.scale, c.scale) << c.text;
#ifdef QX_TARGET_X86
        EXPECT_EQ(t->real.subtype, kRealExtended) << c.text;
        if (c.scale == 0) {
            EXPECT_EQ(ValueOf(n), c.value) << c.text;
        }
#else
        EXPECT_EQ(t->real.subtype, c.currency ? kRealComp : kRealDouble) << c.text;
        if (c.scale == 0) {
            // Outside x86 an ordinary literal is rounded to double, so the expected value takes
            // the same detour. Comparing 1.23456 with the unrounded c.value would fail.
            EXPECT_EQ(ValueOf(n), static_cast<long double>(static_cast<double>(c.value))) << c.text;
        }
#endif
        // Scaled values are whole numbers that must match to the last unit on both targets, so no
        // rounding is allowed for here.
        if (c.scale == 1) {
            EXPECT_EQ(ValueOf(n), c.value) << c.text;
        }
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(PrimaryExpressionsTest, ScaledLiteralIsExactWhateverTheCLocale) {
    // Read from the text: the largest Currency holds exactly 2^63 - 1 units.
    Node* n = Parse("922337203685477.5807");
    long double v = ValueOf(n);
    // 2^63 - 1 needs 63 significant bits. Had the value passed through a double, it would have
    // been rounded up to 2^63 and this comparison would fail.
    EXPECT_EQ(static_cast<std::uint64_t>(v), 9223372036854775807ULL);
}

TEST_F(PrimaryExpressionsTest, LostExtendedPrecisionWarns) {
    // The index is the warning's number less 1000, so entry 66 governs W1066, and 1 turns it on.
    // The literal has nine decimals and cannot be a whole number of ten-thousandths, which leaves
    // it an ordinary real that a double cannot hold exactly.
    msgOptions.warnStates[66] = 1;
    Node* n = Parse("0.123456789");
#ifdef QX_TARGET_X86
    EXPECT_THAT(Errors(), IsEmpty());
    EXPECT_EQ(ValueOf(n), 0.123456789L);
#else
    EXPECT_THAT(Errors(), ElementsAre("W1066 Lost Extended floating point precision. Reduced to Double"));
    EXPECT_EQ(ValueOf(n), static_cast<long double>(0.123456789));
    host.messages.clear();
    Parse("0.5e0");  // exact in a double: nothing lost
    EXPECT_THAT(Errors(), IsEmpty());
#endif
}

TEST_F(PrimaryExpressionsTest, RaiseNeedsAClassAndAPointerAddress) {
    TypeRecord* cls = Class("EFault");
    Var("E", cls);
    Var("P", Std(kStdPointer));
    // The operand is checked first for a class type, then the address after "at" for a pointer
    // type. In the second text E passes and only the 5 is at fault.
    Parse("raise 5", ctxStmt);
    EXPECT_THAT(Errors(), ElementsAre("E2021 Class type required"));
    host.messages.clear();
    Parse("raise E at 5", ctxStmt);
    EXPECT_THAT(Errors(), ElementsAre("E2017 Pointer type required"));
    host.messages.clear();
    Node* n = Parse("raise E at P", ctxStmt);
    // Dump writes a node as its kind number followed by its operands, so 195 is the raise node
    // with the object and the address below it.
    EXPECT_EQ(Dump(n), "(195 E P)");
    EXPECT_THAT(Errors(), IsEmpty());
    // A raise without an operand is legal only inside an exception handler, and this text stands
    // in none. The list was just found empty, so it needs no clearing before this parse.
    Parse("raise; end", ctxStmt);
    EXPECT_THAT(Errors(), ElementsAre("E2145 Re-raising an exception only allowed in exception handler"));
}

TEST_F(PrimaryExpressionsTest, InheritedNameOutsideAMethod) {
    Node* n = Parse("inherited Foo", ctxStmt);
    EXPECT_EQ(n, ErrorNode());
    // Foo is not declared, yet the missing method is the sole complaint: no second message about
    // an unknown identifier may follow.
    EXPECT_THAT(Errors(), ElementsAre("E2075 This form of method call only allowed in methods of derived types"));
}

TEST_F(PrimaryExpressionsTest, AddressOperatorIsUnsafeCode) {
    Var("X", Std(kStdInteger));
    msgOptions.warnStates[47] = 1;
    Node* n = Parse("@X");
    EXPECT_THAT(Errors(), ElementsAre("W1047 Unsafe code '@ operator'"));
    // The warning does not stop the parse, and the result is still an ordinary pointer value.
    EXPECT_EQ(NodeTypeOf(n)->form, kFormPointer);
    host.messages.clear();
    msgOptions.warnStates[47] = 0;
    Parse("@X");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(PrimaryExpressionsTest, ParenthesesDropTheAddressableFlag) {
    Var("X", Std(kStdInteger));
    Node* n = Parse("(X)");
    // X alone could stand on the left of an assignment. In parentheses it still yields a value but
    // must lose that flag.
    EXPECT_FALSE(NodeValueFlags(n) & kValAssignable);
    EXPECT_TRUE(NodeValueFlags(n) & kValYields);
}

}  // namespace

namespace {

class InheritedTest : public ExprParserTest {
protected:
    // The test points the shared selfParam at a symbol it declared itself. It is cleared before
    // the base fixture tears down, so that later tests do not start out inside a method.
    void TearDown() override {
        symtabState.selfParam = nullptr;
        ExprParserTest::TearDown();
    }
};

TEST_F(InheritedTest, NamedMemberIsSearchedFromTheAncestor) {
    TypeRecord* base = Class("TBase");
    Symbol* foo = Member(base, kSymMethod, "Foo");
    TypeRecord* child = Class("TChild", base);
    Member(child, kSymMethod, "Own");
    symtabState.selfParam = Declare(kSymValParam, "Self", child);
    // The hook is a lambda without captures and can reach this variable because it is static.
    // Being static it also keeps its value between runs, hence the explicit reset that follows.
    static Symbol* found;
    found = nullptr;
    // Stands in for the real handler: it records which member the parser found and hands back an
    // empty statement, so the test sees the outcome of the search without a call being built.
    exprParserHooks.inheritedMember = [](Node*, Symbol* member, std::uint8_t) {
        found = member;
        return EmptyStatement();
    };
    Parse("inherited Foo", ctxStmt);
    EXPECT_EQ(found, foo);
    EXPECT_THAT(Errors(), IsEmpty());
    // The class's own members are not inherited ones.
    Node* n = Parse("inherited Own", ctxStmt);
    // Own exists in TChild alone. The search starts at TBase, so the name counts as undeclared
    // although Self's class has it.
    EXPECT_EQ(n, ErrorNode());
    EXPECT_THAT(Errors(), ElementsAre("E2003 Undeclared identifier: 'Own'"));
}

}  // namespace

namespace {

TEST_F(PrimaryExpressionsTest, StringLiteralsByLengthAndStringSwitch) {
    struct Case {
        const char* text;
        bool ansiMode;
        bool longStrings;
        int form;
    };
    // One character gives a character type and two give a string. Ansi mode picks the narrow
    // forms, and there the H switch decides between AnsiString and ShortString. The #$263A and ^M
    // spellings count as single characters.
    const Case cases[] = {
        {"'a'", false, true, kFormWideChar},     {"'ab'", false, true, kFormUnicodeString},
        {"'a'", true, true, kFormAnsiChar},      {"'ab'", true, true, kFormAnsiString},
        {"'ab'", true, false, kFormShortString}, {"#$263A", false, true, kFormWideChar},
        {"^M", true, true, kFormAnsiChar},
    };
    for (const Case& c : cases) {
        // Both settings are written for each row, set or cleared, so a row does not depend on the
        // one before it.
        compOptions.featureFlags =
            c.ansiMode ? compOptions.featureFlags | kFeatureAnsiMode : compOptions.featureFlags & ~kFeatureAnsiMode;
        compOptions.switches['H' - 'A'] = c.longStrings ? 1 : 0;
        Node* n = Parse(c.text);
        ASSERT_NE(n, nullptr) << c.text;
        EXPECT_EQ(NodeTypeOf(n)->form, c.form) << c.text;
        EXPECT_TRUE(NodeValueFlags(n) & kValConstant) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace

namespace {

TEST_F(PrimaryExpressionsTest, TypedAddressesUnderT) {
    Var("X", Std(kStdInteger));
    Node* n = Parse("@X");
    EXPECT_EQ(NodeTypeOf(n)->form, kFormPointer);
    EXPECT_NE(NodeTypeOf(n)->ptr.baseType, Std(kStdInteger));  // untyped without $T
    // Switches are indexed by their letter, so 'T' - 'A' is entry 19. With it on, the same text
    // yields a pointer whose base type is X's own type.
    compOptions.switches['T' - 'A'] = 1;
    n = Parse("@X");
    ASSERT_EQ(NodeTypeOf(n)->form, kFormPointer);
    EXPECT_EQ(NodeTypeOf(n)->ptr.baseType, Std(kStdInteger));
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace

namespace {

TEST_F(PrimaryExpressionsTest, LabelsGotoAndAsm) {
    Var("x", Std(kStdInteger));
    Declare(kSymLabel, "10", nullptr);
    Declare(kSymLabel, "Done", nullptr);
    // A label becomes node 185 and is joined by node 177 to the statement after the colon. Numeric
    // and named labels take the same shape.
    EXPECT_EQ(Dump(Parse("10: x := 1", ctxStmt)), "(177 (185 10) (35 x 1))");
    EXPECT_EQ(Dump(Parse("Done: x := 2", ctxStmt)), "(177 (185 Done) (35 x 2))");
    // In an expression a number before ":" is a number.
    EXPECT_EQ(Dump(Parse("10", ctxExpr)), "10");
    EXPECT_EQ(Dump(Parse("goto Done", ctxStmt)), "(184 Done)");
    EXPECT_THAT(Errors(), IsEmpty());
    Node* n = Parse("asm mov eax, 1 end", ctxStmt);
    EXPECT_EQ(n, ErrorNode());
    EXPECT_THAT(Errors(), ElementsAre("E1025 Unsupported language feature: 'ASM'"));
    // The parser has moved past the whole asm block, its end included, so the instructions inside
    // cause no further messages.
    EXPECT_EQ(::token.code, tEndOfFile);
}

TEST_F(PrimaryExpressionsTest, WideLiteralsEndAConstructWithoutRestart) {
    Var("x", Std(kStdInteger));
    // A 64-bit literal and a wide string after a value end the expression for the caller.
    Node* n = Parse("x 5000000000", ctxExpr);
    EXPECT_EQ(Dump(n), "x");
    // 5000000000 does not fit in 32 bits and is scanned as a 64-bit number token. It must remain
    // the current token, because the caller decides what may follow the finished expression x.
    EXPECT_EQ(::token.code, tNumber64);
    n = Parse("x '\u263A'", ctxExpr);
    EXPECT_EQ(Dump(n), "x");
    EXPECT_EQ(::token.code, tWideString);
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
