// The rank rows of the structured parameter forms: class references, routine types, sets, arrays
// and arrays of const, interfaces, object types, helpers and type parameters, with constant symbols
// and type-parameter names as arguments.

#include <initializer_list>
#include <string>

#include "argument_ranks.h"
#include "assignment_compatibility.h"
#include "expression_hooks.h"
#include "lookup_fixture.h"
#include "options.h"
#include "procedural_types.h"
#include "rank_types.h"
#include "real_rank_fixture.h"
#include "routine_flags.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Ranks depend on global hooks and option flags as well as on the types. SetUp therefore saves and
// clears the hooks for constraint checks and overload selection, and TearDown puts them back and
// removes the operators, the implicit-conversion hook and the Ansi mode that single tests switch
// on.
class ParameterFormRankTest : public RealRankTest {
protected:
    void SetUp() override {
        RealRankTest::SetUp();
        // Read before the first Resume, which changes the current unit; without the saved pointer
        // there would be no way back to the test's own unit.
        UnitRecord* mainUnit = symtabState.curUnit;
        Resume(systemUnit);
        // TVarRec is declared in the system unit and not in the test's unit. The tests for arrays
        // of const use this record as their element type.
        tVarRec = Record("TVarRec");
        Resume(mainUnit);
        integer = RankOrdType(kFormInteger, -2147483647 - 1, 2147483647, 0x50);
        byte = RankOrdType(kFormInteger, 0, 255, 0x3a);
        base = Class("TBase");
        derived = Class("TDerived", base);
        other = Class("TOther", base);
        owner = Class("TOwner");
        // The ranks are read without the constraint checks a whole compile installs.
        savedRating = expressionHooks.constraintRating;
        expressionHooks.constraintRating = nullptr;
        // Nor with the overload selection a whole compile earlier in the program installed.
        savedSelectOverload = rankServices.selectOverloadProc;
        rankServices.selectOverloadProc = nullptr;
    }
    void TearDown() override {
        rankServices.selectOverloadProc = savedSelectOverload;
        RankOperators::Clear();
        expressionHooks.hasImplicitConversion = nullptr;
        expressionHooks.constraintRating = savedRating;
        rankServices.selectOverloadProc = savedSelectOverload;
        // Clears just this one bit, so the other feature flags keep their values.
        // ConstantSymbolsRankLikeConstantNodes sets it and leaves the clearing to this line.
        compOptions.featureFlags &= ~kFeatureAnsiMode;
        RealRankTest::TearDown();
    }

    int (*savedRating)(TypeRecord*, TypeRecord*, Node*, int) = nullptr;
    Node* (*savedSelectOverload)(TypeRecord*, Node*) = nullptr;
    // A type parameter of TOwner with the given constraint types and constraint flags.
    TypeRecord* Param(const char* name, std::initializer_list<TypeRecord*> constraints, std::uint32_t flags = 0) {
        // The tail pointer addresses the link to fill next, so the constraints keep the order in
        // which they were given. With no constraints the list stays null.
        TypeList* list = nullptr;
        TypeList** tail = &list;
        for (TypeRecord* c : constraints) {
            *tail = NewTypeList(c);
            tail = &(*tail)->next;
        }
        Symbol* sym = NewSymbol(kSymType, nullptr, name);
        TypeRecord* t = NewGenericParamType(sym, owner, list);
        t->param.flags = flags;
        // The type is made with its symbol, and this closes the link the other way. Tests go from
        // the type to its symbol through typeSym to build nodes that name the parameter, and such
        // a symbol must lead back to the type.
        sym->type = t;
        return t;
    }
    static TypeRecord* Routine(std::uint32_t flags) {
        TypeRecord* r = NewProcedureType();
        r->proc.routineFlags = flags;
        return r;
    }
    Symbol* ConstSym(const char* name, TypeRecord* type, std::uint64_t value) {
        Symbol* s = Declare(kSymConst, name, type);
        s->value = value;
        return s;
    }
    // An untyped list literal over the element nodes.
    static Node* List(std::initializer_list<Node*> elements) {
        // The elements are chained through op2 of their argument nodes, in the order given. An
        // empty list leaves first null.
        Node* first = nullptr;
        Node** link = &first;
        for (Node* e : elements) {
            *link = MakeArgNode(e, nullptr);
            link = &(*link)->op2;
        }
        // The literal itself is untyped. Rows that pass a list therefore give the untyped type as
        // the argument type, and the element nodes carry all that the ranking can go by.
        Node* list = MakeOp(kNodeListLiteral, StdType(kStdUntyped), first, nullptr);
        list->op1 = first;
        return list;
    }
    static TypeRecord* StaticArray(TypeRecord* element, std::int64_t low, std::int64_t high) {
        // Both bounds belong to the array, hence the 1: 0..3 gives 4 and 1..8 gives 8.
        return NewArrayType(NewIndexType(StdType(kStdInteger), low, high), element,
                            static_cast<std::int32_t>(high - low + 1));
    }

