// Distinct type copies, the symbols the C++ header treats specially and the header emit lines.

#include <cstring>
#include <string>

#include "attributes.h"
#include "compiler_fixture.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "header_symbols.h"
#include "symbol_table.h"
#include "type_copies.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// Two units are set up: System, which owns Integer, and Main, which is left as the current unit.
// Tests can thus tell what a copy or special symbol takes from its source and what it takes from
// the unit being compiled.
class TypeCopyTest : public CompilerTest {
protected:
    // The order matters. New symbols belong to the unit that is current, so Integer is made before
    // StartSymtab moves on to Main. From then on StdType gives Main's own copies of the standard
    // types, while integer->type stays the record of System.
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        sys = NewUnit("System");
        StartSymtab(sys);
        sys->unitSym = NewSymbol(kSymUnit, nullptr, "System");
        integer = NewSymbol(kSymType, StdType(kStdInteger), "Integer");
        integer->level = 0;
        // Ties System's record back to its symbol, so that the name can be reached from the type
        // as well.
        StdType(kStdInteger)->typeSym = integer;

        main = NewUnit("Main");
        StartSymtab(main);
        main->unitSym = NewSymbol(kSymUnit, nullptr, "Main");
    }
    // A type symbol declared at unit level of Main, entered in its table.
    Symbol* Declare(const char* name, TypeRecord* type) {
        Symbol* s = EnterTypeSymToUnitScope(name, type, 0);
        // The first symbol of a type stays its name: a later declaration of the same record does
        // not replace it. Null is accepted for symbols that get their type afterwards.
        if (type && !type->typeSym) type->typeSym = s;
        return s;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }
    RecordingHost host;
    UnitRecord* sys = nullptr;
    UnitRecord* main = nullptr;
    Symbol* integer = nullptr;
};

// Follows a type copy from creation to registration. The copy is a new record in Main's zone, and
// AddTypeCopy puts an entry for it at the front of the import list of the unit the source came
// from.
TEST_F(TypeCopyTest, CopyOfAnImportedTypeEntersTheImportListOfItsUnit) {
    Symbol* u = GetUnitSym(sys, nullptr);
    Symbol* imported = EnterImport(integer, u, integer->hash);
    TypeRecord* copy = NewTypeCopyTypeRecord(imported->type);
    EXPECT_EQ(copy->form, kFormInteger);
    EXPECT_EQ(copy->size, 4);
    // The copy starts without an outer type and lies in Main's zone, although the source belongs
    // to System.
    EXPECT_EQ(copy->outerType, nullptr);
    EXPECT_EQ(HZFindPtr(copy), main->zone);
    Declare("TMyInt", copy);
    AddTypeCopy(imported, copy);

    Symbol* entry = ImportListOf(u);
    // The new entry goes ahead of the imported symbol, which stays reachable through next. It
    // carries the source name Integer and not TMyInt, and takes its level from the unit symbol.
    ASSERT_NE(entry, imported);
    EXPECT_STREQ(entry->name, "Integer");
    EXPECT_EQ(entry->kind, kSymType);
    EXPECT_EQ(entry->flags, 8);
    EXPECT_EQ(entry->level, u->level);
    EXPECT_EQ(entry->type, copy);
    EXPECT_EQ(entry->next, imported);
    EXPECT_EQ(symtabState.typeCopies, entry);
    // Being a copy is a property of the registered record. Neither its source nor Main's own
    // standard Integer is affected.
    EXPECT_EQ(IsTypeCopy(copy), 1);
    EXPECT_EQ(IsTypeCopy(imported->type), 0);
    EXPECT_EQ(IsTypeCopy(StdType(kStdInteger)), 0);

    // A copy of that copy is registered again, under the entry found for it.
    Symbol* myInt = Declare("TMyInt2", nullptr);
    // The copy already has TMyInt as its symbol. Setting the type here makes TMyInt2 a second name
    // for a known copy, which is the case CheckForCopyOfCopy has to recognise.
    myInt->type = copy;
    TypeRecord* second = NewTypeCopyTypeRecord(copy);
    CheckForCopyOfCopy(myInt, second);
    EXPECT_EQ(ImportListOf(u)->type, second);
    EXPECT_STREQ(ImportListOf(u)->name, "Integer");
    EXPECT_EQ(IsTypeCopy(second), 1);

    // A copy of a type of this unit has no unit symbol to go under.
    Symbol* own = Declare("TOwn", NewRecordType(nullptr));
    EXPECT_EQ(Protected([&] { AddTypeCopy(own, NewTypeCopyTypeRecord(own->type)); }), 1);
}

