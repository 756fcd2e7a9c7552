// Symbol entries of compiled-unit images: every kind a symbol list holds comes back field by field
// and writes the same bytes again; routines in their three forms, constants of every value kind,
// attribute lists, and damaged entries that are refused without a read past the image.

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

#include "attributes.h"
#include "constant_values.h"
#include "memory.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_coder.h"
#include "unit_image.h"
#include "unit_image_fixture.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_integers.h"
#include "unit_entry_fixture.h"
#include "unit_symbol_entries.h"

// Builds units in memory, writes them as images, reads them back and compares symbols, types,
// attributes and bytes. The tag test comes first because the later tests find entries by tag, such
// as 32 for a variable or 40 for a routine. One large unit from RichUnit serves both the round
// trip and the damage test, while the small tests check single rules of routine forms, version
// words, constants, attribute lists and aliases. Calls that may fail leave their outcome in
// trapResult or a null unit, which is checked before the result is used.
TEST_F(UnitSymbolEntriesTest, TagsOfTheKinds) {
    const std::uint8_t tags[kSymKindCount] = {32, 33, 34, 35, 36, 50, 55, 37, 38, 39, 40, 0,  52, 41,
                                              44, 45, 46, 47, 48, 49, 42, 43, 0,  51, 0,  53, 54};
    for (std::uint8_t k = 0; k < kSymKindCount; ++k) {
        EXPECT_EQ(tagOfKind(k), tags[k]) << int(k);
        // A 0 in the table marks a kind without a tag. The way back is skipped for it, since tag 0
        // maps to kSymKindCount, which stands for no kind.
        if (tags[k]) {
            EXPECT_EQ(kindOfTag(tags[k]), k);
        }
    }
    // 31 and 56 lie just outside the range of tags in use, 32 to 55, so both edges of the lookup
    // are tested.
    for (std::uint8_t unused : {56, 31, 0, 99}) EXPECT_EQ(kindOfTag(unused), kSymKindCount);
}