    TypeRecord* tVarRec = nullptr;
    TypeRecord* integer = nullptr;
    TypeRecord* byte = nullptr;
    TypeRecord* base = nullptr;
    TypeRecord* derived = nullptr;
    TypeRecord* other = nullptr;
    TypeRecord* owner = nullptr;
};

// One ranking of arg for param. The node is the argument's expression and is null where only the
// type is known, as for a variable; the same two types can rank differently with a node, for
// example when it is nil or a constant.
struct RankCase {
    const char* what;
    TypeRecord* param;
    TypeRecord* arg;
    Node* node;
    std::uint32_t rank;
};

// Class references follow the ancestry of their classes: a descendant's reference fits its
// ancestor's, while an ancestor's or a sibling's does not. The remaining rows separate a value of
// a type from the type's own name, which only the node can show.
TEST_F(ParameterFormRankTest, ClassesAndClassReferences) {
    TypeRecord* refBase = NewClassRefType(base);
    TypeRecord* refDerived = NewClassRefType(derived);
    TypeRecord* refOther = NewClassRefType(other);
    // The class reference the type section makes for "class of" the root class.
    TypeRecord* refOfRoot = NewClassRefType(base);
    // This word is the only difference from refBase, and it makes the parameter take a class as
    // such: TDerived is compatible with refOfRoot but incompatible with refBase.
    refOfRoot->ref.word = 0x80000000u;
    TypeRecord* untypedPtr = StdType(kStdPointer);
    TypeRecord* byClass = Param("T", {derived});
    TypeRecord* byClassRef = Param("R", {refDerived});
    TypeRecord* byClassFlag = Param("C", {}, 0x04);  // the class constraint
    // Nil and an untyped pointer variable have the same type, so only this node tells them apart:
    // nil ranks as kRankNilToReference, the variable as kRankWidening.
    Node* nil = MakeNil();
    // Names the type parameter as a type. With this node it fits a reference to TBase, because its
    // constraint TDerived descends from TBase, but it no longer fits TBase itself. Without the
    // node it stands for an instance, and the two answers change places.
    Node* classParamName = MakeGenericTypeRef(SymNode(byClass->typeSym));
    RankCase cases[] = {
        {"descendant's class reference", refBase, refDerived, nullptr, kRankCompatible},
        {"ancestor's class reference", refDerived, refBase, nullptr, kRankIncompatible},
        {"sibling's class reference", refDerived, refOther, nullptr, kRankIncompatible},
        {"nil to a class reference", refBase, untypedPtr, nil, kRankNilToReference},
        {"untyped pointer variable to a class reference", refBase, untypedPtr, nullptr, kRankWidening},
        {"parameter with a class-reference constraint", refBase, byClassRef, nullptr, kRankCompatible},
        {"parameter with only a class constraint, as a value", refBase, byClass, nullptr, kRankIncompatible},
        {"class-constrained parameter named as a type", refBase, byClass, classParamName, kRankCompatible},
        {"class-constrained parameter named, other class", NewClassRefType(other), byClass, classParamName,
         kRankIncompatible},
        {"class-constrained parameter named, class parameter", base, byClass, classParamName, kRankIncompatible},
        {"class of the root class takes a class as that class", refOfRoot, derived, nullptr, kRankCompatible},
        {"plain class reference does not take a class", refBase, derived, nullptr, kRankIncompatible},
        {"class-constrained parameter to a class", base, byClass, nullptr, kRankCompatible},
        {"class-flag parameter to the root class", base, byClassFlag, nullptr, kRankCompatible},
        {"class-constrained parameter to another class", other, byClass, nullptr, kRankIncompatible},
        {"type symbol of a parameter to a class", base, byClass, SymNode(byClass->typeSym), kRankIncompatible},
        {"type symbol to its own class", base, derived, SymNode(derived->typeSym), kRankIncompatible},
    };
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;
}

