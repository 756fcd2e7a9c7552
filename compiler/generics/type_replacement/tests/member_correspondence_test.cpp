// Members of parallel lists mapped by position, and instances along ancestor chains.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "attributes.h"

#include "generic_constraints.h"
#include "helpers.h"
#include "lookup_fixture.h"
#include "lookup_services.h"
#include "member_correspondence.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_records.h"

namespace {

// Pairs members of one type with those of a parallel type, and finds members of generic parameters
// through their constraints. The first fixture links bare symbols into lists to check matching by
// position, and builds small classes to look for instances among ancestors.
// GenericMemberLookupTest adds a System unit with TObject and an interface in Main, to show which
// constraint answers a lookup. ParallelHierarchiesTest builds two like-shaped class trees, so that
// a member found in one can be followed to the other through containers, member numbers, helpers
// and class variable storage.
class MemberCorrespondenceTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        OpenUnit("Main");
    }

    // The symbol is not entered in any type or unit; a test places it in a list with Link.
    static Symbol* Sym(std::uint8_t kind, const char* name, TypeRecord* type = nullptr) {
        Symbol* s = NewSymbol(kind, nullptr, name);
        s->type = type;
        return s;
    }
    // Chains the symbols in the given order and returns the first, or null for no symbols. The
    // next field of the last one is not written, so it must already be null. A symbol can be in
    // one list at a time.
    static Symbol* Link(std::initializer_list<Symbol*> symbols) {
        Symbol* head = nullptr;
        Symbol** tail = &head;
        for (Symbol* s : symbols) {
            *tail = s;
            // tail points to the field that receives the next symbol, so the first one needs no
            // special case.
            tail = &s->next;
        }
        return head;
    }
};

TEST_F(MemberCorrespondenceTest, AMemberMapsToTheElementAtItsPosition) {
    Symbol* a0 = Sym(kSymField, "A0");
    Symbol* a1 = Sym(kSymMethod, "A1");
    Symbol* a2 = Sym(kSymField, "A2");
    Symbol* b0 = Sym(kSymField, "B0");
    Symbol* b1 = Sym(kSymMethod, "B1");
    Symbol* b2 = Sym(kSymField, "B2");
    Symbol* listA = Link({a0, a1, a2});
    Symbol* listB = Link({b0, b1, b2});
    struct Case {
        Symbol* member;
        Symbol* expected;
    } cases[] = {{a0, b0}, {a1, b1}, {a2, b2}, {b1, nullptr}};
    // b1 is in listB but not in listA, so it has no position to carry over and the answer is null.
    for (const Case& c : cases) EXPECT_EQ(FindCorrespondingMemberSymLevel(c.member, listA, listB), c.expected);
    // listB ends before the member's position.
    b1->next = nullptr;
    // a2 is at position 2, but listB now holds only positions 0 and 1; a1 at position 1 still has
    // its counterpart.
    EXPECT_EQ(FindCorrespondingMemberSymLevel(a2, listA, listB), nullptr);
    EXPECT_EQ(FindCorrespondingMemberSymLevel(a1, listA, listB), b1);
    EXPECT_EQ(FindCorrespondingMemberSymLevel(a0, listA, nullptr), nullptr);
}