namespace {

// Builds the large unit. RichUnit makes the symbols of the unit scope and calls AddStructuredTypes
// for the class, interface, record and generic types, which gets its members linked through
// AddMember.
class UnitSymbolRoundTripTest : public UnitSymbolEntriesTest {
protected:
    // Every kind a symbol list holds, routines with parameters, locals and a nested routine, constants
    // of the six value kinds and the attribute keys that are stored.
    UnitRecord* RichUnit() {
        UnitRecord* unit = MakeImageUnit("Rich");
        TypeRecord* intType = MakeType(kFormInteger, 4);
        TypeRecord* byteType = MakeType(kFormInteger, 1);
        Symbol* v = Add(unit, nullptr, kSymVar, "Counter", intType, 0x40 | 0x10);
        // A negative value is held sign-extended in the unsigned 64-bit field, so -5 becomes
        // 0xFFFFFFFFFFFFFFFB and must come back with its upper half intact.
        v->value = static_cast<std::uint64_t>(-5);
        versions[v] = 0x11110001;
        v->extraFlags = 0x08;
        v->extraFlags2 = 0x03;
        Symbol* hidden = Add(unit, nullptr, kSymVar, "Hidden", byteType);
        hidden->memberFlags = 0x80 | 1;  // carries a bound symbol
        Symbol* abs1 = Add(unit, nullptr, kSymAbsolute, "AtAddr", intType, 0x01 | 0x08);
        abs1->value = 0x4000;
        Symbol* abs2 = Add(unit, nullptr, kSymAbsolute, "Overlay", intType);
        // Here the value is a pointer to another symbol, while AtAddr above holds the plain number
        // 0x4000. The writer has to tell the two uses of the field apart.
        abs2->value = reinterpret_cast<std::uintptr_t>(v);
        // Set late because abs1 did not exist when Hidden was made. Hidden comes before AtAddr in
        // the unit, so this is a reference to a later symbol.
        hidden->value = reinterpret_cast<std::uintptr_t>(abs1);
        Add(unit, nullptr, kSymThreadVar, "PerThread", intType, 0x40);
        Add(unit, nullptr, kSymClassVarStorage, "Storage", intType);
        Add(unit, nullptr, kSymClassVmt, "VmtSym", intType, 0x08)->value = 77;
        Add(unit, nullptr, kSymTypedConst, "Typed", intType, 0x10)->value = 12345;
        Add(unit, nullptr, kSymResString, "SHello", intType, 0x10)->value = 3;

        Symbol* c0 = Add(unit, nullptr, kSymConst, "Small", intType, 0x40);
        c0->value = static_cast<std::uint64_t>(-70000);
        // For strings, reals and records the value field holds the address of a block, not the
        // value itself, so the block has to stay allocated as long as the symbol is used.
        Add(unit, nullptr, kSymConst, "Ansi", MakeType(kFormAnsiString, 8))->value =
            reinterpret_cast<std::uintptr_t>(NewAnsiStringVal("abc", 3, 1252));
        const char16_t wide[] = u"wz";
        Add(unit, nullptr, kSymConst, "Wide", MakeType(kFormWideString, 8))->value =
            reinterpret_cast<std::uintptr_t>(NewWideStringVal(wide, 2));
        Add(unit, nullptr, kSymConst, "Uni", MakeType(kFormUnicodeString, 8))->value =
            reinterpret_cast<std::uintptr_t>(NewUnicodeStringVal(wide, 2));
        auto* real = static_cast<std::uint8_t*>(HZAllocAlignedZ(unitZone, 16));
        // Ten distinct bytes, matching the type size of 10, so a lost or swapped byte shows up in
        // the comparison.
        for (int i = 0; i < 10; ++i) real[i] = static_cast<std::uint8_t>(0x30 + i);
        Add(unit, nullptr, kSymConst, "Pi", MakeType(kFormReal, 10))->value = reinterpret_cast<std::uintptr_t>(real);
        auto* rec = static_cast<std::uint8_t*>(HZAllocAlignedZ(unitZone, 8));
        for (int i = 0; i < 6; ++i) rec[i] = static_cast<std::uint8_t>(0xA0 + i);
        Add(unit, nullptr, kSymConst, "Rec", MakeType(kFormRecord, 6))->value = reinterpret_cast<std::uintptr_t>(rec);
        Add(unit, nullptr, kSymConst, "NoBlock", MakeType(kFormRecord, 6));
        // Shares the block of Rec. It was allocated with 8 bytes, so an 8-byte value can be read
        // from it although the loop filled six.
        Add(unit, nullptr, kSymConst, "Big", MakeType(kFormInt64, 8))->value = reinterpret_cast<std::uintptr_t>(rec);

        // A routine with parameters, locals, a nested routine and a default parameter.
        Symbol* outer = AddRoutine(unit, nullptr, kSymProc, "Outer", 0x40);
        versions[outer] = 0x22220001;
        // The routine's parameters, result, locals and nested routines hang in one list, headed by
        // proc.params of its type. The Add calls below append to that list instead of the unit's.
        TypeRecord* ot = outer->type;
        ot->proc.routineFlags = 0x0808;
        ot->proc.callConv = 3;
        ot->proc.resultType = intType;
        // The last argument is 1 for symbols directly in Outer and 2 for those in Inner, one
        // deeper for the nested routine.
        Symbol* a = Add(unit, &ot->proc.params, kSymValParam, "A", intType, 0, 1);
        Add(unit, &ot->proc.params, kSymVarParam, "B", byteType, 0, 1);
        Add(unit, &ot->proc.params, kSymResult, "Result", intType, 0, 1);
        Add(unit, &ot->proc.params, kSymVar, "Local", intType, 0, 1);
        Symbol* def = Add(unit, &ot->proc.params, kSymConst, "DefA", intType, 0, 1);
        def->value = 9;
        // A default parameter is a separate record joining the parameter to the constant with its
        // value. Both symbols are also in the parameter list, so the record holds references to
        // them and must be built after them.
        auto* d = static_cast<DefaultParam*>(HZAllocAlignedZ(unitZone, sizeof(DefaultParam)));
        d->param = a;
        d->constant = def;
        ot->proc.defaultParams = d;
        Symbol* inner = AddRoutine(unit, &ot->proc.params, kSymProc, "Inner", 0, 1);
        Add(unit, &inner->type->proc.params, kSymValParam, "X", intType, 0, 2);
        Add(unit, &inner->type->proc.params, kSymLabel, "L1", nullptr, 0, 2);
        // A second routine of the same name, with a version of its own. The overloads are joined
        // through nextOverload of the first one's type, in addition to their places in the unit's
        // list.
        Symbol* second = AddRoutine(unit, nullptr, kSymProc, "Outer", 0x40);
        versions[second] = 0x22220002;
        second->type->proc.routineFlags = 0x0800;
        ot->proc.nextOverload = second;

        Symbol* ext = AddRoutine(unit, nullptr, kSymExternalProc, "ExtCall", 0x08);
        ext->value = 0x1234;
        Symbol* stdp = AddRoutine(unit, nullptr, kSymStdProc, "WriteIt", 0x40);
        stdp->value = 17;
        stdp->type->proc.routineFlags = 0x0001;
        Symbol* pool = AddRoutine(unit, nullptr, kSymStringPool, "", 0);
        // Replaces the type AddRoutine gave it. A routine with an empty name takes the short form
        // and reads back with an untyped record, so a procedure type here would not survive the
        // round trip.
        pool->type = MakeType(kFormUntyped, 96);
        pool->type->align = 4;
        Symbol* ts = Add(unit, nullptr, kSymType, "TInt", intType, 0x40);
        versions[ts] = 0x33330001;
        Add(unit, nullptr, kSymLabel, "Done", nullptr);
        Symbol* ns = Add(unit, nullptr, kSymNamespace, "Space", nullptr);
        ns->level = -1;
        // The namespace refers to v through its value, while its own symbols hang in the list at
        // symLink, filled by the next line.
        ns->value = reinterpret_cast<std::uintptr_t>(v);
        Add(unit, &ns->symLink, kSymVar, "Inside", intType);

        // Stored attributes: key 1 with a message, a helper, an inline version, a nested routine, a
        // typed type and a declaration location; key 22 is never stored.
        SetSymMessage(v, "use Counter2");
        SetSymFlagsEx(v, kSymExDeprecated | kSymExUnsafe);
        SetInlineVersionAttr(outer, 0x4444);
        // A reference from the nested routine back to the one that contains it, so the attribute
        // names a symbol whose own entry encloses this one.
        SetOuterProcSym(inner, outer);
        SetTypedTypeBaseTypeSym(ts, v);
        SetDeclLocAttrEndLocLineNum(abs1, 321);
        // Makes sure that an attribute left out of the image does not disturb the round trip.
        SetLocalName(abs2, "not stored");
        AddStructuredTypes(unit, intType, v);
        return unit;
    }