// Naming a parameter that has no constraint, where a class reference is wanted, gives no rank at
// all: the call is expected to end in an internal error.
TEST_F(ParameterFormRankTest, ATypeParameterNameNeedsAnInstanceOrInterfaceConstraint) {
    TypeRecord* unconstrained = Param("U", {});
    Node* name = MakeGenericTypeRef(SymNode(unconstrained->typeSym));
    // Protected runs the call and returns nonzero when it was broken off by an error, so the test
    // itself goes on and can look at the message.
    EXPECT_NE(Protected([&] { GetTypeCompatibleRank(NewClassRefType(base), unconstrained, name, 0); }), 0);
    // An ASSERT and not an EXPECT, because back() on an empty container is undefined; the test has
    // to stop here if nothing was reported.
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("F2084 Internal Error: OV3203"), std::string::npos)
        << host.messages.back().text;
}

// A method type and a plain routine type don't mix. An untyped pointer variable fits the plain
// type but not the method type, which takes nil. Even two anonymous types of the same flags are
// incompatible when the argument is a constant node.
TEST_F(ParameterFormRankTest, RoutineTypes) {
    TypeRecord* plain = Routine(0);
    TypeRecord* ofObject = Routine(kProcFlagOfObject);
    TypeRecord* untypedPtr = StdType(kStdPointer);
    TypeRecord* anonymous = Routine(kProcFlagAnonymous);
    Node* anonymousConst = MakeConstNode(anonymous, nullptr);
    RankCase cases[] = {
        {"untyped pointer to a plain routine type", plain, untypedPtr, nullptr, kRankCompatible},
        {"untyped pointer variable to a method type", ofObject, untypedPtr, nullptr, kRankIncompatible},
        {"nil to a method type", ofObject, untypedPtr, MakeNil(), kRankCompatible},
        {"routine of the same shape", plain, Routine(0), nullptr, kRankCompatible},
        {"method to a plain routine type", plain, Routine(kProcFlagOfObject), nullptr, kRankIncompatible},
        {"anonymous method constant", anonymous, Routine(kProcFlagAnonymous), anonymousConst, kRankIncompatible},
        {"Integer to a routine type", plain, integer, nullptr, kRankIncompatible},
    };
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;

    // An overloaded routine is ranked by the overload that fits the parameter.
    static TypeRecord* fitting;
    // Static because the lambda below must convert to a plain function pointer and so can't
    // capture a local. It is assigned here and not initialized at its declaration, since a static
    // initializer runs once and a repeated test would keep a record from an earlier run.
    fitting = Routine(0);
    // The flags make this a method type, which by itself doesn't fit the plain parameter. That
    // lets the two checks differ: with no selection installed the routine is ranked as it stands,
    // and with one installed the routine it returns is ranked in its place.
    TypeRecord* overloaded = Routine(kProcFlagOverload | kProcFlagOfObject);
    Node* overloadNode = MakeConstNode(overloaded, nullptr);
    EXPECT_EQ(GetTypeCompatibleRank(plain, overloaded, overloadNode, 0), kRankIncompatible);
    rankServices.selectOverloadProc = [](TypeRecord*, Node*) -> Node* { return MakeConstNode(fitting, nullptr); };
    EXPECT_EQ(GetTypeCompatibleRank(plain, overloaded, overloadNode, 0), kRankCompatible);
}

