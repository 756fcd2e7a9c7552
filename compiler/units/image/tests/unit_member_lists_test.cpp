// Member lists and generic parameter lists of compiled-unit images: lists written once and shared,
// the forms of a method's implementing routine, member kinds that have no place in a list, damaged
// lists, default-parameter pairs without their symbols and constants inside custom attributes.

#include <algorithm>
#include <cstring>
#include <vector>

#include "attributes.h"
#include "constant_values.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_entry_fixture.h"
#include "unit_generic_param_lists.h"
#include "unit_image_fixture.h"
#include "unit_image_tags.h"
#include "unit_integers.h"
#include "unit_member_lists.h"
#include "unit_symbol_entries.h"

namespace {

class UnitMemberListsTest : public UnitSymbolEntriesTest {
protected:
    Symbol* Member(TypeRecord* owner, std::uint8_t kind, const char* name, TypeRecord* type, std::uint64_t value = 0) {
        Symbol* m = NewSymbol(kind, type, name);
        m->level = 0;
        m->next = nullptr;
        m->value = value;
        Symbol** tail = &owner->st.members;
        while (*tail) tail = &(*tail)->next;
        *tail = m;
        return m;
    }

    Symbol* Params(std::initializer_list<const char*> names) {
        Symbol* head = nullptr;
        Symbol** tail = &head;
        for (const char* n : names) {
            TypeRecord* pt = NewGenericParamRecord();
            pt->form = kFormTypeParam;
            Symbol* p = NewSymbol(kSymType, pt, n);
            p->level = 0;
            p->next = nullptr;
            *tail = p;
            tail = &p->next;
        }
        return head;
    }

    // The symbol of the type entry after the unit's symbol list whose type symbol has this name.
    static TypeRecord* TypeOf(UnitRecord* unit, const char* name) {
        for (Symbol* s = unit->unitScope->symList; s; s = s->next)
            if (s->kind == kSymType && std::strcmp(s->name, name) == 0) return s->type;
        return nullptr;
    }
};

std::size_t FindBytes(const ImageBytes& image, std::initializer_list<std::uint8_t> bytes, std::size_t from = 0) {
    auto at = std::search(image.begin() + static_cast<std::ptrdiff_t>(from), image.end(), bytes.begin(), bytes.end());
    return at == image.end() ? std::string::npos : static_cast<std::size_t>(at - image.begin());
}

}  // namespace

// The second type of a shared member list and the second user of a parameter list hold 163, the
// index of the first entry and 99; the reader shares the list and builds each type's member hash.
TEST_F(UnitMemberListsTest, ListsWrittenBeforeAreSharedByIndex) {
    UnitRecord* unit = MakeImageUnit("Shared");
    TypeRecord* intType = MakeType(kFormInteger, 4);
    TypeRecord* recA = MakeType(kFormRecord, 8);
    TypeRecord* recB = MakeType(kFormRecord, 8);
    TypeRecord* genA = MakeType(kFormClass, 4);
    TypeRecord* genB = MakeType(kFormPointer, 4);
    Add(unit, nullptr, kSymType, "TA", recA);
    Add(unit, nullptr, kSymType, "TB", recB);
    Add(unit, nullptr, kSymType, "GA", genA);
    Add(unit, nullptr, kSymType, "GB", genB);
    Member(recA, kSymField, "Lo", intType, 0);
    Member(recA, kSymField, "Hi", intType, 4);
    recB->st.members = recA->st.members;
    genA->gen.typeParams = Params({"K", "V"});
    genB->gen.typeParams = genA->gen.typeParams;

    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    std::size_t lo = FindEntry(image, 44, "Lo");
    std::size_t k = FindEntry(image, 42, "K");
    ASSERT_NE(lo, std::string::npos);
    ASSERT_NE(k, std::string::npos);
    std::size_t sharedMembers = FindBytes(image, {kTagSharedList}, lo);
    ASSERT_NE(sharedMembers, std::string::npos) << "the second member list refers to the first";
    EXPECT_EQ(image[sharedMembers + 2], kTagEndList);
    std::size_t sharedParams = FindBytes(image, {kTagGenericParams, kTagSharedList}, k);
    ASSERT_NE(sharedParams, std::string::npos) << "the second parameter list refers to the first";
    EXPECT_EQ(image[sharedParams + 3], kTagEndList);

    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    std::string walked;
    if (Walk(image, &walked, "--entries")) {
        EXPECT_EQ(walked, EntryLines(back)) << "each shared list has its entries once";
    }
    TypeRecord* a = TypeOf(back, "TA");
    TypeRecord* b = TypeOf(back, "TB");
    ASSERT_NE(a->st.members, nullptr);
    EXPECT_EQ(a->st.members, b->st.members);
    EXPECT_NE(a->st.memberTable, b->st.memberTable) << "each type has its own member hash";
    for (TypeRecord* t : {a, b}) {
        for (Symbol* m = t->st.members; m; m = m->next) {
            Symbol* found = t->st.memberTable[m->hash & 31];
            while (found && found != m) found = found->hashNext;
            EXPECT_EQ(found, m) << m->name;
        }
    }
    EXPECT_EQ(a->st.members->memberNo, 1);
    EXPECT_EQ(a->st.members->next->memberNo, 2);
    Symbol* params = TypeOf(back, "GA")->gen.typeParams;
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(TypeOf(back, "GB")->gen.typeParams, params);
    EXPECT_EQ(params->memberNo, 0) << "parameters are numbered from 0";
    ASSERT_NE(params->next, nullptr);
    EXPECT_EQ(params->next->memberNo, 1);
    EXPECT_EQ(params->next->type->form, kFormTypeParam);
}

