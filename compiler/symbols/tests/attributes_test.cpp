// Tests of symbol attributes, their cloning and their unit-file bytes, damaged bytes included.

#include <cstring>
#include <string>
#include <vector>

#include "attributes.h"
#include "compiler_fixture.h"
#include "memory.h"
#include "symbol_table.h"
#include "unit.h"
#include "unit_coder.h"

namespace {

// Symbols and types of the unit file are numbered from 1 in the order they were registered.
std::vector<Symbol*> writeSyms, readSyms;
// The entries are addresses of FakeType objects, so tests may compare them but must not read them
// as type records.
std::vector<TypeRecord*> types;

// Returns the position plus one, so types[2] has number 3; 0 means that the pointer is not
// registered.
template <typename T>
std::uint32_t IndexOf(const std::vector<T*>& v, const T* p) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == p) return static_cast<std::uint32_t>(i + 1);
    return 0;
}

// Only the address of such an object matters to the tests: it stands for a type's identity.
struct FakeType {
    int id;
};

// Runs the attribute writer and reader against small tables in place of a real unit file. Sym
// registers symbols, Write turns a symbol's attributes into bytes, and Read feeds bytes back,
// whether written or made up by the test.
class AttributesTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        InitSymtab();
        StartSymtab(NewUnit("Main"));
        // The types here are stand-ins: no importing or type lookups through real records.
        attrServices = AttrServices{};
        writeSyms.clear();
        readSyms.clear();
        types.clear();
        for (FakeType& t : typeStore) types.push_back(reinterpret_cast<TypeRecord*>(&t));
        // These callbacks capture nothing, so they reach the tables only because those live at
        // namespace scope. SetUp must empty the tables, or numbers would carry over from the
        // previous test.
        unitCoderServices.symIndex = [](const Symbol* s) { return IndexOf(writeSyms, s); };
        // A number past the end answers null, which is how a damaged block naming an unknown
        // symbol shows up in the reader.
        unitCoderServices.symAt = [](std::uint32_t i) { return i <= readSyms.size() ? readSyms[i - 1] : nullptr; };
        unitCoderServices.typeIndex = [](const TypeRecord* t) { return IndexOf(types, t); };
        unitCoderServices.typeAt = [](std::uint32_t i) { return i <= types.size() ? types[i - 1] : nullptr; };
    }
    void TearDown() override {
        // The callbacks outlive the fixture unless they are reset here.
        unitCoderServices = UnitCoderServices{};
        CompilerTest::TearDown();
    }

    // A symbol known to the writer; on reading the same index names `target` (or itself).
    Symbol* Sym(const char* name, Symbol* target = nullptr) {
        Symbol* s = NewSymbol(kSymVar, nullptr, name);
        writeSyms.push_back(s);
        // Both tables grow together, so one number means s to the writer and target to the reader.
        readSyms.push_back(target ? target : s);
        return s;
    }
    // Counts from 0, while the file counts from 1: Type(1) is written as type number 2.
    TypeRecord* Type(int i) { return types[static_cast<std::size_t>(i)]; }

    std::vector<std::uint8_t> Write(Symbol* s) {
        AttrCursor c;
        AttrWriterInit(&c, "Main.xqu");
        WrSymbolAttribute(&c, s);
        // The bytes are copied out before AttrWriterFree gives up the cursor's buffer.
        std::vector<std::uint8_t> out(c.data, c.data + c.size);
        AttrWriterFree(&c);
        return out;
    }
    // Reads from a heap copy of exactly the given bytes, so that a read past them is caught.
    int Read(const std::vector<std::uint8_t>& bytes, bool older = false) {
        // An empty block still gets a one-byte buffer, with a size of 0 passed to the reader.
        auto* copy = new std::uint8_t[bytes.size() ? bytes.size() : 1];
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        AttrCursor c;
        AttrReaderInit(&c, copy, static_cast<std::int32_t>(bytes.size()), "Main.xqu");
        c.olderFormat = older;
        // The result is 0 when the reader finishes and 1 when an error stops it.
        int rc = Protected([&] { RdSymbolAttribute(&c); });
        // Taken after a failure too, so tests can check that the cursor did not pass the end.
        consumed = c.pos;
        // Tests look at names and messages after this point, so the reader must not leave pointers
        // into these bytes.
        delete[] copy;
        return rc;
    }
    // Returns the newest message, which may stem from an earlier read; loops over several reads
    // clear the list first.
    std::string LastText() { return host.messages.empty() ? "" : host.messages.back().text; }

    RecordingHost host;
    FakeType typeStore[4] = {{0}, {1}, {2}, {3}};
    std::int32_t consumed = 0;
};