TEST_F(ParameterFormRankTest, SetsAndListLiterals) {
    TypeRecord* color = NewEnumType(nullptr, 3, 0, 2, nullptr);
    // An enumeration is its own base type. Sets are matched through the base of their elements, so
    // the subrange 0..1 of color fits a set of color, while the separate enumeration size does
    // not.
    color->ord.baseType = color;
    TypeRecord* someColors = NewSubrangeType(color, 0, 1);
    TypeRecord* size = NewEnumType(nullptr, 2, 0, 1, nullptr);
    size->ord.baseType = size;
    TypeRecord* colors = NewSetType(color, 1);
    TypeRecord* fewColors = NewSetType(someColors, 1);
    TypeRecord* sizes = NewSetType(size, 1);
    // The empty set has no element type and fits a set of any enumeration used here.
    TypeRecord* emptySet = NewSetType(nullptr, 0);
    Node* redConst = MakeConst(color, 0);
    // Has the same ordinal value 0 as redConst, so only the enumeration type can make the list
    // that contains it incompatible.
    Node* sizeConst = MakeConst(size, 0);
    RankCase cases[] = {
        {"set of a subrange to a set of its enumeration", colors, fewColors, nullptr, kRankCompatible},
        {"set of another enumeration", colors, sizes, nullptr, kRankIncompatible},
        {"the empty set", colors, emptySet, nullptr, kRankCompatible},
        {"list of the set's elements", colors, StdType(kStdUntyped), List({redConst, redConst}), kRankExact},
        {"list of a subrange's elements", colors, StdType(kStdUntyped), List({redConst, MakeConst(someColors, 1)}),
         kRankCompatible},
        {"list with a foreign element", colors, StdType(kStdUntyped), List({redConst, sizeConst}), kRankIncompatible},
        {"Integer to a set", colors, integer, nullptr, kRankIncompatible},
    };
    // A list ranks as its worst element. Two color constants give kRankExact, one constant of the
    // subrange lowers the list to kRankCompatible, and one foreign element makes the whole list
    // incompatible.
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;
}