TEST_F(MemberCorrespondenceTest, ATypeSymbolMapsToTheTypeSymbolAtItsPosition) {
    TypeRecord* nestedA = NewRecordType(nullptr);
    TypeRecord* nestedB = NewRecordType(nullptr);
    TypeRecord* bare = NewRecordType(nullptr);
    Symbol* fieldA = Sym(kSymField, "F", nestedA);  // same type, but no type member
    Symbol* typeA = Sym(kSymType, "TNested", nestedA);
    Symbol* otherA = Sym(kSymType, "TBare", bare);
    Symbol* fieldB = Sym(kSymField, "F", nestedB);
    Symbol* typeB = Sym(kSymType, "TNested", nestedB);
    Symbol* ownSymB = Sym(kSymType, "TNestedOwn", nestedB);
    // nestedB names a symbol other than the one in listB, so the results below show which of the
    // two was returned.
    nestedB->typeSym = ownSymB;
    Symbol* otherB = Sym(kSymType, "TBare", NewRecordType(nullptr));  // its type has no symbol
    Symbol* listA = Link({fieldA, typeA, otherA});
    Symbol* listB = Link({fieldB, typeB, otherB});

    // typeA is in listA at position 1, so the answer is the element of listB there, even though
    // the type of that element names ownSymB. The field before it has the same type but is not
    // taken for the match.
    EXPECT_EQ(FindCorrespondingMemberTypeSymLevel(typeA, listA, listB), typeB);
    // Another symbol of the same type (an alias) is answered with the type symbol of B's type.
    Symbol* alias = Sym(kSymType, "TAlias", nestedA);
    EXPECT_EQ(FindCorrespondingMemberTypeSymLevel(alias, listA, listB), ownSymB);
    Symbol* bareAlias = Sym(kSymType, "TBareAlias", bare);
    // The alias is found by its type at position 2. The type of otherB names no symbol, so the
    // list element itself is returned.
    EXPECT_EQ(FindCorrespondingMemberTypeSymLevel(bareAlias, listA, listB), otherB);
    EXPECT_EQ(FindCorrespondingMemberTypeSymLevel(Sym(kSymType, "TNone", NewRecordType(nullptr)), listA, listB),
              nullptr);
    // listB ends before the type member.
    fieldB->next = nullptr;
    // listB now ends after position 0 and typeA stands at position 1.
    EXPECT_EQ(FindCorrespondingMemberTypeSymLevel(typeA, listA, listB), nullptr);
}

TEST_F(MemberCorrespondenceTest, InstancesAreFoundAlongTheAncestorChain) {
    TypeRecord* base = Class("TBase");
    TypeRecord* middle = Class("TMiddle", base);
    TypeRecord* leaf = Class("TLeaf", middle);
    EXPECT_EQ(IsInstantiatedAncestor(leaf), 0);
    EXPECT_EQ(IsInstantiatedAncestor(nullptr), 0);
    // Arguments on the class record itself mark an instance, here two levels above leaf.
    base->gen.typeArgs = NewTypeList(StdType(kStdInteger));
    EXPECT_EQ(IsInstantiatedAncestor(leaf), 1);
    // Cleared so that the next result rests only on the instance record that becomes the ancestor
    // of middle.
    base->gen.typeArgs = nullptr;
    middle->st.ancestor = NewGenericInstType(base, NewTypeList(StdType(kStdInteger)));
    EXPECT_EQ(IsInstantiatedAncestor(leaf), 1);
    EXPECT_EQ(IsInstantiatedAncestor(base), 0);
}

TEST_F(MemberCorrespondenceTest, TheSymbolTablesMapAnInstanceMethodToTheGenericOne) {
    TypeRecord* generic = Class("TList`1");
    Member(generic, kSymField, "FCount");
    Symbol* genericAdd = Member(generic, kSymMethod, "Add");
    TypeRecord* instance = Class("TListOfInteger");
    Member(instance, kSymField, "FCount");
    Symbol* instanceAdd = Member(instance, kSymMethod, "Add");
    // These links lead from the method to its class and from the class to the generic. Both
    // classes declare FCount and then Add, so the two Add methods stand at the same position.
    instance->gen.genericType = generic;
    instanceAdd->type->outerType = instance;
    // The correspondence has to be installed before the symbol tables are asked for the generic
    // method.
    InstallMemberCorrespondence();
    EXPECT_EQ(FindMethodInGenericType(instanceAdd), genericAdd);
}

}  // namespace

namespace {

// A System unit with TObject, so that a class-constrained parameter can fall back on it.
class GenericMemberLookupTest : public LookupTest {
protected:
    // TObject and Free are declared while System is open. Main must use System before TObject is
    // imported, and IShape belongs to Main.
    void SetUp() override {
        LookupTest::SetUp();
        sys = OpenUnit("System");
        systemUnit = sys;
        tobject = Class("TObject");
        Member(tobject, kSymMethod, "Free");
        OpenUnit("Main");
        Uses(sys);
        // The tests compare with the record that the import gives to Main, not with the one
        // declared in System.
        Symbol* tobjectImport = ImportFromSystem(HashName("TObject"), "TObject");
        importedTObject = tobjectImport ? tobjectImport->type : nullptr;
        intf = NewInterfaceType(nullptr);
        DeclareType("IShape", intf);
        area = Member(intf, kSymMethod, "Area");
    }
    void TearDown() override {
        systemUnit = nullptr;
        LookupTest::TearDown();
    }