// A copy belongs to the unit that makes it, not to the one that declared the source. The declaring
// unit is kept in a different part of the record for structured, ordinal, pointer and routine
// types, so one of each is tried.
TEST_F(TypeCopyTest, CopiesBelongToTheCurrentUnit) {
    // The zone and the current unit are switched as a pair, here and again below, so that the
    // sources are both stored in and declared by System.
    unitZone = sys->zone;
    symtabState.curUnit = sys;
    TypeRecord* rec = NewRecordType(nullptr);
    TypeRecord* enm = NewEnumType(nullptr, 0, 0, 3, nullptr);
    TypeRecord* ptr = NewPointerType(rec, nullptr);
    TypeRecord* proc = NewProcedureType();
    // Gives the source an outer type, so that the null in the copy shows a link being dropped and
    // not one that was missing from the start.
    proc->outerType = rec;
    unitZone = main->zone;
    symtabState.curUnit = main;
    EXPECT_EQ(NewTypeCopyTypeRecord(rec)->st.declUnit, main);
    EXPECT_EQ(NewTypeCopyTypeRecord(enm)->ord.declUnit, main);
    EXPECT_EQ(NewTypeCopyTypeRecord(ptr)->ptr.declUnit, main);
    TypeRecord* p = NewTypeCopyTypeRecord(proc);
    EXPECT_EQ(p->proc.declUnit, main);
    EXPECT_EQ(p->outerType, nullptr);
}

// Two requests for one symbol are merged into a single entry whose kinds are combined. The second
// argument of IsSpecialSym is a mask that selects the kinds to report, and 0xFF lets both through.
TEST_F(TypeCopyTest, SpecialSymbolsOfUnitLevelDeclarations) {
    Symbol* rec = Declare("TRec", NewRecordType(nullptr));
    NewSpecialSymFwdInfo("TRec", kSpecialExternalSym, nullptr);
    NewSpecialSymFwdInfo("TRec", kSpecialNoDefine, nullptr);
    EXPECT_EQ(IsSpecialSym(rec, 0xFF), kSpecialExternalSym | kSpecialNoDefine);
    EXPECT_EQ(IsSpecialSymEx(main, rec, kSpecialNoDefine), kSpecialNoDefine);
    EXPECT_EQ(IsSpecialSym(nullptr, 0xFF), 0);
    // Integer has no request, so the answer is 0, the same as for a null symbol.
    EXPECT_EQ(IsSpecialSym(integer, 0xFF), 0);
    int entries = 0;
    for (SpecialSymInfo* e = main->specialSyms; e; e = e->next) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(host.messages.empty());
}

// Three requests are refused, each with its own message in the order of the calls. None of them
// may leave an entry in the list or change the current zone.
TEST_F(TypeCopyTest, LocalSymbolsAndWrongOptionsAreRefused) {
    Symbol* local = Declare("Local", NewRecordType(nullptr));
    // A level above 0 makes the symbol local, which is what E2240 is about.
    local->level = 1;
    NewSpecialSymInfo(main, local, kSpecialNoDefine, nullptr);
    // The same symbol with the other option gives E2560 instead, so the options have separate
    // rules.
    NewSpecialSymInfo(main, local, kSpecialObjTypeName, nullptr);
    Symbol* var = NewSymbol(kSymVar, StdType(kStdInteger), "V");
    // Level 0 rules out the refusal for local symbols, so E2561 concerns the use of this option on
    // a variable with these texts.
    var->level = 0;
    const char* texts[] = {"TName", "", nullptr};
    NewSpecialSymInfo(main, var, kSpecialExternalSym, texts);
    auto t = Texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_NE(t[0].find("E2240"), std::string::npos);
    EXPECT_NE(t[1].find("E2560"), std::string::npos);
    EXPECT_NE(t[2].find("E2561"), std::string::npos);
    EXPECT_EQ(main->specialSyms, nullptr);
    EXPECT_EQ(unitZone, main->zone);
}

// Out of several texts one becomes the object type name. Gdef wins although an N text follows it;
// without a G text the last one given is taken, here Nxyz.
TEST_F(TypeCopyTest, ObjTypeNamePrefersTheLastTextBeginningWithG) {
    Symbol* rec = Declare("TRec", NewRecordType(nullptr));
    const char* texts[] = {"Nabc", "Gdef", "Nxyz"};
    NewSpecialSymInfo(main, rec, kSpecialObjTypeName, texts);
    // The chosen text is kept as an attribute on the symbol, apart from the special kind that
    // IsSpecialSym reports.
    auto* a = static_cast<HppTypeNameAttr*>(GetAttr(rec, kAttrHppTypeName));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->objTypeName, "Gdef");
    EXPECT_EQ(IsSpecialSym(rec, kSpecialObjTypeName), kSpecialObjTypeName);
    Symbol* other = Declare("TOther", NewRecordType(nullptr));
    const char* onlyN[] = {"Nabc", "Nxyz", nullptr};
    NewSpecialSymInfo(main, other, kSpecialObjTypeName, onlyN);
    EXPECT_STREQ(static_cast<HppTypeNameAttr*>(GetAttr(other, kAttrHppTypeName))->objTypeName, "Nxyz");
}