// Lists the keys from the head of the list, so the attribute added last comes first.
std::vector<std::uint8_t> Keys(const Symbol* s) {
    std::vector<std::uint8_t> out;
    for (Attribute* a = s->attributes; a; a = a->next) out.push_back(a->key);
    return out;
}

// Gives a symbol one attribute of every persistent key and the two kept only in memory.
void Decorate(Symbol* owner, Symbol* other, Symbol* ctor, Symbol* typeArgSym, const std::vector<TypeRecord*>& t) {
    // New records go to the head, so the order of these calls fixes the key order the tests
    // expect: 21 is made first and ends up last, key 1 is made last and ends up first.
    SetDeclLocAttrEndLocLineNum(owner, 812);
    FieldSelector* byName = NewFieldSelectorByName(t[1], 0xAB, "Left");
    byName->next = NewFieldSelectorByIndex(t[2], 3);
    SetFieldSelectorAttr(owner, byName);
    SetHppTypeName(owner, 8, "TFoo_t", "foo.h");
    // Joins the record made by the call before: kind bits 8 and 0x20 come back together as 0x28.
    SetObjTypeName(owner, 0x20, "TFooObj");
    SetTypedTypeBaseTypeSym(owner, other);
    SetOuterProcSym(owner, other);
    auto* origin = static_cast<GenericOriginAttr*>(AttrAlloc(owner, sizeof(GenericOriginAttr), kAttrGenericOrigin));
    origin->sym = other;
    // The field holds the member number plus one, so 4 stands for member 3.
    origin->memberNoPlus1 = 4;
    auto* frag = static_cast<TypeListAttr*>(AttrAlloc(owner, sizeof(TypeListAttr), kAttrFragmentsUsed));
    auto* cell2 = static_cast<TypeCell*>(HZAllocAlignedZ(unitZone, sizeof(TypeCell)));
    cell2->type = t[3];
    auto* cell1 = static_cast<TypeCell*>(HZAllocAlignedZ(unitZone, sizeof(TypeCell)));
    cell1->type = t[1];
    // The list is t[1] then t[3]; two different types let the round trip notice a changed order.
    cell1->next = cell2;
    frag->list = cell1;
    auto* iv = static_cast<InlineVersionAttr*>(AttrAlloc(owner, sizeof(InlineVersionAttr), kAttrInlineVersion));
    iv->byte = 9;
    iv->number = 0xDEADBEEF;
    static_cast<TypeAttr*>(AttrAlloc(owner, sizeof(TypeAttr), kAttrHelperUsed))->type = t[2];
    auto* dll = static_cast<DllImportAttr*>(AttrAlloc(owner, sizeof(DllImportAttr), kAttrDllImport));
    dll->sym1 = other;
    dll->sym2 = ctor;
    // Does not fit in 16 bits, so a number cut to that width would show up.
    dll->number = 70000;
    auto* helper = static_cast<HelperAttr*>(AttrAlloc(owner, sizeof(HelperAttr), kAttrHelper));
    helper->helpedType = t[3];
    helper->methodNo = 2;
    helper->helperTypeSym = other;
    SetLocalName(owner, "local");
    static_cast<TextAttr*>(AttrAlloc(owner, sizeof(TextAttr), kAttrDoc))->text = UnitDupStr("/// doc");

    // The custom-attribute flag is left out on purpose of this list of bits: SetCustomAttr adds
    // it, and the round trip expects to find it.
    SetSymFlagsEx(owner, kSymExDeprecated | kSymExPlatform | kSymExWeak | kSymExInlineVersion);
    SetSymMessage(owner, "use Bar");
    SetContainerType(owner, t[0]);
    SetInlineVersionAttr(owner, 77);
    Symbol* constArg = NewSymbol(kSymConst, t[1], "");
    constArg->flags = 5;
    // Needs 37 bits, so a value passed through 32 bits would come back changed.
    constArg->value = 0x1234567890ull;
    Symbol* typeArg = NewSymbol(kSymType, t[2], "");
    // A type argument keeps a symbol pointer in value. It has to travel as a symbol number and
    // come back as a pointer, unlike the plain constant before it.
    typeArg->value = reinterpret_cast<std::uintptr_t>(typeArgSym);
    constArg->next = typeArg;
    CustomAttribute* ca = NewCustomAttribute(ctor, constArg);
    ca->byte = 6;
    ca->attrType = t[3];
    SetCustomAttr(owner, ca);
}

}  // namespace