    // Appends a member to a class, interface or record and numbers it by position, starting at 1:
    // the third member gets number 3. The list keeps the order of the calls, so members have to be
    // added in the order they are to be stored.
    Symbol* AddMember(TypeRecord* owner, std::uint8_t kind, const char* name, TypeRecord* type,
                      std::uint8_t flags = 0) {
        Symbol* m = NewSymbol(kind, type, name);
        m->flags = flags;
        m->level = 0;
        m->next = nullptr;
        // Walking a pointer to the link instead of the symbol lets an empty list and a filled one
        // be extended by the same store through tail.
        Symbol** tail = &owner->st.members;
        std::uint16_t number = 1;
        for (; *tail; tail = &(*tail)->next) ++number;
        m->memberNo = number;
        *tail = m;
        // As the member hash is before the methods join it.
        if (m->kind != kSymMethod && m->kind != kSymConstructor && m->kind != kSymDestructor) {
            if (!owner->st.memberTable) owner->st.memberTable = NewFieldScope(32);
            // The new member goes to the front of its bucket's chain. The mask 31 fits the 32
            // buckets allocated above: a hash of 0x45 lands in bucket 5. Both numbers have to
            // change together.
            m->hashNext = owner->st.memberTable[m->hash & 31];
            owner->st.memberTable[m->hash & 31] = m;
        }
        // Just the first property with flag 0x20 becomes the default one; a later one leaves
        // defaultProp alone.
        if (m->kind == kSymProperty && (flags & 0x20) && !owner->st.defaultProp) owner->st.defaultProp = m;
        return m;
    }

