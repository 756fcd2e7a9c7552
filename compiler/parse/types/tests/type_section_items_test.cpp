// Type-section items: what is recorded, and what the end of a section does with the items.

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "declaration_fixture.h"
#include "forward_type_entries.h"
#include "generic_instances.h"
#include "members.h"
#include "memory.h"
#include "method_resolutions.h"
#include "name_hash.h"
#include "scanner.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_section_items.h"

namespace {

using ::testing::Contains;

// Fills the list of types gathered while a type section is open, then runs the passes that finish
// the section and checks what they did to the types. Tests work inside InTypeSection, enter types
// through Type or EnterTypeSectionItem, and call a pass directly. The compiler services used by
// the passes are replaced by lambdas without captures, so what they log or return lives in static
// variables that a test resets before use. The two helpers read the list and build a record with
// one method.
class TypeSectionItemsTest : public DeclarationTest {
protected:
    std::vector<TypeRecord*> Items() const {
        std::vector<TypeRecord*> out;
        // Follows the links from the head, which gives the types in the order they were entered.
        for (TypeSectionItem* i = gTypeSectionItemList; i; i = i->next) out.push_back(i->type);
        return out;
    }
    // A record of the given size holding a method with one const parameter of type param.
    TypeRecord* RecordWithMethod(const char* name, TypeRecord* param, Symbol** paramOut) {
        TypeRecord* r = Record(name);
        Symbol* m = Member(r, kSymMethod, "Take");
        Symbol* p = NewSymbol(kSymValParam, param, "Value");
        // The parameter is linked straight into the method's type, so paramOut is the very symbol
        // whose kind the end of the section may change.
        m->type->proc.params = p;
        *paramOut = p;
        return r;
    }
};

TEST_F(TypeSectionItemsTest, TypesMadeInASectionAreRecordedOnce) {
    InTypeSection([&] {
        TypeRecord* t = Type("array[1..2] of Byte");
        ASSERT_EQ(Items().size(), 2u);  // the subrange, then the array
        EXPECT_EQ(Items()[1], t);
        // Entering a type a second time gives back its existing item. The array is second in the
        // list, behind its subrange, so that item is the head's next, and the count stays at 2.
        TypeSectionItem* first = EnterTypeSectionItem(t, "Again", 9, 0);
        EXPECT_EQ(first, gTypeSectionItemList->next);
        EXPECT_EQ(Items().size(), 2u);
        // This record has no symbol to take a name from; the name and line of the item are the
        // ones passed in.
        TypeSectionItem* named = EnterTypeSectionItem(NewRecordType(nullptr), "Named", 12, kItemAggregate);
        EXPECT_STREQ(named->name, "Named");
        EXPECT_EQ(named->line, 12);
    });
}

TEST_F(TypeSectionItemsTest, NothingIsRecordedOutsideASection) {
    Type("set of 0..7");
    // Outside a section the call returns null, so a caller must not use the result unchecked.
    EXPECT_EQ(EnterTypeSectionItem(NewRecordType(nullptr), nullptr, 1, 0), nullptr);
    EXPECT_TRUE(Items().empty());
}

TEST_F(TypeSectionItemsTest, SectionIndexesExistOnlyWhileTheSectionEnds) {
    static std::vector<std::int32_t> seen;
    static std::vector<std::int32_t> lines;
    seen.clear();
    lines.clear();
    typeSectionServices.calcInstanceSize = [](TypeRecord* type, int mode) {
        EXPECT_EQ(mode, 1);
        // The lookup runs in the middle of the pass. A miss would be logged as -1, so the expected
        // 0 and 1 prove both that the types can be found and that they have their indexes by then.
        TypeSectionItem* item = FindTypeSectionItem(type);
        seen.push_back(item ? type->sectionIndex : -1);
        lines.push_back(scannerState.line);
    };
    InTypeSection([&] {
        TypeRecord* a = NewRecordType(nullptr);
        TypeRecord* b = NewRecordType(nullptr);
        EnterTypeSectionItem(a, "A", 3, kItemAggregate);
        EnterTypeSectionItem(b, "B", 5, kItemAggregate);
        // A line unlike those of the items. The pass sets the scanner's line to 3 and then 5 while
        // it handles A and B, and has to put 40 back afterwards.
        scannerState.line = 40;
        EndTypeSection();
        EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(lines, (std::vector<std::int32_t>{3, 5}));
        EXPECT_EQ(scannerState.line, 40);
        EXPECT_EQ(a->sectionIndex, 0);
        // B had index 1 during the pass and is back at 0. Index 0 therefore says nothing by itself
        // once the section has ended, and FindTypeSectionItem gives null.
        EXPECT_EQ(b->sectionIndex, 0);
        EXPECT_EQ(gTypeSectionItemListCount, 0);
        EXPECT_EQ(FindTypeSectionItem(b), nullptr);
        // Closing the list takes two steps in this order: EndTypeSection ends the lookups and
        // zeroes the count, and after FinalizeTypeSectionItems the head is null.
        FinalizeTypeSectionItems();
        EXPECT_EQ(gTypeSectionItemList, nullptr);
    });
}

TEST_F(TypeSectionItemsTest, LargeConstRecordParametersArePassedByReference) {
    // The records' sizes are set by hand; the layout must not recompute them from their (absent) fields.
    typeSectionServices.calcInstanceSize = [](TypeRecord*, int) {};
    InTypeSection([&] {
        TypeRecord* big = Record("TBig");
        SetTypeSize(big, 16);
        TypeRecord* small = Record("TSmall");
        SetTypeSize(small, 8);
        Symbol* bigParam = nullptr;
        Symbol* smallParam = nullptr;
        TypeRecord* user = RecordWithMethod("TUser", big, &bigParam);
        TypeRecord* other = RecordWithMethod("TOther", small, &smallParam);
        for (TypeRecord* t : {big, small, user, other}) EnterTypeSectionItem(t, nullptr, 1, kItemAggregate);
        EndTypeSection();
        // Both parameters began as value parameters. The one of 16 bytes has been turned into a
        // var parameter, the one of 8 bytes is left as it was.
        EXPECT_EQ(bigParam->kind, kSymVarParam);
        EXPECT_EQ(smallParam->kind, kSymValParam);
    });
}

TEST_F(TypeSectionItemsTest, ClassVariablesGetStorageOnce) {
    struct Link {
        Symbol* storage;
        std::int32_t section;
        std::int32_t size;
    };
    static std::vector<Link> links;
    links.clear();
    // The two section numbers differ so that the 2 expected below shows which one was chosen for
    // Count.
    typeSectionServices.uninitializedDataSection = 2;
    typeSectionServices.threadLocalSection = 3;
    typeSectionServices.genLinkSym = [](Symbol* s, std::int32_t section, std::uint8_t, std::int32_t size) {
        links.push_back({s, section, size});
    };
    InTypeSection([&] {
        TypeRecord* cls = Class("TCounter");
        Symbol* storage = NewClassStaticVarSym(cls, "Count", StdType(kStdInt64), kVisPublic, 0);
        Symbol* member = Member(cls, kSymClassVar, "Count");
        // A class variable's member symbol carries the address of its storage symbol in value. The
        // link must be made for the storage symbol, not for the member.
        member->value = reinterpret_cast<std::uintptr_t>(storage);
        TypeRecord* generic = Class("TGeneric");
        // Type parameters make this class generic. Its variable Shared is set up like Count but
        // must get no storage, which is why a single link is expected for the two classes.
        generic->gen.typeParams = NewSymbol(kSymType, nullptr, "T");
        Member(generic, kSymClassVar, "Shared")->value =
            reinterpret_cast<std::uintptr_t>(NewClassStaticVarSym(generic, "Shared", StdType(kStdInteger), 1, 0));
        EnterTypeSectionItem(cls, nullptr, 1, kItemAggregate);
        EnterTypeSectionItem(generic, nullptr, 2, kItemAggregate);
        FinalizeAggregateTypeDeclInTypeSection();
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].storage, storage);
        EXPECT_EQ(links[0].section, 2);
        // The size handed over is that of the variable's type, 8 bytes for Int64.
        EXPECT_EQ(links[0].size, 8);
    });
}