TEST_F(ParameterFormRankTest, OpenArraysDynamicArraysAndArraysOfConst) {
    TypeRecord* openInts = NewOpenArray(integer);
    TypeRecord* openChars = NewOpenArray(StdType(kStdAnsiChar));
    // An open array whose element is TVarRec is what the ranking treats as an array of const. It
    // takes elements of mixed types, which an open array of Integer would not.
    TypeRecord* openConst = NewOpenArray(tVarRec);
    TypeRecord* dynInts = NewDynamicArrayType(integer);
    TypeRecord* dynBytes = NewDynamicArrayType(byte);
    TypeRecord* staticInts = StaticArray(integer, 0, 3);
    TypeRecord* staticBytes = StaticArray(byte, 0, 3);
    TypeRecord* ansiStr = NewAnsiStringType();
    // The open character array accepts the string because this symbol shows it to be a constant,
    // so the row passes the symbol's node and not just the string type.
    Symbol* text = ConstSym("Text", ansiStr, 0);
    Node* one = MakeIntConst(integer, 1);
    // Lies outside Byte's 0..255, so in a list for an array of Byte this element narrows, and the
    // whole list gets kRankNarrowing although the 1 beside it fits.
    Node* big = MakeIntConst(integer, 100000);
    Node* half = MakeConst(dbl, 0);
    Node* recordValue = MakeConstNode(tVarRec, nullptr);
    TypeRecord* untyped = StdType(kStdUntyped);
    // A static array of the element type is exact, a dynamic one merely compatible, and another
    // element type is refused even when its values would fit, as Byte into Integer. For an array
    // of const a list of reals alone gives kRankSameReal, and one integer among them lowers it to
    // kRankCompatible. TVarRec makes a dynamic array act as an array of const; another record type
    // does not.
    RankCase cases[] = {
        {"element to an open array", openInts, integer, nullptr, kRankCompatible},
        {"dynamic array of the element", openInts, dynInts, nullptr, kRankCompatible},
        {"static array of the element", openInts, staticInts, nullptr, kRankExact},
        {"dynamic array of another element", openInts, dynBytes, nullptr, kRankIncompatible},
        {"static array of another element", openInts, staticBytes, nullptr, kRankIncompatible},
        {"string constant to an open character array", openChars, ansiStr, SymNode(text), kRankCompatible},
        {"list to an open array", openInts, untyped, List({one, one}), kRankExact},
        {"list of Bytes to an open array", openInts, untyped, List({one, MakeIntConst(byte, 2)}), kRankCompatible},
        {"list to a static array of Byte, out of range", StaticArray(byte, 0, 1), untyped, List({one, big}),
         kRankNarrowing},
        {"list to a dynamic array", dynInts, untyped, List({one}), kRankExact},
        {"list of reals to an array of const", openConst, untyped, List({half, half}), kRankSameReal},
        {"list of integers and reals to an array of const", openConst, untyped, List({half, one}), kRankCompatible},
        {"list of integers to an array of const", openConst, untyped, List({one}), kRankCompatible},
        {"record element to an array of const", openConst, untyped, List({one, recordValue}), kRankIncompatible},
        {"list to a dynamic array of TVarRec, as an array of const", NewDynamicArrayType(tVarRec), untyped, List({one}),
         kRankCompatible},
        {"list of integers to a dynamic array of records", NewDynamicArrayType(Record("TPoint")), untyped, List({one}),
         kRankIncompatible},
        {"Integer to a dynamic array", dynInts, integer, nullptr, kRankIncompatible},
    };
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;
}

TEST_F(ParameterFormRankTest, RoutineTypedListElementsStandForTheirResults) {
    TypeRecord* function = Routine(kProcFlagFunction);
    function->proc.resultType = integer;
    // Stands for the function itself, with its routine type and not the Integer it returns.
    // Whether the list counts it as a routine or as its result is what the checks vary.
    Node* call = MakeConstNode(function, nullptr);
    TypeRecord* openInts = NewOpenArray(integer);
    TypeRecord* openRoutines = NewOpenArray(function);
    Node* list = List({call});
    // Passed by address, since the parameter is a pointer that may be null. Null and the 0x08 bit
    // both let a routine stand for its result, so the list fits an open array of Integer exactly.
    // A byte without the bit keeps the routine, which is no Integer.
    const std::uint8_t callElements = 0x08, keepRoutines = 0;
    EXPECT_EQ(GetListLiteralCompatibleRank(list, openInts, nullptr, 0), kRankExact);
    EXPECT_EQ(GetListLiteralCompatibleRank(list, openInts, &callElements, 0), kRankExact);
    EXPECT_EQ(GetListLiteralCompatibleRank(list, openInts, &keepRoutines, 0), kRankIncompatible);
    // An array of routines keeps them as routines.
    EXPECT_EQ(GetListLiteralCompatibleRank(list, openRoutines, nullptr, 0), kRankExact);
    // The parameter has to be an array for a list to fit. Its element would match Integer, but
    // Integer itself can't take the list.
    EXPECT_EQ(GetListLiteralCompatibleRank(list, integer, nullptr, 0), kRankIncompatible);
}