// A method that is bound to a routine stores how its type relates to the routine's: none (byte
// 0), the routine's own (byte 1 and its flags) or another (byte 2 and the type); an unbound method
// stores its type alone.
TEST_F(UnitMemberListsTest, MethodsStoreTheirImplementingRoutine) {
    struct Case {
        const char* name;
        bool bound;
        bool routineHasProcType;
        bool ownType;
        int byte;  // -1: no byte, the type reference follows the routine reference 0
    };
    const Case cases[] = {
        {"OwnType", true, true, true, 1},
        {"OtherType", true, true, false, 2},
        {"NoProcType", true, false, false, 0},
        {"Unbound", false, false, false, -1},
    };
    for (const Case& c : cases) {
        UnitRecord* unit = MakeImageUnit("Methods");
        TypeRecord* cls = MakeType(kFormClass, 4);
        Symbol* routine = nullptr;
        if (c.bound) {
            routine = AddRoutine(unit, nullptr, kSymProc, "Impl");
            routine->type->proc.routineFlags = 0x46;
            if (!c.routineHasProcType) routine->type = MakeType(kFormInteger, 4);
        }
        Add(unit, nullptr, kSymType, "TC", cls);
        TypeRecord* own = routine && c.ownType ? routine->type : MakeType(kFormProcedure, 8);
        Symbol* m = Member(cls, kSymMethod, c.name, own, reinterpret_cast<std::uintptr_t>(routine));
        m->slot = 5;
        ImageBytes image = WriteImage(unit);
        ASSERT_EQ(trapResult, 0) << c.name << LastText();
        std::size_t at = FindEntry(image, 46, c.name);
        ASSERT_NE(at, std::string::npos) << c.name;
        std::size_t payload = at + 2 + std::strlen(c.name) + 3;
        EXPECT_EQ(image[payload], 5 << 1) << c.name << ": the slot";
        if (c.byte >= 0) {
            EXPECT_EQ(image[payload + 2], c.byte) << c.name;
            if (c.byte == 1) {
                EXPECT_EQ(image[payload + 3], 0x46 << 1) << "the routine's type flags";
            }
        } else {
            EXPECT_EQ(image[payload + 1], 0) << "no routine";
        }
        UnitRecord* back = Read(image);
        ASSERT_NE(back, nullptr) << c.name << LastText();
        Symbol* mb = TypeOf(back, "TC")->st.members;
        ASSERT_NE(mb, nullptr);
        EXPECT_EQ(mb->slot, 5);
        auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(mb->value));
        ASSERT_EQ(impl != nullptr, c.bound) << c.name;
        ASSERT_NE(mb->type, nullptr) << c.name;
        if (c.bound && c.byte != 2) {
            EXPECT_EQ(mb->type, impl->type) << c.name << ": the routine's own type";
        } else {
            EXPECT_EQ(mb->type->form, kFormProcedure) << c.name;
            if (impl) {
                EXPECT_NE(mb->type, impl->type) << c.name;
            }
        }
    }
}

