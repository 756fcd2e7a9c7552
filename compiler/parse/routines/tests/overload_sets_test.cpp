// Overload chains and methods entered under the overload rules, with routine types parsed from
// source: bucket heads by visibility, identical parameter lists, overload sets, hidden
// parameters and parameter counts.

#include <gmock/gmock.h>

#include <string>

#include "declaration_fixture.h"
#include "directive_words.h"
#include "formal_parameters.h"
#include "members.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "scanner.h"
#include "self_and_result.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Enters methods, routines and array properties as overloads and checks the order of the chains,
// the errors and the searches over them. Method builds a method symbol from a parsed heading
// without entering it; EnterMethod or AddOverloadEx then links routines through nextOverload in
// their routine types. The head of a chain stays reachable by name, while the searches compare
// parameter lists and may go on into an ancestor class. Method takes the class from the fixture's
// type member, so a test that changes class has to set type first.
std::uint32_t IsFunction(const char* heading) {
    // A closing parenthesis directly followed by a colon marks a result type: "(A: Integer): Byte"
    // is a function, "(A: Integer) overload" is not. A result type without a parameter list would
    // not be recognised.
    return std::string(heading).find("):") != std::string::npos ? std::uint32_t(kProcFlagFunction) : 0u;
}

class OverloadSetsTest : public DeclarationTest {
protected:
    void SetUp() override {
        DeclarationTest::SetUp();
        InitDecl();
        type = Class("TC");
    }

    TypeRecord* Heading(const std::string& text, std::uint32_t flags = 0) {
        TypeRecord* t = nullptr;
        EXPECT_EQ(Protected([&] {
                      Open(text);
                      t = FormalParList(flags, nullptr);
                  }),
                  0);
        return t;
    }

    Symbol* Method(const char* name, const std::string& heading, std::uint8_t visibility, std::uint32_t flags = 0) {
        Symbol* m = MakeFieldOrMethodEx(HashName(name), name, 0);
        m->kind = kSymMethod;
        // This replaces all of memberFlags, so any other bit has to be set after Method returns.
        m->memberFlags = visibility;
        m->type = Heading(heading, flags);
        // The link to the class is taken from the current value of type at the time of the call.
        m->type->outerType = type;
        return m;
    }

    // The table is indexed by the low five bits of the hash, so hashes 5 and 37 share bucket 5.
    // The head therefore belongs to the wanted name only if no other name of the class falls into
    // the same bucket.
    Symbol* BucketHead(const char* name) { return type->st.memberTable[HashName(name) & 31]; }

    TypeRecord* type = nullptr;
};

TEST_F(OverloadSetsTest, APublicOverloadAfterAPrivateOneHeadsTheBucket) {
    Symbol* hidden = Method("Run", "(A: Integer) overload", kVisPrivate);
    Symbol* shown = Method("Run", "(A: string) overload", kVisPublic);
    Symbol* shownRoutine = Declare(kSymProc, "TC.Run", shown->type);
    // Declared last, the private method's routine heads the unit's hash chain, as the assertion
    // below confirms. Entering the public method later has to change that order.
    Symbol* hiddenRoutine = Declare(kSymProc, "TC.Run", hidden->type);
    // The value of a method holds the address of its routine, which lets EnterMethod find the
    // routines whose places have to be exchanged.
    hidden->value = reinterpret_cast<std::uintptr_t>(hiddenRoutine);
    shown->value = reinterpret_cast<std::uintptr_t>(shownRoutine);
    std::uint8_t hash = HashName("TC.Run");
    ASSERT_EQ(symtabState.curUnit->symTab[hash], hiddenRoutine);

    EnterMethod(type, hidden, 1);
    EnterMethod(type, shown, 2);
    EXPECT_THAT(Errors(), IsEmpty());
    // The more visible overload takes over the bucket and links to the private one, and the unit's
    // table follows suit, so a lookup by name meets the public method first in both places.
    EXPECT_EQ(BucketHead("Run"), shown);
    EXPECT_EQ(shown->type->proc.nextOverload, hidden);
    EXPECT_EQ(symtabState.curUnit->symTab[hash], shownRoutine);
    EXPECT_EQ(type->st.members, shown);
    EXPECT_EQ(shown->memberNo, hidden->memberNo + 1);
}

