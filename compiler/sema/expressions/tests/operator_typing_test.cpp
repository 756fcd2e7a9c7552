// Operator typing through Expr: integer operations by the common types of their operands' range
// masks with the signed/unsigned warnings, division by a constant zero, Boolean short-circuit
// folding, real division, Currency fixed point, sets and in, and the unary operators.

#include <gmock/gmock.h>

#include "constant_expressions.h"
#include "expression_parser_fixture.h"
#include "field_access.h"
#include "options.h"
#include "real_types.h"
#include "set_constructors.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Shared fixture for the operator tests. Every operand is declared under the short name that the
// test expressions use and that Dump prints for a symbol leaf, so an expected tree such as "(42
// (174 B1) (174 B2))" can be read against these declarations. The fixtures for reals and for
// references build on it and add their own operands.
class OperatorTypingTest : public ExprParserTest {
protected:
    void SetUp() override {
        ExprParserTest::SetUp();
        Var("I", Std(kStdInteger));
        Var("J", Std(kStdInteger));
        Var("C", Std(kStdCardinal));
        Var("W", Std(kStdWord));
        Var("B1", Std(kStdByte));
        Var("B2", Std(kStdByte));
        Var("L", Std(kStdInt64));
        Var("U", Std(kStdUInt64));
        Var("B", Std(kStdBoolean));
        Var("Cy", Std(kStdCurrency));
        Var("Cz", Std(kStdCurrency));
        Var("WC", Std(kStdWideChar));
        Var("AC", Std(kStdAnsiChar));
        // The element type is AnsiChar, so AC fits the set as it is while WC is of the other
        // width.
        Var("S", MakeSetType(Std(kStdAnsiChar)));
        // Declared as named constants, so an operand that survives folding dumps as "False" or
        // "True", whereas a constant built by the parser dumps as "0" or "1".
        Declare(kSymConst, "False", Std(kStdBoolean))->value = 0;
        Declare(kSymConst, "True", Std(kStdBoolean))->value = 1;
        // The index is the warning's number less 1000: these two let W1023 and W1024 through,
        // which the mixed signed and unsigned rows expect.
        msgOptions.warnStates[23] = msgOptions.warnStates[24] = 1;
    }
    // The fixed-point multiply-divide is recorded in mulDiv and answered by mulDivMarker.
    struct MulDivCall {
        TypeRecord* type;
        Node* a;
        Node* b;
        Node* c;
    };
    // Static because the hook's lambda captures nothing and can reach only static storage. The
    // value therefore outlives a test, which is why RecordMulDivComp clears it.
    static inline MulDivCall mulDiv;
    // Only the address matters: a test recognises the multiply-divide path by getting this very
    // node back from Parse.
    static inline Node mulDivMarker;
    // Call it before the Parse whose operands are to be examined. The hook keeps the last call
    // only.
    static void RecordMulDivComp() {
        mulDiv = {};
        exprParserHooks.makeIntrinsicMulDivComp = [](TypeRecord* type, Node* a, Node* b, Node* c, Node*) {
            mulDiv = {type, a, b, c};
            return &mulDivMarker;
        };
    }
};

struct IntegerCase {
    const char* text;
    const char* tree;
    int type;  // standard type slot of the result
    std::vector<std::string> codes;
};