    // A class with every member kind, a dispatch interface, two records sharing one member list
    // and two records sharing one generic parameter list; the attribute keys not stored above.
    void AddStructuredTypes(UnitRecord* unit, TypeRecord* intType, Symbol* counter) {
        TypeRecord* cls = MakeType(kFormClass, 24);
        // The storage and the routines are made before the class, because the members below point
        // at them through their value field.
        Symbol* storage = Add(unit, nullptr, kSymClassVarStorage, "TShape.FCount", intType);
        Symbol* draw = AddRoutine(unit, nullptr, kSymProc, "TShape.Draw", 0x10);
        draw->type->proc.routineFlags = 0x44;
        Symbol* create = AddRoutine(unit, nullptr, kSymProc, "TShape.Create");
        Symbol* shape = Add(unit, nullptr, kSymType, "TShape", cls, 0x40);
        versions[shape] = 0x44440001;
        // Two members, FPer and FCount, refer to the same storage symbol, so the reference must
        // resolve to one symbol twice.
        AddMember(cls, kSymThreadVar, "FPer", intType)->value = reinterpret_cast<std::uintptr_t>(storage);
        Symbol* count = AddMember(cls, kSymClassVar, "FCount", intType);
        count->value = reinterpret_cast<std::uintptr_t>(storage);
        count->memberFlags = 0x10 | 1;
        AddMember(cls, kSymConst, "Max", intType)->value = static_cast<std::uint64_t>(-3);
        Symbol* fx = AddMember(cls, kSymField, "FX", intType);
        fx->value = 8;
        fx->extraFlags2 = 0x02;
        // The method shares the type record of the routine that implements it and points to that
        // routine through its value, so one type is reached from two symbols.
        Symbol* m1 = AddMember(cls, kSymMethod, "Draw", draw->type, 0x40);
        m1->slot = 3;
        m1->value = reinterpret_cast<std::uintptr_t>(draw);
        TypeRecord* ctorType = MakeType(kFormProcedure, 8);
        Symbol* m2 = AddMember(cls, kSymConstructor, "Create", ctorType);
        // Slots are signed. The values -1 and -4 check that negative ones keep their sign, beside
        // the positive 3 of Draw.
        m2->slot = -1;
        m2->value = reinterpret_cast<std::uintptr_t>(create);
        TypeRecord* dtorType = MakeType(kFormProcedure, 8);
        AddMember(cls, kSymDestructor, "Destroy", dtorType)->slot = -4;
        Symbol* width = AddMember(cls, kSymProperty, "Width", intType, 0x20);
        width->slot = 2;
        auto* desc = static_cast<PropDesc*>(HZAllocAlignedZ(unitZone, sizeof(PropDesc)));
        desc->index = 3;
        desc->declaringType = cls;
        // The accessors are deliberately of different kinds: a field, a method, and a variable of
        // the unit that is no member of the class.
        desc->accessors[kPropRead] = fx;
        desc->accessors[kPropWrite] = m1;
        desc->accessors[4] = counter;
        // The smallest 32-bit integer, -2147483648, the edge of the signed range the field can
        // hold.
        desc->defaultValue = static_cast<std::int32_t>(0x80000000u);
        width->value = reinterpret_cast<std::uintptr_t>(desc);
        AddMember(cls, kSymType, "TInner", MakeType(kFormInteger, 2));
        SetSymMessage(fx, "use Width");
        SetSymFlagsEx(fx, kSymExDeprecated);

        TypeRecord* disp = MakeType(kFormInterface, 8);
        disp->st.intf.intfFlags = 0x02;
        Symbol* idisp = Add(unit, nullptr, kSymType, "IDisp", disp);
        Symbol* name = AddMember(disp, kSymProperty, "Name", intType, 0x20);
        name->slot = 1;
        // In this interface the value of a property or method is a plain number, where in the
        // class above it is the address of a descriptor or a routine. Reading it as an address
        // would fail.
        name->value = 7;  // the dispatch id
        TypeRecord* runType = MakeType(kFormProcedure, 8);
        Symbol* run = AddMember(disp, kSymMethod, "Run", runType);
        run->slot = 4;
        run->value = 5;

        TypeRecord* recA = MakeType(kFormRecord, 8);
        TypeRecord* recB = MakeType(kFormRecord, 8);
        Add(unit, nullptr, kSymType, "TRecA", recA);
        Add(unit, nullptr, kSymType, "TRecB", recB);
        AddMember(recA, kSymField, "Lo", intType);
        AddMember(recA, kSymField, "Hi", intType)->value = 4;
        // The list and the hash table are shared together. Sharing one without the other would let
        // a walk and a lookup in TRecB disagree about its members.
        recB->st.members = recA->st.members;
        recB->st.memberTable = recA->st.memberTable;

        TypeRecord* pair = MakeType(kFormRecord, 0);
        TypeRecord* pair2 = MakeType(kFormClass, 0);
        Add(unit, nullptr, kSymType, "TPair", pair);
        Add(unit, nullptr, kSymType, "TPair2", pair2);
        Symbol** tail = &pair->gen.typeParams;
        for (const char* n : {"T", "U"}) {
            TypeRecord* pt = NewGenericParamRecord();
            pt->form = kFormTypeParam;
            Symbol* p = NewSymbol(kSymType, pt, n);
            p->level = 0;
            p->next = nullptr;
            // Type parameters are numbered from 0, unlike the members, which start at 1. On the
            // first pass tail still points at the list head, which gives T number 0 and U number
            // 1.
            p->memberNo = static_cast<std::uint16_t>(tail == &pair->gen.typeParams ? 0 : 1);
            *tail = p;
            tail = &p->next;
        }
        // A class and a record hold the same parameter list, so the sharing crosses type forms.
        pair2->gen.typeParams = pair->gen.typeParams;
        SetDeclLocAttrEndLocLineNum(pair->gen.typeParams, 77);

        // Custom attributes with constant arguments of the image's constant kinds and a type argument.
        Symbol* args = NewSymbol(kSymConst, MakeType(kFormAnsiString, 8), "");
        args->flags = 5;
        args->value = reinterpret_cast<std::uintptr_t>(NewAnsiStringVal("xy", 2, 1252));
        Symbol* small = NewSymbol(kSymConst, intType, "");
        small->flags = 5;
        small->value = static_cast<std::uint64_t>(-9);
        args->next = small;
        Symbol* typeArg = NewSymbol(kSymType, recA, "");
        // The argument's type is recA but its value names TShape, so mixing up the two references
        // would be noticed.
        typeArg->value = reinterpret_cast<std::uintptr_t>(shape);
        small->next = typeArg;
        typeArg->next = nullptr;
        CustomAttribute* ca = NewCustomAttribute(create, args);
        ca->attrType = cls;
        SetCustomAttr(shape, ca);

        // The keys that only attributes of their own kind carry, each on a symbol of its own: the
        // reader puts the attributes of one symbol in the reverse of the order written.
        auto* helper = static_cast<HelperAttr*>(AttrAlloc(draw, sizeof(HelperAttr), kAttrHelper));
        helper->helpedType = intType;
        helper->methodNo = 6;
        helper->helperTypeSym = shape;
        auto* dll = static_cast<DllImportAttr*>(AttrAlloc(create, sizeof(DllImportAttr), kAttrDllImport));
        dll->sym1 = draw;
        dll->sym2 = counter;
        dll->number = 12;
        static_cast<TypeAttr*>(AttrAlloc(storage, sizeof(TypeAttr), kAttrHelperUsed))->type = cls;
        auto* frags = static_cast<TypeListAttr*>(AttrAlloc(count, sizeof(TypeListAttr), kAttrFragmentsUsed));
        auto* cell = static_cast<TypeCell*>(HZAllocAlignedZ(unitZone, sizeof(TypeCell)));
        cell->type = recA;
        frags->list = cell;
        SetOrgGenericMethod(m1, create);
        SetHppTypeName(idisp, 1, "Disp", "hdr");
        // A chain of two selectors, one finding a field by name and hash, the next by index, so
        // both forms are stored in one attribute.
        FieldSelector* sel = NewFieldSelectorByName(recA, recA->st.members->hash, "Lo");
        sel->next = NewFieldSelectorByIndex(recA, 2);
        SetFieldSelectorAttr(run, sel);
    }
};

}  // namespace