TEST_F(AttributesTest, TheProcedureTableHoldsTheTwelvePersistentKeys) {
    const int persistent[] = {1, 6, 7, 9, 14, 15, 16, 17, 18, 19, 20, 21};
    int n = 0;
    for (std::uint32_t key = 0; key < kAttrKeyCount; ++key) {
        bool expected =
            std::find(std::begin(persistent), std::end(persistent), static_cast<int>(key)) != std::end(persistent);
        EXPECT_EQ(GetAttrReadProc(key) != nullptr, expected) << key;
        EXPECT_EQ(GetAttrWriteProc(key) != nullptr, expected) << key;
        // Keys 7 and 14 can be read and written but have no clone procedure, so CloneAttrs leaves
        // them behind.
        EXPECT_EQ(GetAttrCloneProc(key) != nullptr, expected && key != 7 && key != 14) << key;
        n += expected;
    }
    // Catches a key count that is too small: the loop would then end before reaching every
    // expected key.
    EXPECT_EQ(n, 12);
    // Key 23 lies outside the table. Both lookup and registration must stop with an error and not
    // index past the end.
    EXPECT_EQ(Protected([] { GetAttrReadProc(23); }), 1);
    EXPECT_EQ(LastText(), "F2084 Internal Error: SY2870");
    EXPECT_EQ(Protected([] { RegisterPersistentAttrProcs(23, nullptr, nullptr, nullptr); }), 1);
}

// Checks the bare list functions, including their answers for a null symbol and for a record that
// is no longer on the list.
TEST_F(AttributesTest, ListOperations) {
    Symbol* s = Sym("S");
    EXPECT_EQ(GetAttr(nullptr, 1), nullptr);
    Attribute* a = AttrAlloc(s, sizeof(DeclLocAttr), kAttrDeclLoc);
    Attribute* b = AttrAlloc(s, sizeof(TextAttr), kAttrLocalName);
    EXPECT_EQ(Keys(s), (std::vector<std::uint8_t>{22, 21}));  // newest first
    EXPECT_EQ(FetchAttr(s, sizeof(DeclLocAttr), kAttrDeclLoc), a);
    // Removal only unlinks the record and hands it back, so the same record can be attached again
    // below.
    EXPECT_EQ(RemoveAttr(s, a), a);
    EXPECT_EQ(RemoveAttr(s, a), nullptr);
    EXPECT_EQ(Keys(s), std::vector<std::uint8_t>{22});
    AttachAttr(s, a);
    // Attaching to a null symbol does nothing; b must still be on the list of s afterwards.
    AttachAttr(nullptr, b);
    EXPECT_EQ(Keys(s), (std::vector<std::uint8_t>{21, 22}));
    Attribute* loose = AttrAlloc(nullptr, sizeof(Attribute), kAttrDoc);
    EXPECT_EQ(loose->key, kAttrDoc);
    EXPECT_EQ(loose->next, nullptr);
}

TEST_F(AttributesTest, ExtendedFlagsAndKeyOneAccessors) {
    Symbol* s = Sym("S");
    // Clearing a flag or storing 0 or null on a symbol without key 1 must not allocate a record
    // for it.
    SetSymFlagsEx(s, 0);
    ClearSymFlagsEx(s, kSymExDeprecated);
    SetContainerType(s, nullptr);
    SetCustomAttr(s, nullptr);
    EXPECT_EQ(s->attributes, nullptr);  // none of these makes key 1
    EXPECT_EQ(GetSymFlagsEx(s), 0u);
    EXPECT_EQ(GetInlineVersionAttr(s), 0u);

    SetSymFlagsEx(s, kSymExDeprecated | kSymExExperimental);
    // One matching bit is enough: experimental is set and library is not, yet the combined mask
    // answers true.
    EXPECT_TRUE(TestSymFlagsEx(s, kSymExExperimental | kSymExLibrary));
    EXPECT_FALSE(TestSymFlagsEx(s, kSymExLibrary));
    ClearSymFlagsEx(s, kSymExDeprecated);
    EXPECT_EQ(GetSymFlagsEx(s), kSymExExperimental);
    SetContainerType(s, Type(1));
    EXPECT_EQ(GetContainerType(s), Type(1));
    SetContainerType(s, nullptr);
    EXPECT_EQ(GetContainerType(s), nullptr);
    CustomAttribute* ca = NewCustomAttribute(nullptr, nullptr);
    SetCustomAttr(s, ca);
    // The setter keeps the flag in step with the pointer: it appears with a list and goes away
    // with null.
    EXPECT_TRUE(TestSymFlagsEx(s, kSymExCustomAttrs));
    SetCustomAttr(s, nullptr);
    EXPECT_FALSE(TestSymFlagsEx(s, kSymExCustomAttrs));
    SetInlineVersionAttr(s, 5);
    EXPECT_EQ(GetInlineVersionAttr(s), 5u);
    ClearSymFlagsEx(s, kSymExInlineVersion);
    // The getter depends on the flag: once that is cleared, the stored 5 is no longer reported.
    EXPECT_EQ(GetInlineVersionAttr(s), 0u);
    EXPECT_EQ(Keys(s), std::vector<std::uint8_t>{1});  // one record through it all
}

