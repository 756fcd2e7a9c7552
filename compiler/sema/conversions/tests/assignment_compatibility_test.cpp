// Values assigned to typed places: integer narrowing and range checks by the destination, nil
// from zero, short strings truncated, characters narrowed only when constant, character pointers
// from string constants, routine values, the yes-or-no answers of overload resolution, and the
// reports for designators that cannot be assigned to or passed as var parameters.

#include <gmock/gmock.h>

#include <string>

#include "assignment_compatibility.h"
#include "constant_expressions.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_parser_fixture.h"
#include "options.h"
#include "string_conversions.h"
#include "symbol_names.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Kept at file level because the hook below has no context argument. A test that reads it must set
// it to 0 first.
int acConversionCalls = 0;
// Stands in for the conversion hook: it records that a conversion was tried and supplies no node.
Node* AcCountingConversion(TypeRecord*, TypeRecord*, Node*, int) {
    ++acConversionCalls;
    return nullptr;
}

class AssignmentCompatibilityTest : public ExprParserTest {
protected:
    // The base fixture is set up first, then the System string types are declared, since
    // PCharType() and its siblings import them on first use. The warning states are switched on
    // explicitly because the tests expect reports such as W1013 and W1014.
    void SetUp() override {
        ExprParserTest::SetUp();
        DeclareSystemStringTypes();
        for (int w : {13, 14, 15, 70}) msgOptions.warnStates[w] = 1;
    }
    // The switches and the hook are globals that outlive the fixture object, so a test that sets
    // them would otherwise change the ones run after it. Switches are indexed by letter, so Q is
    // slot 16 and R is slot 17.
    void TearDown() override {
        compOptions.switches['Q' - 'A'] = 0;
        compOptions.switches['R' - 'A'] = 0;
        exprParserHooks.tryConversion = nullptr;
        ExprParserTest::TearDown();
    }
    // Empties the suppression cache along with the recorded messages, so that a later step of the
    // same test can expect the same report again.
    void Clear() {
        host.messages.clear();
        ClearMultipleMessageSupressionCache();
    }
    // Decides by the size of the compiler's own Pointer type, so the answer follows the target
    // being compiled for and not the machine that runs the tests.
    static bool Is64() { return StdType(kStdPointer)->size > 4; }
};

