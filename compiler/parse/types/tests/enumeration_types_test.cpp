// Enumeration types parsed from source: values, ranges, scoped elements and values that name
// earlier elements.

#include <gmock/gmock.h>

#include "attributes.h"
#include "constant_expressions.h"
#include "declaration_fixture.h"
#include "enumeration_types.h"
#include "name_hash.h"
#include "options.h"
#include "scanner.h"
#include "symbol_lookup.h"
#include "type_records.h"

namespace {

using ::testing::ElementsAre;

class EnumerationTypesTest : public DeclarationTest {
protected:
    // Parses the list after "(" of text as the enumeration declared under name (none: anonymous).
    TypeRecord* Enum(const std::string& text, const char* name = nullptr, int scoped = 0) {
        // The name is declared before the list is read, with no type yet, because element values
        // may already refer to it, as in TE.First. An anonymous enumeration passes a null symbol
        // instead.
        Symbol* sym = name ? Declare(kSymType, name, nullptr) : nullptr;
        TypeRecord* t = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      EXPECT_EQ(::token.code, tLParen);
                      // The parser is entered with the token after the parenthesis current, so the
                      // helper checks for the parenthesis and steps over it.
                      Scan();
                      t = ParseEnumType(nullptr, sym, scoped, 0, nullptr);
                  }),
                  0);
        // The symbol gets its type only after the parse, and gets null if the protected parse
        // stopped before assigning one.
        if (sym) sym->type = t;
        return t;
    }
    std::int32_t Value(const char* name) {
        Symbol* s = TrySymLookupEx(HashName(name), name, nullptr);
        EXPECT_NE(s, nullptr) << name;
        // The fallback -999 matches no value used in these tests, so a missing element also fails
        // the caller's comparison instead of crashing on null.
        return s ? static_cast<std::int32_t>(s->value) : -999;
    }
};

TEST_F(EnumerationTypesTest, ElementsCountFromZeroAndAreTypedByTheEnumeration) {
    TypeRecord* t = Enum("(Red, Green, Blue)");
    ASSERT_EQ(t->form, kFormEnum);
    EXPECT_EQ(t->ord.low, 0);
    EXPECT_EQ(t->ord.high, 2);
    EXPECT_EQ(t->size, 1);
    EXPECT_STREQ(t->ord.firstLiteral->name, "Red");
    Symbol* blue = TrySymLookupEx(HashName("Blue"), "Blue", nullptr);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->type, t);
    EXPECT_EQ(blue->kind, kSymConst);
    EXPECT_EQ(blue->value, 2u);
    // Both fields describe the enumeration being read; they must be null again afterwards, or a
    // later declaration would see this one as still open.
    EXPECT_EQ(symtabState.enumTypeSym, nullptr);
    EXPECT_EQ(symtabState.enumLiterals, nullptr);
}

TEST_F(EnumerationTypesTest, RangeComesFromTheValuesTaken) {
    // C follows B and so becomes 3. The last element is neither the lowest nor the highest, which
    // shows that the range 2..5 is gathered from all the values rather than from the ends of the
    // list.
    TypeRecord* t = Enum("(A = 5, B = 2, C)");
    EXPECT_EQ(Value("A"), 5);
    EXPECT_EQ(Value("B"), 2);
    EXPECT_EQ(Value("C"), 3);
    EXPECT_EQ(t->ord.low, 2);
    EXPECT_EQ(t->ord.high, 5);
    // A range of -1..70000 does not fit in two bytes, so the enumeration takes four.
    TypeRecord* wide = Enum("(Low = -1, High = 70000)");
    EXPECT_EQ(wide->size, 4);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EnumerationTypesTest, ScopedEnumerationsMayShareElementNames) {
    TypeRecord* a = Enum("(One, Two)", "TA", 1);
    TypeRecord* b = Enum("(One, Two)", "TB", 1);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(a->ord.enumFlags & 1, 1);
    // The second element of TB is typed by TB itself, so the equal names did not make the two
    // enumerations share elements.
    EXPECT_EQ(b->ord.firstLiteral->next->type, b);
    // Scoped elements are not found by their plain names.
    EXPECT_EQ(TrySymLookupEx(HashName("One"), "One", nullptr), nullptr);
    // Scoping separates enumerations from each other only; a name repeated within one list is
    // still an error.
    Enum("(X, Y, X)", "TC", 1);
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'X'"));
}