TEST_F(AttributesTest, OtherKeyAccessors) {
    Symbol* s = Sym("S");
    Symbol* outer = Sym("Outer");
    EXPECT_EQ(GetDeclLocAttrEndLocLineNum(s), 0u);
    EXPECT_EQ(GetHppTypeNameSpecialSymKind(s), 0);
    EXPECT_FALSE(IsTypedTypeSym(s));
    SetContainerType(outer, Type(2));
    SetOuterProcSym(s, outer);
    EXPECT_EQ(GetOuterProcSym(s), outer);
    // Goes through two attributes: from s to its outer routine, then to the container type of that
    // routine.
    EXPECT_EQ(GetOuterProcContainerType(s), Type(2));
    SetTypedTypeBaseTypeSym(s, outer);
    EXPECT_TRUE(IsTypedTypeSym(s));
    SetHppTypeName(s, 0x104, "T", "h");
    SetObjTypeName(s, 0x20, "O");
    // Only the low byte is returned: 0x104 with 0x20 added is 0x124, which gives 0x24.
    EXPECT_EQ(GetHppTypeNameSpecialSymKind(s), 0x24);
    SetLocalName(s, "n");
    EXPECT_STREQ(GetLocalName(s), "n");

    // The origin of a routine is the routine; of a method, its declaring type and number.
    Symbol* routine = Sym("R");
    routine->kind = kSymProc;
    SetOrgGenericMethod(s, routine);
    EXPECT_EQ(GetOrgGenericMethod(s), routine);
    // Static so that the callbacks below can use it without a capture. It is assigned in a
    // separate statement because an initializer would run only once and keep a symbol of an
    // earlier run.
    static Symbol* typeSym;
    typeSym = Sym("TGen");
    typeSym->type = Type(3);
    attrServices.typeSymbolOf = [](const TypeRecord*) { return typeSym; };
    // Stands in for a member lookup: only number 7 of Type(3) is found, and the answer is typeSym
    // itself, the value expected at the end.
    attrServices.fldLookupByFldNum = [](TypeRecord* t, std::uint32_t n) {
        return t == typeSym->type && n == 7 ? typeSym : nullptr;
    };
    Symbol* method = Sym("M");
    method->kind = kSymMethod;
    method->memberNo = 7;
    SetContainerType(method, Type(3));
    Symbol* inst = Sym("I");
    SetOrgGenericMethod(inst, method);
    auto* attr = static_cast<GenericOriginAttr*>(GetAttr(inst, kAttrGenericOrigin));
    EXPECT_EQ(attr->sym, typeSym);
    // Member 7 is stored as 8, and the getter has to take the 1 off again before its lookup.
    EXPECT_EQ(attr->memberNoPlus1, 8u);
    EXPECT_EQ(GetOrgGenericMethod(inst), typeSym);

    // Unit-level type symbols that name their type take C++ header names; aliases do not.
    typeSym->kind = kSymType;
    typeSym->level = 0;
    EXPECT_EQ(CheckHppTypeNameAcceptable(typeSym), 1);
    Symbol* alias = Sym("TAlias");
    alias->kind = kSymType;
    // The alias has the same type as TGen, but typeSymbolOf answers TGen for that type, so the
    // alias is not the type's own name.
    alias->type = Type(3);
    EXPECT_EQ(CheckHppTypeNameAcceptable(alias), 0);

    UnitRecord* u = symtabState.curUnit;
    EXPECT_EQ(GetImportInlineVersionAttr(u, s), 0u);
    SetImportInlineVersionAttr(u, s, 3);
    // An update replaces the number already held for s, 3 by 4, and adds an entry for outer, which
    // had none.
    UpdateImportInlineVersionAttr(u, s, 4);
    UpdateImportInlineVersionAttr(u, outer, 9);
    EXPECT_EQ(GetImportInlineVersionAttr(u, s), 4u);
    EXPECT_EQ(GetImportInlineVersionAttr(u, outer), 9u);
}

