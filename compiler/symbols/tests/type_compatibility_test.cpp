// Type compatibility: the form rules, routine types, incompatibility messages and parameter
// lists; and the overload-scope lookup that stands on parameter-list matching.

#include <gtest/gtest.h>

#include "attributes.h"
#include "diagnostics.h"
#include "host_callbacks.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_lookup.h"
#include "symbol_table.h"
#include "type_check_fixture.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "unit.h"

namespace {

using Compat = TypeCheckTest;

// PA and PB are distinct pointer types to the same record TRec, so the shared target alone does
// not make them compatible: the T switch decides. The untyped pointer is accepted on either side,
// whatever that switch says.
TEST_F(Compat, PointerTypesFollowTheTypedAddressSwitch) {
    TypeRecord* rec = Record("TRec");
    TypeRecord* pa = Pointer("PA", rec);
    TypeRecord* pb = Pointer("PB", rec);
    TypeRecord* untyped = Pointer("Pointer", StdType(kStdUntyped));
    // Switches are stored by letter counted from 'A', so T is entry 19. With 0 there, two
    // differently named pointer types are refused and the refusal is reported.
    compOptions.switches['T' - 'A'] = 0;
    EXPECT_EQ(CompTypes(pa, pb), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2010 Incompatible types: 'PA' and 'PB'"});
    compOptions.switches['T' - 'A'] = 1;
    EXPECT_EQ(CompTypes(pa, pb), 1);
    for (int t : {0, 1}) {
        compOptions.switches['T' - 'A'] = static_cast<std::uint8_t>(t);
        EXPECT_EQ(CompTypes(untyped, pa), 1);
        EXPECT_EQ(CompTypes(pb, untyped), 1);
    }
    // The five comparisons after the first succeed and must add no message, so the E2010 from the
    // first one is still the sole entry.
    EXPECT_EQ(Texts().size(), 1u);
}

// Sets are compared through their element types, and a subrange counts as its base enumeration
// there. The NoError variant is used throughout, so even the refused pairs must leave the host's
// message list empty.
TEST_F(Compat, SetsEnumerationsAndSimpleForms) {
    TypeRecord* color = Enum("TColor", {"Red", "Green", "Blue"});
    TypeRecord* sub = NewSubrangeType(color, 1, 2);
    TypeRecord* other = Enum("TOther", {"X", "Y"});
    TypeRecord* setA = NewSetType(color, 1);
    // The element type covers ordinals 1 to 2, Green and Blue. The set still matches one over the
    // whole of TColor.
    TypeRecord* setB = NewSetType(sub, 1);
    // A null element type stands for the empty set. It is compatible with a set of an unrelated
    // enumeration, on the left or on the right.
    TypeRecord* empty = NewSetType(nullptr, 1);
    TypeRecord* otherSet = NewSetType(other, 1);
    EXPECT_EQ(CompTypesNoError(setA, setB), 1);
    EXPECT_EQ(CompTypesNoError(empty, otherSet), 1);
    EXPECT_EQ(CompTypesNoError(setA, empty), 1);
    EXPECT_EQ(CompTypesNoError(setA, otherSet), 0);
    EXPECT_EQ(CompTypesNoError(color, sub), 1);
    EXPECT_EQ(CompTypesNoError(NewAnsiStringType(), NewAnsiStringType()), 1);
    EXPECT_EQ(CompTypesNoError(Record("R1"), Record("R2")), 0);
    EXPECT_TRUE(host.messages.empty());
}

// Two unrelated interfaces, and a class reference against a class, are refused or accepted
// according to bits stored in the type records themselves.
TEST_F(Compat, InterfacesAndPlaceholderClassReferences) {
    TypeRecord* i1 = NewInterfaceType(nullptr);
    TypeRecord* i2 = NewInterfaceType(nullptr);
    DeclareType("I1", i1);
    DeclareType("I2", i2);
    EXPECT_EQ(CompTypesNoError(i1, i2), 0);
    // The bit is set on the right operand only, and that is enough to turn the same pair from 0 to
    // 1.
    i2->st.intf.intfFlags |= 0x20;
    EXPECT_EQ(CompTypesNoError(i1, i2), 1);

    TypeRecord* cls = Class("TFoo");
    TypeRecord* ref = NewClassRefType(cls);
    // With the top bit of this word set, the reference matches the class it was made from. It is
    // still refused against another class, so the bit does not open it to every class.
    ref->ref.word = 0x80000000u;
    EXPECT_EQ(CompTypesNoError(ref, cls), 1);
    EXPECT_EQ(CompTypesNoError(ref, Class("TBar")), 0);
}

// Comparing two helper types does not yield a result but aborts with an internal error. Protected
// catches the abort and returns 1, and the text is then the last one recorded.
TEST_F(Compat, HelperFormIsAnInternalError) {
    TypeRecord* h1 = NewHelperType(nullptr);
    TypeRecord* h2 = NewHelperType(nullptr);
    EXPECT_EQ(Protected([&] { CompTypes(h1, h2); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: SY2751");
}

// Each row builds two routine types that differ in flags or calling convention and checks both the
// result and the exact text. The text names the left operand first, so swapping the flags swaps
// the two halves of the message.
TEST_F(Compat, RoutineTypeMismatchTexts) {
    struct Case {
        std::uint32_t flagsA, flagsB;
        std::uint8_t convA, convB;
        // Passed as the last argument of CompProcTypes. A value of 1 waives the difference between
        // a regular procedure and a method pointer; kRoutineNoMethodPtrTest on the second type
        // does the same with 0 here.
        int ignore;
        int result;
        // Null means that the comparison must record no message.
        const char* text;
    } cases[] = {
        {0, 0x10, 0, 0, 0, 0, "E2009 Incompatible types: 'regular procedure and method pointer'"},
        {0x10, 0, 0, 0, 0, 0, "E2009 Incompatible types: 'method pointer and regular procedure'"},
        {0, 0x10, 0, 0, 1, 1, nullptr},
        {0, 0x10 | kRoutineNoMethodPtrTest, 0, 0, 0, 1, nullptr},
        {0, 0, 0, 3, 0, 0, "E2009 Incompatible types: 'Calling conventions differ'"},
        {kRoutineUnsafeResult, 0, 0, 0, 0, 0, "E2009 Incompatible types: 'unsafe result and non-unsafe result'"},
        {0, kRoutineUnsafeResult, 0, 0, 0, 0, "E2009 Incompatible types: 'non-unsafe result and unsafe result'"},
    };
    TypeRecord* integer = IntegerType("Integer");
    for (const Case& c : cases) {
        // Messages pile up in the host, so they are cleared per row; otherwise Texts() would also
        // hold those of earlier rows.
        host.messages.clear();
        TypeRecord* a = Routine(c.flagsA, c.convA);
        TypeRecord* b = Routine(c.flagsB, c.convB);
        // Both sides get one parameter of the same kind, type and flags, so the rows fail or pass
        // on the routine's own properties. The names X and Y differ on purpose: parameter names
        // play no part in the match.
        Param(a, kSymValParam, "X", integer, kParAssignable);
        Param(b, kSymValParam, "Y", integer, kParAssignable);
        EXPECT_EQ(CompProcTypes(a, b, c.ignore), c.result) << c.flagsA << " " << c.flagsB;
        if (c.text)
            EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        else
            EXPECT_TRUE(host.messages.empty());
    }
}

// A parameter whose type differs gives two messages, first the pair of types and then the verdict
// on the lists. A parameter that differs in kind gives the second message alone, since its types
// agree.
TEST_F(Compat, ParameterMismatchGivesTwoMessages) {
    TypeRecord* integer = IntegerType("Integer");
    TypeRecord* text = Record("TText");
    TypeRecord* a = Routine();
    TypeRecord* b = Routine();
    Param(a, kSymValParam, "X", integer, kParAssignable);
    Param(b, kSymValParam, "X", text, kParAssignable);
    EXPECT_EQ(CompTypes(a, b), 0);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"E2010 Incompatible types: 'Integer' and 'TText'",
                                                 "E2009 Incompatible types: 'Parameter lists differ'"}));
    host.messages.clear();
    TypeRecord* c = Routine();
    // Same type and flags as in the first routine, but passed by var. That is a difference of
    // kind, so no E2010 about types comes first.
    Param(c, kSymVarParam, "X", integer, kParAssignable);
    EXPECT_EQ(CompProcTypes(a, c, 0), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2009 Incompatible types: 'Parameter lists differ'"});
    host.messages.clear();
    // The NoError variant must reach the same 0 for the same pair without recording anything.
    EXPECT_EQ(CompProcTypesNoError(a, c, 0), 0);
    EXPECT_TRUE(host.messages.empty());
}

// An open array parameter is followed by a hidden ".high" parameter that carries its bound, so
// each list here holds two entries for one declared parameter.
TEST_F(Compat, OpenArrayParametersCompareElementsAndSkipTheirBound) {
    TypeRecord* integer = IntegerType("Integer");
    TypeRecord* a = Routine();
    TypeRecord* b = Routine();
    // NewOpenArray is called separately for each routine, so the two parameters have different
    // type records. The match has to come from their equal element type and not from the identity
    // of the records.
    Param(a, kSymValParam, "X", NewOpenArray(integer), kParAssignable);
    Param(a, kSymValParam, ".high", integer, kParAssignable);
    Param(b, kSymValParam, "Y", NewOpenArray(integer), kParAssignable);
    Param(b, kSymValParam, ".high", integer, kParAssignable);
    EXPECT_EQ(CompProcTypes(a, b, 0), 1);
    EXPECT_TRUE(host.messages.empty());
}

// Type names are qualified with their units when both would read the same. Types whose names begin
// with a colon are not named at all, and the message falls back to the plain E2008.
TEST_F(Compat, SameNamesFromTwoUnitsAreQualified) {
    TypeRecord* ta = Record("T");
    // Makes B the current unit, so that the second T is declared there while the first stays with
    // A.
    OpenUnit("B");
    TypeRecord* tb = Record("T");
    CompTypeError(ta, tb);
    TypeRecord* g1 = NewRecordType(nullptr);
    TypeRecord* g2 = NewRecordType(nullptr);
    DeclareType(":1", g1);
    DeclareType(":1", g2);
    // Goes back to A, so the nameless pair declared in B is compared from another unit.
    Resume(unitA);
    CompTypeError(g1, g2);
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"E2010 Incompatible types: 'A.T' and 'B.T'", "E2008 Incompatible types"}));
    host.messages.clear();
    // A pair that contains errorType gives no message, so one mistake is not reported again by
    // each comparison that meets its type.
    CompTypeError(ta, errorType);
    // While this flag is set CompTypeError stays silent, even for the pair that gave the qualified
    // text above. It is put back to 0 right after the call.
    tamblorFlag = 1;
    CompTypeError(ta, tb);
    tamblorFlag = 0;
    EXPECT_TRUE(host.messages.empty());
}