TEST_F(OperatorTypingTest, IntegerOperationsByCommonType) {
    // The common type must hold both operand ranges. Two Bytes sum to at most 510, but 0 - 255 is
    // -255, so the difference needs a signed result. Integer with Cardinal spans -2147483648 to
    // 4294967295, which no 32-bit type holds, so both sides are converted to Int64; negating a
    // Cardinal widens for the same reason. A shift takes its type from the left operand alone.
    // Most operations have a separate kind for 64 bits, as 42 and 70 for addition.
    const IntegerCase cases[] = {
        {"B1 + B2", "(42 (174 B1) (174 B2))", kStdPosInteger, {}},  // in 32 bits
        {"B1 - B2", "(43 (174 B1) (174 B2))", kStdInteger, {}},     // a difference may be negative
        {"B1 = B2", "(114 B1 B2)", kStdBoolean, {}},                // compared as Byte: no conversion
        {"I + C", "(70 (174 I) (174 C))", kStdInt64, {"W1024"}},
        {"I and C", "(47 I C)", kStdCardinal, {}},
        {"I or C", "(76 (174 I) (174 C))", kStdInt64, {"W1024"}},
        {"I = C", "(94 (174 I) (174 C))", kStdBoolean, {"W1023"}},
        {"I = W", "(114 I (174 W))", kStdBoolean, {}},
        {"W = I", "(114 (174 W) I)", kStdBoolean, {}},
        {"I + L", "(70 (174 I) L)", kStdInt64, {}},
        {"L shl I", "(78 L I)", kStdInt64, {}},
        {"I shl L", "(50 I (174 L))", kStdInteger, {}},
        {"-C", "(92 (174 C))", kStdInt64, {}},
        {"-B1", "(64 (174 B1))", kStdInteger, {}},
        {"-W", "(64 (174 W))", kStdInteger, {}},
        {"-I", "(64 I)", kStdInteger, {}},
        {"-L", "(92 L)", kStdInt64, {}},
        {"not I", "(65 I)", kStdInteger, {}},
        {"not L", "(93 L)", kStdInt64, {}},
    };
    for (const IntegerCase& c : cases) {
        // Messages pile up within a test; without this the W1024 of "I + C" would also be counted
        // against the next row.
        host.messages.clear();
        Node* n = Parse(c.text);
        EXPECT_EQ(Dump(n), c.tree) << c.text;
        // Compared by address: the result has to be the standard type record itself, not one of
        // equal shape.
        EXPECT_EQ(NodeTypeOf(n), Std(c.type)) << c.text;
        EXPECT_EQ(Codes(), c.codes) << c.text;
    }
}

// The error is reported, yet the result must be neither a bare operand nor a folded constant,
// because no value exists to fold to.
TEST_F(OperatorTypingTest, DivisionByConstantZeroKeepsTheNode) {
    for (const char* text : {"I div 0", "I mod 0", "L div 0"}) {
        host.messages.clear();
        Node* n = Parse(text);
        EXPECT_THAT(Errors(), ElementsAre("E2098 Division by zero")) << text;
        EXPECT_FALSE(IsSymbolLeaf(n)) << text;
        EXPECT_NE(n->kind, kNodeConst) << text;
    }
}

// The hook is told the comparison as if the constant stood on the right, so a constant on the left
// mirrors the operator: "5 < I" arrives as greater with 5, "5 <= I" as greater or equal, and "5 =
// I" stays equal.
TEST_F(OperatorTypingTest, ConstantComparisonsAreCheckedFromBothSides) {
    // Static so that the captureless hook can append to it, and cleared because it would keep its
    // entries if the test ran again in the same process.
    static std::vector<std::pair<TokenCode, std::int64_t>> seen;
    seen.clear();
    exprParserHooks.checkConstCompare = [](TokenCode op, TypeRecord*, Node* constant) {
        seen.emplace_back(op, GetInt64Value(constant));
    };
    Parse("I < 5");
    Parse("5 < I");
    Parse("5 <= I");
    Parse("5 = I");
    const std::vector<std::pair<TokenCode, std::int64_t>> expected = {
        {tLess, 5}, {tGreater, 5}, {tGreaterEqual, 5}, {tEqual, 5}};
    EXPECT_EQ(seen, expected);
}