// The argument stays the same in all rows, a dynamic array of methods, and only the type bound to
// T varies. A method or class method type is accepted. A plain routine type is not, and neither is
// a method type that also has the of-object flag.
TEST_F(ParameterFormRankTest, AnOpenArrayOfATypeParameterBoundToAMethodType) {
    static TypeRecord* bound;
    TypeRecord* t = Param("T", {});
    TypeRecord* openOfT = NewOpenArray(t);
    TypeRecord* methods = NewDynamicArrayType(Routine(kProcFlagMethod | kProcFlagFunction));
    // Says yes to any pair of types, so a refusal in the table can't come from a missing
    // conversion.
    expressionHooks.hasImplicitConversion = [](TypeRecord*, TypeRecord*) -> int { return 1; };
    // Reads bound at the time of the call, which is why bound is static: a lambda without captures
    // can still use it and remain a plain function pointer.
    rankServices.associatedType = [](TypeRecord*) { return bound; };
    struct Case {
        const char* what;
        TypeRecord* boundTo;
        std::uint32_t rank;
    } cases[] = {
        {"bound to a method type", Routine(kProcFlagMethod), kRankGenericLoose},
        {"bound to a class method type", Routine(kProcFlagClassMethod), kRankGenericLoose},
        {"bound to a plain function type", Routine(kProcFlagFunction), kRankIncompatible},
        {"bound to a method-pointer type", Routine(kProcFlagMethod | kProcFlagOfObject), kRankIncompatible},
        {"bound to a plain procedure type", Routine(0), kRankIncompatible},
        {"bound to no routine", integer, kRankIncompatible},
    };
    for (const Case& c : cases) {
        // Has to be set before the ranking, because the stub above returns whatever bound holds at
        // that moment.
        bound = c.boundTo;
        EXPECT_EQ(GetTypeCompatibleRank(openOfT, methods, nullptr, 0), c.rank) << c.what;
    }
}

TEST_F(ParameterFormRankTest, InterfacesObjectsAndHelpers) {
    TypeRecord* unknown = NewInterfaceType(nullptr);
    DeclareType("IUnknownLike", unknown);
    TypeRecord* derivedIntf = NewInterfaceType(nullptr);
    // The ancestor is linked by hand, and this link alone makes one interface the descendant of
    // the other. The object types below are linked in the same way.
    derivedIntf->st.ancestor = unknown;
    DeclareType("IDerived", derivedIntf);
    TypeRecord* methodRef = NewInterfaceType(nullptr);
    methodRef->st.intf.intfFlags = kIntfMethodReference;
    // The parameter's constraint is the descendant interface, so it fits unknown through that
    // interface's ancestor and not by being the same type.
    TypeRecord* byIntf = Param("I", {derivedIntf});
    TypeRecord* objBase = NewObjectType(nullptr);
    DeclareType("TObjBase", objBase);
    TypeRecord* objDerived = NewObjectType(nullptr);
    objDerived->st.ancestor = objBase;
    DeclareType("TObjDerived", objDerived);
    TypeRecord* helperBase = Helper("THelperBase", base);
    TypeRecord* untypedPtr = StdType(kStdPointer);
    // A descendant fits its ancestor in both families but at different ranks: kRankCompatible for
    // interfaces, kRankWidening for object types passed by value. Nil also ranks by kind, as
    // kRankNilToInterface or kRankNilToClass. A helper takes nil but not the class it helps.
    RankCase cases[] = {
        {"descendant interface", unknown, derivedIntf, nullptr, kRankCompatible},
        {"ancestor interface", derivedIntf, unknown, nullptr, kRankIncompatible},
        {"nil to an interface", unknown, untypedPtr, MakeNil(), kRankNilToInterface},
        {"parameter with an interface constraint", unknown, byIntf, nullptr, kRankCompatible},
        {"routine to a method reference without conversion", methodRef, Routine(0), nullptr, kRankIncompatible},
        {"descendant object type", objBase, objDerived, nullptr, kRankWidening},
        {"ancestor object type", objDerived, objBase, nullptr, kRankIncompatible},
        {"nil to a helper", helperBase, untypedPtr, MakeNil(), kRankNilToClass},
        {"class to a helper", helperBase, base, nullptr, kRankIncompatible},
    };
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;

    // Stands in for the conversion to a method reference and accepts procedural types alone. The
    // routine that the table refused now becomes compatible, while Integer is still refused, so
    // the parameter takes just what the conversion accepts.
    rankServices.tryConvertToMethRef = [](TypeRecord*, TypeRecord* a, Node*, int) -> int {
        return a->form == kFormProcedure;
    };
    EXPECT_EQ(GetTypeCompatibleRank(methodRef, Routine(0), nullptr, 0), kRankCompatible);
    EXPECT_EQ(GetTypeCompatibleRank(methodRef, integer, nullptr, 0), kRankIncompatible);
}