    // Looks the name up from the current unit. foundIn may be null when the caller does not need
    // the type that supplied the member.
    Symbol* Lookup(TypeRecord* param, const char* name, TypeRecord** foundIn) {
        return GenericFldLookup(param, HashName(name), name, symtabState.curUnit, nullptr, 0, foundIn);
    }

    UnitRecord* sys = nullptr;
    TypeRecord* tobject = nullptr;
    TypeRecord* importedTObject = nullptr;
    TypeRecord* intf = nullptr;
    Symbol* area = nullptr;
};

TEST_F(GenericMemberLookupTest, AClassConstrainedParameterFallsBackOnTObject) {
    TypeRecord* t = NewGenericParamType(NewSymbol(kSymType, nullptr, "T"), nullptr, nullptr);
    // The parameter has no constraint list, so the class flag alone opens the way to TObject.
    t->param.flags = kConstraintClass;
    TypeRecord* foundIn = StdType(kStdInteger);  // must be cleared
    Symbol* free = Lookup(t, "Free", &foundIn);
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->kind, kSymMethod);
    ASSERT_NE(importedTObject, nullptr);
    EXPECT_EQ(foundIn, importedTObject);
    EXPECT_EQ(Lookup(t, "Area", &foundIn), nullptr);
    // foundIn still held TObject from the lookup before, so a failed search resets it as well.
    EXPECT_EQ(foundIn, nullptr);
    EXPECT_NE(Lookup(t, "Free", nullptr), nullptr);
}

TEST_F(GenericMemberLookupTest, AnInterfaceConstrainedParameterSeesOnlyTheInterface) {
    TypeRecord* t = NewGenericParamType(NewSymbol(kSymType, nullptr, "T"), nullptr, NewTypeList(intf));
    TypeRecord* foundIn = StdType(kStdInteger);
    EXPECT_EQ(Lookup(t, "Area", &foundIn), area);
    // A member found in the interface leaves foundIn null; it is set when the member comes from
    // TObject.
    EXPECT_EQ(foundIn, nullptr);
    // Without the class flag there is no fallback, so Free is not found although Main can see
    // TObject.
    EXPECT_EQ(Lookup(t, "Free", &foundIn), nullptr);
    // With both constraints the interface answers first and TObject only what it lacks.
    t->param.flags = kConstraintClass;
    EXPECT_EQ(Lookup(t, "Area", &foundIn), area);
    EXPECT_EQ(foundIn, nullptr);
    EXPECT_NE(Lookup(t, "Free", &foundIn), nullptr);
    EXPECT_EQ(foundIn, importedTObject);
}

}  // namespace

namespace {

// Two parallel class hierarchies TBaseA <- TLeafA and TBaseB <- TLeafB, each base with a field,
// a method and a class variable whose storage is a symbol of its own, and a helper for each base.
// Member lists run newest first, so the numbers rise along them.
class ParallelHierarchiesTest : public MemberCorrespondenceTest {
protected:
    struct Side {
        TypeRecord* base;
        TypeRecord* leaf;
        TypeRecord* helper;
        Symbol* field;
        Symbol* method;
        Symbol* classVar;
        Symbol* storage;
        Symbol* helperMethod;
    };

    void SetUp() override {
        MemberCorrespondenceTest::SetUp();
        a = MakeSide("A");
        b = MakeSide("B");
    }

    // A member needs both its container and its number to be found again: the number counts within
    // one type only, so Count in the base and FExtra in the leaf can both be 0.
    Symbol* Owned(TypeRecord* type, std::uint8_t kind, const char* name, std::uint16_t number) {
        Symbol* m = Member(type, kind, name);
        SetContainerType(m, type);
        m->memberNo = number;
        return m;
    }

