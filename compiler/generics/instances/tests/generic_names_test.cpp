// Names of generic types, routines and instances.

#include "generic_names.h"

#include <cstring>
#include <string>

#include "attributes.h"
#include "generic_fixture.h"
#include "members.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_names.h"
#include "type_records.h"

namespace {

using GenericNamesTest = GenericTest;

// Each row serves two functions: expected is the text one appends to a buffer and the text the
// other leaves in the array, and its length is the second one's return value.
struct GenericNameCase {
    const char* name;
    const char* expected;
};

// Only the last back quote counts, and only when nothing but digits follows it: "A`1`2" loses just
// "`2", "A`b" stays whole, and "123" stays because it has no back quote. No digits at all also
// passes, so "Item`" loses its bare back quote, and "`1" leaves an empty name.
TEST(GenericNames, ArityIsCutOnlyWhenBackQuoteAndDigitsEndTheName) {
    const GenericNameCase cases[] = {
        {"Item`12", "Item"}, {"Vec3", "Vec3"}, {"Item`", "Item"}, {"`1", ""},
        {"123", "123"},      {"A`b", "A`b"},   {"A`1`2", "A`1"},
    };
    for (const GenericNameCase& c : cases) {
        StrBuf sb;
        StrBufInit(&sb, &ExprAllocator);
        GetNameFromGenericName(&sb, c.name);
        EXPECT_EQ(std::string(sb.data), c.expected) << c.name;
        StrBufFree(&sb);
        // The suffix is removed in place, so the literal is copied to writable memory first. The
        // array must hold the longest name and its terminator; a longer row needs a larger array.
        char copy[32];
        std::strcpy(copy, c.name);
        EXPECT_EQ(RemoveGenericTypeNameSuffix(copy), static_cast<std::int32_t>(std::strlen(c.expected))) << c.name;
        EXPECT_STREQ(copy, c.expected) << c.name;
    }
}

// A placeholder list has one comma fewer than its count, so 3 gives "<,,>" and 1 gives "<>". A
// count of zero writes nothing at all, neither a suffix nor brackets.
TEST_F(GenericNamesTest, SuffixAndBlankPlacesFollowTheCount) {
    EXPECT_EQ(Text([](StrBuf* sb) { AppendGenericTypeNameSuffix(sb, 2); }), "`2");
    EXPECT_EQ(Text([](StrBuf* sb) { AppendGenericTypeNameSuffix(sb, 12); }), "`12");
    EXPECT_EQ(Text([](StrBuf* sb) { AppendGenericTypeNameSuffix(sb, 0); }), "");
    EXPECT_EQ(Text([](StrBuf* sb) { AppendVisibleGenericTypeParams(sb, 3); }), "<,,>");
    EXPECT_EQ(Text([](StrBuf* sb) { AppendVisibleGenericTypeParams(sb, 1); }), "<>");
    EXPECT_EQ(Text([](StrBuf* sb) { AppendVisibleGenericTypeParams(sb, 0); }), "");
    // Argument lists keep their brackets even without an argument; parameter lists do not.
    EXPECT_EQ(Text([](StrBuf* sb) { AppendGenericTypeArgs(sb, nullptr, 0, nullptr); }), "<>");
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendGenericParamList(sb, pair->gen.typeParams, 0); }), "");
    // A count beyond the list ends the names early.
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendGenericParamList(sb, pair->gen.typeParams, 5); }), "<K,V>");
    // The count limits how much of the list is used: with 2, the third argument baz is left out.
    EXPECT_EQ(Text([&](StrBuf* sb) {
                  AppendGenericTypeArgs(sb, Args({foo, bar, baz}), 2, nullptr);
              }),
              "<Main.TFoo,Main.TBar>");
}