// Compares twice, because either check alone could miss something: the text dump shows that the
// symbols are equal, the second write shows that nothing the image holds was lost or reordered on
// reading.
TEST_F(UnitSymbolRoundTripTest, EveryKindComesBackAndWritesTheSameBytes) {
    UnitRecord* unit = RichUnit();
    // Taken before the write, since writing can change the unit: the writer clears flag 0x08 of a
    // type symbol once it is stored.
    std::string before = Symbols(unit);
    ImageBytes first = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    UnitRecord* back = Read(first);
    ASSERT_NE(back, nullptr) << LastText();
    EXPECT_EQ(Symbols(back), before);
    ImageBytes again = WriteImage(back);
    ASSERT_EQ(trapResult, 0) << LastText();
    EXPECT_EQ(again, first) << "a unit read back writes the image it came from";
    std::string walked;
    // Walk can report that it did not run, and then these comparisons are skipped.
    if (Walk(first, &walked, "--entries")) {
        EXPECT_EQ(walked, EntryLines(back)) << "the walker finds an entry for every symbol read";
        EXPECT_EQ(walked, EntryLines(unit));
    }
}

// The short form for names that cannot be routines of the source; the full form for operators and
// names beyond ASCII.
TEST_F(UnitSymbolEntriesTest, RoutineFormsFollowTheFirstByteOfTheName) {
    // The expected form for one name. Among these, an empty name and first bytes '-' and '.' give
    // the short form, while '&', '/' and a byte above 0x7F give the full one.
    struct Case {
        const char* name;
        bool full;
    };
    for (const Case& c : {Case{"", false}, Case{".x", false}, Case{"&op", true}, Case{"\xC3\xA9t", true},
                          Case{"/", true}, Case{"-", false}}) {
        UnitRecord* unit = MakeImageUnit("Forms");
        Symbol* r = AddRoutine(unit, nullptr, kSymProc, c.name);
        r->type->size = 24;
        r->type->proc.routineFlags = 0x10;
        ImageBytes image = WriteImage(unit);
        ASSERT_EQ(trapResult, 0) << LastText();
        std::size_t at = FindEntry(image, 40, c.name);
        ASSERT_NE(at, std::string::npos) << c.name;
        // prefix: tag, name, three flag values; then the value byte 0 and the size.
        std::size_t payload = at + 2 + std::strlen(c.name) + 3;
        EXPECT_EQ(image[payload], 0);
        // A small number is stored in one byte as its double, so the size 24 appears as 48.
        EXPECT_EQ(image[payload + 1], 24 << 1);
        EXPECT_EQ(image[payload + 2], 3) << "the alignment code";
        if (c.full) {
            EXPECT_EQ(image[payload + 3], 0x10 << 1) << "the type flags follow in the full form";
        }
        UnitRecord* back = Read(image);
        ASSERT_NE(back, nullptr) << c.name;
        // The first symbol in the list is not one the test added; the routine follows it.
        Symbol* rb = back->unitScope->symList->next;
        ASSERT_NE(rb, nullptr);
        EXPECT_STREQ(rb->name, c.name);
        ASSERT_NE(rb->type, nullptr);
        EXPECT_EQ(rb->type->size, 24);
        // The short form stores no procedure details, so the type comes back untyped, with its
        // size but without flags, unit or type symbol to check.
        EXPECT_EQ(rb->type->form, c.full ? kFormProcedure : kFormUntyped) << c.name;
        if (c.full) {
            EXPECT_EQ(rb->type->typeSym, rb);
            EXPECT_EQ(rb->type->proc.declUnit, back);
            EXPECT_EQ(rb->type->proc.routineFlags, 0x10u);
        }
    }
}