    Side MakeSide(const std::string& suffix) {
        Side s{};
        s.base = Class(("TBase" + suffix).c_str());
        // Declared in the order FValue, Run, Count, the members stand in the list as Count, Run,
        // FValue, which gives the numbers 0, 1 and 2 along it.
        s.field = Owned(s.base, kSymField, "FValue", 2);
        s.method = Owned(s.base, kSymMethod, "Run", 1);
        s.method->type->outerType = s.base;
        s.classVar = Owned(s.base, kSymClassVar, "Count", 0);
        s.storage = NewSymbol(kSymClassVarStorage, StdType(kStdInteger), ("TBase" + suffix + ".Count").c_str());
        SetContainerType(s.storage, s.base);
        // The class variable holds the address of its storage symbol as an integer. This is the
        // link by which a storage symbol can be traced to its member and, on the other side, back
        // to a storage symbol.
        s.classVar->value = reinterpret_cast<std::uintptr_t>(s.storage);
        s.leaf = Class(("TLeaf" + suffix).c_str(), s.base);
        Owned(s.leaf, kSymField, "FExtra", 0);
        s.helper = Helper(("THelper" + suffix).c_str(), s.base);
        s.helperMethod = Owned(s.helper, kSymMethod, "Twice", 0);
        return s;
    }

    Side a{};
    Side b{};
};

TEST_F(ParallelHierarchiesTest, MembersAreFoundAtTheirPlaceInTheOtherHierarchy) {
    // The method of TBaseA is met one step above TLeafA, so its counterpart is sought one step
    // above TLeafB, under the same number. For the storage symbol the way runs through Count:
    // a.storage, a.classVar, b.classVar, b.storage.
    struct Case {
        const char* what;
        Symbol* member;
        TypeRecord* typeA;
        TypeRecord* typeB;
        Symbol* expected;
    } cases[] = {
        {"method of the ancestor", a.method, a.leaf, b.leaf, b.method},
        {"field of the ancestor", a.field, a.leaf, b.leaf, b.field},
        {"method on the bases", a.method, a.base, b.base, b.method},
        {"helper member", a.helperMethod, a.base, b.base, b.helperMethod},
        {"class variable by its storage", a.storage, a.leaf, b.leaf, b.storage},
        {"class variable member", a.classVar, a.leaf, b.leaf, b.classVar},
        {"member of neither chain", b.method, a.leaf, b.leaf, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindCorrespondingMemberSymCore(c.member, c.typeA, c.typeB), c.expected);
        // Both entry points must agree on all of these cases.
        EXPECT_EQ(FindCorrespondingMemberSym(c.member, c.typeA, c.typeB), c.expected);
    }
    // A member without a container type has no place to be found at.
    Symbol* loose = NewSymbol(kSymField, nullptr, "Loose");
    EXPECT_EQ(FindCorrespondingMemberSymCore(loose, a.leaf, b.leaf), nullptr);
    // Within one hierarchy the member answers itself.
    EXPECT_EQ(ResolveGenericPropertySlot(a.leaf, a.method), a.method);
}

TEST_F(ParallelHierarchiesTest, AnInstanceMemberLeadsBackToItsGenericDefinition) {
    // TBaseB stands as an instance of TBaseA: its members were made from TBaseA's, number by number.
    b.base->gen.genericType = a.base;
    b.base->gen.typeArgs = NewTypeList(StdType(kStdInteger));
    // FValue has number 2 in TBaseB, and the member with number 2 in TBaseA is its generic
    // definition; Run is matched likewise by number 1.
    EXPECT_EQ(FindGenericMember(b.field), a.field);
    EXPECT_EQ(FindGenericMember(b.method), a.method);
    // Instance members are found along an instance through its generic type.
    EXPECT_EQ(FindCorrespondingMemberSymCore(a.method, b.base, b.base), b.method);
    // A member of a type that is no instance has no generic definition.
    EXPECT_EQ(FindGenericMember(a.field), nullptr);
}

}  // namespace