TEST_F(ParameterFormRankTest, TypeParametersByTheirCompatibilityKind) {
    TypeRecord* t = Param("T", {});
    // U is constrained by T, so a value of U fits T. The rank is kRankCompatible and not
    // kRankExact, because the two are still different parameters.
    TypeRecord* u = Param("U", {t});
    // SetUp cleared the constraint rating and no conversion hook is set yet, so nothing lets
    // Integer match T in this table.
    RankCase cases[] = {
        {"the parameter itself", t, t, nullptr, kRankExact},
        {"a parameter constrained by it", t, u, nullptr, kRankCompatible},
        {"Integer without a constraint rating", t, integer, nullptr, kRankIncompatible},
    };
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;
    // Through a conversion operator the match is of the loosest accepted kind.
    expressionHooks.hasImplicitConversion = [](TypeRecord*, TypeRecord*) -> int { return 1; };
    EXPECT_EQ(GetTypeCompatibleRank(t, integer, nullptr, 0), kRankGenericLoose);
}

TEST_F(ParameterFormRankTest, PointersToObjectTypesAndUntypedPointers) {
    TypeRecord* objBase = NewObjectType(nullptr);
    DeclareType("TObjBase", objBase);
    TypeRecord* objDerived = NewObjectType(nullptr);
    objDerived->st.ancestor = objBase;
    DeclareType("TObjDerived", objDerived);
    // A pointer follows the ancestry of the object type it points to: the descendant's pointer
    // fits the ancestor's, but not the other way round. The rank is kRankCompatible, where the
    // same object types passed by value give kRankWidening.
    TypeRecord* pBase = NewPointerType(objBase, nullptr);
    TypeRecord* pDerived = NewPointerType(objDerived, nullptr);
    TypeRecord* untypedPtr = StdType(kStdPointer);
    // An untyped pointer parameter takes every reference kind in this table, at two levels: a
    // class or a class reference is a widening, while a typed pointer or a dynamic array is
    // compatible.
    RankCase cases[] = {
        {"pointer to a descendant object", pBase, pDerived, nullptr, kRankCompatible},
        {"pointer to an ancestor object", pDerived, pBase, nullptr, kRankIncompatible},
        {"class to an untyped pointer", untypedPtr, base, nullptr, kRankWidening},
        {"class reference to an untyped pointer", untypedPtr, NewClassRefType(base), nullptr, kRankWidening},
        {"dynamic array to an untyped pointer", untypedPtr, NewDynamicArrayType(integer), nullptr, kRankCompatible},
        {"typed pointer to an untyped pointer", untypedPtr, pBase, nullptr, kRankCompatible},
    };
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;
}