TEST_F(AttributesTest, SmallBlocksHaveTheseBytes) {
    Symbol* owner = Sym("Owner");
    SetLocalName(owner, "x");
    AttrAlloc(owner, sizeof(TextAttr), kAttrDoc);
    // Nothing at all is written, not even the start and end bytes.
    EXPECT_TRUE(Write(owner).empty());  // documentation and local names stay in memory

    // Makes an empty key 1 record, which is written all the same, with its flags as 0.
    FetchSymAttr(owner);
    SetDeclLocAttrEndLocLineNum(owner, 300);
    // Small numbers are doubled into one byte; 300 takes two, low byte first: 300 * 4 + 1 = 1201 =
    // 0x04B1.
    EXPECT_EQ(Write(owner), (std::vector<std::uint8_t>{156, 21, 2, 2, 0xB1, 0x04, 1, 2, 0, 255}));

    Symbol* dep = Sym("Dep");
    SetSymFlagsEx(dep, kSymExDeprecated);
    // Dep is the second symbol registered, so its number 2 appears as 4, and the flag value 1
    // appears as 2.
    EXPECT_EQ(Write(dep), (std::vector<std::uint8_t>{156, 1, 4, 2, 0, 255}));  // message of length 0
    ASSERT_EQ(Read(Write(dep)), 0);
    // The symbol still has its original record. The one just read was put before it, so the head
    // is the one to examine.
    auto* back = static_cast<SymbolAttr*>(dep->attributes);
    EXPECT_EQ(back->flagsEx, kSymExDeprecated);
    // A length of 0 comes back as null and not as an empty string.
    EXPECT_EQ(back->message, nullptr);
}

TEST_F(AttributesTest, EveryPersistentKeyRoundTrips) {
    Symbol* target = NewSymbol(kSymVar, nullptr, "Target");
    // Number 1 means Owner to the writer and Target to the reader, so whatever is found on Target
    // was read from the bytes.
    Symbol* owner = Sym("Owner", target);
    Symbol* other = Sym("Other");
    Symbol* ctor = Sym("Create");
    Symbol* typeArgSym = Sym("TArg");
    Decorate(owner, other, ctor, typeArgSym, types);

    std::vector<std::uint8_t> bytes = Write(owner);
    ASSERT_EQ(Read(bytes), 0) << LastText();
    // The reader must stop exactly after the end byte, neither short of it nor beyond.
    EXPECT_EQ(consumed, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(Keys(target), (std::vector<std::uint8_t>{21, 20, 19, 18, 17, 16, 15, 14, 9, 7, 6, 1}));

    auto* s = static_cast<SymbolAttr*>(GetAttr(target, kAttrSymbol));
    EXPECT_EQ(s->flagsEx, kSymExDeprecated | kSymExPlatform | kSymExWeak | kSymExInlineVersion | kSymExCustomAttrs);
    EXPECT_STREQ(s->message, "use Bar");
    EXPECT_EQ(s->containerType, Type(0));
    EXPECT_EQ(s->inlineVersion, 77u);
    ASSERT_NE(s->customAttrs, nullptr);
    EXPECT_EQ(s->customAttrs->ctor, ctor);
    EXPECT_EQ(s->customAttrs->byte, 6);
    EXPECT_EQ(s->customAttrs->attrType, Type(3));
    Symbol* arg0 = s->customAttrs->args;
    ASSERT_NE(arg0, nullptr);
    EXPECT_EQ(arg0->kind, kSymConst);
    EXPECT_EQ(arg0->flags, 5);
    EXPECT_EQ(arg0->type, Type(1));
    EXPECT_EQ(arg0->value, 0x1234567890ull);
    Symbol* arg1 = arg0->next;
    ASSERT_NE(arg1, nullptr);
    EXPECT_EQ(arg1->kind, kSymType);
    EXPECT_EQ(arg1->type, Type(2));
    // The pointer must be that of the symbol registered for the argument, found again by its
    // number.
    EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(arg1->value)), typeArgSym);
    EXPECT_EQ(arg1->next, nullptr);

    auto* h = static_cast<HelperAttr*>(GetAttr(target, kAttrHelper));
    EXPECT_EQ(h->helpedType, Type(3));
    EXPECT_EQ(h->methodNo, 2u);
    EXPECT_EQ(h->helperTypeSym, other);
    auto* d = static_cast<DllImportAttr*>(GetAttr(target, kAttrDllImport));
    EXPECT_EQ(d->sym1, other);
    EXPECT_EQ(d->sym2, ctor);
    EXPECT_EQ(d->number, 70000u);
    EXPECT_EQ(static_cast<TypeAttr*>(GetAttr(target, kAttrHelperUsed))->type, Type(2));
    auto* iv = static_cast<InlineVersionAttr*>(GetAttr(target, kAttrInlineVersion));
    EXPECT_EQ(iv->byte, 9);
    EXPECT_EQ(iv->number, 0xDEADBEEFu);
    TypeCell* cells = static_cast<TypeListAttr*>(GetAttr(target, kAttrFragmentsUsed))->list;
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->type, Type(1));
    ASSERT_NE(cells->next, nullptr);
    EXPECT_EQ(cells->next->type, Type(3));
    auto* origin = static_cast<GenericOriginAttr*>(GetAttr(target, kAttrGenericOrigin));
    EXPECT_EQ(origin->sym, other);
    EXPECT_EQ(origin->memberNoPlus1, 4u);
    EXPECT_EQ(GetOuterProcSym(target), other);
    EXPECT_EQ(GetTypedTypeBaseTypeSym(target), other);
    auto* hpp = static_cast<HppTypeNameAttr*>(GetAttr(target, kAttrHppTypeName));
    EXPECT_EQ(hpp->kindBits, 0x28u);
    EXPECT_STREQ(hpp->typeName, "TFoo_t");
    EXPECT_STREQ(hpp->headerText, "foo.h");
    EXPECT_STREQ(hpp->objTypeName, "TFooObj");
    FieldSelector* f = GetFieldSelectorList(target);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->selKind, 0);
    EXPECT_EQ(f->type, Type(1));
    EXPECT_EQ(f->hash, 0xAB);
    EXPECT_STREQ(f->name, "Left");
    ASSERT_NE(f->next, nullptr);
    EXPECT_EQ(f->next->selKind, 1);
    EXPECT_EQ(f->next->index, 3u);
    EXPECT_EQ(GetDeclLocAttrEndLocLineNum(target), 812u);
    // The local name was set on Owner but is not part of the bytes.
    EXPECT_EQ(GetLocalName(target), nullptr);

    // Reading reverses the list; writing and reading once more restores the original order.
    writeSyms[0] = target;
    Symbol* again = NewSymbol(kSymVar, nullptr, "Again");
    readSyms[0] = again;
    ASSERT_EQ(Read(Write(target)), 0);
    EXPECT_EQ(Keys(again), (std::vector<std::uint8_t>{1, 6, 7, 9, 14, 15, 16, 17, 18, 19, 20, 21}));
    writeSyms[0] = again;
    // Equal bytes prove that nothing was lost in either pass. Keys 8 and 22 make no difference,
    // because Write skips them.
    EXPECT_EQ(Write(again), bytes);
}