// A nested generic's total includes the parameters of the types around it. TNode shows only its
// own X and is stored with arity 1, yet its total is 3: K and V from TPair plus X.
TEST_F(GenericNamesTest, DisplayNamesOfTheDefinitions) {
    EXPECT_STREQ(pair->typeSym->name, "TPair`2");
    EXPECT_STREQ(node->typeSym->name, "TNode`1");
    // Starts at a value no count can have, so a call that fails to return one shows up.
    std::int32_t total = -1;
    EXPECT_EQ(Text([&](StrBuf* sb) { total = AppendGenericTypeNameWithParams(sb, pair); }), "TPair<K,V>");
    EXPECT_EQ(total, 2);
    EXPECT_EQ(Text([&](StrBuf* sb) { total = AppendGenericTypeNameWithParams(sb, node); }), "TNode<X>");
    EXPECT_EQ(total, 3);
    // The full name deals the parameters out by level: K and V go to TPair, and only the remaining
    // X to TNode.
    EXPECT_EQ(Text([&](StrBuf* sb) { total = AppendGenericTypeFullNameWithParams(sb, node, nullptr); }),
              "TPair<K,V>.TNode<X>");
    EXPECT_EQ(total, 3);
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendGenericTypeFullNameWithoutParamNames(sb, node, nullptr); }),
              "TPair<,>.TNode<>");
    // An instance's display name shows its own arguments.
    TypeRecord* instance = Class("TPairOfFoo");
    instance->outerType = nullptr;
    // The instance has both the definition's parameters and its own arguments; the arguments win,
    // so neither K nor V appears in the name.
    instance->gen.typeParams = pair->gen.typeParams;
    instance->gen.genericType = pair;
    instance->gen.typeArgs = Args({foo, bar});
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendGenericTypeNameWithParams(sb, instance); }),
              "TPairOfFoo<Main.TFoo,Main.TBar>");
}

// The returned count is the number of arguments spelled over all levels. For TNode the list is
// foo, bar, baz: TPair takes the first two, TNode the third, and the result is 3.
TEST_F(GenericNamesTest, InstanceSymbolNamesBeginWithTheDeclaringUnitInBraces) {
    std::int32_t count = -1;
    EXPECT_EQ(Text([&](StrBuf* sb) {
                  count = MakeInstantiatedGenericName(sb, nullptr, pair, Args({foo, bar}), pair, 1);
              }),
              "{Pairs}TPair<Main.TFoo,Main.TBar>");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Text([&](StrBuf* sb) {
                  count = MakeInstantiatedGenericName(sb, nullptr, node, Args({foo, bar, baz}), node, 1);
              }),
              "{Pairs}TPair<Main.TFoo,Main.TBar>.TNode<Main.TBaz>");
    EXPECT_EQ(count, 3);
    // Text already in the buffer stays in front of the inserted unit.
    EXPECT_EQ(Text([&](StrBuf* sb) {
                  StrBufAppend(sb, "type ");
                  MakeInstantiatedGenericName(sb, nullptr, pair, Args({foo, bar}), pair, 1);
              }),
              "type {Pairs}TPair<Main.TFoo,Main.TBar>");
    // Arguments that are instances themselves are spelled in full.
    TypeRecord* inner = NewGenericInstType(pair, Args({baz, baz}));
    // Only the outermost name gets its unit in braces; the instance used as an argument is written
    // with the dotted form "Pairs.".
    EXPECT_EQ(Text([&](StrBuf* sb) {
                  MakeInstantiatedGenericName(sb, nullptr, pair, Args({foo, inner}), pair, 1);
              }),
              "{Pairs}TPair<Main.TFoo,Pairs.TPair<Main.TBaz,Main.TBaz>>");
}

// The last parameter of MakeFullTypeName is the context the name is read in. A type parameter is
// written bare when that context is its owner, lies inside it or is an instance of it; otherwise
// its owner's full name goes in front.
TEST_F(GenericNamesTest, FullTypeNames) {
    TypeRecord* instance = NewGenericInstType(pair, Args({foo, bar}));
    TypeRecord* kType = k->type;
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, instance, nullptr); }), "Pairs.TPair<Main.TFoo,Main.TBar>");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, kType, nullptr); }), "Pairs.TPair<K,V>.K");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, kType, pair); }), "K");
    // Inside the nested class and inside an instance of the class, K belongs to the context too.
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, kType, node); }), "K");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, kType, instance); }), "K");
    // ... but not inside an unrelated class.
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, kType, foo); }), "Pairs.TPair<K,V>.K");
    // The owner of a type parameter is named without the class around it: TNode is nested in
    // TPair, but the prefix is "Pairs.TNode<X>".
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, x->type, nullptr); }), "Pairs.TNode<X>.X");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, errorType, nullptr); }), "???");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, foo, pair); }), "Main.TFoo");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, pair, nullptr); }), "Pairs.TPair<K,V>");
}

