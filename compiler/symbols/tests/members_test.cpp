// Member tables: entering with duplicate checks, numbers, lookups through helpers and
// ancestors, identity and class-variable storage.

#include "attributes.h"
#include "diagnostics.h"
#include "helpers.h"
#include "lookup_fixture.h"
#include "members.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"

namespace {

// Puts members into records, classes, interfaces and helpers and asks for them back by name,
// number, storage symbol or type. Enter goes through EnterField and so through the duplicate
// checks and their messages, while the fixture's Member adds a member with FldEnterEx and takes no
// options. Entered members stand newest first until Complete turns the list round, which the
// lookups by number depend on. Each test starts with the unit Main current, and main is passed to
// the object lookups as the unit that asks.
class MembersTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        main = OpenUnit("Main");
    }
    Symbol* Enter(TypeRecord* type, const char* name, std::uint8_t kind, std::uint32_t options) {
        Symbol* m = MakeFieldOrMethodEx(HashName(name), name, 0);
        m->kind = kind;
        m->memberFlags = kVisPublic;
        // The 12 is the source line that a message about this member has to report.
        EnterField(type, m, 12, options);
        return m;
    }
    // Reverses the member list into declaration order, as the declaration parser does.
    static void Complete(TypeRecord* type) {
        Symbol* reversed = nullptr;
        // The member entered last comes off first and each one goes in front of those before it:
        // C, B, A are unlinked in that order and the list reads A, B, C. A null ends the loop, and
        // the type then gets the finished list.
        while (Symbol* m = UnlinkLastSymbolFromFieldList(type)) {
            m->next = reversed;
            reversed = m;
        }
        type->st.members = reversed;
    }
    UnitRecord* main = nullptr;
};

TEST_F(MembersTest, DuplicateFieldIsReportedAndBothStay) {
    TypeRecord* rec = Record("TRec");
    Symbol* first = Enter(rec, "A", kSymField, kFieldCheckDup);
    Symbol* second = Enter(rec, "a", kSymField, kFieldCheckDup);
    EXPECT_EQ(Texts(), std::vector<std::string>{"E2004 Identifier redeclared: 'a'"});
    EXPECT_EQ(host.messages[0].line, 12);
    // Names match without regard to case, so "a" collides with "A". The later member stands in
    // front of the earlier one in the hash chain and is the one found, and numbering goes on to 2
    // in spite of the error.
    EXPECT_EQ(FindFieldByName(rec, HashName("A"), "A"), second);
    EXPECT_EQ(second->hashNext, first);
    EXPECT_EQ(first->memberNo, 1);
    EXPECT_EQ(second->memberNo, 2);
    EXPECT_EQ(GetContainerType(second), rec);
}

TEST_F(MembersTest, ConflictWithAnImportedNameIsAWarningThatCountsNoError) {
    TypeRecord* rec = Record("TRec");
    Enter(rec, "Value", kSymField, kFieldCheckDup);
    Enter(rec, "Run", kSymMethod, kFieldCheckDup);
    std::int32_t errorsBefore = errCnt;
    // The import option turns a clash into a warning when the spellings differ or the older member
    // is not a field. Two fields spelled alike remain an error, as the last case shows, and that
    // one alone raises errCnt.
    Enter(rec, "VALUE", kSymField, kFieldCheckDup | kFieldImportConflict);  // other spelling
    Enter(rec, "Run", kSymField, kFieldCheckDup | kFieldImportConflict);    // not a data member
    TypeRecord* other = Record("TOther");
    Enter(other, "Value", kSymField, 0);
    Enter(other, "Value", kSymField, kFieldCheckDup | kFieldImportConflict);  // same spelling, a field
    EXPECT_EQ(Texts(), (std::vector<std::string>{"W2421 Imported identifier 'VALUE' conflicts with 'Value' in 'TRec'",
                                                 "W2421 Imported identifier 'Run' conflicts with 'Run' in 'TRec'",
                                                 "E2004 Identifier redeclared: 'Value'"}));
    EXPECT_EQ(errCnt, errorsBefore + 1);
}

TEST_F(MembersTest, MembersByNumberCountConstantsByPosition) {
    TypeRecord* rec = Record("TEnumLike");
    Symbol* c1 = Enter(rec, "One", kSymConst, 0);
    Symbol* c2 = Enter(rec, "Two", kSymConst, 0);
    Symbol* c3 = Enter(rec, "Three", kSymConst, 0);
    Complete(rec);
    // Numbers start at 1 and follow the list, so the list must be in declaration order by now;
    // past the third constant the answer is null.
    EXPECT_EQ(FldLookupByFldNum(rec, 2), c2);
    EXPECT_EQ(FldLookupByFldNum(rec, 4), nullptr);
    EXPECT_EQ(GetFldNum(rec, c1), 1u);
    EXPECT_EQ(GetFldNum(rec, c3), 3u);

    TypeRecord* fields = Record("TFields");
    Enter(fields, "F1", kSymField, 0);
    Symbol* f2 = Enter(fields, "F2", kSymField, 0);
    Complete(fields);
    EXPECT_EQ(FldLookupByFldNum(fields, 2), f2);
    EXPECT_EQ(FldLookupByFldNum(fields, 3), nullptr);
    TypeRecord* derived = Class("TDerived", nullptr);
    derived->st.ancestor = fields;
    // TDerived has no members of its own, so number 2 is answered by its ancestor TFields.
    EXPECT_EQ(ObjFldLookupFldNum(derived, 2), f2);
}