// Feeds handmade blocks to the reader. Each symbol registered takes the next number, so the owner
// bytes are 2, 4, 6, 8 and 10 in turn.
TEST_F(AttributesTest, ReadingSpecialCases) {
    Symbol* owner = Sym("Owner");
    // Two key-1 payloads make two records, the later first; the older end byte 15 closes the
    // block in files of the older format.
    ASSERT_EQ(Read({156, 1, 2, 0x04, 1, 2, 0x20, 15}, true), 0);
    auto* first = static_cast<SymbolAttr*>(owner->attributes);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->flagsEx, kSymExExperimental);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(static_cast<SymbolAttr*>(first->next)->flagsEx, kSymExPlatform);

    // A key-19 payload of format version 3 is the owner and the version only.
    Symbol* old = Sym("Old");
    ASSERT_EQ(Read({156, 19, 4, 6, 21, 4, 2, 10, 255}), 0);
    auto* hpp = static_cast<HppTypeNameAttr*>(GetAttr(old, kAttrHppTypeName));
    ASSERT_NE(hpp, nullptr);
    EXPECT_EQ(hpp->typeName, nullptr);
    // Key 21 follows the short payload directly. Its line number, 10 halved to 5, comes out right
    // only if the reader stopped at the proper byte before it.
    EXPECT_EQ(GetDeclLocAttrEndLocLineNum(old), 5u);

    // The C++ kind bits are kept as a byte when read.
    Symbol* wide = Sym("Wide");
    ASSERT_EQ(Read({156, 19, 6, 8, 0x21, 0x04, 0, 0, 0, 255}), 0);
    // 0x21 0x04 stands for 0x0421 / 4 = 0x108, of which the low byte 8 is kept.
    EXPECT_EQ(static_cast<HppTypeNameAttr*>(GetAttr(wide, kAttrHppTypeName))->kindBits, 8u);

    // A key without a read procedure consumes nothing more: its next byte is read as a key.
    Symbol* skip = Sym("Skip");
    ASSERT_EQ(Read({156, 8, 22, 21, 8, 2, 18, 255}), 0);
    // Keys 8 and 22 are both passed over this way before 21 is reached.
    EXPECT_EQ(GetDeclLocAttrEndLocLineNum(skip), 9u);

    // Outside the older format 15 is a key like any other.
    Symbol* frag = Sym("Frag");
    ASSERT_EQ(Read({156, 15, 10, 0, 255}), 0);
    // A count of 0 still creates the attribute, with an empty list.
    EXPECT_NE(GetAttr(frag, kAttrFragmentsUsed), nullptr);

    // A key outside the table is an internal error, unlike the damaged contents that are reported
    // as a bad file.
    EXPECT_EQ(Read({156, 23}), 1);
    EXPECT_EQ(LastText(), "F2084 Internal Error: URW23");
    EXPECT_EQ(Read({156, 1, 2, 0x0F, 0, 0, 0, 0x80, 2, 0, 0, 0, 2, 4, 255}), 1);
    EXPECT_EQ(LastText(), "F2084 Internal Error: SY2873");  // argument tag 2
}