TEST_F(TypeSectionItemsTest, GenericInstancesAreMarkedThenReplaced) {
    static std::vector<TypeRecord*> marked;
    static TypeRecord* concrete = nullptr;
    marked.clear();
    concrete = NewRecordType(nullptr);
    typeSectionServices.updateInstantiatedTypeFlag = [](TypeRecord* t, int how) {
        EXPECT_EQ(how, 2);
        marked.push_back(t);
    };
    typeSectionServices.importGenericInstType = [](TypeRecord*, int) { return concrete; };
    InTypeSection([&] {
        TypeRecord* generic = NewRecordType(nullptr);
        TypeRecord* instance = NewGenericInstType(generic, NewTypeList(StdType(kStdInteger)));
        TypeRecord* pointer = NewPointerType(instance, nullptr);
        // The instance is not entered by hand; the pass reaches it through the base type of the
        // pointer.
        EnterTypeSectionItem(pointer, nullptr, 1, 0);
        // The passes run in this order. With 0 the instance is marked and the pointer still refers
        // to it; with 1 the pointer's base becomes the type that importGenericInstType returns.
        UpdateGenericTypesInTypeSection(0);
        EXPECT_EQ(marked, std::vector<TypeRecord*>{instance});
        EXPECT_EQ(pointer->ptr.baseType, instance);
        UpdateGenericTypesInTypeSection(1);
        EXPECT_EQ(pointer->ptr.baseType, concrete);
    });
}