TEST_F(UnitMemberListsTest, WritingAKindThatNoListHoldsIsInternalError) {
    for (std::uint8_t kind : {kSymVar, kSymProc, kSymLabel}) {
        host.messages.clear();
        UnitRecord* unit = MakeImageUnit("Kinds");
        TypeRecord* rec = MakeType(kFormRecord, 4);
        Add(unit, nullptr, kSymType, "TR", rec);
        Member(rec, kind, "Bad", MakeType(kFormInteger, 4));
        WriteImage(unit);
        EXPECT_NE(trapResult, 0) << int(kind);
        EXPECT_EQ(LastText(), "F2084 Internal Error: URW" + std::to_string(kUrwMemberKind)) << LastText();
    }
}

// Damage the reader must name: a shared list whose index names no symbol or that 99 does not
// close, and member and parameter lists closed by another tag.
TEST_F(UnitMemberListsTest, BadlyClosedOrSharedListsAreInternalErrors) {
    UnitRecord* unit = MakeImageUnit("Closing");
    TypeRecord* intType = MakeType(kFormInteger, 4);
    TypeRecord* recA = MakeType(kFormRecord, 4);
    TypeRecord* recB = MakeType(kFormRecord, 4);
    TypeRecord* gen = MakeType(kFormRecord, 4);
    Add(unit, nullptr, kSymType, "TA", recA);
    Add(unit, nullptr, kSymType, "TB", recB);
    Add(unit, nullptr, kSymType, "TG", gen);
    Member(recA, kSymField, "Only", intType);
    recB->st.members = recA->st.members;
    gen->gen.typeParams = Params({"P"});
    const ImageBytes good = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    ASSERT_NE(Read(good), nullptr) << LastText();

    std::size_t only = FindEntry(good, 44, "Only");
    std::size_t shared = FindBytes(good, {kTagSharedList}, only);
    std::size_t param = FindEntry(good, 42, "P");
    ASSERT_NE(shared, std::string::npos);
    ASSERT_NE(param, std::string::npos);
    std::size_t memberEnd = FindBytes(good, {kTagEndList}, only);
    std::size_t paramEnd = FindBytes(good, {kTagEndList}, param);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        int error;
    };
    const Case cases[] = {
        {"shared index names no symbol", shared + 1, 120 << 1, kUrwSharedList},
        {"shared list not closed", shared + 2, 0, kUrwSharedList},
        {"member list closed by another tag", memberEnd, 60, kUrwListNotClosed},
        {"parameter list closed by another tag", paramEnd, 100, kUrwListNotClosed},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        ImageBytes bad = good;
        bad[c.at] = c.value;
        EXPECT_EQ(Read(bad), nullptr) << c.what;
        EXPECT_EQ(LastText(), "F2084 Internal Error: URW" + std::to_string(c.error)) << c.what << ": " << LastText();
    }
}

// A pair naming a constant that no entry of the list holds: the reader can never fill it.
TEST_F(UnitMemberListsTest, ADefaultParameterPairWithoutItsSymbolIsInternalError) {
    UnitRecord* unit = MakeImageUnit("Pairs");
    TypeRecord* intType = MakeType(kFormInteger, 4);
    Symbol* r = AddRoutine(unit, nullptr, kSymProc, "WithDefault");
    Symbol* a = Add(unit, &r->type->proc.params, kSymValParam, "A", intType, 0, 1);
    Symbol* elsewhere = NewSymbol(kSymConst, intType, "Elsewhere");
    auto* d = static_cast<DefaultParam*>(HZAllocAlignedZ(unitZone, sizeof(DefaultParam)));
    d->param = a;
    d->constant = elsewhere;
    r->type->proc.defaultParams = d;
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    EXPECT_EQ(Read(image), nullptr);
    EXPECT_EQ(LastText(), "F2084 Internal Error: URW" + std::to_string(kUrwDefaultParam)) << LastText();
}

