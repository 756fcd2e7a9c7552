// Managed types, inherited properties, accessor marks and the type and member queries.

#include <gtest/gtest.h>

#include "attributes.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "name_hash.h"
#include "property_descriptor.h"
#include "standard_names.h"
#include "symbol_table.h"
#include "type_check_fixture.h"
#include "type_compatibility.h"
#include "type_queries.h"
#include "type_records.h"

namespace {

using Managed = TypeCheckTest;
using Queries = TypeCheckTest;

// Enters a field in the record under the hash of its name, then fills in the kind and type. The
// hash has to be made from the same name, as later lookups pass both.
Symbol* Field(TypeRecord* rec, const char* name, TypeRecord* type) {
    Symbol* f = FldEnterEx(rec, HashName(name), name, 0);
    f->kind = kSymField;
    f->type = type;
    return f;
}

// Strings on the heap, dynamic arrays, interfaces and variants need finalisation by their form
// alone. Short strings, class references, text files and integers do not. Records are left to the
// next test, since their form does not settle it.
TEST_F(Managed, FormsThatNeedFinalisation) {
    struct Case {
        TypeRecord* type;
        int expected;
    } cases[] = {
        {NewUnicodeStringType(), 1},
        {NewAnsiStringType(), 1},
        {NewDynamicArrayType(StdType(kStdInteger)), 1},
        {NewInterfaceType(nullptr), 1},
        {NewVariantType(0), 1},
        {StdType(kStdInteger), 0},
        {NewStringType(255), 0},
        {NewClassRefType(NewInstanceType(nullptr)), 0},
        {NewTextType(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MustDestroy(c.type), c.expected) << int(c.type->form);
    TypeRecord* index = NewIndexType(StdType(kStdInteger), 0, 3);
    // A static array gives the answer of its element type, so the same four places need
    // finalisation for interfaces and none for integers.
    EXPECT_EQ(MustDestroy(NewArrayType(index, NewInterfaceType(nullptr), 4)), 1);
    EXPECT_EQ(MustDestroy(NewArrayType(index, StdType(kStdInteger), 4)), 0);
}

// Two different questions are asked of a record. MustDestroy reads a mark stored on the type,
// while HasMustDestroyFields looks at the fields themselves. Adding a managed field therefore does
// not change MustDestroy until the type is marked.
TEST_F(Managed, RecordsByMarkAndByFields) {
    TypeRecord* rec = Record("TRec");
    Symbol* s = Field(rec, "S", NewUnicodeStringType());
    EXPECT_EQ(MustDestroy(rec), 0);  // not yet marked
    EXPECT_EQ(HasMustDestroyFields(rec, nullptr), 1);
    MarkMustDestroy(rec);
    EXPECT_EQ(MustDestroy(rec), 1);
    // An unsafe reference is not managed, so the field no longer counts. It was the only managed
    // field of the record.
    SetSymFlagsEx(s, kSymExUnsafe);
    EXPECT_EQ(HasMustDestroyFields(rec, nullptr), 0);

    TypeRecord* obj = NewObjectType(nullptr);
    DeclareType("TObj", obj);
    TypeRecord* child = NewObjectType(nullptr);
    DeclareType("TChild", child);
    child->st.ancestor = obj;
    // Only the ancestor is marked. The child has no fields of its own and still reports 1, because
    // its ancestor's part is included.
    MarkMustDestroy(obj);
    EXPECT_EQ(MustDestroy(obj), 1);
    EXPECT_EQ(HasMustDestroyFields(child, nullptr), 1);
    // The record was marked above, yet the answer is 0: with its one managed field now unsafe,
    // there is nothing left to finalise.
    EXPECT_EQ(ShouldDestroy(rec, nullptr), 0);
    EXPECT_EQ(ShouldDestroy(NewDynamicArrayType(StdType(kStdInteger)), nullptr), 1);
}

// Builds a property symbol with its descriptor. A null type makes it a redeclaration that has to
// take its type from an ancestor.
PropDesc* NewProp(TypeRecord* owner, const char* name, TypeRecord* type) {
    Symbol* p = FldEnterEx(owner, HashName(name), name, 0);
    p->kind = kSymProperty;
    p->type = type;
    // The memory is zeroed, so accessor places that a test does not fill are null, which is how an
    // unset accessor is recognised.
    auto* d = static_cast<PropDesc*>(AMemAllocZ(&UnitAllocator, sizeof(PropDesc)));
    d->declaringType = owner;
    // The symbol keeps the descriptor's address in its integer value field, so readers have to
    // cast it back to PropDesc.
    p->value = reinterpret_cast<std::uintptr_t>(d);
    return d;
}

// The property is declared in three classes. TChild gives a getter, TParent a setter, and TGrand
// the type with both accessors. Each place takes the nearest setting, going upwards, so the
// grandparent's accessors are both hidden while its type is used.
TEST_F(Managed, RedeclaredPropertyTakesTheGrandparentsTypeAndFillsEmptyPlaces) {
    TypeRecord* grand = Class("TGrand");
    TypeRecord* parent = Class("TParent", grand);
    TypeRecord* child = Class("TChild", parent);
    Symbol* getter = Member(grand, kSymMethod, "GetValue");
    Symbol* setter = Member(grand, kSymMethod, "SetValue");
    Symbol* parentSetter = Member(parent, kSymMethod, "SetValue2");
    Symbol* childGetter = Member(child, kSymMethod, "GetValue3");
    TypeRecord* integer = IntegerType("Integer");
    PropDesc* g = NewProp(grand, "Value", integer);
    g->accessors[kPropRead] = getter;
    g->accessors[kPropWrite] = setter;
    NewProp(parent, "Value", nullptr)->accessors[kPropWrite] = parentSetter;
    NewProp(child, "Value", nullptr)->accessors[kPropRead] = childGetter;
    Symbol* childProp = FindFieldByName(child, HashName("Value"), "Value");
    // Left uninitialised: ConsolidateProperty has to write each place, including a null for those
    // that no class sets, such as kPropStored.
    Symbol* accessors[kPropAccessorPlaces];
    EXPECT_EQ(ConsolidateProperty(child, childProp, accessors), integer);
    EXPECT_EQ(accessors[kPropRead], childGetter);
    EXPECT_EQ(accessors[kPropWrite], parentSetter);
    EXPECT_EQ(accessors[kPropStored], nullptr);

    Symbol* own = FindFieldByName(grand, HashName("Value"), "Value");
    // The accessor array may be null when just the type is wanted. A property that has its own
    // type needs no ancestor.
    EXPECT_EQ(ConsolidateProperty(grand, own, nullptr), integer);

    TypeRecord* lone = Class("TLone");
    NewProp(lone, "Missing", nullptr);
    // With neither a type nor an ancestor to give one, the result is null and no error is raised.
    EXPECT_EQ(ConsolidateProperty(lone, FindFieldByName(lone, HashName("Missing"), "Missing"), nullptr), nullptr);
}

// The mark is a bit in the flags of the method's routine type. It is set on methods that a
// property of the class names as accessors and is cleared again by the opposite call; other
// methods of the class are left alone.
TEST_F(Managed, AccessorMarksTouchOnlyAccessors) {
    TypeRecord* foo = Class("TFoo");
    Symbol* getter = Member(foo, kSymMethod, "GetX");
    Symbol* other = Member(foo, kSymMethod, "Other");
    NewProp(foo, "X", StdType(kStdInteger))->accessors[kPropRead] = getter;
    MarkGetSetPropMethods(foo);
    EXPECT_TRUE(getter->type->proc.routineFlags & kRoutinePropAccessor);
    EXPECT_FALSE(other->type->proc.routineFlags & kRoutinePropAccessor);
    UnMarkGetSetPropMethods(foo);
    EXPECT_FALSE(getter->type->proc.routineFlags & kRoutinePropAccessor);
}

// Literals can be looked up by value or by name, from the enumeration or from a subrange of it.
TEST_F(Queries, EnumerationLiterals) {
    TypeRecord* color = Enum("TColor", {"Red", "Green", "Blue"});
    TypeRecord* sub = NewSubrangeType(color, 1, 2);
    // The subrange covers 1 to 2, but 0 still finds Red: the search uses the literals of the whole
    // enumeration and does not apply the bounds.
    EXPECT_STREQ(FindEnumConst(sub, 0)->name, "Red");
    EXPECT_EQ(FindEnumConst(color, 5), nullptr);
    // Names are compared without regard to case, so blue finds Blue. The hash is made from the
    // spelling asked for and has to agree for both.
    EXPECT_STREQ(FindEnumLiteral(color, HashName("blue"), "blue")->name, "Blue");
    EXPECT_EQ(FindEnumLiteral(color, HashName("Pink"), "Pink"), nullptr);
    Symbol* first = color->ord.firstLiteral;
    EXPECT_EQ(FindEnumElement(first, HashName("Red"), "Red"), first);
    EXPECT_EQ(FindEnumElement(first, HashName("Blue"), "Blue"), nullptr);  // the last one
}

// The search goes up the ancestors until it meets a suitable constructor. What matters is how a
// class's own Create affects it: a protected one ends the search with null, while one that takes a
// parameter lets it go on to the ancestor.
TEST_F(Queries, PublicParameterlessConstructor) {
    TypeRecord* object = Class("TObject");
    Symbol* baseCreate = Member(object, kSymConstructor, "Create");
    baseCreate->type->proc.routineFlags = kRoutineConstructor;
    TypeRecord* plain = Class("TPlain", object);
    EXPECT_EQ(FindPublicParameterlessConstructor(plain, nullptr), baseCreate);
    TypeRecord* hidden = Class("THidden", object);
    Member(hidden, kSymConstructor, "Create", kVisProtected)->type->proc.routineFlags = kRoutineConstructor;
    EXPECT_EQ(FindPublicParameterlessConstructor(hidden, nullptr), nullptr);
    TypeRecord* withArgs = Class("TArgs", object);
    Symbol* create = Member(withArgs, kSymConstructor, "Create");
    Param(create->type, kSymValParam, "A", StdType(kStdInteger), kParAssignable);
    EXPECT_EQ(FindPublicParameterlessConstructor(withArgs, nullptr), baseCreate);
}

// A class variable's storage symbol is not a member of its class and is tied to it by
// SetContainerType. From there the class initialiser and the variable that guards it can be found.
TEST_F(Queries, TypeInitialisersAndTheirContainer) {
    TypeRecord* foo = Class("TFoo");
    // Announces that the class has initialisers. TBar below lacks this flag and has no members,
    // and its storage gets no container.
    foo->st.typeFlags |= kTypeHasInitializers;
    Symbol* init = Member(foo, kSymMethod, "Create@");
    init->type->proc.routineFlags = kRoutineClassMethod | kRoutineConstructor;
    // A method finds its container through the outer type of its routine type, unlike the storage
    // symbol.
    init->type->outerType = foo;
    // The guard variable is recognised by its name from the standard name list, so it has to be
    // entered under exactly that name.
    Symbol* flag = Member(foo, kSymClassVar, stdNameList[kStdNameClassInitFlag]);
    Symbol* storage = NewSymbol(kSymClassVarStorage, StdType(kStdBoolean), "Count");
    SetContainerType(storage, foo);
    EXPECT_EQ(FindContainerSym(storage), foo->typeSym);
    EXPECT_EQ(FindContainerSym(init), foo->typeSym);
    EXPECT_EQ(FindTypeInitializer(storage, kRoutineConstructor), init);
    // The second argument selects the kind of initialiser. The class has no destructor of this
    // sort, so the result is null.
    EXPECT_EQ(FindTypeInitializer(storage, kRoutineDestructor), nullptr);
    EXPECT_EQ(FindTypeInitVariable(storage), flag);
    TypeRecord* bar = Class("TBar");
    Symbol* other = NewSymbol(kSymClassVarStorage, StdType(kStdBoolean), "Other");
    SetContainerType(other, bar);
    EXPECT_EQ(FindContainerSym(other), nullptr);
}

// A method reference is an interface whose Invoke method describes the call. Its routine type and
// flags are handed out as they stand, including bit 0x08. An interface without Invoke is an
// internal error and does not give null.
TEST_F(Queries, MethodReferenceInvoke) {
    TypeRecord* ref = NewInterfaceType(nullptr);
    DeclareType("TProcRef", ref);
    Symbol* invoke = Member(ref, kSymMethod, "Invoke");
    invoke->type->proc.routineFlags = kRoutineFunction | 0x08;
    EXPECT_EQ(GetMethRefProcType(ref), invoke->type);
    EXPECT_EQ(GetMethRefProcFlags(ref), kRoutineFunction | 0x08u);
    TypeRecord* empty = NewInterfaceType(nullptr);
    DeclareType("TEmpty", empty);
    EXPECT_EQ(Protected([&] { GetMethRefProcType(empty); }), 1);
    EXPECT_EQ(Texts().back(), "F2084 Internal Error: SY8342");
}

}  // namespace