// ParKind packs how a parameter is passed into bits: 1 for var, 2 for not assignable, 4 for out.
// An out parameter that is also var and assignable is thus 1 + 4 = 5. The result -1 means that
// there is no parameter to describe.
TEST_F(Compat, ParKindBits) {
    TypeRecord* integer = IntegerType("Integer");
    TypeRecord* r = Routine();
    EXPECT_EQ(ParKind(nullptr), -1);
    EXPECT_EQ(ParKind(Param(r, kSymValParam, "A", integer, kParAssignable)), 0);
    EXPECT_EQ(ParKind(Param(r, kSymVarParam, "B", integer, kParAssignable)), 1);
    EXPECT_EQ(ParKind(Param(r, kSymValParam, "C", integer, 0)), 2);
    EXPECT_EQ(ParKind(Param(r, kSymVarParam, "D", integer, 0)), 3);
    EXPECT_EQ(ParKind(Param(r, kSymVarParam, "E", integer, kParAssignable | kParOut)), 5);
    Symbol* weak = Param(r, kSymValParam, "F", integer, 0);
    // The three extended flags add 0x08, 0x10 and 0x20 to the 2 of a parameter that is not
    // assignable, which makes 58.
    SetSymFlagsEx(weak, kSymExWeak | kSymExUnsafe | kSymExVolatile);
    EXPECT_EQ(ParKind(weak), 2 | 0x08 | 0x10 | 0x20);
    // An ordinary variable is no parameter, so it gets the same -1 as a null symbol.
    EXPECT_EQ(ParKind(Declare(kSymVar, "V", integer)), -1);
}