// Constant arguments of custom attributes take the image's constant layout: the type, the value
// kind, the length and the value.
TEST_F(UnitMemberListsTest, AttributeArgumentConstantsUseTheImageLayout) {
    UnitRecord* unit = MakeImageUnit("Args");
    Symbol* owner = Add(unit, nullptr, kSymVar, "Tagged", MakeType(kFormInteger, 4));
    Symbol* ctor = AddRoutine(unit, nullptr, kSymProc, "Create");
    Symbol* arg = NewSymbol(kSymConst, MakeType(kFormAnsiString, 8), "");
    arg->flags = 5;
    arg->value = reinterpret_cast<std::uintptr_t>(NewAnsiStringVal("abc", 3, 1252));
    arg->next = nullptr;
    SetCustomAttr(owner, NewCustomAttribute(ctor, arg));
    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    // kind 1, length 16, then the literal block: code page 1252 and element size 1.
    std::size_t block = FindBytes(image, {1 << 1, 16 << 1, 0xE4, 0x04, 0x01, 0x00});
    ASSERT_NE(block, std::string::npos);
    EXPECT_EQ(std::memcmp(&image[block + 2 + 12], "abc", 4), 0);
    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    auto* a = static_cast<SymbolAttr*>(GetAttr(back->unitScope->symList->next, kAttrSymbol));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->customAttrs, nullptr);
    Symbol* argBack = a->customAttrs->args;
    ASSERT_NE(argBack, nullptr);
    ASSERT_NE(argBack->type, nullptr);
    EXPECT_EQ(argBack->type->form, kFormAnsiString);
    auto* v = reinterpret_cast<const AnsiStringVal*>(static_cast<std::uintptr_t>(argBack->value));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codePage, 1252);
    EXPECT_EQ(v->length, 3);
}

// The parameter lists of generic types and generic methods stand after the symbol list, before
// any type entry; the type entries then refer to them, and the reader gives both places one list.
TEST_F(UnitMemberListsTest, ParameterListsStandBeforeTheTypeEntries) {
    UnitRecord* unit = MakeImageUnit("TopLevel");
    TypeRecord* cls = MakeType(kFormClass, 4);
    Symbol* own = Add(unit, nullptr, kSymType, "TC", cls, 0x08);
    cls->typeSym = own;
    TypeRecord* mapType = MakeType(kFormProcedure, 8);
    mapType->gen.typeParams = Params({"R"});
    Member(cls, kSymMethod, "Map", mapType)->slot = 1;
    Symbol* r = AddRoutine(unit, nullptr, kSymProc, "Outer");
    TypeRecord* localGeneric = MakeType(kFormRecord, 4);
    localGeneric->gen.typeParams = Params({"L"});
    Add(unit, &r->type->proc.params, kSymType, "TLocal", localGeneric, 0, 1);

    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    std::size_t rAt = FindEntry(image, 42, "R");
    std::size_t lAt = FindEntry(image, 42, "L");
    std::size_t mapAt = FindEntry(image, 46, "Map");
    ASSERT_NE(rAt, std::string::npos);
    ASSERT_NE(lAt, std::string::npos) << "a generic type among a routine's locals";
    ASSERT_NE(mapAt, std::string::npos);
    EXPECT_LT(rAt, mapAt) << "the method's parameters come before the type entry of its class";
    EXPECT_EQ(image[rAt - 1], kTagGenericParams);
    EXPECT_EQ(image[lAt - 1], kTagGenericParams);

    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    std::string walked;
    if (Walk(image, &walked, "--entries")) {
        EXPECT_EQ(walked, EntryLines(back)) << "each parameter has one entry, at top level";
    }
    Symbol* map = TypeOf(back, "TC")->st.members;
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->type, nullptr);
    ASSERT_NE(map->type->gen.typeParams, nullptr);
    EXPECT_STREQ(map->type->gen.typeParams->name, "R");
    EXPECT_EQ(map->type->gen.typeParams->memberNo, 0);
}