TEST_F(GenericNamesTest, MethodTypeParametersAreQualifiedByTheMethodOutsideIt) {
    Symbol* t = nullptr;
    TypeRecord* method = GenericMethodType(0, &t);
    // Ties the method type to TPair. The check of K below passes this type as the context, so the
    // class has to be reachable from it.
    method->outerType = pair;
    Resume(pairs);
    Symbol* member = Member(pair, kSymMethod, "Find`1");
    member->type = method;
    Resume(main);
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, t->type, method); }), "T");
    // As a qualifier the method keeps its stored arity, "Find`1", while the class before it is
    // shown with parameter names.
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, t->type, nullptr); }), "Pairs.TPair<K,V>.Find`1.T");
    // The class's parameters are bare in the method's context too.
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, k->type, method); }), "K");
    // The prefix comes from the type passed in, foo, and not from TPair where the member is
    // declared. That type is written without its unit, the argument with it.
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeInstantiatedGenericProcName(sb, foo, member, Args({bar})); }),
              "TFoo.Find`1<Main.TBar>");
    EXPECT_EQ(Text([&](StrBuf* sb) { GetNonQualifiedMemberName(sb, member); }), "Find");
}

// A method is entered in its class by its plain name; its instances are named with the arity all
// the same, and a name stored with its arity does not get a second one.
TEST_F(GenericNamesTest, InstancesOfAGenericMethodCarryItsArity) {
    for (const char* stored : {"Find", "Find`1"}) {
        SCOPED_TRACE(stored);
        Symbol* t = nullptr;
        TypeRecord* method = GenericMethodType(0, &t);
        method->outerType = pair;
        Symbol* member = Member(pair, kSymMethod, stored);
        member->type = method;
        EXPECT_EQ(Text([&](StrBuf* sb) { MakeInstantiatedGenericProcName(sb, foo, member, Args({bar})); }),
                  "TFoo.Find`1<Main.TBar>");
    }
}

// TOuter is not generic, so it takes no arguments and gets no brackets; foo goes to TInner. The
// unit still stands before the outermost class, not before the generic one.
TEST_F(GenericNamesTest, InstanceOfAGenericInAPlainClassHasTheUnitAtTheFront) {
    Resume(pairs);
    TypeRecord* outer = Class("TOuter");
    TypeRecord* inner = Class("TInner`1", nullptr, outer);
    inner->gen.typeParams = ParamList({TypeParam("T", inner, 0)});
    Resume(main);
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeInstantiatedGenericName(sb, nullptr, inner, Args({foo}), inner, 1); }),
              "{Pairs}TOuter.TInner<Main.TFoo>");
    // The final argument selects the form of the unit: 1 gives "{Pairs}", 0 gives "Pairs.".
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeInstantiatedGenericName(sb, nullptr, inner, Args({foo}), inner, 0); }),
              "Pairs.TOuter.TInner<Main.TFoo>");
}

TEST_F(GenericNamesTest, AnonymousPointerInAGenericTypeUsesTheBuiltInName) {
    Resume(pairs);
    TypeRecord* pointer = NewPointerType(k->type, nullptr);
    pointer->outerType = pair;
    // The pointer borrows the class's parameter list. Both arguments are therefore spelled at
    // TPair, and no brackets follow the pointer's own name.
    pointer->gen.typeParams = pair->gen.typeParams;
    Resume(main);
    // The pointer has no symbol to take a name from, so the expected text is built from the same
    // built-in name instead of a literal.
    std::string expected = std::string("{Pairs}TPair<Main.TFoo,Main.TBar>.") + GetBuiltInTypeName(pointer);
    EXPECT_EQ(Text([&](StrBuf* sb) {
                  MakeInstantiatedGenericName(sb, nullptr, pointer, Args({foo, bar}), pointer, 1);
              }),
              expected);
}

