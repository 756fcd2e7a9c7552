// Link attributes kept in one list ordered by form, their removal and release, and the special
// linker symbols.

#include "emission_fixture.h"
#include "link_attributes.h"
#include "linker_fixed_symbols.h"
#include "lookup_services.h"
#include "symbol.h"
#include "unit.h"

namespace {

class LinkAttrTest : public EmissionTest {
protected:
    void SetUp() override {
        EmissionTest::SetUp();
        // Starts the list active, since an inactive one would not take the attributes that the
        // tests make.
        InitLinkAttrs(1);
    }
    void TearDown() override {
        // A test may have freed the list itself. It has to go before the base class ends the unit,
        // because it hangs on the unit's symbols.
        if (linkAttrsActive) FreeLinkAttrs();
        EmissionTest::TearDown();
    }
    // Follows a single chain from rootlink through all the forms, so the names show both the order
    // of the forms and the order within each.
    static std::vector<std::string> Walk() {
        std::vector<std::string> names;
        for (LinkAttr* a = rootlink; a; a = a->nextInForm) names.push_back(a->symbol->name);
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(LinkAttrTest, EachAttributeLandsAtTheFrontOfItsFormsPart) {
    Symbol* s3 = Sym("first3");
    Symbol* s1 = Sym("one");
    Symbol* t3 = Sym("second3");
    Symbol* s0 = Sym("zero");
    // The second symbol of form 3 goes ahead of the first but stays behind form 1, and form 0
    // moves to the head of the list although it comes last.
    for (auto [sym, form] : {std::pair{s3, 3}, {s1, 1}, {t3, 3}, {s0, 0}})
        NewLinkAttr(sym, static_cast<std::uint8_t>(form));
    EXPECT_EQ(Walk(), (Names{"zero", "one", "second3", "first3"}));
    EXPECT_EQ(linkAttrs[3].count, 2);
    EXPECT_EQ(linkAttrs[0].count, 1);
    // The same form again is the same attribute; removing ones keeps every form's part in place.
    EXPECT_EQ(NewLinkAttr(t3, 3), static_cast<LinkAttr*>(t3->attributes));
    // "zero" is the head of the whole list and "second3" the head of a form that has another
    // entry, so both rootlink and the start of form 3 have to move on.
    RemoveLinkAttr(static_cast<LinkAttr*>(s0->attributes));
    RemoveLinkAttr(static_cast<LinkAttr*>(t3->attributes));
    EXPECT_EQ(Walk(), (Names{"one", "first3"}));
    Symbol* s2 = Sym("two");
    // Form 2 has had no entry so far and form 0 has become empty again: the new ones must find
    // their places from the neighbouring forms.
    NewLinkAttr(s2, 2);
    NewLinkAttr(Sym("zero2"), 0);
    EXPECT_EQ(Walk(), (Names{"zero2", "one", "two", "first3"}));
    EXPECT_EQ(linkAttrs[3].count, 1);
    // Freed: every symbol loses its attribute.
    FreeLinkAttrs();
    EXPECT_EQ(s3->attributes, nullptr);
    EXPECT_EQ(s2->attributes, nullptr);
    EXPECT_EQ(rootlink, nullptr);
    EXPECT_FALSE(linkAttrsActive);
}

TEST_F(LinkAttrTest, MisuseIsAnInternalError) {
    Symbol* s = Sym("S");
    LinkAttr* a = NewLinkAttr(s, 1);
    // A symbol holds one link attribute: asking again with the same form returns it, another form
    // is an error.
    EXPECT_EQ(ErrorOf([&] { NewLinkAttr(s, 2); }), "F2084 Internal Error: LA96");
    EXPECT_EQ(ErrorOf([] { NewLinkAttr(nullptr, 2); }), "F2084 Internal Error: LA93");
    EXPECT_EQ(ErrorOf([] { InitLinkAttrs(1); }), "F2084 Internal Error: LA51");
    RemoveLinkAttr(a);
    EXPECT_EQ(ErrorOf([&] { RemoveLinkAttr(a); }), "F2084 Internal Error: LA117");
    // Another attribute put in front of the link attribute on its symbol.
    Symbol* t = Sym("T");
    NewLinkAttr(t, 0);
    // Now t->attributes leads to the foreign attribute and the link attribute is second, which
    // FreeLinkAttrs does not accept.
    Attribute other{t->attributes, 3};
    t->attributes = &other;
    EXPECT_EQ(ErrorOf([] { FreeLinkAttrs(); }), "F2084 Internal Error: LA157");
    // The foreign attribute is a local of this test, so the symbol must let go of it before the
    // test ends.
    t->attributes = nullptr;
    InitLinkAttrs(0);
    EXPECT_EQ(ErrorOf([] { NewLinkAttr(nullptr, 0); }), "F2084 Internal Error: LA93") << "inactive";
}

TEST_F(LinkAttrTest, ACountOfZeroCannotFall) {
    LinkAttr* a = NewLinkAttr(Sym("S"), 4);
    // The count is made to disagree with the list, which still holds the attribute. Removal has to
    // report this instead of counting below zero.
    linkAttrs[4].count = 0;
    EXPECT_EQ(ErrorOf([&] { RemoveLinkAttr(a); }), "F2084 Internal Error: LA132");
}

// The image base names are SysInit's symbols when it declares them; the other two keep their
// addresses in the table.
TEST_F(EmissionTest, SpecialSymbolsTakeTheirAddresses) {
    EXPECT_STREQ(specialLinkerSyms.names[0], "_SysinitResSym");
    EXPECT_STREQ(specialLinkerSyms.names[1], "_GLOBAL_OFFSET_TABLE_");
    EXPECT_STREQ(specialLinkerSyms.names[2], "ImageBase");
    EXPECT_STREQ(specialLinkerSyms.names[3], "__ImageBase");
    Symbol* imageBase = Sym("__ImageBase", kSymVar);
    imageBase->flags = kSymFlagInterface;
    // Linked in at the front of its hash bucket, where a lookup by name in the unit finds it.
    imageBase->hashNext = unit->symTab[imageBase->hash];
    unit->symTab[imageBase->hash] = imageBase;
    UnitRecord* savedSysInit = sysinitUnit;
    sysinitUnit = unit;
    // SysInit is the test's unit by now, so the lookup finds __ImageBase and leaves ImageBase,
    // which the unit does not declare, null.
    SpecialSym_init();
    EXPECT_EQ(specialLinkerSyms.syms[2], nullptr);
    EXPECT_EQ(specialLinkerSyms.syms[3], imageBase);
    // The index is the position in the names above. With a symbol found, the address goes into its
    // value and the table entry stays 0; without one it goes into the table.
    SpecialSym_setAddr(2, 0x400000);
    SpecialSym_setAddr(3, 0x400000);
    SpecialSym_setAddr(1, 0x1234);
    EXPECT_EQ(specialLinkerSyms.addrs[2], 0x400000u);
    EXPECT_EQ(imageBase->value, 0x400000u);
    EXPECT_EQ(specialLinkerSyms.addrs[3], 0u);
    EXPECT_EQ(specialLinkerSyms.addrs[1], 0x1234u);
    SpecialSym_shutdown();
    EXPECT_EQ(specialLinkerSyms.syms[3], nullptr);
    EXPECT_EQ(specialLinkerSyms.addrs[2], 0u);
    // The test's unit ends with the test, so the global must not go on pointing to it.
    sysinitUnit = savedSysInit;
}

}  // namespace