namespace {
std::vector<TypeRecord*> instancesWritten;
std::vector<TypeRecord*> instancesRead;
}  // namespace

// Every instantiated type of the unit is listed by tag 169; one that no symbol of the unit's list
// names carries its parameter list at top level. The reader hands the types back in order.
TEST_F(UnitMemberListsTest, TheUnitsInstantiatedTypesAreListed) {
    UnitRecord* unit = MakeImageUnit("Instances");
    TypeRecord* named = MakeType(kFormInstantiated, 4);
    named->typeSym = Add(unit, nullptr, kSymType, "TNamed", named);
    TypeRecord* anonymous = MakeType(kFormInstantiated, 8);
    anonymous->gen.typeParams = Params({"X"});
    instancesWritten = {named, anonymous};
    instancesRead.clear();
    unitImageServices.forEachInstance = [](UnitRecord*, void (*visit)(TypeRecord*)) {
        for (TypeRecord* t : instancesWritten) visit(t);
    };
    unitImageServices.addInstance = [](UnitRecord*, TypeRecord* t) { instancesRead.push_back(t); };

    ImageBytes image = WriteImage(unit);
    ASSERT_EQ(trapResult, 0) << LastText();
    std::size_t x = FindEntry(image, 42, "X");
    ASSERT_NE(x, std::string::npos) << "the unnamed instance's list";
    EXPECT_EQ(image[x - 1], kTagGenericParams);
    std::size_t first = FindBytes(image, {kTagUnitInstance}, x);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(image[first + 2], kTagUnitInstance) << "one entry per instance, each a type reference";

    UnitRecord* back = Read(image);
    ASSERT_NE(back, nullptr) << LastText();
    ASSERT_EQ(instancesRead.size(), 2u);
    EXPECT_EQ(instancesRead[0], TypeOf(back, "TNamed"));
    EXPECT_EQ(instancesRead[1]->form, kFormInstantiated);
    EXPECT_EQ(instancesRead[1]->size, 8);
    std::string walked;
    Walk(image, &walked, "--entries");  // the walker accepts the image

    // Without the format bit there is no such list.
    ImageBytes older = image;
    ASSERT_TRUE(ClearFormatBits(&older, kImageInstanceList));
    EXPECT_EQ(Read(older), nullptr);
}

// Members of a type whose own symbol has flag 0x08 are written as new entries even when a
// reference numbered them before: no tag 158 sends the reader back to the old index.
TEST_F(UnitMemberListsTest, MembersOfAnOwnNamedTypeTakeFreshIndices) {
    for (std::uint8_t ownFlag : {std::uint8_t{0x08}, std::uint8_t{0}}) {
        UnitRecord* unit = MakeImageUnit("Fresh");
        TypeRecord* intType = MakeType(kFormInteger, 4);
        TypeRecord* outer = MakeType(kFormRecord, 8);
        TypeRecord* inner = MakeType(kFormRecord, 4);
        Add(unit, nullptr, kSymType, "TOuter", outer);
        Symbol* nested = Member(outer, kSymType, "TInner", inner);
        nested->flags = ownFlag;
        inner->typeSym = nested;
        Symbol* deep = Member(inner, kSymField, "Deep", intType);
        // An overlay numbers the member before any type entry is written.
        Add(unit, nullptr, kSymAbsolute, "Over", intType)->value = reinterpret_cast<std::uintptr_t>(deep);
        ImageBytes image = WriteImage(unit);
        ASSERT_EQ(trapResult, 0) << LastText();
        std::size_t at = FindEntry(image, 44, "Deep");
        ASSERT_NE(at, std::string::npos);
        // A 158 with a one-byte index stands two bytes before the entry.
        EXPECT_EQ(image[at - 2] == kTagSymIndex, ownFlag == 0) << int(ownFlag);
        UnitRecord* back = Read(image);
        ASSERT_NE(back, nullptr) << LastText();
        EXPECT_STREQ(TypeOf(back, "TOuter")->st.members->type->st.members->name, "Deep");
    }
}