TEST_F(AssignmentCompatibilityTest, IntegerSumToByteNarrowsOrConvertsByOverflowChecking) {
    TypeRecord* byte = Std(kStdByte);
    Var("I", Std(kStdInteger));
    Var("J", Std(kStdInteger));

    // With Q off, the sum itself becomes a Byte and each operand is wrapped separately, with no
    // conversion on top. The low eight bits come out the same either way: 300 + 5 is 305, which
    // leaves 49, and 300 cut to 44 plus 5 is also 49.
    Node* narrowed = AssCompat(byte, Parse("I + J"));
    EXPECT_EQ(Dump(narrowed), "(42 (29 null I) (29 null J))");
    EXPECT_EQ(narrowed->type, byte);

    // With Q on, the addition has to stay in Integer, where its overflow can be noticed, so the
    // conversion goes above an untouched sum. The check of sum->type below would catch a retyping
    // in place.
    compOptions.switches['Q' - 'A'] = 1;
    Node* sum = Parse("I + J");
    Node* converted = AssCompat(byte, sum);
    ASSERT_EQ(converted->kind, kNodeConvert);
    EXPECT_EQ(converted->type, byte);
    EXPECT_EQ(converted->op1, sum);
    EXPECT_EQ(sum->type, Std(kStdInteger));
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(AssignmentCompatibilityTest, OrdinalsOutsideTheDestinationAreRangeChecked) {
    TypeRecord* byte = Std(kStdByte);
    Node* i = Var("I", Std(kStdInteger));
    compOptions.switches['R' - 'A'] = 1;
    Node* checked = AssCompat(byte, i);
    // The check is of the whole value, before it is narrowed to the byte.
    EXPECT_NE(Dump(checked).find("(188"), std::string::npos) << Dump(checked);
    EXPECT_EQ(checked->type, byte);

    compOptions.switches['R' - 'A'] = 0;
    EXPECT_EQ(Dump(AssCompat(byte, i)).find("188"), std::string::npos);

    Node* small = Var("B", Std(kStdByte));
    compOptions.switches['R' - 'A'] = 1;
    EXPECT_EQ(AssCompat(Std(kStdWord), small)->kind, kNodeConvert);  // widened, never checked
    EXPECT_THAT(Codes(), IsEmpty());

    // A constant is judged during compilation: 300 is above Byte's limit of 255, so an error is
    // reported. This comes last because the check before it needs an empty message list.
    AssCompat(byte, Int(300));
    EXPECT_THAT(Texts(), ElementsAre("E1012 Constant expression violates subrange bounds"));
}

// Expects two nested conversions, Int64 inside and Cardinal outside. Int64 holds the full Cardinal
// range, while Integer stops at 2147483647; a plain Integer destination therefore needs just one
// step.
TEST_F(AssignmentCompatibilityTest, VariantToCardinalGoesThroughInt64) {
    Node* v = Var("V", NewVariantType(0));
    Node* r = AssCompat(Std(kStdCardinal), v);
    ASSERT_EQ(r->kind, kNodeConvert);
    EXPECT_EQ(r->type, Std(kStdCardinal));
    ASSERT_EQ(r->op1->kind, kNodeConvert);
    EXPECT_EQ(r->op1->type, Std(kStdInt64));
    EXPECT_EQ(r->op1->op1, v);

    Node* direct = AssCompat(Std(kStdInteger), v);
    ASSERT_EQ(direct->kind, kNodeConvert);
    EXPECT_EQ(direct->op1, v);
}

TEST_F(AssignmentCompatibilityTest, EnumerationVariableToItsOwnTypeGetsAConversionNode) {
    TypeRecord* colour = Type("(Red, Green, Blue)");
    // The type symbol is attached by hand because the mismatch report below prints the type's
    // name.
    colour->typeSym = DeclareType("TColour", colour);
    Node* c = Var("C", colour);
    Node* r = AssCompat(colour, c);
    // Even with identical types the result is a new node above c, so callers can't rely on getting
    // the same node back.
    ASSERT_EQ(r->kind, kNodeConvert);
    EXPECT_EQ(r->type, colour);
    EXPECT_EQ(r->op1, c);

    TypeRecord* other = Type("(Up, Down)");
    other->typeSym = DeclareType("TWay", other);
    // Two enumerations don't mix although both are ordinals. The report names the destination
    // first, then the source.
    EXPECT_EQ(AssCompat(other, c), ErrorNode());
    EXPECT_THAT(Texts(), ElementsAre("E2010 Incompatible types: 'TWay' and 'TColour'"));
}

TEST_F(AssignmentCompatibilityTest, ZeroBecomesAFreshNilForPointersAndDynamicArrays) {
    TypeRecord* pointer = Std(kStdPointer);
    Node* first = AssCompat(pointer, Int(0));
    Node* second = AssCompat(pointer, Int(0));
    EXPECT_THAT(Texts(), ElementsAre("W1013 Constant 0 converted to NIL", "W1013 Constant 0 converted to NIL"));
    for (Node* n : {first, second}) {
        ASSERT_EQ(n->kind, kNodeConst);
        EXPECT_EQ(n->type, pointer);
        // Nil is a constant node with a null value pointer, already typed as the destination, so
        // no conversion node is placed above it.
        EXPECT_EQ(n->value, nullptr);
        EXPECT_EQ(n->valueFlags, kValYields | kValConstant);
    }
    EXPECT_NE(first, second);  // callers retype what they get

    Clear();
    TypeRecord* dynamic = NewDynamicArrayType(Std(kStdInteger));
    Node* null = AssCompat(dynamic, Int(0));
    EXPECT_EQ(null->type, dynamic);
    EXPECT_THAT(Codes(), ElementsAre("W1013"));

    // A 64-bit zero is a pointer-sized zero only where pointers have 8 bytes.
    Clear();
    Node* wide = AssCompat(pointer, Long(0));
    if (Is64()) {
        EXPECT_EQ(wide->type, pointer);
        EXPECT_THAT(Codes(), ElementsAre("W1013"));
    } else {
        EXPECT_EQ(wide, ErrorNode());
        EXPECT_THAT(Codes(), ElementsAre("E2010"));
    }
}

TEST_F(AssignmentCompatibilityTest, LongStringConstantIsTruncatedToTheShortString) {
    Node* r = AssCompat(Type("string[5]"), MakeAnsiStringConst("abcdefg", 7));
    EXPECT_THAT(Texts(), ElementsAre("W1014 String constant truncated to fit STRING[5]"));
    ASSERT_EQ(r->kind, kNodeConst);
    // A short string constant starts with its length byte and the characters follow, so the text
    // is read from bytes + 1. Of the seven characters, five are kept and the length says 5.
    const auto* bytes = static_cast<const unsigned char*>(r->value);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 1), 5), "abcde");

    Clear();
    // Exactly five characters fit string[5], so the boundary case gives no warning.
    AssCompat(Type("string[5]"), MakeAnsiStringConst("abcde", 5));
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(AssignmentCompatibilityTest, CharactersChangeWidthOnlyWhenConstant) {
    TypeRecord* ansi = Std(kStdAnsiChar);
    EXPECT_EQ(AssCompat(ansi, Var("W", Std(kStdWideChar))), ErrorNode());
    // The standard wide character type goes by the name it has in this System unit.
    EXPECT_THAT(Texts(), ElementsAre(std::string("E2010 Incompatible types: 'AnsiChar' and '") +
                                     GetTypeName(Std(kStdWideChar)) + "'"));

    Clear();
    // The value of a constant is known, and 'q' fits in an AnsiChar, so the result is a retyped
    // constant. The variable above was refused because its value can't be checked here.
    Node* narrowed = AssCompat(ansi, MakeIntConst(Std(kStdWideChar), 'q'));
    ASSERT_EQ(narrowed->kind, kNodeConst);
    EXPECT_EQ(narrowed->type, ansi);
    EXPECT_EQ(narrowed->ivalue, 'q');
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(AssignmentCompatibilityTest, StringLiteralToPAnsiCharIsTheAddressOfATerminatedArray) {
    Node* address = AssCompat(PCharType(), MakeAnsiStringConst("abc", 3));
    ASSERT_EQ(address->kind, kNodeAddressOf);
    EXPECT_EQ(address->type, PCharType());
    Node* array = address->op1;
    ASSERT_EQ(array->kind, kNodeConst);
    // Three characters and the final zero make four bytes, with the zero at index 3.
    ASSERT_EQ(array->type->size, 4);
    EXPECT_EQ(static_cast<const char*>(array->value)[3], '\0');
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(AssignmentCompatibilityTest, IsAssCompatAnswersWithoutReportsOrConversions) {
    acConversionCalls = 0;
    exprParserHooks.tryConversion = AcCountingConversion;
    // The named constant takes its type from an identical literal, so the two PWideChar cases
    // below differ only in the kind of node, not in the type. The literal is refused and the named
    // constant accepted.
    Symbol* named = Declare(kSymConst, "S", NodeTypeOf(MakeAnsiStringConst("abc", 3)));
    Symbol* fits = Declare(kSymConst, "Small", Std(kStdInteger));
    fits->value = 200;
    Symbol* big = Declare(kSymConst, "Big", Std(kStdInteger));
    big->value = 300;
    Node* literal = MakeAnsiStringConst("abc", 3);
    struct Case {
        const char* what;
        TypeRecord* d;
        Node* e;
        int expected;
    };
    // Constants are judged by value as well as by type: 200 fits Byte's 0 to 255 and 300 doesn't,
    // yet 300 fits Integer.
    for (const Case& c : {
             Case{"literal to PAnsiChar", PCharType(), literal, 1},
             Case{"literal to PWideChar", PWCharType(), literal, 0},
             Case{"named constant to PWideChar", PWCharType(), SymNode(named), 1},
             Case{"200 to Byte", Std(kStdByte), SymNode(fits), 1},
             Case{"300 to Byte", Std(kStdByte), SymNode(big), 0},
             Case{"300 to Integer", Std(kStdInteger), SymNode(big), 1},
             Case{"WideChar variable to AnsiChar", Std(kStdAnsiChar), Var("W", Std(kStdWideChar)), 0},
         })
        EXPECT_EQ(IsAssCompat(c.d, NodeTypeOf(c.e), c.e), c.expected) << c.what;
    // A yes-or-no question must leave no trace: no conversion attempted and no message recorded,
    // even for the refused cases.
    EXPECT_EQ(acConversionCalls, 0);
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(AssignmentCompatibilityTest, NestedRoutineToProcedureVariableIsReportedByName) {
    TypeRecord* procType = NewProcedureType();
    DeclareType("TProc", procType);
    Symbol* inner = Declare(kSymProc, "Inner", procType);
    // A level above zero marks the routine as nested. It shares procType with the destination, so
    // the refusal comes from the nesting and not from a type mismatch.
    inner->level = 1;
    EXPECT_EQ(AssCompat(procType, SymNode(inner)), ErrorNode());
    EXPECT_THAT(Texts(), ElementsAre("E2094 Local procedure/function 'Inner' assigned to procedure variable"));

    Clear();
    Symbol* global = Declare(kSymProc, "Global", procType);
    Node* address = AssCompat(procType, SymNode(global));
    EXPECT_NE(address, ErrorNode());
    EXPECT_THAT(Codes(), IsEmpty());
}

TEST_F(AssignmentCompatibilityTest, DesignatorsThatCannotTakeAValue) {
    Var("X", Std(kStdInteger));
    // The parser reaches NotAssignable through this hook, so the first check runs the whole
    // statement; the loop below calls the function directly.
    exprParserHooks.notAssignable = NotAssignable;
    Parse("(X) := 1", ctxStmt);
    EXPECT_THAT(Texts(), ElementsAre("E2064 Left side cannot be assigned to"));
    Clear();
    for (Node* e : {Parse("(X + 1)"), Int(1)}) {
        NotAssignable(e);
        EXPECT_THAT(Texts(), ElementsAre("E2064 Left side cannot be assigned to"));
        // Clearing inside the loop ties one report to each designator.
        Clear();
    }
    for (Node* e : {SymNode(Declare(kSymConst, "K", Std(kStdInteger))), Parse("(X)")}) {
        NotVarPassable(e);
        EXPECT_THAT(Texts(), ElementsAre("E2197 Constant object cannot be passed as var parameter"));
        Clear();
    }
}

TEST_F(AssignmentCompatibilityTest, ErrorTypeOnEitherSideStaysSilent) {
    Node* i = Var("I", Std(kStdInteger));
    // An error type as destination gives back the very node passed in, while an error node as
    // source stays the error node. Neither adds a message, so an earlier mistake isn't reported
    // again.
    EXPECT_EQ(AssCompat(errorType, i), i);
    EXPECT_EQ(AssCompat(Std(kStdByte), ErrorNode()), ErrorNode());
    EXPECT_EQ(ImplicitConvert(errorType, i), i);
    EXPECT_THAT(Codes(), IsEmpty());
}

}  // namespace

namespace {

// The two stub hooks below are lambdas without captures, so each case passes them their answers
// through these variables.
int acTestRating = 0;
int acTestImplicit = 0;

// A type parameter as destination: identity, the constraint rating and conversion operators; while
// inferring, a bare rating settles nothing for a parameter of a routine being compiled.
TEST_F(AssignmentCompatibilityTest, TypeParameterDestinationsByTheirVerdicts) {
    expressionHooks.constraintRating = [](TypeRecord*, TypeRecord*, Node*, int) { return acTestRating; };
    expressionHooks.hasImplicitConversion = [](TypeRecord*, TypeRecord*) { return acTestImplicit; };
    Symbol* routine = DeclareRoutine("Gen", false);
    TypeRecord* param = NewGenericParamRecord();
    param->form = kFormTypeParam;
    // The parameter is tied to the routine's type, while the scope further down is tied to the
    // routine's symbol; together they make the routine count as the one being compiled.
    param->param.owner = routine->type;
    TypeRecord* s = Std(kStdInteger);
    struct Case {
        int rating;
        int mode;
        bool inRoutine;  // the routine that owns the parameter is being compiled
        int implicit;
        int verdict;
    };
    // Rating 2 gives verdict 2 in both modes. Rating 1 gives 2 only when inferring outside the
    // owning routine; otherwise the conversion operator decides, with 4 if there is one and 0 if
    // not. Rating 0 also leaves it to the operator.
    for (const Case& c : {Case{2, 0, false, 0, 2},
                          {1, 0, false, 0, 0},
                          {1, kAssCompatInferring, false, 0, 2},
                          {1, kAssCompatInferring, true, 0, 0},
                          {1, kAssCompatInferring, true, 1, 4},
                          {2, kAssCompatInferring, true, 0, 2},
                          {0, 0, false, 1, 4},
                          {0, 0, false, 0, 0}}) {
        acTestRating = c.rating;
        acTestImplicit = c.implicit;
        if (c.inRoutine) {
            EnterScope();
            symtabState.curScope->owner = routine;
        }
        GenericCompat v{};
        int yes = IsAssCompatToGenericParam(&v, param, s, nullptr, c.mode);
        // The scope is left before the expectations, so the next case starts from the outer scope
        // again.
        if (c.inRoutine) ExitScope();
        EXPECT_EQ(v.verdict, c.verdict) << c.rating << " " << c.mode << " " << c.inRoutine;
        EXPECT_EQ(yes, c.verdict != 0);
    }
    // The parameter itself is identical; a parameter without an owner takes nothing.
    GenericCompat v{};
    // Rating 2 alone would give verdict 2. Getting 1 for the parameter itself shows that identity
    // wins over the rating, and getting 0 for the orphan shows that a missing owner does too.
    acTestRating = 2;
    EXPECT_EQ(IsAssCompatToGenericParam(&v, param, param, nullptr, 0), 1);
    EXPECT_EQ(v.verdict, 1);
    TypeRecord* orphan = NewGenericParamRecord();
    orphan->form = kFormTypeParam;
    EXPECT_EQ(IsAssCompatToGenericParam(&v, orphan, s, nullptr, 0), 0);
    EXPECT_EQ(v.verdict, 0);
    EXPECT_THAT(Codes(), IsEmpty());
    // Puts the whole hook table back to its defaults, since the fixture's TearDown above doesn't
    // reset these two stubs itself.
    expressionHooks = ExpressionHooks{};
}

}  // namespace