// Integer and HRESULT are separate types that still match in a parameter list, at the price of a
// warning.
TEST_F(Compat, IntegerAndHresultInterchanged) {
    TypeRecord* integer = IntegerType("Integer");
    TypeRecord* hresult = IntegerType("HRESULT");
    TypeRecord* a = Routine();
    TypeRecord* b = Routine();
    Param(a, kSymValParam, "X", integer, kParAssignable);
    Param(b, kSymValParam, "X", hresult, kParAssignable);
    EXPECT_EQ(MatchingParLists(a, b), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"W1008 Integer and HRESULT interchanged"});
    host.messages.clear();
    // With this output setting the same mix becomes an error with the same number, and the lists
    // no longer match. The operands are swapped too, yet the text keeps its order.
    compOptions.objOutput = 0x02;
    EXPECT_EQ(MatchingParLists(b, a), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E1008 Integer and HRESULT interchanged"});
}

// A parameter that is not assignable and a var parameter of a 16-byte record are different kinds,
// so they do not match by themselves. A type replace list that is not empty lets them match.
TEST_F(Compat, ConstAndVarOfBigRecordsUnlessReplaceListSaysByReference) {
    TypeRecord* big = BigRecord("TBig", 16);
    TypeRecord* a = Routine();
    TypeRecord* b = Routine();
    Param(a, kSymValParam, "X", big, 0);
    Param(b, kSymVarParam, "X", big, 0);
    EXPECT_EQ(MatchingParListsLooseG(a, b, nullptr, nullptr), 0);
    // A stand-in non-empty replace list that maps nothing.
    static int marker;
    // The pointer leads to a plain int, so nothing on this path may read a TypeReplaceList through
    // it. The callback installed next answers without looking at its argument.
    auto* list = reinterpret_cast<TypeReplaceList*>(&marker);
    typeCheckServices.typeReplaceListIsEmpty = [](TypeReplaceList*) { return 0; };
    EXPECT_EQ(MatchingParListsLooseG(a, b, list, nullptr), 1);
    // The callback is still installed here, so the 0 shows that the list argument, and not the
    // callback, makes the difference.
    EXPECT_EQ(MatchingParListsLooseG(a, b, nullptr, nullptr), 0);
}