TEST_F(UnitSymbolEntriesTest, AStandardRoutineInTheInterfaceHasNoVersionWord) {
    UnitRecord* unit = MakeImageUnit("Std");
    Symbol* r = AddRoutine(unit, nullptr, kSymStdProc, "Halt", 0x40);
    r->value = 5;
    r->type->proc.routineFlags = 0x0801;
    // The routine and the variable get the same version, so one search covers both. A count of 2
    // would mean the routine had stored its word too.
    versions[r] = 0xDEADBEEF;
    Symbol* v = Add(unit, nullptr, kSymVar, "V", nullptr, 0x40);
    versions[v] = 0xDEADBEEF;
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    const std::uint8_t word[] = {0xEF, 0xBE, 0xAD, 0xDE};
    std::size_t count = 0;
    // The word can start at any byte, so every offset is tried. Adding 4 to i, not subtracting it
    // from the size, avoids an unsigned wrap for a very short image.
    for (std::size_t i = 0; i + 4 <= image.size(); ++i) count += std::memcmp(&image[i], word, 4) == 0;
    EXPECT_EQ(count, 1u) << "only the variable carries its version";
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr);
    Symbol* rb = back->unitScope->symList->next;
    EXPECT_EQ(versions[rb], 0u);
    EXPECT_EQ(rb->value, 5u);
    // 0x0801 is bit 11 and bit 0; without bit 11, 0x0001 is left.
    EXPECT_EQ(rb->type->proc.routineFlags, 0x0001u) << "bit 11 is cleared for standard routines";
    EXPECT_EQ(versions[rb->next], 0xDEADBEEFu);
}

TEST_F(UnitSymbolEntriesTest, ATypeSymbolNamingItsOwnTypeBecomesItsName) {
    UnitRecord* unit = MakeImageUnit("Named");
    TypeRecord* t = MakeType(kFormRecord, 12);
    Symbol* ts = Add(unit, nullptr, kSymType, "TRec", t, 0x08);
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    EXPECT_EQ(ts->flags & 0x08, 0) << "the writer clears the flag once it is stored";
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr);
    Symbol* tb = back->unitScope->symList->next;
    EXPECT_EQ(tb->flags & 0x08, 0);
    ASSERT_NE(tb->type, nullptr);
    // The link from the type back to its name is rebuilt on reading, so the type and its symbol
    // point at each other again.
    EXPECT_EQ(tb->type->typeSym, tb);
}

// A routine whose type is no procedure type reads back with a procedure type of flags 0 whose
// result is the stored type.
TEST_F(UnitSymbolEntriesTest, ARoutineOfAnotherTypeGetsAProcedureTypeAroundIt) {
    UnitRecord* unit = MakeImageUnit("Other");
    TypeRecord* intType = MakeType(kFormInteger, 4);
    TypeRecord* ctx = MakeType(kFormRecord, 2);
    Symbol* r = AddRoutine(unit, nullptr, kSymProc, "Aliased");
    // Replaces the procedure type AddRoutine made. The context is then set on the integer type,
    // and the procedure type built by the reader takes over both that context and the size 4.
    r->type = intType;
    intType->outerType = ctx;
    UnitRecord* back = Read(WriteImage(unit));
    ASSERT_NE(back, nullptr) << LastText();
    TypeRecord* t = back->unitScope->symList->next->type;
    ASSERT_EQ(t->form, kFormProcedure);
    EXPECT_EQ(t->proc.routineFlags, 0u);
    EXPECT_EQ(t->size, 4);
    ASSERT_NE(t->proc.resultType, nullptr);
    EXPECT_EQ(t->proc.resultType->form, kFormInteger);
    ASSERT_NE(t->outerType, nullptr);
    EXPECT_EQ(t->outerType->form, kFormRecord);
}