TEST_F(AttributesTest, AnInlineBodyThatIsDeclinedLosesItsBitsInMemoryToo) {
    Symbol* owner = Sym("Inl");
    SetSymFlagsEx(owner, kSymExInline | kSymExInlineBody | kSymExDeprecated);
    SetInlineVersionAttr(owner, 3);
    attrServices.shouldWriteBodyBlob = [](Symbol*, void*) { return 0; };
    // Fails the test if the writer calls for a body that was just declined.
    attrServices.writeBodyBlob = [](AttrCursor*, Symbol*, void*) { FAIL(); };
    EXPECT_EQ(Write(owner), (std::vector<std::uint8_t>{156, 1, 2, 2, 0, 255}));
    // The inline, inline-body and inline-version bits are all gone from the symbol itself, not
    // only from the bytes, so memory and file agree.
    EXPECT_EQ(GetSymFlagsEx(owner), kSymExDeprecated);

    // An accepted body is written by the body writer and read back by the body reader.
    static int body = 42;
    SetSymFlagsEx(owner, kSymExInlineBody);
    static_cast<SymbolAttr*>(GetAttr(owner, kAttrSymbol))->inlineBody = &body;
    attrServices.shouldWriteBodyBlob = [](Symbol*, void*) { return 1; };
    attrServices.writeBodyBlob = [](AttrCursor* c, Symbol*, void* b) {
        AttrWrUnSigned(c, static_cast<std::uint64_t>(*static_cast<int*>(b)));
    };
    attrServices.readBodyBlob = [](AttrCursor* c, Symbol*) -> void* {
        // The pointer comes back only if the number decodes to 42, so a wrong byte cannot pass
        // unnoticed.
        return AttrRdUnSigned(c) == 42 ? &body : nullptr;
    };
    std::vector<std::uint8_t> bytes = Write(owner);
    // The flags 0x40001 need three bytes: 0x40001 * 8 + 3 = 0x20000B, low byte first. The 84
    // before the end byte is the body, 42 doubled.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{156, 1, 2, 0x0B, 0x00, 0x20, 0, 84, 255}));
    // Without this the lookup below could be satisfied by the old record, which has the same body.
    owner->attributes = nullptr;
    ASSERT_EQ(Read(bytes), 0);
    EXPECT_EQ(static_cast<SymbolAttr*>(GetAttr(owner, kAttrSymbol))->inlineBody, &body);
}