TEST_F(TypeSectionItemsTest, ResolutionClausesFollowTheInstantiatedInterface) {
    static std::vector<TypeRecord*> marked;
    static TypeRecord* concrete = nullptr;
    marked.clear();
    concrete = NewInterfaceType(nullptr);
    // The concrete interface has a Run symbol of its own, so comparing pointers tells whether the
    // clause still names the generic's method.
    Symbol* concreteMethod = Member(concrete, kSymMethod, "Run");
    typeSectionServices.updateInstantiatedTypeFlag = [](TypeRecord* t, int) { marked.push_back(t); };
    typeSectionServices.importGenericInstType = [](TypeRecord*, int) { return concrete; };
    InTypeSection([&] {
        TypeRecord* generic = NewInterfaceType(nullptr);
        generic->gen.typeParams = NewSymbol(kSymType, nullptr, "T");
        // The parameter's type refers back to its symbol, so the symbol is made first and given
        // its type afterwards.
        generic->gen.typeParams->type = NewGenericParamType(generic->gen.typeParams, generic, nullptr);
        Symbol* method = Member(generic, kSymMethod, "Run");
        TypeRecord* instance = MakeGenericInstType(generic, NewTypeList(StdType(kStdInteger)), 0);
        TypeRecord* cls = Class("TRunner");
        InterfaceEntry* entry = NewInterface(instance);
        cls->st.interfaces = entry;
        // The checks below read the changes through this local, so the interface entry must refer
        // to this object itself, and it has to outlive both passes.
        MethodResolution resolution = {};
        resolution.interfaceMethod = method;
        // Pairs the type of T with the instance. The second pass has to leave this list null once
        // the clause names the concrete method.
        EnterTypeReplaceList(&resolution.replaceList, generic->gen.typeParams->type, instance);
        AddMethodResolutionRecord(entry, &resolution);
        EnterTypeSectionItem(cls, nullptr, 1, kItemAggregate);

        UpdateGenericTypesInTypeSection(0);
        // Contains is enough here, as the pass may mark other types besides this instance.
        EXPECT_THAT(marked, Contains(instance));
        EXPECT_EQ(resolution.interfaceMethod, method);
        UpdateGenericTypesInTypeSection(1);
        EXPECT_EQ(entry->interfaceType, concrete);
        EXPECT_EQ(resolution.interfaceMethod, concreteMethod);
        EXPECT_EQ(resolution.replaceList, nullptr);
    });
}

TEST_F(TypeSectionItemsTest, ForwardTypeEntries) {
    ForwardTypeEntry* list = nullptr;
    // The tail points at the link to be written next, at first the list head itself. The calls
    // take its address so that they can move it on, which keeps the entries in order.
    ForwardTypeEntry** tail = &list;
    TypeRecord* pointer = NewPointerType(nullptr, nullptr);
    // Makes TLater the current token. RecordForwardTypeId takes its name and hash from there,
    // while RecordForwardType leaves the name empty.
    Open("TLater");
    scannerState.line = 7;
    ForwardTypeEntry* named = RecordForwardTypeId(&tail, pointer, 1);
    ForwardTypeEntry* plain = RecordForwardType(&tail, pointer, 2);
    scannerState.line = 9;
    TypeRecord* copy = NewPointerType(nullptr, nullptr);
    // The copy takes its name and kind from the entry it copies, but the type from the argument
    // and the line from the scanner, hence 9 and not 7.
    ForwardTypeEntry* copied = RecordForwardTypeCopy(&tail, copy, named);
    EXPECT_EQ(list, named);
    EXPECT_EQ(named->next, plain);
    EXPECT_EQ(plain->next, copied);
    EXPECT_STREQ(named->name, "TLater");
    EXPECT_EQ(named->hash, HashName("TLater"));
    EXPECT_EQ(named->line, 7);
    EXPECT_EQ(named->kind, 1);
    EXPECT_EQ(named->scope, nullptr);
    EXPECT_STREQ(plain->name, "");
    EXPECT_EQ(plain->kind, 2);
    EXPECT_STREQ(copied->name, "TLater");
    EXPECT_EQ(copied->type, copy);
    EXPECT_EQ(copied->line, 9);
    EXPECT_EQ(copied->kind, 1);
}

}  // namespace