// The value kind and length of each string form and of reals, as the bytes after the type.
TEST_F(UnitSymbolEntriesTest, ConstantKindsAndLengths) {
    MakeImageUnit("Consts");
    const char16_t ab[] = u"ab";
    auto* real = static_cast<std::uint8_t*>(HZAllocAlignedZ(unitZone, 16));
    struct Case {
        std::uint8_t form;
        std::int32_t size;
        const void* block;
        std::uint8_t kind;
        std::uint8_t length;
        std::uint16_t codePage;  // of the stored block, where it has one
    };
    const Case cases[] = {
        {kFormAnsiString, 8, NewAnsiStringVal("abc", 3, 1252), 1, 16, 1252},
        {kFormUnicodeString, 8, NewUnicodeStringVal(ab, 2), 5, 18, 1200},
        {kFormWideString, 8, NewWideStringVal(ab, 2), 2, 10, 0},
        {kFormReal, 10, real, 3, 10, 0},
    };
    for (const Case& c : cases) {
        Symbol* s = NewSymbol(kSymConst, MakeType(c.form, c.size), "C");
        s->value = reinterpret_cast<std::uintptr_t>(c.block);
        ImageBytes bytes = WriteConst(s);
        ASSERT_EQ(trapResult, 0) << LastText();
        // One byte for the kind and one for the length come before the value. Both numbers are
        // small enough for the one-byte doubled form.
        ASSERT_EQ(bytes.size(), 2u + c.length) << int(c.form);
        EXPECT_EQ(bytes[0], c.kind << 1) << int(c.form);
        EXPECT_EQ(bytes[1], c.length << 1) << int(c.form);
        if (c.codePage) {
            // The code page is the first field of the block, low byte first: 0xE4 and 0x04 give
            // 0x04E4, or 1252.
            EXPECT_EQ(bytes[2] | bytes[3] << 8, c.codePage);
        }
    }
}