TEST_F(AttributesTest, CloningCarriesOnlyClonableKeys) {
    Symbol* source = Sym("Src");
    Symbol* other = Sym("Other");
    Symbol* ctor = Sym("Create");
    Symbol* typeArgSym = Sym("TArg");
    Decorate(source, other, ctor, typeArgSym, types);
    static int body;
    static_cast<SymbolAttr*>(GetAttr(source, kAttrSymbol))->inlineBody = &body;
    // Sets the flag next to the pointer, so the test can see that cloning drops it.
    SetSymFlagsEx(source, kSymExInlineBody);

    Symbol* copy = Sym("Copy");
    CloneAttrs(nullptr, copy, source);
    // Reverse order of the source list, without keys 7, 14 and the in-memory ones.
    EXPECT_EQ(Keys(source), (std::vector<std::uint8_t>{1, 8, 22, 6, 7, 9, 14, 15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(Keys(copy), (std::vector<std::uint8_t>{21, 20, 19, 18, 17, 16, 15, 9, 6, 1}));
    auto* a = static_cast<SymbolAttr*>(GetAttr(copy, kAttrSymbol));
    EXPECT_EQ(a->flagsEx & kSymExInlineBody, 0u);
    EXPECT_STREQ(a->message, "use Bar");
    // The text is equal but the pointer differs: the copy owns its message. The same holds for the
    // argument list and the selector names below.
    EXPECT_NE(a->message, GetSymMessage(source));
    EXPECT_EQ(a->inlineVersion, 77u);
    ASSERT_NE(a->customAttrs, nullptr);
    EXPECT_NE(a->customAttrs->args, static_cast<SymbolAttr*>(GetAttr(source, kAttrSymbol))->customAttrs->args);
    EXPECT_EQ(a->customAttrs->args->value, 0x1234567890ull);
    // The argument symbol is new, but the symbol it refers to stays the same one.
    EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(a->customAttrs->args->next->value)), typeArgSym);
    FieldSelector* f = GetFieldSelectorList(copy);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "Left");
    EXPECT_NE(f->name, GetFieldSelectorList(source)->name);
    EXPECT_EQ(GetDeclLocAttrEndLocLineNum(copy), 812u);

    // The inline body travels only through its own cloner.
    CloneInlineBlob(copy, source);
    // The body itself is shared, not duplicated, and the flag is set along with it.
    EXPECT_EQ(a->inlineBody, &body);
    EXPECT_TRUE(TestSymFlagsEx(copy, kSymExInlineBody));

    Symbol* plain = Sym("Plain");
    FetchSymAttr(plain);
    AttrAlloc(plain, sizeof(DllImportAttr), kAttrDllImport);
    AttrAlloc(plain, sizeof(InlineVersionAttr), kAttrInlineVersion);
    Symbol* plainCopy = Sym("PlainCopy");
    CloneAttrs(nullptr, plainCopy, plain);
    // The empty key 1 record is copied, while the records of keys 7 and 14 are left behind.
    EXPECT_EQ(Keys(plainCopy), std::vector<std::uint8_t>{1});
}

// Every prefix of a valid block, and every damaged item, is refused as a bad file without a
// read past the bytes given.
TEST_F(AttributesTest, MalformedBlocksAreRefusedWithoutReadingPastThem) {
    Symbol* owner = Sym("Owner");
    Symbol* other = Sym("Other");
    Symbol* ctor = Sym("Create");
    Symbol* typeArgSym = Sym("TArg");
    Decorate(owner, other, ctor, typeArgSym, types);
    std::vector<std::uint8_t> bytes = Write(owner);
    // Runs from the empty block to the one that lacks only its end byte; the complete block is
    // left out because it is valid.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        host.messages.clear();
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(Read(prefix), 1) << n;
        EXPECT_EQ(LastText(), "F2141 Bad file format: 'Main.xqu'") << n;
        // The cursor may stop early, but it must not have moved past the bytes given.
        EXPECT_LE(consumed, static_cast<std::int32_t>(n));
    }

    // Each entry breaks one thing. Numbers are doubled as usual: owner 198 means symbol 99 where
    // four are registered, and type 100 means type 50 where there are four. The oversized count,
    // 0xFB 0xFF 0x07, is 65535 with only two bytes left.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {157, 255},                                         // not the start byte
        {156, 21, 0, 2, 10, 255},                           // no owner
        {156, 21, 198, 2, 10, 255},                         // owner not in the file
        {156, 9, 2, 100, 255},                              // type not in the file
        {156, 21, 2, 2, 0x0F, 0x01, 0x02, 255},             // end line cut short by the block
        {156, 21, 2, 2, 0x07, 0x01},                        // number running past the bytes given
        {156, 15, 2, 0xFB, 0xFF, 0x07, 2, 255},             // count beyond the bytes left
        {156, 1, 2, 0x0F, 0, 0, 0, 0x80, 0xFE, 255},        // custom attributes beyond the bytes left
        {156, 1, 2, 2, 0x40, 'a', 'b', 255},                // message longer than the bytes left
        {156, 20, 2, 2, 2, 4, 2, 255},                      // selector kind 2
        {156, 20, 2, 2, 2, 0, 2, 0x01, 0x04, 2, 'x', 255},  // name hash above a byte
        {156, 14, 2, 0x01, 0x04, 2, 255},                   // inline-version byte above a byte
        {156, 1, 2, 0x03, 0x00, 0x20, 255},                 // inline body and nobody to read it
    };
    for (const auto& b : bad) {
        // Without clearing, the message of the previous entry could satisfy the check for this
        // one.
        host.messages.clear();
        EXPECT_EQ(Read(b), 1) << testing::PrintToString(b);
        EXPECT_EQ(LastText(), "F2141 Bad file format: 'Main.xqu'") << testing::PrintToString(b);
    }
}