// A constant on the left that settles the result is returned itself, and one that cannot affect it
// gives way to the other operand. With no constant the node stays; xor has a kind of its own
// because it needs both operands.
TEST_F(OperatorTypingTest, BooleanShortCircuitFolds) {
    EXPECT_EQ(Dump(Parse("False and B")), "False");
    EXPECT_EQ(Dump(Parse("True or B")), "True");
    EXPECT_EQ(Dump(Parse("True and B")), "B");
    EXPECT_EQ(Dump(Parse("False or B")), "B");
    EXPECT_EQ(Dump(Parse("B and B")), "(111 B B)");
    EXPECT_EQ(Dump(Parse("B xor B")), "(49 B B)");
    // Under {$B+} both operands must be evaluated, so even a deciding constant leaves the full
    // operation in place, with the kinds 47 and 48.
    compOptions.switches['B' - 'A'] = 1;
    Node* n = Parse("False and B");
    EXPECT_EQ(n->kind, 47);
    n = Parse("True or B");
    EXPECT_EQ(n->kind, 48);
    EXPECT_EQ(NodeTypeOf(n), Std(kStdBoolean));
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OperatorTypingTest, IntegerDivisionWithSlashIsReal) {
    Node* n = Parse("I / J");
    EXPECT_EQ(n->kind, 103);
    EXPECT_EQ(NodeTypeOf(n), Std(kStdExtended));  // the standard real type of the build
    // Set between two parses of the same text, since the feature is consulted while the expression
    // is typed. The second result is checked by subtype and scale instead of by address.
    compOptions.featureFlags |= 0x100000;         // EXTENDEDCOMPATIBILITY
    n = Parse("I / J");
    EXPECT_EQ(n->kind, 103);
    EXPECT_EQ(NodeTypeOf(n)->real.subtype, kRealExtended);
    EXPECT_EQ(NodeTypeOf(n)->real.scale, 0);
}

// A Currency is an integer count of ten-thousandths, so a plain product would carry the factor
// twice. For 1.5 * 2 the stored values give 15000 * 20000 = 300000000, and dividing by 10000
// leaves 30000, which is 3 at scale 1 again.
TEST_F(OperatorTypingTest, CurrencyTimesCurrencyIsAMultiplyDivideKeepingScaleOne) {
    RecordMulDivComp();
    Node* n = Parse("Cy * Cz");
    ASSERT_EQ(n, &mulDivMarker);
    EXPECT_EQ(mulDiv.type, Std(kStdCurrency));
    EXPECT_EQ(Dump(mulDiv.a), "Cy");
    EXPECT_EQ(Dump(mulDiv.b), "Cz");
    ASSERT_EQ(mulDiv.c->kind, kNodeConst);
    // Holds only while MakeCompType hands out the same record for the same scale.
    EXPECT_EQ(mulDiv.c->type, MakeCompType(1));
    EXPECT_EQ(Dump(mulDiv.c), "10000");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OperatorTypingTest, SetMembership) {
    // Lets W1050 through for the WideChar tested against a set of AnsiChar; the membership node is
    // built all the same.
    msgOptions.warnStates[50] = 1;
    Node* n = Parse("WC in S");
    EXPECT_EQ(n->kind, 142);
    EXPECT_EQ(NodeTypeOf(n), Std(kStdBoolean));
    EXPECT_THAT(Codes(), ElementsAre("W1050"));
    host.messages.clear();
    n = Parse("AC in S");
    EXPECT_EQ(Dump(n), "(142 AC S)");
    EXPECT_THAT(Errors(), IsEmpty());
    // in over operands that take no operator: E2015 and False.
    n = Parse("I in I");
    EXPECT_EQ(Dump(n), "0");
    // Messages were not cleared after "AC in S", so a lone E2015 also shows that the matching
    // width raised no warning.
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
}