TEST_F(ParameterFormRankTest, ConstantSymbolsRankLikeConstantNodes) {
    TypeRecord* pAnsi = NewPointerType(StdType(kStdAnsiChar), nullptr);
    TypeRecord* pWide = NewPointerType(StdType(kStdWideChar), nullptr);
    TypeRecord* ansiChars = StaticArray(StdType(kStdAnsiChar), 0, 7);
    TypeRecord* wideChars = StaticArray(StdType(kStdWideChar), 0, 7);
    // As long as ansiChars, 8 characters, but starting at 1. The lower bound alone makes it
    // incompatible with PAnsiChar, where the zero-based array is accepted.
    TypeRecord* oneBasedChars = StaticArray(StdType(kStdAnsiChar), 1, 8);
    TypeRecord* unicodeStr = NewUnicodeStringType();
    // A constant with no symbol behind it. It ranks like the symbol Text until the Ansi mode is
    // switched on below.
    Node* unicodeNode = MakeConstNode(unicodeStr, nullptr);
    // Zero is the one integer constant here that a pointer takes, at its own rank
    // kRankZeroToPointer; the constant 5 is refused.
    Symbol* zero = ConstSym("Zero", integer, 0);
    Symbol* five = ConstSym("Five", integer, 5);
    // The value of a constant decides its rank: 300 is above Byte's 255 and narrows, while 5 fits
    // and is compatible, though both symbols are of type Integer.
    Symbol* big = ConstSym("Big", integer, 300);
    // The character's value 65 exists in both character types, so the constant is compatible in
    // either direction.
    Symbol* wideA = ConstSym("WideA", StdType(kStdWideChar), 'A');
    Symbol* ansiA = ConstSym("AnsiA", StdType(kStdAnsiChar), 'A');
    Symbol* text = ConstSym("Text", unicodeStr, 0);
    // The string rows share one type and differ in the node. Without a node it is a variable,
    // which PWideChar refuses; with the symbol or the constant node it is accepted. The same
    // constant narrows for PAnsiChar, whose characters are of the other size.
    RankCase cases[] = {
        {"constant 0 to a pointer", pAnsi, integer, SymNode(zero), kRankZeroToPointer},
        {"constant 5 to a pointer", NewPointerType(integer, nullptr), integer, SymNode(five), kRankIncompatible},
        {"constant 5 to Byte", byte, integer, SymNode(five), kRankCompatible},
        {"constant 300 to Byte", byte, integer, SymNode(big), kRankNarrowing},
        {"WideChar constant to AnsiChar", StdType(kStdAnsiChar), StdType(kStdWideChar), SymNode(wideA),
         kRankCompatible},
        {"AnsiChar constant to WideChar", StdType(kStdWideChar), StdType(kStdAnsiChar), SymNode(ansiA),
         kRankCompatible},
        {"string constant to PAnsiChar", pAnsi, unicodeStr, SymNode(text), kRankNarrowing},
        {"string constant to PWideChar", pWide, unicodeStr, SymNode(text), kRankCompatible},
        {"string constant node to PWideChar", pWide, unicodeStr, unicodeNode, kRankCompatible},
        {"zero-based AnsiChar array to PAnsiChar", pAnsi, ansiChars, nullptr, kRankCharArrayToPChar},
        {"zero-based WideChar array to PWideChar", pWide, wideChars, nullptr, kRankCharArrayToPChar},
        {"one-based AnsiChar array to PAnsiChar", pAnsi, oneBasedChars, nullptr, kRankIncompatible},
        {"string variable to PWideChar", pWide, unicodeStr, nullptr, kRankIncompatible},
    };
    for (const RankCase& c : cases) EXPECT_EQ(GetTypeCompatibleRank(c.param, c.arg, c.node, 0), c.rank) << c.what;
    // In the Ansi mode a wide string constant node is no string for a PWideChar parameter.
    compOptions.featureFlags |= kFeatureAnsiMode;
    EXPECT_EQ(GetTypeCompatibleRank(pWide, unicodeStr, unicodeNode, 0), kRankIncompatible);
    // The mode changes the answer for the constant node alone. A string constant reached through
    // its symbol is still compatible.
    EXPECT_EQ(GetTypeCompatibleRank(pWide, unicodeStr, SymNode(text), 0), kRankCompatible);
}

}  // namespace