// A constant record goes by reference once it is larger than a pointer. Eight bytes therefore
// still go by value on 64-bit targets, while on x86 five bytes are already too many.
TEST_F(Compat, ConstByReferenceSize) {
    struct Case {
        std::int32_t size;
        int x64, x86;
    } cases[] = {{4, 0, 0}, {5, 0, 1}, {8, 0, 1}, {9, 1, 1}};
    for (const Case& c : cases) {
        TypeRecord* r = NewRecordType(nullptr);
        // The size is written straight into an empty record, so no fields are needed to reach odd
        // sizes such as 5 and 9.
        r->size = c.size;
#ifdef QX_TARGET_X86
        EXPECT_EQ(NeedToUpdateConstParToVarPar(r, nullptr), c.x86) << c.size;
#else
        EXPECT_EQ(NeedToUpdateConstParToVarPar(r, nullptr), c.x64) << c.size;
#endif
    }
    // Untyped and open array parameters go by reference on both targets, as neither has a fixed
    // size to compare. Int64 stays by value even on x86, where a record of the same 8 bytes would
    // not.
    EXPECT_EQ(NeedToUpdateConstParToVarPar(StdType(kStdUntyped), nullptr), 1);
    EXPECT_EQ(NeedToUpdateConstParToVarPar(NewOpenArray(StdType(kStdInteger)), nullptr), 1);
    EXPECT_EQ(NeedToUpdateConstParToVarPar(StdType(kStdInt64), nullptr), 0);
}