TEST_F(EnumerationTypesTest, UnscopedRepeatsAreRedeclarations) {
    Enum("(P, Q)");
    // Unscoped elements enter the surrounding scope, where P is already taken by the first
    // enumeration although neither has a name.
    Enum("(P)");
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'P'"));
}

TEST_F(EnumerationTypesTest, ValuesMayNameEarlierElementsQualifiedByTheType) {
    // Second is 3 + 4 = 7 through the qualified name, and Third is 3 * 2 = 6 through the plain
    // one. The high bound is therefore that of Second, not of the last element.
    TypeRecord* t = Enum("(First = 3, Second = TE.First + 4, Third = First * 2)", "TE");
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Value("Second"), 7);
    EXPECT_EQ(Value("Third"), 6);
    EXPECT_EQ(t->ord.high, 7);
}

TEST_F(EnumerationTypesTest, AnonymousEnumerationsInTypeDenotersAreNeverScoped) {
    // Even with this feature bit set, an enumeration written directly as a type stays unscoped:
    // bit 0 of its flags is clear and South is found by its plain name.
    compOptions.featureFlags |= 0x200;
    TypeRecord* t = Type("(North, South)");
    ASSERT_EQ(t->form, kFormEnum);
    EXPECT_EQ(t->ord.enumFlags & 1, 0);
    EXPECT_NE(t->typeSym, nullptr);
    EXPECT_NE(TrySymLookupEx(HashName("South"), "South", nullptr), nullptr);
}

TEST_F(EnumerationTypesTest, SubrangesOfEnumerations) {
    Enum("(Mon, Tue, Wed, Thu)", "TDay");
    // A subrange keeps the enumeration form and takes the ordinals of its bounds, so Tue..Thu is
    // 1..3.
    TypeRecord* t = Type("Tue..Thu");
    ASSERT_EQ(t->form, kFormEnum);
    EXPECT_EQ(t->ord.low, 1);
    EXPECT_EQ(t->ord.high, 3);
    // Here both bounds are qualified by the type name, and the high bound must be read in the same
    // way as the low one.
    TypeRecord* q = Type("TDay.Mon..TDay.Tue");
    EXPECT_EQ(q->ord.low, 0);
    EXPECT_EQ(q->ord.high, 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EnumerationTypesTest, ElementsOfAnEnumerationInsideATypeBelongToIt) {
    TypeRecord* outer = Record("TOuter");
    Symbol* member = Member(outer, kSymType, "TKind");
    Symbol* declared = Declare(kSymType, "TOuter.TKind", nullptr);
    TypeRecord* t = nullptr;
    EXPECT_EQ(Protected([&] {
                  // Large is Small + 2 = 0 + 2. The value names the type by its member name TKind,
                  // while the symbol passed to the parser is the one declared as TOuter.TKind.
                  Open("(Small, Large = TKind.Small + 2)");
                  Scan();
                  t = ParseEnumType(outer, declared, 1, kVisPublic, nullptr);
              }),
              0);
    EXPECT_TRUE(Errors().empty());
    ASSERT_EQ(t->form, kFormEnum);
    Symbol* large = t->ord.firstLiteral->next;
    EXPECT_EQ(large->value, 2u);
    // The visibility passed to the parser ends up on the elements, and their container is the
    // outer type, not the enumeration.
    EXPECT_EQ(large->memberFlags, kVisPublic);
    EXPECT_EQ(GetContainerType(large), outer);
    (void)member;
}

TEST_F(EnumerationTypesTest, AMissingElementNameEndsWithTheErrorType) {
    // A is read before the fault at 5, so this also covers giving up on a list that already has an
    // element; the record of the enumeration in progress must still be cleared.
    EXPECT_EQ(Enum("(A, 5)"), errorType);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(symtabState.enumTypeSym, nullptr);
}

}  // namespace
