// Type layout: records, objects, classes, arrays and generic types built through the symbol
// tables, laid out when their type section ends or asked for their sizes and offsets.

#include <gmock/gmock.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "attributes.h"
#include "declaration_fixture.h"
#include "generic_instances.h"
#include "interface_entries.h"
#include "members.h"
#include "method_resolutions.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "type_layout.h"
#include "type_records.h"
#include "type_section_items.h"
#include "variant_parts.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture that builds types directly in the symbol tables, with no source text. A test creates a
// type with Rec, Obj or Cls, adds members, calls Complete to put them in order, then calls LayOut
// and reads offsets, sizes and alignments back from the symbols and type records.
class TypeLayoutTest : public DeclarationTest {
protected:
    // Declares AlignAttribute and Double while the sys unit is current, then resumes main, so the
    // types a test declares afterwards go into main. The services table is reset first, so a test
    // starts with no hook installed.
    void SetUp() override {
        DeclarationTest::SetUp();
        typeLayoutServices = {};
        Resume(sys);
        alignAttribute = Class("AlignAttribute");
        doubleType = NewRealType(kRealDouble, 8, 0);
        DeclareType("Double", doubleType);
        Resume(main);
    }
    // Drops hooks a test may have installed, such as the counting one in
    // ARecordUsedByManyFieldsIsLaidOutOnce, before the base fixture tears down.
    void TearDown() override {
        typeLayoutServices = {};
        DeclarationTest::TearDown();
    }

    // The alignment information a declaration under {$A alignSwitch} records (0: packed).
    static void Declared(TypeRecord* t, int alignSwitch, bool old = false) {
        // Bit 0x80 is set in both cases, and the low bits carry the encoded switch. Switch 0
        // leaves them zero and is passed on as the packed flag in the third argument of
        // SetOrigAlignInfo. Bit 0x40 selects the old type layout.
        std::uint8_t info = alignSwitch ? static_cast<std::uint8_t>(0x80 | EncodeAlignCode_Func(alignSwitch)) : 0x80;
        if (old) info |= 0x40;
        SetOrigAlignInfo(t, info, alignSwitch == 0);
    }
    TypeRecord* Rec(const char* name, int alignSwitch, bool old = false) {
        TypeRecord* t = Record(name);
        Declared(t, alignSwitch, old);
        return t;
    }
    // Objects have no ancestor here. A test that needs one sets st.ancestor itself before calling
    // LayOut, because the VMT offset and the first free offset come from the ancestor.
    TypeRecord* Obj(const char* name, int alignSwitch) {
        TypeRecord* t = NewObjectType(nullptr);
        DeclareType(name, t);
        Declared(t, alignSwitch);
        return t;
    }
    TypeRecord* Cls(const char* name, TypeRecord* ancestor, int alignSwitch) {
        TypeRecord* t = Class(name, ancestor);
        Declared(t, alignSwitch);
        return t;
    }
    // Returns the symbol so that a test can read its offset after layout. Add fields in
    // declaration order and before Complete, which reverses the list exactly once.
    Symbol* Field(TypeRecord* t, const char* name, TypeRecord* type) {
        Symbol* f = Member(t, kSymField, name);
        f->type = type;
        return f;
    }
    // The binding goes straight into the flags: the tests use 0x40 for a method that introduces a
    // new virtual and 0x60 for an override. Where the method stands among the fields matters,
    // since the VMT pointer of an object is placed there.
    Symbol* Method(TypeRecord* t, const char* name, std::uint8_t binding) {
        Symbol* m = Member(t, kSymMethod, name);
        m->flags = binding;
        return m;
    }
    // Members are entered newest first; a finished declaration holds them in declaration order.
    static void Complete(TypeRecord* t) {
        Symbol* ordered = nullptr;
        for (Symbol* m = t->st.members; m;) {
            Symbol* next = m->next;
            m->next = ordered;
            ordered = m;
            m = next;
        }
        t->st.members = ordered;
    }
    // Records the types as the items of one type section and ends it.
    void LayOut(std::initializer_list<TypeRecord*> types) {
        // Protected must return 0 even in tests that expect diagnostics: a reported error has to
        // leave the layout running to its end, and the message is then checked through Errors().
        EXPECT_EQ(Protected([&] {
                      std::int32_t saved = symtabState.typeSectionState;
                      // Items are entered with the section state at 1, and the previous value is
                      // put back afterwards, so a test can call LayOut several times.
                      symtabState.typeSectionState = 1;
                      BeginTypeSection();
                      for (TypeRecord* t : types)
                          EnterTypeSectionItem(t, t->typeSym ? t->typeSym->name : nullptr, 1, kItemAggregate);
                      EndTypeSection();
                      FinalizeTypeSectionItems();
                      symtabState.typeSectionState = saved;
                  }),
                  0);
    }
    // Builds what an Align attribute on a declaration leaves behind: an integer constant as its
    // argument and alignAttribute as its type. The value is not checked here, so a test can pass
    // one that is no power of two.
    void AttachAlign(Symbol* sym, std::int64_t value) {
        Symbol* arg = NewSymbol(kSymConst, StdType(kStdInteger), "");
        arg->value = static_cast<std::uint64_t>(value);
        CustomAttribute* ca = NewCustomAttribute(nullptr, arg);
        ca->attrType = alignAttribute;
        SetCustomAttr(sym, ca);
    }
    // Layout stores a field's offset in the symbol's value, so this is meaningful only after
    // LayOut, or where a test has put an offset there itself.
    static std::int32_t At(const Symbol* field) { return static_cast<std::int32_t>(field->value); }
    // The low four bits of align hold a power of two: code 0 is 1 byte, 3 is 8 and 4 is 16. The
    // high four bits are masked off because classes keep their instance alignment there.
    static std::int32_t Align(const TypeRecord* t) { return 1 << (t->align & 0x0F); }
    // The bounds are inclusive, so -2..2 gives 5 elements. The count is worked out in 64 bits; if
    // the total size would pass 2147483647 bytes, the array is created with a count of 1, and
    // layout has to find the excess from the index range.
    TypeRecord* ArrayOf(TypeRecord* element, std::int64_t low, std::int64_t high) {
        TypeRecord* index = NewSubrangeType(StdType(kStdInteger), low, high);
        std::int64_t count = high - low + 1;
        return NewArrayType(index, element, count * element->size <= 2147483647 ? static_cast<std::int32_t>(count) : 1);
    }
    // Maps one letter of OracleCase::kinds to a field type. A letter without a case of its own
    // gives Double.
    TypeRecord* Kind(char k) {
        switch (k) {
            case 'b': return StdType(kStdByte);
            case 'w': return StdType(kStdWord);
            case 'i': return StdType(kStdInteger);
            case 'q': return StdType(kStdInt64);
            default: return doubleType;
        }
    }