TEST_F(GenericNamesTest, LocalTypesOfTwoOverloadsDifferByTheParameterTypes) {
    // Declares an overload of Proc with the given parameter types and returns a record type local
    // to it. Both overloads and both local types have the same plain names, so only the parameter
    // list can tell the results apart.
    auto localType = [&](std::initializer_list<TypeRecord*> paramTypes) {
        Symbol* routine = DeclareRoutine("Proc", true);
        // tail points at the link to fill next, which keeps the parameters in the order given; the
        // expected "(Main.TBar,Main.TBaz)" depends on that order.
        Symbol** tail = &routine->type->proc.params;
        for (TypeRecord* t : paramTypes) {
            *tail = NewSymbol(kSymValParam, t, "A");
            tail = &(*tail)->next;
        }
        TypeRecord* local = NewRecordType(nullptr);
        Symbol* sym = NewSymbol(kSymType, local, "TLocal");
        // Level 1 places the symbol inside a routine, unlike the level 0 of unit symbols.
        sym->level = 1;
        // Type and symbol must refer to each other: naming starts at the type and reaches the
        // routine through its symbol.
        local->typeSym = sym;
        SetOuterProcSym(sym, routine);
        return local;
    };
    TypeRecord* first = localType({foo});
    TypeRecord* second = localType({bar, baz});
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, first, nullptr); }), "Main.Proc(Main.TFoo).TLocal");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, second, nullptr); }),
              "Main.Proc(Main.TBar,Main.TBaz).TLocal");
    // A routine that is not overloaded is named without its parameters.
    Symbol* single = DeclareRoutine("Single", false);
    // The parameter is there so that its absence from the name follows from the routine not being
    // overloaded, and not from an empty list.
    single->type->proc.params = NewSymbol(kSymValParam, foo, "A");
    TypeRecord* local = NewRecordType(nullptr);
    Symbol* sym = NewSymbol(kSymType, local, "TLocal");
    sym->level = 1;
    local->typeSym = sym;
    SetOuterProcSym(sym, single);
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, local, nullptr); }), "Main.Single.TLocal");
}

// The local type has no parameter list of its own here; the argument belongs to the routine and is
// written after "Find`1", before the local name. Without arguments the same place shows the
// parameter name T.
TEST_F(GenericNamesTest, LocalTypeOfAGenericRoutineTakesItsArguments) {
    Symbol* routine = DeclareRoutine("Find`1", false);
    Symbol* t = TypeParam("T", routine->type, 0);
    routine->type->gen.typeParams = ParamList({t});
    TypeRecord* local = NewRecordType(nullptr);
    Symbol* sym = NewSymbol(kSymType, local, "TLocal");
    sym->level = 1;
    local->typeSym = sym;
    SetOuterProcSym(sym, routine);
    std::int32_t count = -1;
    EXPECT_EQ(Text([&](StrBuf* sb) { count = MakeInstantiatedGenericName(sb, nullptr, local, Args({foo}), local, 1); }),
              "{Main}Find`1<Main.TFoo>.TLocal");
    EXPECT_EQ(Text([&](StrBuf* sb) { MakeFullTypeName(sb, local, nullptr); }), "Main.Find`1<T>.TLocal");
}

TEST_F(GenericNamesTest, LocalTypeOfAMethodIsQualifiedByTheInstanceOfItsClass) {
    Resume(pairs);
    Symbol* method = Member(pair, kSymMethod, "Run");
    SetContainerType(method, pair);
    TypeRecord* local = NewRecordType(nullptr);
    Symbol* sym = NewSymbol(kSymType, local, "TLocal");
    sym->level = 1;
    local->typeSym = sym;
    // The local type lists the class's K and V as its own parameters. They are still spelled only
    // once, at TPair, so the count below is 2 and nothing follows Run or TLocal.
    local->gen.typeParams = ParamList({k, v});
    SetOuterProcSym(sym, method);
    Resume(main);
    std::int32_t count = -1;
    EXPECT_EQ(Text([&](StrBuf* sb) {
                  count = MakeInstantiatedGenericName(sb, nullptr, local, Args({foo, bar}), local, 1);
              }),
              "{Pairs}TPair<Main.TFoo,Main.TBar>.Run.TLocal");
    EXPECT_EQ(count, 2);
    // With no arguments and a count of 0 the class keeps empty brackets instead of showing K and
    // V. The prefix ends with a dot, so a local name can be appended directly.
    EXPECT_EQ(Text([&](StrBuf* sb) { AppendOuterProcPrefix(sb, method, nullptr, nullptr, 0); }), "Pairs.TPair<>.Run.");
}

// Without a closing brace from the second character on, the name comes back from its start. That
// is why "}x" keeps its brace; the empty string has no second character and must also come back
// unchanged.
TEST(GenericNames, SkipUnitNameLooksForTheBraceFromTheSecondCharacter) {
    EXPECT_STREQ(SkipUnitNameOfInstantiatedType("{Pairs}TPair<Main.TFoo>"), "TPair<Main.TFoo>");
    EXPECT_STREQ(SkipUnitNameOfInstantiatedType("Plain"), "Plain");
    EXPECT_STREQ(SkipUnitNameOfInstantiatedType("}x"), "}x");
    EXPECT_STREQ(SkipUnitNameOfInstantiatedType(""), "");
}

}  // namespace
