// Specificity of reference-like parameter types: pointer kinds, descendants before ancestors,
// classes before interfaces, and no answer for unrelated or non-reference types.

#include <cstring>

#include "argument_ranks.h"
#include "generic_fixture.h"
#include "type_records.h"

namespace {

// Checks two comparisons that say which of two parameter types is the more specific:
// MoreSpecificUntypedPointer, which goes with the kinds from GetPointerCompatKind, and
// MoreSpecificClass. SetUp builds a small family under foo plus two interfaces, one derived from
// the other, and both tests draw on it. Most pairs appear in one order or the other with the
// answer mirrored, so a comparison that ignored its argument order would fail.
class ReferenceSpecificityTest : public GenericTest {
protected:
    void SetUp() override {
        GenericTest::SetUp();
        derived = Class("TDerived", foo);
        // Ancestors are passed as pointer values, so derived has to exist before grandChild and
        // unknown before readable; in the other order the ancestor passed would still be null.
        grandChild = Class("TGrandChild", derived);
        sibling = Class("TSibling", foo);
        unknown = Interface("IUnknownLike", nullptr);
        readable = Interface("IReadable", unknown);
        implementer = Class("TImplementer", foo);
        Implements(implementer, readable);
    }

    TypeRecord* Interface(const char* name, TypeRecord* ancestor) {
        TypeRecord* i = NewInterfaceRecord();
        i->form = kFormInterface;
        i->st.ancestor = ancestor;
        DeclareType(name, i);
        return i;
    }

    // Only the interface given gets an entry. Its ancestors are not listed, so support for unknown
    // has to be found by way of readable.
    static void Implements(TypeRecord* cls, TypeRecord* intf) {
        auto* e = static_cast<InterfaceEntry*>(NewAlloc(sizeof(InterfaceEntry)));
        std::memset(e, 0, sizeof(InterfaceEntry));
        e->interfaceType = intf;
        // The new entry goes to the head of the list, which keeps entries added earlier.
        e->next = cls->st.interfaces;
        cls->st.interfaces = e;
    }

    TypeRecord* derived = nullptr;
    TypeRecord* grandChild = nullptr;
    TypeRecord* sibling = nullptr;
    TypeRecord* unknown = nullptr;
    TypeRecord* readable = nullptr;
    TypeRecord* implementer = nullptr;
};

// Two types and the comparison's answer for them: 1 the first is more specific, 2 the second.
struct SpecificityCase {
    TypeRecord* a;
    TypeRecord* b;
    // Two more answers mean no preference: 0 for identical types, and 3 where the types can't be
    // ordered. Unrelated classes differ by function: derived against sibling gives 0 from
    // MoreSpecificUntypedPointer but 3 from MoreSpecificClass.
    int answer;
    const char* what;
};

TEST_F(ReferenceSpecificityTest, PointerKindsAndTheirOrder) {
    TypeRecord* untyped = NewPointerType(StdType(kStdUntyped), nullptr);
    TypeRecord* typed = NewPointerType(StdType(kStdInteger), nullptr);
    TypeRecord* fooRef = NewClassRefType(foo);
    TypeRecord* derivedRef = NewClassRefType(derived);
    TypeRecord* dynArray = NewDynamicArrayType(StdType(kStdInteger));
    TypeRecord* otherDynArray = NewDynamicArrayType(StdType(kStdByte));
    TypeRecord* integer = StdType(kStdInteger);
    TypeRecord* word = StdType(kStdWord);

    struct KindCase {
        TypeRecord* type;
        // A lower kind is the more specific one. A typed pointer (0) therefore wins over an
        // untyped one (1), and foo (4) over dynArray (5).
        int kind;
        const char* what;
    } kinds[] = {
        {typed, 0, "typed pointer"},    {untyped, 1, "untyped pointer"}, {derived, 2, "class with an ancestor"},
        {fooRef, 3, "class reference"}, {foo, 4, "root class"},          {dynArray, 5, "dynamic array"},
        {integer, 6, "Integer"},
    };
    for (const KindCase& c : kinds) EXPECT_EQ(GetPointerCompatKind(c.type), c.kind) << c.what;

    // Within one kind, descent decides: derived and grandChild are both kind 2, and grandChild
    // wins as the descendant. Two dynamic arrays share kind 5 with no descent between them and
    // give 0, while Integer and Word, both kind 6, give 3.
    const SpecificityCase cases[] = {
        {typed, untyped, 1, "typed before untyped pointer"},
        {untyped, typed, 2, "untyped after typed pointer"},
        {untyped, derived, 1, "untyped pointer before a class"},
        {derived, foo, 1, "class with an ancestor before the root class"},
        {dynArray, foo, 2, "root class before a dynamic array"},
        {grandChild, derived, 1, "descendant before ancestor"},
        {derived, grandChild, 2, "ancestor after descendant"},
        {derived, sibling, 0, "unrelated classes"},
        {derivedRef, fooRef, 1, "reference to a descendant"},
        {fooRef, derivedRef, 2, "reference to an ancestor"},
        {dynArray, otherDynArray, 0, "two dynamic arrays"},
        {integer, word, 3, "two non-reference types"},
        {integer, integer, 0, "identical types"},
        {derived, derived, 0, "identical classes"},
    };
    for (const SpecificityCase& c : cases) EXPECT_EQ(MoreSpecificUntypedPointer(c.a, c.b), c.answer) << c.what;
}

TEST_F(ReferenceSpecificityTest, DescendantsThenClassesThenSupportedInterfaces) {
    // The two records differ in the readable entry alone, which moves the answer against an
    // interface from 3 to a preference for the record.
    TypeRecord* rec = Record("TRec");
    TypeRecord* supportingRec = Record("TSupportingRec");
    Implements(supportingRec, readable);
    TypeRecord* integer = StdType(kStdInteger);
    // A class goes before an interface even when it lists none, as sibling does, whereas a record
    // needs support for it. The row with supportingRec and unknown shows that support through an
    // ancestor is enough.
    const SpecificityCase cases[] = {
        {derived, derived, 0, "identical"},
        {grandChild, foo, 1, "descendant first"},
        {foo, grandChild, 2, "descendant second"},
        {readable, unknown, 1, "derived interface first"},
        {unknown, readable, 2, "derived interface second"},
        {sibling, readable, 1, "class before an interface it does not support"},
        {readable, implementer, 2, "interface after a class"},
        {derived, sibling, 3, "unrelated classes"},
        {rec, readable, 3, "record that supports nothing"},
        {readable, supportingRec, 2, "interface after a record that supports it"},
        {supportingRec, unknown, 1, "record before an ancestor of an interface it supports"},
        {derived, integer, 3, "a class against Integer"},
        {integer, StdType(kStdWord), 3, "two ordinals"},
    };
    for (const SpecificityCase& c : cases) EXPECT_EQ(MoreSpecificClass(c.a, c.b), c.answer) << c.what;
}

}  // namespace