// Union, difference and intersection give a set; only the four comparisons give a Boolean.
TEST_F(OperatorTypingTest, SetOperatorsKeepTheSetTypeAndComparisonsGiveBoolean) {
    // The same element type as S, so that the operators meet two sets that agree.
    Var("T", MakeSetType(Std(kStdAnsiChar)));
    struct Case {
        const char* text;
        int kind;
        bool boolean;
    } cases[] = {{"S + T", 144, false}, {"S - T", 145, false}, {"S * T", 143, false}, {"S = T", 126, true},
                 {"S <> T", 127, true}, {"S <= T", 128, true}, {"S >= T", 129, true}};
    for (const Case& c : cases) {
        Node* n = Parse(c.text);
        ASSERT_FALSE(IsSymbolLeaf(n)) << c.text;
        EXPECT_EQ(n->kind, c.kind) << c.text;
        TypeRecord* t = NodeTypeOf(n);
        // Stops here on null, because the set rows go on to read the form.
        ASSERT_NE(t, nullptr) << c.text;
        if (c.boolean)
            EXPECT_EQ(t, Std(kStdBoolean)) << c.text;
        else
            EXPECT_EQ(t->form, kFormSet) << c.text;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OperatorTypingTest, InOverAStructuredOperandTriesAConversionToTheElementType) {
    TypeRecord* record = Record("TRec");
    Var("R", record);
    // The conversion hook converts the record when convertible is set; the operator search
    // records that it was asked.
    struct Seen {
        TypeRecord* target;
        TypeRecord* source;
        int explicitConversion;
        bool searched;
    };
    // Static, like the flag below, because neither hook's lambda captures anything.
    static Seen seen;
    static bool convertible;
    // Returning null means that no conversion exists, which sends the parser on to the operator
    // search.
    exprParserHooks.tryConversion = [](TypeRecord* target, TypeRecord* source, Node*, int explicitConversion) {
        seen.target = target;
        seen.source = source;
        seen.explicitConversion = explicitConversion;
        // The character is 97, the left operand seen in the first row's tree.
        return convertible ? MakeConst(StdType(kStdAnsiChar), 'a') : nullptr;
    };
    exprParserHooks.resolveOperator = [](const char* name, Node*, Node*, int*) -> Node* {
        seen.searched = std::string(name) == "&op_In";
        return nullptr;
    };
    struct Case {
        const char* text;
        bool convertible;
        const char* tree;
        bool asked;  // the conversion to the element type was tried
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"R in S", true, "(142 97 S)", true, {}},
        {"R in S", false, "null", true, {"E2015"}},  // on to the operator search, which finds none
        {"R in I", true, "null", false, {"E2015"}},  // no set: nothing to convert to
    };
    for (const Case& c : cases) {
        host.messages.clear();
        // A null target afterwards means the conversion was never tried, so what the previous row
        // left must go.
        seen = {};
        convertible = c.convertible;
        Node* n = Parse(c.text);
        EXPECT_EQ(n == ErrorNode() ? "null" : Dump(n), c.tree) << c.text;
        EXPECT_EQ(seen.target != nullptr, c.asked) << c.text;
        if (c.asked) {
            EXPECT_EQ(seen.target, Std(kStdAnsiChar)) << c.text;
            EXPECT_EQ(seen.source, record) << c.text;
            // Zero: the conversion is asked for as an implicit one.
            EXPECT_EQ(seen.explicitConversion, 0) << c.text;
        }
        // The search runs when the conversion failed or was never tried. The first row converts
        // and skips it; the second fails to convert and the third has no set, so both reach it.
        EXPECT_EQ(seen.searched, !c.convertible || !c.asked) << c.text;
        if (n != ErrorNode()) {
            EXPECT_EQ(NodeTypeOf(n), Std(kStdBoolean)) << c.text;
        }
        EXPECT_EQ(Codes(), c.codes) << c.text;
    }
}