TEST_F(OverloadSetsTest, ALessVisibleOverloadGoesSecondInTheChain) {
    Symbol* first = Method("Run", "(A: Integer) overload", kVisPublic);
    Symbol* second = Method("Run", "(A: Byte) overload", kVisPrivate);
    Symbol* third = Method("Run", "(A: Word) overload", kVisPrivate);
    EnterMethod(type, first, 1);
    EnterMethod(type, second, 2);
    EnterMethod(type, third, 3);
    EXPECT_EQ(BucketHead("Run"), first);
    // A less visible method never displaces the head but is put directly behind it. The result is
    // first, third, second: after the head, the newest comes first.
    EXPECT_EQ(first->type->proc.nextOverload, third);
    EXPECT_EQ(third->type->proc.nextOverload, second);
    EXPECT_EQ(NextOverload(first), third);
    // Only the types matter in the search: X: Byte finds the overload declared with A: Byte.
    TypeRecord* byte = Heading("(X: Byte)");
    EXPECT_EQ(FindMatchingMethod(first, byte), second);
    EXPECT_EQ(FindMatchingMethodDeep(first, byte), second);
}

TEST_F(OverloadSetsTest, OverloadErrorsWhenMethodsAreEntered) {
    struct Case {
        const char* first;
        const char* second;
        std::uint32_t secondFlags;
        const char* error;
    };
    // In the first three cases the second method repeats the parameters, follows one without the
    // directive, or lacks the directive itself. With kProcFlagConversion the result type counts as
    // well, so the last case clashes only because both return Integer.
    for (Case c : {Case{"(A: Integer) overload", "(A: Integer) overload", 0,
                        "E2252 Method 'Run' with identical parameters already exists"},
                   {"(A: Integer)", "(A: Byte) overload", 0,
                    "E2267 Previous declaration of 'Run' was not marked with the 'overload' directive"},
                   {"(A: Integer) overload", "(A: Byte)", 0,
                    "E2254 Overloaded procedure 'Run' must be marked with the 'overload' directive"},
                   {"(A: Integer): Integer overload", "(A: Integer): Integer overload", kProcFlagConversion,
                    "E2301 Method 'Run' with identical parameters and result type already exists"}}) {
        // A fresh class for each case keeps the methods of the previous one out of the chain.
        type = Class("TX");
        host.messages.clear();
        EnterMethod(type, Method("Run", c.first, kVisPublic, IsFunction(c.first)), 1);
        EnterMethod(type, Method("Run", c.second, kVisPublic, c.secondFlags | IsFunction(c.second)), 2);
        EXPECT_THAT(Errors(), testing::Contains(c.error)) << c.error;
    }
}