// Marking a record external also marks the anonymous records nested in it, to any depth tried
// here: TOuter has a field of type :1, which in turn has a field of type :2.
TEST_F(TypeCopyTest, ExternalSymMarksAnonymousNestedRecords) {
    Symbol* outer = Declare("TOuter", NewRecordType(nullptr));
    TypeRecord* inner = NewRecordType(nullptr);
    Symbol* innerSym = NewSymbol(kSymType, inner, ":1");
    // Links the record to its symbol. A field leads to its type, and typeSym leads from there to
    // the symbol that is to be marked.
    inner->typeSym = innerSym;
    TypeRecord* deepest = NewRecordType(nullptr);
    Symbol* deepestSym = NewSymbol(kSymType, deepest, ":2");
    deepest->typeSym = deepestSym;
    Symbol* f1 = NewSymbol(kSymField, inner, "A");
    Symbol* f2 = NewSymbol(kSymField, StdType(kStdInteger), "B");
    // The members form a chain through next, with an integer field after the nested record.
    f1->next = f2;
    outer->type->st.members = f1;
    inner->st.members = NewSymbol(kSymField, deepest, "C");
    NewSpecialSymInfo(main, outer, kSpecialExternalSym, nullptr);
    EXPECT_EQ(IsSpecialSymEx(main, innerSym, 0xFF), kSpecialExternalSym);
    EXPECT_EQ(IsSpecialSymEx(main, deepestSym, 0xFF), kSpecialExternalSym);
}

// A request for a name not declared yet is kept in specialRequests and makes no entry. Closing the
// unit scope looks the name up and applies the request.
TEST_F(TypeCopyTest, PendingRequestTakesEffectWhenTheUnitScopeCloses) {
    NewSpecialSymFwdInfo("TLater", kSpecialExternalSym, nullptr);
    EXPECT_EQ(main->specialSyms, nullptr);
    ASSERT_NE(symtabState.specialRequests, nullptr);
    Symbol* later = Declare("TLater", NewRecordType(nullptr));
    // Closing the scope finds names through this hook, so it has to be in place before ExitScope.
    // It walks the hash chain of the current unit and gives null for an unknown name.
    symtabServices.lookup = [](const char* name) -> Symbol* {
        std::uint8_t h = HashName(name);
        for (Symbol* s = symtabState.curUnit->symTab[h]; s; s = s->hashNext)
            if (NameCmp(s->name, name) == 0) return s;
        return nullptr;
    };
    ExitScope();
    EXPECT_EQ(IsSpecialSymEx(main, later, 0xFF), kSpecialExternalSym);
    EXPECT_TRUE(host.messages.empty());
}

// The option is given for a unit symbol and succeeds while System fits the current compile. A unit
// with another string mode or one that is not loaded is refused with one message each.
TEST_F(TypeCopyTest, NoIncludeNeedsAUnitOfThisCompile) {
    Symbol* u = GetUnitSym(sys, nullptr);
    NewSpecialSymInfo(main, u, kSpecialNoInclude, nullptr);
    EXPECT_EQ(IsSpecialSymEx(main, u, kSpecialNoInclude), kSpecialNoInclude);
    EXPECT_TRUE(host.messages.empty());

    // Flips two bits of the unit's magic number, so the very request that was accepted above is
    // now refused.
    sys->magic ^= 0x300;  // compiled for the other string mode
    Symbol* other = GetUnitSym(nullptr, "Other");
    NewSpecialSymInfo(main, u, kSpecialNoInclude, nullptr);
    NewSpecialSymInfo(main, other, kSpecialNoInclude, nullptr);  // not loaded at all
    auto t = Texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NE(t[0].find("E2242"), std::string::npos);
    EXPECT_NE(t[0].find("'System'"), std::string::npos);
}

// NewHPPEmit adds at the front, so the list runs from newest to oldest until ReverseHPPEmit turns
// it round. The reversal has to be done once before the lines are read in order.
TEST_F(TypeCopyTest, HeaderEmitLinesComeOutInSourceOrder) {
    NewHPPEmit(main, "first", 0);
    NewHPPEmit(main, "second", 1);
    NewHPPEmit(main, "third", 0);
    EXPECT_STREQ(main->hppEmits->text, "third");
    ReverseHPPEmit(main);
    std::vector<std::string> lines;
    for (HppEmitEntry* e = main->hppEmits; e; e = e->next) lines.push_back(e->text);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
    // The second entry still has kind 1, so the kind travels with its text when the links are
    // reversed.
    EXPECT_EQ(main->hppEmits->next->kind, 1);
}

// A zone leads back to its unit, and null leads to null. Integer is traced to System although Main
// is current, so the answer depends on where the symbol lives.
TEST_F(TypeCopyTest, UnitOfZone) {
    EXPECT_EQ(GetHZUnit(main->zone), main);
    EXPECT_EQ(GetHZUnit(nullptr), nullptr);
    EXPECT_EQ(GetUnitOf(integer), sys);
}

}  // namespace