TEST_F(OperatorTypingTest, OperandsNoRuleTakesReportOnce) {
    Node* n = Parse("B + B");
    EXPECT_EQ(n, ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
    host.messages.clear();
    // The error node as an operand is not reported again.
    n = Parse("(B + B) * I");
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
    host.messages.clear();
    n = Parse("-B");
    EXPECT_EQ(n, ErrorNode());
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
}

// The handler receives the operator as the same kind number the integer trees show, 42 for
// addition and 44 for multiplication. It returns the error node silently, and the empty error list
// shows that the caller adds no E2015 of its own: reporting is left to the handler.
TEST_F(OperatorTypingTest, FallbackGoesToTheOperatorHandler) {
    static std::uint8_t kindSeen;
    kindSeen = 0;
    exprParserHooks.handleOp = [](std::uint8_t kind, Node*, Node*) {
        kindSeen = kind;
        return ErrorNode();
    };
    Parse("B + B");
    EXPECT_EQ(kindSeen, 42);
    Parse("B * B");
    EXPECT_EQ(kindSeen, 44);
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace

namespace {

// Adds a Double and an unscaled Comp to the operands, for rules that depend on the kind of real
// and on its scale.
class RealOperatorTest : public OperatorTypingTest {
protected:
    void SetUp() override {
        OperatorTypingTest::SetUp();
        Var("D", NewRealType(kRealDouble, 8, 0));
        Var("Cp", NewRealType(kRealComp, 8, 0));
        // The helper belongs among the system unit's symbols, so that scope is resumed for this
        // one declaration; main must be current again before a test parses.
        Resume(sys);
        Declare(kSymProc, "@CompDiv", nullptr);
        Resume(main);
    }
};

// Scales follow the arithmetic on stored values. Currency times an integer stays at scale 1: 15000
// * 2 = 30000, or 3. Currency over Currency cancels the factor: 30000 / 15000 = 2 at scale 0.
TEST_F(RealOperatorTest, KindAndScaleOfRealOperations) {
    struct Case {
        const char* text;
        int kind;
        int subtype;    // of the result type in the x64 build (-1: Boolean)
        int subtype86;  // in the x86 build, whose standard real type is Extended
        int scale;
    };
    const Case cases[] = {
        {"Cy + I", 100, kRealComp, kRealExtended, 1},   // Comp and integer in excess precision
        {"Cy < I", 122, -1, -1, 0},                     // a comparison is Boolean
        {"D * I", 102, kRealDouble, kRealExtended, 0},  // the standard real type
        {"Cy * I", 102, kRealDouble, kRealExtended, 1},
        {"Cy * D", 102, kRealDouble, kRealExtended, 1},  // a variable of no scale: the ordinary rule
        {"D / I", 103, kRealDouble, kRealExtended, 0},
        {"-Cy", 104, kRealComp, kRealComp, 1},
        {"-D", 104, kRealDouble, kRealExtended, 0},
        {"Cp / I", 173, kRealDouble, kRealExtended, 0},  // @CompDiv keeps a Comp's precision
        {"Cy / Cz", 173, kRealDouble, kRealExtended, 0},
    };
    for (const Case& c : cases) {
        Node* n = Parse(c.text);
        ASSERT_FALSE(IsSymbolLeaf(n)) << c.text;
        EXPECT_EQ(n->kind, c.kind) << c.text;
        TypeRecord* t = NodeTypeOf(n);
        // A Boolean has no real subtype or scale to read, so the comparison row ends here.
        if (c.subtype < 0) {
            EXPECT_EQ(t, Std(kStdBoolean)) << c.text;
            continue;
        }
        ASSERT_EQ(t->form, kFormReal) << c.text;
        EXPECT_EQ(t->real.scale, c.scale) << c.text;
#ifdef QX_TARGET_X86
        EXPECT_EQ(t->real.subtype, c.subtype86) << c.text;
#else
        EXPECT_EQ(t->real.subtype, c.subtype) << c.text;
#endif
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

// With the result r = I / Cy, the stored value must be r * 10000 while the divisor already carries
// 10000, hence the factor of 100000000. For 3 / 1.5 that is 3 * 100000000 / 15000 = 20000, which
// is 2 at scale 1.
TEST_F(RealOperatorTest, IntegerOverCurrencyIsAMultiplyDivide) {
    RecordMulDivComp();
    ASSERT_EQ(Parse("I / Cy"), &mulDivMarker);
    EXPECT_EQ(mulDiv.type, Std(kStdCurrency));
    EXPECT_EQ(Dump(mulDiv.a), "(174 I)");
    EXPECT_EQ(NodeTypeOf(mulDiv.a)->real.subtype, kRealComp);
    EXPECT_EQ(NodeTypeOf(mulDiv.a)->real.scale, 0);
    EXPECT_EQ(Dump(mulDiv.b), "1e+08");  // 10000 squared: the result keeps scale 1
    EXPECT_EQ(NodeTypeOf(mulDiv.b)->real.scale, 2);
    EXPECT_EQ(Dump(mulDiv.c), "Cy");
}

}  // namespace

namespace {

// Two related classes, one outside their hierarchy and an untyped pointer: enough to tell a
// permitted comparison of references from a refused one.
class ReferenceOperatorTest : public OperatorTypingTest {
protected:
    void SetUp() override {
        OperatorTypingTest::SetUp();
        TypeRecord* base = Class("TBase");
        TypeRecord* derived = Class("TDerived", base);
        TypeRecord* other = Class("TOther");
        Var("CB", base);
        Var("CD", derived);
        Var("CO", other);
        Var("P", Std(kStdPointer));
    }
};

TEST_F(ReferenceOperatorTest, EqualityOfClassesAndPointers) {
    struct Case {
        const char* text;
        const char* tree;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"CB = CD", "(114 CB CD)", {}},        {"CD <> CB", "(115 CD CB)", {}},
        {"CB = CO", "(114 CB CO)", {"E2010"}},  // unrelated classes: reported, node built
        {"P = nil", "(114 P nil)", {}},        {"CB = nil", "(114 CB nil)", {}},
        {"P = CB", "(114 P CB)", {}},  // an untyped pointer meets any class
    };
    for (const Case& c : cases) {
        host.messages.clear();
        Node* n = Parse(c.text);
        EXPECT_EQ(Dump(n), c.tree) << c.text;
        // Checked for the refused pair too: it still yields a Boolean, so an enclosing expression
        // can be typed.
        EXPECT_EQ(NodeTypeOf(n), Std(kStdBoolean)) << c.text;
        EXPECT_EQ(Codes(), c.codes) << c.text;
    }
}

TEST_F(ReferenceOperatorTest, IsAndAsTakeAClassOnTheLeft) {
    Node* n = Parse("CB is TDerived");
    EXPECT_EQ(Dump(n), "(199 CB TDerived)");
    EXPECT_EQ(NodeTypeOf(n), Std(kStdBoolean));
    n = Parse("CB as TDerived");
    EXPECT_EQ(n->kind, 200);
    // "as" takes the type of the class on its right, not that of its operand.
    EXPECT_EQ(NodeTypeOf(n)->typeSym->name, std::string("TDerived"));
    EXPECT_THAT(Errors(), IsEmpty());
    Parse("I is TDerived");
    // Nothing was cleared since the two valid expressions, so this also shows they left no message
    // of any sort.
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
}

// Each order of the two widths reports once, and the first and last cases show that the comparison
// node is still built.
TEST_F(ReferenceOperatorTest, CharactersOfTwoWidths) {
    Node* n = Parse("AC = WC");  // neither is a constant: not applicable, the node is built
    EXPECT_EQ(Dump(n), "(114 AC WC)");
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
    host.messages.clear();
    n = Parse("WC = AC");
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
    host.messages.clear();
    n = Parse("AC < WC");
    EXPECT_EQ(n->kind, 116);
    EXPECT_THAT(Codes(), ElementsAre("E2015"));
}

}  // namespace

namespace {

TEST_F(ReferenceOperatorTest, UntypedPointersAtTypeSymbolsCompareAtCompileTime) {
    // Two names for one type record and a third for another: the comparison must go by the type,
    // not by the symbol that names it.
    DeclareType("TA", Std(kStdInteger));
    DeclareType("TB", Std(kStdInteger));
    DeclareType("TC", Std(kStdWord));
    // Stands in for the designator step that reads a type's information as such a field.
    exprParserHooks.designator = [](Symbol* s, std::uint8_t) -> Node* {
        return s->kind == kSymType ? MakeField(SymNode(s), 0, StdType(kStdPointer)) : SymNode(s);
    };
    // The result is a constant, 1 or 0, not a comparison node. TA and TB are different symbols yet
    // equal, as both stand for Integer.
    EXPECT_EQ(Dump(Parse("TA = TB")), "1");
    EXPECT_EQ(Dump(Parse("TA = TC")), "0");
    EXPECT_EQ(Dump(Parse("TA <> TC")), "1");
    EXPECT_EQ(Dump(Parse("TA <> TA")), "0");
    EXPECT_THAT(Errors(), IsEmpty());
}

}  // namespace