    TypeRecord* alignAttribute = nullptr;
    TypeRecord* doubleType = nullptr;
};

// One expected layout: the $A setting, one letter per field as read by Kind, then the size, the
// alignment in bytes and the field offsets in declaration order.
struct OracleCase {
    int alignSwitch;
    const char* kinds;
    int size;
    int align;
    std::vector<int> offsets;
};

const OracleCase kOracle[] = {
#include "layout_oracle.inc"
};

TEST_F(TypeLayoutTest, RecordsAgreeWithTheNativeCompilerUnderEveryAlignmentSetting) {
    int n = 0;
    for (const OracleCase& c : kOracle) {
        // The running number gives each row a type name of its own (R0, R1 and so on), as all the
        // records are declared in the same test.
        std::string name = std::string("R").append(std::to_string(n++));
        TypeRecord* r = Rec(name.c_str(), c.alignSwitch);
        std::vector<Symbol*> fields;
        for (const char* k = c.kinds; *k; ++k)
            fields.push_back(Field(r, std::string("F").append(std::to_string(k - c.kinds)).c_str(), Kind(*k)));
        Complete(r);
        LayOut({r});
        std::vector<int> offsets;
        for (Symbol* f : fields) offsets.push_back(At(f));
        EXPECT_EQ(offsets, c.offsets) << "$A" << c.alignSwitch << " " << c.kinds;
        EXPECT_EQ(r->size, c.size) << "$A" << c.alignSwitch << " " << c.kinds;
        EXPECT_EQ(Align(r), c.align) << "$A" << c.alignSwitch << " " << c.kinds;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TypeLayoutTest, ByteThenInt64UnderEachSetting) {
    struct Case {
        int alignSwitch;
        int offset, size, align;
    };
    // The field gets the smaller of its natural alignment and the setting. Int64 goes to offset 8
    // under $A8, to 2 under $A2 and to 1 under $A1 or when packed. $A16 changes nothing, because
    // Int64 asks for only 8. The size is then rounded the same way: 2 + 8 = 10 under $A2.
    for (Case c : {Case{8, 8, 16, 8}, Case{2, 2, 10, 2}, Case{0, 1, 9, 1}, Case{1, 1, 9, 1}, Case{16, 8, 16, 8}}) {
        TypeRecord* r = Rec("R", c.alignSwitch);
        Field(r, "A", StdType(kStdByte));
        Symbol* b = Field(r, "B", StdType(kStdInt64));
        Complete(r);
        LayOut({r});
        EXPECT_EQ(At(b), c.offset) << c.alignSwitch;
        EXPECT_EQ(r->size, c.size) << c.alignSwitch;
        EXPECT_EQ(Align(r), c.align) << c.alignSwitch;
        // With no type arguments the query functions must agree with what layout stored in the
        // record.
        EXPECT_EQ(GetTypeSize(r, nullptr), c.size);
        EXPECT_EQ(GetTypeAlign(r, nullptr), c.align);
    }
}

TEST_F(TypeLayoutTest, AnAlignAttributePlacesItsFieldBeyondTheAlignmentLimit) {
    TypeRecord* r = Rec("R", 1);
    Field(r, "A", StdType(kStdByte));
    Symbol* b = Field(r, "B", StdType(kStdByte));
    AttachAlign(b, 16);
    Symbol* c = Field(r, "C", StdType(kStdInt64));
    Complete(r);
    LayOut({r});
    EXPECT_EQ(At(b), 16);
    EXPECT_EQ(At(c), 17);  // the $A1 limit still holds for the others
    EXPECT_EQ(GetAlignOfSymbol(b), 16);
    // This is the code of Int64's natural alignment, 8 bytes. The $A1 limit is applied when the
    // field is placed, not in this query.
    EXPECT_EQ(GetAlignCodeOfSymbol(c), 3);

    Symbol* odd = Field(Rec("S", 8), "X", StdType(kStdByte));
    AttachAlign(odd, 3);  // not a power of two: no alignment of its own
    EXPECT_EQ(GetAlignOfSymbol(odd), 1);
}

TEST_F(TypeLayoutTest, AnAlignDirectiveFixesTheRecordsAlignment) {
    TypeRecord* wide = Rec("TWide", 8);
    Field(wide, "A", StdType(kStdByte));
    Complete(wide);
    // Bit 0x10 marks the alignment as fixed by a directive, so layout keeps the code in align
    // instead of deriving one from the fields. The single byte is therefore padded to 16.
    wide->st.alignInfo |= 0x10;
    wide->align = 4;  // ALIGN 16
    LayOut({wide});
    EXPECT_EQ(Align(wide), 16);
    EXPECT_EQ(wide->size, 16);

    TypeRecord* eight = Rec("TEight", 8);
    Field(eight, "A", StdType(kStdWord));
    Complete(eight);
    // AlignRecordSize is called here without LayOut, so the unrounded size has to be set by hand.
    // The function rounds it, 2 to 8, and returns the alignment code rather than a byte count.
    SetTypeSize(eight, 2);
    eight->st.alignInfo |= 0x10;
    eight->align = 3;  // ALIGN 8
    EXPECT_EQ(AlignRecordSize(eight), 3);
    EXPECT_EQ(eight->size, 8);

    TypeRecord* packed = Rec("TPacked", 0);
    Field(packed, "A", StdType(kStdByte));
    Field(packed, "B", StdType(kStdInt64));
    Complete(packed);
    SetTypeSize(packed, 9);
    EXPECT_EQ(AlignRecordSize(packed), 0);
    EXPECT_EQ(packed->size, 9);
}

TEST_F(TypeLayoutTest, OldTypeLayoutKeepsASameTypeNeighbourWhereTheParserPutIt) {
    // Big takes 0 to 8 and Small ends at 9. The size rounds to 12 under the $A4 limit, yet the
    // recorded alignment is 8, so the size is not a multiple of the alignment. The neighbour test
    // below depends on that mismatch.
    TypeRecord* r = Rec("R", 4, true);
    Field(r, "Big", StdType(kStdInt64));
    Field(r, "Small", StdType(kStdByte));
    Complete(r);
    TypeRecord* s = Rec("S", 8, true);
    Symbol* first = Field(s, "X", r);
    Symbol* second = Field(s, "Y", r);
    // Stands for the offset given while parsing. The old layout keeps 12, directly behind X, and Z
    // follows at 12 + 12 = 24. Aligning Y to 8 would have moved it to 16.
    second->value = 12;
    Symbol* after = Field(s, "Z", StdType(kStdByte));
    Complete(s);
    LayOut({r, s});
    EXPECT_EQ(r->size, 12);
    EXPECT_EQ(Align(r), 8);
    EXPECT_EQ(At(first), 0);
    EXPECT_EQ(At(second), 12);
    EXPECT_EQ(At(after), 24);

    // Without the old layout the same neighbour moves to its alignment.
    TypeRecord* t = Rec("T", 8);
    Field(t, "X", r);
    Symbol* moved = Field(t, "Y", r);
    moved->value = 12;
    Complete(t);
    LayOut({t});
    EXPECT_EQ(At(moved), 16);
}

TEST_F(TypeLayoutTest, VariantBranchesStartTogetherAndTheLongestSetsTheSize) {
    // record A: Byte; case T: Byte of 0, 1: (X: Int64); 2: (Y: Word; Z: Int64) end, under $A8
    TypeRecord* r = Rec("R", 8);
    Symbol* a = Field(r, "A", StdType(kStdByte));
    Symbol* tag = Field(r, "T", StdType(kStdByte));
    Symbol* x = Field(r, "X", StdType(kStdInt64));
    Symbol* y = Field(r, "Y", StdType(kStdWord));
    Symbol* z = Field(r, "Z", StdType(kStdInt64));
    Complete(r);
    // The branches start at 8, the first offset after T that suits the widest branch field. X ends
    // at 16. Y also starts at 8 and ends at 10, Z moves up to 16 and ends at 24, which becomes the
    // record's size.
    auto* first = static_cast<VariantPart*>(NewAlloc(sizeof(VariantPart)));
    auto* second = static_cast<VariantPart*>(NewAlloc(sizeof(VariantPart)));
    // Labels and parts are chained newest first, like members before Complete. Labels 0 and 1
    // point to the same part. In the values below, the fourth is the member just before the
    // branch's first field, the fifth the tag field and the last the number of fields in the
    // branch.
    auto* l2 = static_cast<VariantLabel*>(NewAlloc(sizeof(VariantLabel)));
    auto* l1 = static_cast<VariantLabel*>(NewAlloc(sizeof(VariantLabel)));
    auto* l0 = static_cast<VariantLabel*>(NewAlloc(sizeof(VariantLabel)));
    *l0 = {0, nullptr, first, tag, tag, 1};
    *l1 = {1, l0, first, tag, tag, 1};
    *l2 = {2, l1, second, x, tag, 2};
    second->next = first;
    r->st.rec.variantParts = second;
    r->st.rec.variantTags = l2;
    LayOut({r});
    EXPECT_EQ(At(a), 0);
    EXPECT_EQ(At(tag), 1);
    EXPECT_EQ(At(x), 8);
    EXPECT_EQ(At(y), 8);
    EXPECT_EQ(At(z), 16);
    EXPECT_EQ(first->endOffset, 16);
    EXPECT_EQ(second->endOffset, 24);
    EXPECT_EQ(r->size, 24);
    EXPECT_EQ(Align(r), 8);
    EXPECT_EQ(GetUnionAlign(r, l2, nullptr), 8);
}

TEST_F(TypeLayoutTest, AVariantPartStartsAtItsOwnAlignmentOrAtFourUnderTheOldLayout) {
    // record A: Byte; case Byte of 0: (W: Word) end, under $A8 without and with the old layout
    for (bool old : {false, true}) {
        TypeRecord* r = Rec(old ? "TOld" : "TNew", 8, old);
        Symbol* a = Field(r, "A", StdType(kStdByte));
        Symbol* w = Field(r, "W", StdType(kStdWord));
        Complete(r);
        // This variant part has no tag field, so the label's tag is null, while A is still named
        // as the member that comes before the branch.
        auto* branch = static_cast<VariantPart*>(NewAlloc(sizeof(VariantPart)));
        auto* label = static_cast<VariantLabel*>(NewAlloc(sizeof(VariantLabel)));
        *label = {0, nullptr, branch, a, nullptr, 1};
        r->st.rec.variantParts = branch;
        r->st.rec.variantTags = label;
        LayOut({r});
        // A ends at 1. The new layout moves on to 2, the alignment of W; the old one moves on to
        // 4, although W needs only 2. Both sizes are then rounded to 2, giving 4 and 6.
        EXPECT_EQ(At(w), old ? 4 : 2) << old;
        EXPECT_EQ(r->size, old ? 6 : 4) << old;
    }
}

TEST_F(TypeLayoutTest, ANestedVariantPartSizesItsOuterBranch) {
    // record case A: Byte of 0: (case B: Byte of 1: (X: Word)) end, under $A8
    TypeRecord* r = Rec("R", 8);
    Symbol* a = Field(r, "A", StdType(kStdByte));
    Symbol* b = Field(r, "B", StdType(kStdByte));
    Symbol* x = Field(r, "X", StdType(kStdWord));
    Complete(r);
    // The outer part takes its alignment from X, the Word in the nested part, so even the Byte B
    // starts at 2 instead of 1. B ends at 3, the inner part starts at 4, and its end of 6 is
    // carried out to the outer branch and the record.
    auto* outer = static_cast<VariantPart*>(NewAlloc(sizeof(VariantPart)));
    auto* inner = static_cast<VariantPart*>(NewAlloc(sizeof(VariantPart)));
    // The outer label counts 0 fields, because the branch holds only the nested part. The inner
    // part is reached through nestedVariants and nestedLabels, not through the record's own lists.
    auto* outerLabel = static_cast<VariantLabel*>(NewAlloc(sizeof(VariantLabel)));
    auto* innerLabel = static_cast<VariantLabel*>(NewAlloc(sizeof(VariantLabel)));
    *outerLabel = {0, nullptr, outer, a, a, 0};
    *innerLabel = {1, nullptr, inner, b, b, 1};
    outer->nestedVariants = inner;
    outer->nestedLabels = innerLabel;
    r->st.rec.variantParts = outer;
    r->st.rec.variantTags = outerLabel;
    LayOut({r});
    EXPECT_EQ(At(a), 0);
    EXPECT_EQ(At(b), 2);
    EXPECT_EQ(At(x), 4);
    EXPECT_EQ(inner->endOffset, 6);
    EXPECT_EQ(outer->endOffset, 6);
    EXPECT_EQ(r->size, 6);
    EXPECT_EQ(Align(r), 2);
}

TEST_F(TypeLayoutTest, AnObjectsVmtPointerLiesAtItsFirstNewVirtualMethod) {
    TypeRecord* o = Obj("TObj", 8);
    Field(o, "A", StdType(kStdInteger));
    Field(o, "B", StdType(kStdInteger));
    // Declared between B and C, so the pointer goes at 8, behind the two integers, and pushes C
    // back. With a 4-byte pointer, C lies at 12 and the size is 16.
    Method(o, "Virt", 0x40);
    Symbol* c = Field(o, "C", StdType(kStdInteger));
    Complete(o);
    LayOut({o});
    const std::int32_t ptr = StdType(kStdPointer)->size;
    EXPECT_EQ(o->st.cls.vmtOffset, 8);
    EXPECT_EQ(At(c), 8 + ptr);
    EXPECT_EQ(o->size, 12 + ptr);
    EXPECT_EQ(GetVmtPtrOff(o, nullptr), 8);

    // An override brings no pointer of its own; a descendant keeps its ancestor's.
    TypeRecord* d = Obj("TDerived", 8);
    d->st.ancestor = o;
    Method(d, "Virt", 0x60);
    Symbol* e = Field(d, "E", StdType(kStdByte));
    Complete(d);
    LayOut({d});
    EXPECT_EQ(d->st.cls.vmtOffset, 8);
    EXPECT_EQ(At(e), 12 + ptr);

    // An override with no ancestor to supply a pointer leaves vmtOffset at -1, meaning none, and
    // the first field stays at 0.
    TypeRecord* plain = Obj("TPlain", 8);
    Method(plain, "Virt", 0x60);
    Symbol* f = Field(plain, "F", StdType(kStdInteger));
    Complete(plain);
    LayOut({plain});
    EXPECT_EQ(plain->st.cls.vmtOffset, -1);
    EXPECT_EQ(At(f), 0);
}

TEST_F(TypeLayoutTest, AClassKeepsItsInstanceAlignmentApartFromItsOwn) {
    TypeRecord* base = Cls("TBase", nullptr, 8);
    Field(base, "A", StdType(kStdByte));
    Method(base, "Destroy", 0x40);
    Complete(base);
    TypeRecord* c = Cls("TChild", base, 8);
    Symbol* b = Field(c, "B", StdType(kStdWord));
    Complete(c);
    LayOut({base, c});
    // A takes the first byte of the base, so the VMT pointer moves up to the next pointer boundary
    // and the base ends at 2 * ptr. B starts there, and its two bytes are rounded up to a third
    // pointer.
    const std::int32_t ptr = StdType(kStdPointer)->size;
    EXPECT_EQ(base->st.cls.vmtOffset, ptr);
    EXPECT_EQ(base->st.cls.instanceSize, 2u * ptr);
    EXPECT_EQ(At(b), 2 * ptr);
    EXPECT_EQ(c->st.cls.instanceSize, 3u * ptr);  // rounded to the pointer
    EXPECT_EQ(c->st.cls.vmtOffset, ptr);
    // The high four bits of align hold the alignment of the instance, the low four that of the
    // class type itself, which is a reference and so aligned like a pointer.
    EXPECT_EQ(c->align >> 4, StdType(kStdPointer)->align & 0x0F);
    EXPECT_EQ(c->align & 0x0F, StdType(kStdPointer)->align & 0x0F);
    EXPECT_EQ(GetInstanceSize(c, nullptr), 3 * ptr);
    EXPECT_EQ(GetFieldOffset(c, b, nullptr, nullptr), 2 * ptr);

    // A class declared after its section's layout rounds its instance size itself.
    TypeRecord* late = Cls("TLate", nullptr, 8);
    Field(late, "A", StdType(kStdByte));
    Complete(late);
    // Set by hand to the end of the single Byte field, as LayOut is not run for this class.
    // AlignClassSize rounds it to the pointer size and fills the instance alignment code.
    late->st.cls.instanceSize = 1;
    AlignClassSize(late);
    EXPECT_EQ(late->st.cls.instanceSize, static_cast<std::uint32_t>(ptr));
    EXPECT_EQ(late->align >> 4, StdType(kStdPointer)->align & 0x0F);
}

TEST_F(TypeLayoutTest, AnInterfaceAndOneDerivedFromItShareASlot) {
    TypeRecord* ia = NewInterfaceType(nullptr);
    DeclareType("IA", ia);
    TypeRecord* ib = NewInterfaceType(nullptr);
    DeclareType("IB", ib);
    ib->st.ancestor = ia;
    TypeRecord* ic = NewInterfaceType(nullptr);
    DeclareType("IC", ic);
    TypeRecord* base = Cls("TBase", nullptr, 8);
    Method(base, "Destroy", 0x40);
    Complete(base);
    // IB descends from IA, so one slot serves both entries, while the unrelated IC needs another.
    // The base fills the first pointer with its VMT, so the slots follow at ptr and 2 * ptr.
    TypeRecord* c = Cls("TImpl", base, 8);
    InterfaceEntry* forB = NewInterface(ib);
    InterfaceEntry* forA = NewInterface(ia);
    InterfaceEntry* forC = NewInterface(ic);
    forB->next = forA;
    forA->next = forC;
    c->st.interfaces = forB;
    LayOut({base, c});
    const std::int32_t ptr = StdType(kStdPointer)->size;
    EXPECT_EQ(InterfaceSlotOffsetOf(forB), ptr);
    EXPECT_EQ(InterfaceSlotOffsetOf(forA), ptr);
    EXPECT_EQ(InterfaceSlotOffsetOf(forC), 2 * ptr);
    EXPECT_EQ(c->st.cls.instanceSize, 3u * ptr);
}

TEST_F(TypeLayoutTest, AnInterfaceDelegatedToAPropertyTakesNoSlotAndRefusesResolutions) {
    TypeRecord* ia = NewInterfaceType(nullptr);
    DeclareType("IA", ia);
    TypeRecord* c = Cls("TImpl", nullptr, 8);
    Symbol* property = Member(c, kSymProperty, "Inner");
    property->type = ia;
    Complete(c);
    InterfaceEntry* entry = NewInterface(ia);
    // The property supplies the interface, so the instance needs no slot for it. The class has no
    // fields or virtual methods either, which leaves its instance size at 0. The resolution
    // attached below must then be refused with an error.
    SetImplementsProperty(entry, property);
    auto* resolution = static_cast<MethodResolution*>(NewAlloc(sizeof(MethodResolution)));
    AddMethodResolutionRecord(entry, resolution);
    c->st.interfaces = entry;
    LayOut({c});
    EXPECT_THAT(Errors(), ElementsAre("E2264 Cannot have method resolutions for interface 'IA'"));
    EXPECT_EQ(c->st.cls.instanceSize, 0u);
}

TEST_F(TypeLayoutTest, ARecordContainingItselfIsReportedAndTheLayoutEnds) {
    TypeRecord* r = Rec("R", 8);
    // The field's type is the record now being laid out, so following it without a check would
    // never end. The test asks for a single error and a size that is not negative.
    Field(r, "Self", r);
    Field(r, "A", StdType(kStdInteger));
    Complete(r);
    LayOut({r});
    EXPECT_THAT(Errors(), ElementsAre("E2564 Undefined type 'R'"));
    EXPECT_GE(r->size, 0);
}

TEST_F(TypeLayoutTest, TypesOfOneSectionAreLaidOutInAnyOrder) {
    TypeRecord* later = Rec("TLater", 8);
    TypeRecord* first = Rec("TFirst", 8);
    Symbol* holder = Field(first, "X", later);
    Symbol* after = Field(first, "B", StdType(kStdByte));
    Complete(first);
    Field(later, "A", StdType(kStdInt64));
    Field(later, "C", StdType(kStdByte));
    Complete(later);
    // TFirst is entered first although it holds a TLater, so TLater has to be laid out on demand.
    // Its 9 bytes round to 16 before B is placed behind it, and TFirst ends at 17, rounded to 24.
    LayOut({first, later});
    EXPECT_EQ(later->size, 16);
    EXPECT_EQ(At(holder), 0);
    EXPECT_EQ(At(after), 16);
    EXPECT_EQ(first->size, 24);
    EXPECT_EQ(Align(first), 8);
}

TEST_F(TypeLayoutTest, ARecordUsedByManyFieldsIsLaidOutOnce) {
    // The hook below captures nothing, so the counter has to be static to be reachable from it. It
    // is cleared because a static keeps its contents if the test is run again in the same process.
    static std::map<Symbol*, int> asked;
    asked.clear();
    typeLayoutServices.alignAttributeValue = [](Symbol* sym) {
        ++asked[sym];
        return 0;
    };
    TypeRecord* shared = Rec("TShared", 8);
    Symbol* inner = Field(shared, "S", StdType(kStdInt64));
    Complete(shared);
    std::vector<TypeRecord*> holders;
    for (const char* name : {"H1", "H2", "H3"}) {
        TypeRecord* h = Rec(name, 8);
        Field(h, "A", StdType(kStdByte));
        Field(h, "B", shared);
        Complete(h);
        holders.push_back(h);
    }
    LayOut({shared, holders[0], holders[1], holders[2]});
    // The alignment hook is asked for a field whenever its record is laid out, so a count of 1
    // shows that the three holders reused the finished layout of TShared.
    EXPECT_EQ(asked[inner], 1);
    for (TypeRecord* h : holders) EXPECT_EQ(h->size, 16);
}

TEST_F(TypeLayoutTest, AnEnclosingTypeUsedByItsNestedTypeIsNotYetComplete) {
    // The nested type's section ends while the enclosing record is still being declared.
    TypeRecord* outer = Rec("TOuter", 8);
    TypeRecord* inner = Rec("TInner", 8);
    // The outer link together with a record that was never entered for layout makes this an
    // incomplete type and not a recursive one, hence a different message from the one for a record
    // containing itself.
    inner->outerType = outer;
    Field(inner, "Back", outer);
    Complete(inner);
    LayOut({inner});
    EXPECT_THAT(Errors(), ElementsAre("E2086 Type 'TOuter' is not yet completely defined"));
}

TEST_F(TypeLayoutTest, SizesPastTwoGigabytesAreReportedWithoutNegativeOffsets) {
    // The range 0..2147483647 has 2147483648 elements, one byte more than a signed 32-bit size can
    // hold. ArrayOf passes a count of 1 for it, and the size stays 1 after the error.
    TypeRecord* huge = ArrayOf(StdType(kStdByte), 0, 2147483647);
    LayOut({huge});
    EXPECT_THAT(Errors(), ElementsAre("E2100 Data type too large: exceeds 2 GB"));
    EXPECT_EQ(huge->size, 1);

    // The second half expects the same message text again, so both the collected messages and the
    // suppression cache are emptied first.
    host.messages.clear();
    ClearMultipleMessageSupressionCache();
    // At 2147483633 bytes the array itself still fits. B is aligned to 2147483640 and would end at
    // 2147483648, so the overflow happens inside the record. Counting then resumes as if B were at
    // 0, which puts C at 8.
    TypeRecord* big = ArrayOf(StdType(kStdByte), 0, 2147483632);
    TypeRecord* r = Rec("R", 8);
    Symbol* a = Field(r, "A", big);
    Symbol* b = Field(r, "B", StdType(kStdInt64));
    Symbol* c = Field(r, "C", StdType(kStdInteger));
    Complete(r);
    LayOut({big, r});
    EXPECT_THAT(Errors(), ElementsAre("E2100 Data type too large: exceeds 2 GB"));
    for (Symbol* f : {a, b, c}) EXPECT_GE(At(f), 0) << f->name;
    EXPECT_GE(r->size, 0);
    EXPECT_EQ(At(c), 8);  // after the overflow, the layout goes on as if the field stood at 0
}

TEST_F(TypeLayoutTest, ArraysTakeTheirElementsAlignment) {
    struct Case {
        TypeRecord* element;
        std::int64_t low, high;
        std::int32_t size, align;
    };
    // Under $A4 the record is 12 bytes with alignment 4, so an array of two takes 24 bytes and is
    // aligned to 4, not to the 8 of its Int64 field.
    TypeRecord* rec = Rec("TElem", 4);
    Field(rec, "A", StdType(kStdInt64));
    Field(rec, "B", StdType(kStdByte));
    Complete(rec);
    LayOut({rec});
    for (Case c : {Case{StdType(kStdWord), 1, 3, 6, 2}, Case{StdType(kStdInt64), -2, 2, 40, 8}, Case{rec, 0, 1, 24, 4},
                   Case{StdType(kStdByte), 0, 0, 1, 1}}) {
        TypeRecord* t = ArrayOf(c.element, c.low, c.high);
        // Cleared so that the alignment checked below can come only from the layout and not from
        // the array's creation.
        t->align = 0;
        LayOut({t});
        EXPECT_EQ(t->size, c.size);
        EXPECT_EQ(Align(t), c.align);
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TypeLayoutTest, GenericRecordsAreLaidOutUnderTheirArguments) {
    TypeRecord* pair = Rec("TPair", 8);
    Symbol* k = NewSymbol(kSymType, nullptr, "K");
    Symbol* v = NewSymbol(kSymType, nullptr, "V");
    k->type = NewGenericParamType(k, pair, nullptr);
    v->type = NewGenericParamType(v, pair, nullptr);
    // The parameters are linked K then V, and the argument list below has the same order, so K
    // becomes Byte and V becomes Int64. Second then lies at 8 and the size is 16.
    k->next = v;
    pair->gen.typeParams = k;
    Field(pair, "First", k->type);
    Symbol* second = Field(pair, "Second", v->type);
    Complete(pair);
    TypeList* args = NewTypeList(StdType(kStdByte));
    args->next = NewTypeList(StdType(kStdInt64));

    EXPECT_EQ(GetTypeSize(pair, args), 16);
    EXPECT_EQ(GetTypeAlign(pair, args), 8);
    TypeRecord* replaced = nullptr;
    // Besides the offset, the call hands back the field's type with the parameter replaced, here
    // Int64 for V.
    EXPECT_EQ(GetFieldOffset(pair, second, args, &replaced), 8);
    EXPECT_EQ(replaced, StdType(kStdInt64));

    TypeRecord* instance = MakeGenericInstType(pair, args, 0);
    // The instance carries its own arguments, so none are passed here. UpdateTypeSize then stores
    // the result in the type record.
    EXPECT_EQ(GetTypeSize(instance, nullptr), 16);
    UpdateTypeSize(instance);
    EXPECT_EQ(instance->size, 16);
    EXPECT_EQ(Align(instance), 8);
    TypeList* words = NewTypeList(StdType(kStdWord));
    words->next = NewTypeList(StdType(kStdWord));
    TypeRecord* holder = Rec("THolder", 8);
    Field(holder, "A", StdType(kStdByte));
    // With two Words the pair takes 4 bytes aligned to 2, so P lies at 2 behind the Byte and the
    // holder ends at 6. The same generic record thus gives a different layout for each argument
    // list.
    Symbol* p = Field(holder, "P", MakeGenericInstType(pair, words, 0));
    Complete(holder);
    LayOut({holder});
    EXPECT_EQ(At(p), 2);
    EXPECT_EQ(holder->size, 6);
    EXPECT_EQ(Align(holder), 2);
}

TEST_F(TypeLayoutTest, AFieldSelectorLeadsToTheSelectedElement) {
    TypeRecord* r = Rec("R", 8);
    Field(r, "A", StdType(kStdByte));
    TypeRecord* words = ArrayOf(StdType(kStdWord), 0, 3);
    Field(r, "B", words);
    Symbol* carrier = Field(r, "", StdType(kStdWord));
    // The selectors chain from the outside in: field B first, then its element 2. B starts at 2
    // and each Word takes 2 bytes, so the carrier lies at 2 + 2 * 2 = 6, inside B.
    FieldSelector* byName = NewFieldSelectorByName(words, HashName("B"), "B");
    byName->next = NewFieldSelectorByIndex(StdType(kStdWord), 2);
    SetFieldSelectorAttr(carrier, byName);
    Complete(r);
    LayOut({r});
    EXPECT_EQ(At(carrier), 6);
    EXPECT_EQ(r->size, 10);  // the carrier takes no room
    EXPECT_EQ(CalcFieldSelectorOffset(r, carrier, nullptr), 6);
}

TEST_F(TypeLayoutTest, UpdateTypeSizeStoresSizeAndAlignment) {
    // A generic record is laid out afresh whenever it is asked about.
    TypeRecord* r = Rec("R", 4);
    Symbol* t = NewSymbol(kSymType, nullptr, "T");
    t->type = NewGenericParamType(t, r, nullptr);
    // The parameter alone makes the record generic; no field uses it. UpdateTypeSize therefore
    // works without LayOut: B goes to 4 under the $A4 limit and the record ends at 12.
    r->gen.typeParams = t;
    Field(r, "A", StdType(kStdWord));
    Field(r, "B", StdType(kStdInt64));
    Complete(r);
    UpdateTypeSize(r);
    EXPECT_EQ(r->size, 12);
    EXPECT_EQ(Align(r), 4);
}

}  // namespace