TEST_F(MembersTest, HelperMethodIsFoundBeforeTheRecordsOwn) {
    TypeRecord* rec = Record("TPoint");
    Member(rec, kSymMethod, "Len");
    TypeRecord* helper = Helper("TPointHelper", rec);
    Symbol* helperLen = Member(helper, kSymMethod, "Len");
    // Both types have a Len, and the helper in force is asked before the record; kFldNoHelpers
    // leaves the helper out.
    EXPECT_EQ(ObjFldLookup(rec, HashName("Len"), "Len", main), helperLen);
    EXPECT_NE(ObjFldLookupEx(rec, HashName("Len"), "Len", main, kFldNoHelpers), helperLen);
}

TEST_F(MembersTest, InheritedLookupSearchesTheHelpersAncestor) {
    TypeRecord* base = Class("TBase");
    Member(base, kSymMethod, "Go");
    TypeRecord* foo = Class("TFoo", base);
    Member(foo, kSymMethod, "Go");
    TypeRecord* baseHelper = Helper("TBaseHelper", foo);
    Symbol* baseHelperGo = Member(baseHelper, kSymMethod, "Go");
    // Both helpers extend TFoo, and this one is in force because it is declared last. An inherited
    // lookup passes over it and goes on with its ancestor TBaseHelper, ahead of the Go methods in
    // TFoo and TBase.
    TypeRecord* helper = Helper("TFooHelper", foo, kSymFlagInterface, baseHelper);
    Symbol* helperGo = Member(helper, kSymMethod, "Go");
    std::uint8_t h = HashName("Go");
    EXPECT_EQ(ObjFldLookupEx(foo, h, "Go", main, 0), helperGo);
    EXPECT_EQ(ObjFldLookupEx(foo, h, "Go", main, kFldInherited), baseHelperGo);
}

TEST_F(MembersTest, InheritedLookupWithoutHelperStartsAtTheAncestor) {
    TypeRecord* base = Class("TBase");
    Symbol* baseGo = Member(base, kSymMethod, "Go");
    TypeRecord* foo = Class("TFoo", base);
    Member(foo, kSymMethod, "Go");
    // With no helper in force it is TFoo itself that the inherited lookup passes over, although
    // the search is asked to start there.
    EXPECT_EQ(ObjFldLookupEx(foo, HashName("Go"), "Go", main, kFldInherited), baseGo);
}

TEST_F(MembersTest, ConstructorsAreSkippedOnRequest) {
    TypeRecord* foo = Class("TFoo");
    Member(foo, kSymConstructor, "Create");
    TypeRecord* base = Class("TBase");
    Symbol* baseCreate = Member(base, kSymMethod, "Create");
    foo->st.ancestor = base;
    std::uint8_t h = HashName("Create");
    // The skip goes by the kind of the symbol and not by its name: the constructor in TFoo is
    // passed over, and the ordinary method of the same name in TBase is found.
    EXPECT_EQ(ObjFldLookupEx(foo, h, "Create", main, kFldSkipCtorDtor), baseCreate);
}

TEST_F(MembersTest, InterfaceLookupReachesInheritedInterfaces) {
    TypeRecord* base = NewInterfaceType(nullptr);
    DeclareType("IBase", base);
    Symbol* baseRun = Member(base, kSymMethod, "Run");
    TypeRecord* intf = NewInterfaceType(nullptr);
    DeclareType("IIntf", intf);
    // IBase is linked through the interface list and not as an ancestor, so
    // kFldNoAncestorInterfaces cuts the one path to Run.
    intf->st.interfaces = NewInterface(base);
    EXPECT_EQ(ObjFldLookup(intf, HashName("Run"), "Run", main), baseRun);
    EXPECT_EQ(ObjFldLookupEx(intf, HashName("Run"), "Run", main, kFldNoAncestorInterfaces), nullptr);
}

TEST_F(MembersTest, FindMemberMapsStorageAndTypesToTheirMembers) {
    TypeRecord* foo = Class("TFoo");
    Symbol* classVar = Member(foo, kSymClassVar, "Count");
    Symbol* storage = NewClassStaticVarSym(foo, "Count", StdType(kStdInteger), kVisPublic, 0);
    // A class variable has two symbols, the member and its storage. NewClassStaticVarSym is not
    // told of the member, so the test makes the link itself by keeping the storage's address in
    // the member's value; the searches below follow it in both directions.
    classVar->value = reinterpret_cast<std::uintptr_t>(storage);
    EXPECT_STREQ(storage->name, "TFoo.Count");
    EXPECT_EQ(storage->kind, kSymClassVarStorage);
    EXPECT_TRUE(storage->memberFlags & kMemberClass);
    EXPECT_EQ(GetContainerType(storage), foo);
    EXPECT_EQ(FindMember(foo, storage), classVar);
    EXPECT_EQ(FindStaticFieldFromVar(foo, storage), classVar);
    EXPECT_EQ(ImportClassStaticField(foo, classVar), storage);

    TypeRecord* nested = Class("TNested", nullptr, foo);
    EXPECT_EQ(FindMemberTypeSym(nested), nested->typeSym);
    EXPECT_EQ(FindMemberTypeSymByName(foo, "tnested"), nested->typeSym);
    // A type member has no storage to import, and asking for it ends in a fatal error, which
    // Protected reports as 1.
    EXPECT_EQ(Protected([&] { ImportClassStaticField(foo, nested->typeSym); }), 1);
}

TEST_F(MembersTest, DefaultPropertyOwnerIsFoundAlongTheAncestors) {
    TypeRecord* base = Class("TBase");
    base->st.defaultProp = Member(base, kSymProperty, "Items");
    TypeRecord* foo = Class("TFoo", base);
    // The answer is the type that holds the property, not the property and not the type the search
    // began with.
    EXPECT_EQ(FindDefaultPropOwnerType(foo), base);
    EXPECT_EQ(FindDefaultPropOwnerType(Class("TOther")), nullptr);
}

}  // namespace