// The base routine is compared with variants that each change one thing, so a wrong answer points
// at the property concerned: routine flags, convention, result, parameter flags, parameter count
// or extended symbol flags.
TEST_F(Compat, MatchingParListsChecksFlagsResultAndConvention) {
    TypeRecord* integer = IntegerType("Integer");
    auto make = [&](std::uint32_t flags, std::uint8_t conv, TypeRecord* result, std::uint8_t parFlags) {
        TypeRecord* r = Routine(flags, conv, result);
        Param(r, kSymValParam, "X", integer, parFlags);
        return r;
    };
    TypeRecord* base = make(0, 0, nullptr, kParAssignable);
    EXPECT_EQ(MatchingParLists(base, make(0, 0, nullptr, kParAssignable)), 1);
    EXPECT_EQ(MatchingParLists(base, make(kRoutineClassMethod, 0, nullptr, kParAssignable)), 0);
    EXPECT_EQ(MatchingParLists(base, make(0, 3, nullptr, kParAssignable)), 0);
    EXPECT_EQ(MatchingParLists(base, make(0, 0, integer, kParAssignable)), 0);
    EXPECT_EQ(MatchingParLists(base, make(0, 0, nullptr, 0)), 0);
    // The loose form ignores both the calling convention and the result type, which made the
    // strict form fail above.
    EXPECT_EQ(MatchingParListsLoose(base, make(0, 3, integer, kParAssignable)), 1);
    TypeRecord* longer = make(0, 0, nullptr, kParAssignable);
    Param(longer, kSymValParam, "Y", integer, kParAssignable);
    EXPECT_EQ(MatchingParLists(base, longer), 0);
    TypeRecord* weak = make(0, 0, nullptr, kParAssignable);
    // proc.params is the head of the parameter list, here its sole entry. Marking it weak changes
    // its kind, so the strict match fails.
    SetSymFlagsEx(weak->proc.params, kSymExWeak);
    EXPECT_EQ(MatchingParLists(base, weak), 0);
}

// Overloads of a name share one table entry and are linked through nextOverload. The lookup starts
// at the newest and follows the links until a parameter list matches.
TEST_F(Compat, OverloadScopeLookupMatchesByParameterList) {
    // The lookup reaches the matcher through this hook, so it has to be installed before the
    // search.
    lookupServices.matchingParLists = MatchingParLists;
    TypeRecord* integer = IntegerType("Integer");
    TypeRecord* text = Record("TText");
    Symbol* first = DeclareRoutine("P", true);
    Symbol* second = DeclareRoutine("P", true);
    Param(first->type, kSymValParam, "X", integer, kParAssignable);
    Param(second->type, kSymValParam, "X", text, kParAssignable);
    // Links the newer P to the older one by hand. The wanted list matches the older, so finding it
    // proves that the chain is followed.
    second->type->proc.nextOverload = first;
    TypeRecord* wanted = Routine();
    Param(wanted, kSymValParam, "Z", integer, kParAssignable);
    Symbol** table = symtabState.curUnit->symTab;
    // These three checks confirm the setup first, so a failure of the lookup below can be told
    // from a matcher, link or table that was not ready.
    EXPECT_EQ(MatchingParLists(first->type, wanted), 1);
    EXPECT_EQ(second->type->proc.nextOverload, first);
    EXPECT_EQ(table[HashName("P")], second);
    Symbol* found = nullptr;
    // The streamed text is evaluated just when the check fails, so back() is not called on an
    // empty list after a successful lookup.
    EXPECT_EQ(Protected([&] { found = SymLookupOverloadScope(table, HashName("P"), "P", wanted); }), 0)
        << Texts().back();
    EXPECT_EQ(found, first);
    // A var parameter matches neither overload. Running off the end of the chain is an internal
    // error and not a null result.
    TypeRecord* none = Routine();
    Param(none, kSymVarParam, "Z", integer, kParAssignable);
    EXPECT_EQ(Protected([&] { SymLookupOverloadScope(table, HashName("P"), "P", none); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: SY3445");
}

}  // namespace