TEST_F(OverloadSetsTest, IdenticalParametersWithConversionFlagAndAnotherResultPass) {
    EnterMethod(type, Method("Implicit", "(A: Integer): Integer overload", kVisPublic, kProcFlagFunction), 1);
    // The parameters are the same, but the results are Integer and Byte. The conversion flag on
    // the second method is enough for the pair to pass.
    EnterMethod(type,
                Method("Implicit", "(A: Integer): Byte overload", kVisPublic, kProcFlagFunction | kProcFlagConversion),
                2);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(OverloadSetsTest, AFieldOfTheSameNameIsARedeclarationAndTwoPublishedOverloadsAreRefused) {
    // The field already owns the name, so the method is a redeclaration even though it carries the
    // overload directive.
    Symbol* field = FldEnterEx(type, HashName("Run"), "Run", 0);
    field->kind = kSymField;
    EnterMethod(type, Method("Run", "(A: Integer) overload", kVisPublished), 1);
    EXPECT_THAT(Errors(), ElementsAre("E2004 Identifier redeclared: 'Run'"));
    host.messages.clear();
    type = Class("TY");
    EnterMethod(type, Method("Go", "(A: Integer) overload", kVisPublished), 1);
    EnterMethod(type, Method("Go", "(A: Byte) overload", kVisPublished), 2);
    EXPECT_THAT(Errors(), ElementsAre("E2266 Only one of a set of overloaded methods can be published"));
}

TEST_F(OverloadSetsTest, AnOverloadOfAnAncestorMethodContinuesInTheAncestor) {
    TypeRecord* base = type;
    Symbol* inherited = Method("Run", "(A: Integer) overload", kVisPublic);
    EnterMethod(base, inherited, 1);
    // From here on Method builds for TD, so the inherited method has to be made and entered before
    // this line.
    type = Class("TD", base);
    Symbol* own = Method("Run", "(A: Byte) overload", kVisPublic);
    EnterMethod(type, own, 2);
    // This flag tells NextOverload to go on in the ancestor when the class's own chain ends.
    // FindMatchingMethodDeep crosses that border too, while FindMatchingMethod stays within the
    // class and finds nothing.
    EXPECT_EQ(own->type->proc.routineFlags & kProcFlagAncestorOverloads, kProcFlagAncestorOverloads);
    EXPECT_EQ(NextOverload(own), inherited);
    EXPECT_EQ(FindMatchingMethodDeep(own, Heading("(Z: Integer)")), inherited);
    EXPECT_EQ(FindMatchingMethod(own, Heading("(Z: Integer)")), nullptr);
}

TEST_F(OverloadSetsTest, ConcatenatingOneRoutineTwiceGivesOneSet) {
    Symbol* a = Declare(kSymProc, "A", Heading("(X: Integer)"));
    Symbol* b = Declare(kSymProc, "A", Heading("(X: Byte)"));
    // A set of one routine is the routine itself; a kSymOverloadSet node appears only when a
    // second, different routine is added.
    Symbol* set = ConcatOverload(nullptr, a, nullptr);
    EXPECT_EQ(set, a);
    EXPECT_EQ(ConcatOverload(set, a, nullptr), a);
    Symbol* two = ConcatOverload(set, b, nullptr);
    ASSERT_EQ(two->kind, kSymOverloadSet);
    // A node holds its routine in next and the rest of the set in hashNext, here the bare symbol
    // a. Adding either routine again returns the same node, so sets never hold duplicates.
    EXPECT_EQ(two->next, b);
    EXPECT_EQ(two->hashNext, a);
    EXPECT_EQ(ConcatOverload(two, b, nullptr), two);
    EXPECT_EQ(ConcatOverload(two, a, nullptr), two);
}

TEST_F(OverloadSetsTest, AddOverloadMarksThePreviousDeclaration) {
    Symbol* first = Declare(kSymProc, "P", Heading("(X: Integer)"));
    Symbol* added = AddOverloadEx(first, Heading("(X: Byte)"), 0);
    EXPECT_THAT(Errors(),
                ElementsAre("E2267 Previous declaration of 'P' was not marked with the 'overload' directive"));
    // After the report the earlier declaration is marked as overloaded, and the new routine is
    // linked right behind it all the same.
    EXPECT_EQ(first->type->proc.routineFlags & kProcFlagOverload, kProcFlagOverload);
    EXPECT_EQ(first->type->proc.nextOverload, added);
    EXPECT_STREQ(added->name, "P");
    EXPECT_EQ(added->slot, -1);
}

// A routine of many overloads: the overload a heading matches is the one a walk of the chain
// finds first, whether the overloads were added before or after the last question, and one that
// left the chain is no longer found.
TEST_F(OverloadSetsTest, AHeadingMatchesTheOverloadAWalkFindsInALongChain) {
    // Builds a heading with the given number of Integer parameters: 2 gives "(A0: Integer; A1:
    // Integer)".
    auto params = [](int count) {
        std::string text = "(";
        for (int i = 0; i < count; ++i) text += (i ? "; A" : "A") + std::to_string(i) + ": Integer";
        return text + ")";
    };
    // This plain walk is the reference for the search. It follows nextOverload only and returns
    // the first routine with an identical list, so the order of the chain decides between equal
    // ones.
    auto walk = [](Symbol* first, TypeRecord* t) -> Symbol* {
        for (Symbol* s = first; s; s = s->type->proc.nextOverload)
            if (IdenticalParLists(s->type, t)) return s;
        return nullptr;
    };
    Symbol* first = Declare(kSymProc, "P", Heading("(X: Byte)"));
    // Set by hand because the heading has no directive; without it the first AddOverloadEx would
    // report an error.
    first->type->proc.routineFlags |= kProcFlagOverload;
    for (int n = 1; n <= 40; ++n) AddOverloadEx(first, Heading(params(n)), 0);
    Symbol* untyped = AddOverloadEx(first, Heading("(var A; var B)"), 0);
    // Every parsed heading makes its own open array type, so this overload can be found only by
    // comparing element types, not type pointers.
    Symbol* open = AddOverloadEx(first, Heading("(const A: array of Integer)"), 0);
    Symbol* twice = AddOverloadEx(first, Heading(params(7)), 0);  // the newest comes first
    EXPECT_THAT(Errors(), IsEmpty());
    // The list mixes headings that have an equal overload with near misses, such as a var Integer
    // or an open array of Byte, for which the search and the walk must agree just as well.
    const std::string headings[] = {"(X: Byte)",
                                    params(1),
                                    params(7),
                                    params(40),
                                    "(var C; var D)",
                                    "(const B: array of Integer)",
                                    "(A: Byte; B: Byte)",
                                    "(var A: Integer)",
                                    "(const A: array of Byte)",
                                    params(41)};
    for (const std::string& heading : headings) {
        SCOPED_TRACE(heading);
        TypeRecord* t = Heading(heading);
        EXPECT_EQ(FindMatchingMethod(first, t), walk(first, t));
    }
    EXPECT_EQ(FindMatchingMethod(first, Heading(params(7))), twice);
    EXPECT_EQ(FindMatchingMethod(first, Heading("(var C; var D)")), untyped);
    EXPECT_EQ(FindMatchingMethod(first, Heading("(const B: array of Integer)")), open);
    EXPECT_EQ(FindMatchingMethod(first, Heading(params(41))), nullptr);

    // The same heading found nothing a moment ago. An answer remembered from that question would
    // now be wrong, so the search has to notice the addition.
    Symbol* later = AddOverloadEx(first, Heading(params(41)), 0);
    EXPECT_EQ(FindMatchingMethod(first, Heading(params(41))), later);
    // Removal needs the same care: the search must no longer return this symbol but the older
    // overload with seven parameters, which is still in the chain.
    UnlinkSymbolFromOverloadList(first->type, twice);
    TypeRecord* seven = Heading(params(7));
    EXPECT_NE(FindMatchingMethod(first, seven), twice);
    EXPECT_EQ(FindMatchingMethod(first, seven), walk(first, seven));
}

TEST_F(OverloadSetsTest, CountsSkipSelfAndDefaults) {
    TypeRecord* t = Heading("(A: Integer; B: Integer = 0)", kProcFlagMethod);
    MakeSelf(type, t);
    // MakeSelf puts a parameter in front, so the counts are taken anew; they must still be 2 and
    // 1, with Self in neither.
    CountParameters(t);
    EXPECT_EQ(t->proc.paramCount, 2);
    EXPECT_EQ(t->proc.requiredCount, 1);
    EXPECT_STREQ(FirstFormalArg(t)->name, "A");
}

TEST_F(OverloadSetsTest, TheHiddenParameterOfAConstructorIsSkipped) {
    // Flag stands in the place of the hidden parameter that follows Self in a constructor.
    // FirstFormalArg skips it there, but not once kProcFlagClassMethod is set.
    TypeRecord* t = Heading("(Flag: Byte; A: Integer)", kProcFlagMethod | kProcFlagConstructor);
    t->outerType = type;
    MakeSelf(type, t);
    EXPECT_STREQ(FirstFormalArg(t)->name, "A");
    t->proc.routineFlags |= kProcFlagClassMethod;
    EXPECT_STREQ(FirstFormalArg(t)->name, "Flag");
}

// Array properties: two default indexers chain in one list; a derived class's indexer of the
// same name joins the list after the own ones, one with identical parameters is left out.
TEST_F(OverloadSetsTest, OverloadedPropertyListsReachIntoTheAncestor) {
    auto indexer = [&](TypeRecord* owner, const char* heading) {
        Symbol* p = FldEnterEx(owner, HashName("Items"), "Items", 0);
        p->kind = kSymProperty;
        TypeRecord* t = NewProcedureType();
        EXPECT_EQ(Protected([&] {
                      Open(heading);
                      // Steps past the opening bracket, since FormalArgs starts at the first
                      // parameter.
                      Scan();
                      FormalArgs(t, kFormalIndexParams, p);
                  }),
                  0);
        CountParameters(t);
        SetTypeSize(t, 0);
        // The chain runs through the property's routine type, so the type must be in place before
        // AddIndexerOverload is called.
        p->type = t;
        AddIndexerOverload(owner, p);
        return p;
    };
    Symbol* byInteger = indexer(type, "[I: Integer]");
    Symbol* byName = indexer(type, "[S: string]");
    // The first indexer stays the default property and later ones are linked behind it.
    EXPECT_EQ(type->st.defaultProp, byInteger);
    EXPECT_EQ(byInteger->type->proc.nextOverload, byName);
    TypeRecord* derived = Class("TD", type);
    Symbol* own = indexer(derived, "[B: Byte]");
    indexer(derived, "[J: Integer]");  // hides the ancestor's by identical parameters
    Symbol* list = MakeOverloadedPropertyList(derived, derived->st.defaultProp);
    std::vector<Symbol*> members;
    // Unlike a set made by ConcatOverload, this list has a node for its last member too. The loop
    // would miss a member that stood there as a bare symbol, and the size check below would then
    // fail.
    for (Symbol* s = list; s && s->kind == kSymOverloadSet; s = s->hashNext) {
        EXPECT_EQ(s->flags, kOverloadProperty);
        members.push_back(s->next);
    }
    // Of the four indexers three remain: Byte and J from the derived class and the string one from
    // the ancestor. The ancestor's Integer indexer is dropped because J has the same parameter
    // list.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0], own);
    EXPECT_STREQ(members[1]->type->proc.params->name, "J");
    EXPECT_EQ(members[2], byName);
}

TEST_F(OverloadSetsTest, AnAccessorThatIsNoOverloadedMethodIsReturnedAsItIs) {
    // The getter has no overload directive, so FindPropAccessor has nothing to choose from. It
    // returns the getter unchecked, although Items has no index parameter to match I, and null
    // stays null.
    Symbol* getter = Method("GetItem", "(I: Integer): Integer", kVisPrivate, kProcFlagFunction);
    EnterMethod(type, getter, 1);
    Symbol* p = FldEnterEx(type, HashName("Items"), "Items", 0);
    p->kind = kSymProperty;
    p->type = StdType(kStdInteger);
    EXPECT_EQ(FindPropAccessor(type, p, kPropReader, getter), getter);
    EXPECT_EQ(FindPropAccessor(type, p, kPropReader, nullptr), nullptr);
}

}  // namespace