TEST_F(UnitSymbolEntriesTest, ConstantsOutsideTheirLimitsAreInternalErrors) {
    MakeImageUnit("Limits");
    // A record constant that has a block but a type of size 0 has no bytes to store, and the
    // writer stops with an internal error.
    Symbol* empty = NewSymbol(kSymConst, MakeType(kFormRecord, 0), "E");
    auto* block = static_cast<std::uint8_t*>(HZAllocAlignedZ(unitZone, 8));
    empty->value = reinterpret_cast<std::uintptr_t>(block);
    WriteConst(empty);
    EXPECT_NE(trapResult, 0);
    EXPECT_EQ(LastText().rfind("F2084 Internal Error: URW", 0), 0u) << LastText();

    struct Case {
        ImageBytes bytes;  // type reference 0, kind, length, value
        bool internalError;
    };
    // An impossible kind or length is an internal error. Bytes that run out, or contradict
    // themselves, are rejected with -1: in the last case a block of 14 has room for 14 - 12 - 1 =
    // 1 character, but its inner length says 9.
    const Case cases[] = {
        {{0, 1 << 1, 12 << 1, 0xE4, 4, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, true},  // AnsiString of 12
        {{0, 6 << 1, 0}, true},                                                           // kind 6
        {{0, 3 << 1, 8 << 1, 1, 2, 3, 4, 5, 6, 7, 8}, true},                              // a real of 8
        {{0, 0, 2 << 1, 0}, true},                                                        // a small value with a length
        {{0, 4 << 1, 40 << 1, 1, 2, 3}, false},                                           // past the end
        {{0, 1 << 1, 14 << 1, 0xE4, 4, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 'a', 0}, false},  // inner length
    };
    for (const Case& c : cases) {
        // Emptied so that LastText cannot show the error of an earlier case.
        host.messages.clear();
        Symbol* s = NewSymbol(kSymConst, nullptr, "R");
        int rc = ReadConst(c.bytes, s);
        if (c.internalError) {
            EXPECT_GT(rc, 0) << testing::PrintToString(c.bytes);
            EXPECT_EQ(LastText().rfind("F2084 Internal Error: URW", 0), 0u) << LastText();
        } else {
            EXPECT_EQ(rc, -1) << "rejected: " << testing::PrintToString(c.bytes);
        }
    }
}

TEST_F(UnitSymbolEntriesTest, AttributeLists) {
    UnitRecord* unit = MakeImageUnit("Attrs");
    Symbol* quiet = Add(unit, nullptr, kSymVar, "Quiet", nullptr);
    SetLocalName(quiet, "never stored");
    Symbol* inl = AddRoutine(unit, nullptr, kSymProc, "Inl");
    SymbolAttr* a = FetchSymAttr(inl);
    // Three of the four bits concern the inline body and are dropped when it is not stored. The
    // platform bit stays, which shows that the rest of the attribute is still written.
    a->flagsEx = kSymExInline | kSymExInlineBody | kSymExInlineVersion | kSymExPlatform;
    a->inlineBody = inl;  // no body writer is installed: the body is not stored
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    std::size_t quietAt = FindEntry(image, 32, "Quiet");
    ASSERT_NE(quietAt, std::string::npos);
    // tag, name, three flags, type 0, value byte: then straight on to the next entry.
    EXPECT_EQ(image[quietAt + 2 + 5 + 3 + 2], 40) << "no 156 and no end byte";
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    Symbol* ib = back->unitScope->symList->next->next;
    ASSERT_STREQ(ib->name, "Inl");
    auto* ab = static_cast<SymbolAttr*>(GetAttr(ib, kAttrSymbol));
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->flagsEx, static_cast<std::uint32_t>(kSymExPlatform)) << "the body bits are not stored";

    // An older image ends its lists with 15; a list must end one way or the other.
    std::size_t inlAt = FindEntry(image, 40, "Inl");
    ASSERT_NE(inlAt, std::string::npos);
    // The search starts at the entry of Inl, so it finds the start of that routine's list and then
    // the 255 that ends it.
    auto list = std::find(image.begin() + static_cast<std::ptrdiff_t>(inlAt), image.end(), 156);
    auto endByte = std::find(list, image.end(), 255);
    ASSERT_NE(endByte, image.end());
    std::size_t end = static_cast<std::size_t>(endByte - image.begin());
    ImageBytes older = image;
    older[end] = 15;
    EXPECT_EQ(Read(older), nullptr) << "15 ends no list of this format";
    // The same changed bytes are read again with the format bit cleared, so the bit alone decides
    // whether 15 is accepted as an end.
    ASSERT_TRUE(ClearFormatBits(&older, 0x2));
    EXPECT_NE(Read(older), nullptr) << LastText();
}

// Every truncation and every single-byte change is refused or read inside the image.
TEST_F(UnitSymbolRoundTripTest, DamagedImagesAreRefusedWithoutReadingPastTheEnd) {
    UnitRecord* unit = RichUnit();
    const ImageBytes good = WriteImage(unit);
    // The image must have been written without a trap first; otherwise the damage would be done to
    // one that was already incomplete.
    ASSERT_EQ(trapResult, 0) << LastText();
    ExpectDamageRefused(good, 120);
}

TEST_F(UnitSymbolEntriesTest, AliasTypeSymbols) {
    MakeImageUnit("Alias");
    TypeRecord* own = MakeType(kFormRecord, 4);
    Symbol* name = NewSymbol(kSymType, own, "TOwn");
    // Ties the type to this symbol as its own name. TAlias below has the same type, but the type
    // does not point back to it, which makes it an alias.
    own->typeSym = name;
    EXPECT_FALSE(IsAliasTypeSym(name)) << "the type's own name";
    Symbol* alias = NewSymbol(kSymType, own, "TAlias");
    EXPECT_TRUE(IsAliasTypeSym(alias)) << "another name of a type without a context type";
    TypeRecord* nested = MakeType(kFormRecord, 4);
    nested->outerType = MakeType(kFormInteger, 4);  // a context that holds no members
    // With a context type, the answer depends on looking the name up among the members of that
    // context. An integer has none, so the symbol does not count as an alias.
    EXPECT_FALSE(IsAliasTypeSym(NewSymbol(kSymType, nested, "TNested"))) << "the lookup finds nothing";
    Symbol* var = NewSymbol(kSymVar, own, "V");
    // The question makes sense just for type symbols; asked of a variable it traps with an
    // internal error instead of answering false.
    EXPECT_NE(Protected([&] { IsAliasTypeSym(var); }), 0);
    EXPECT_EQ(LastText().rfind("F2084 Internal Error: URW", 0), 0u) << LastText();
}
