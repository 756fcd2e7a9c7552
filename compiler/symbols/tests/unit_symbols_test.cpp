// Unit symbols, namespaces of dotted unit names, import entries and the unit a record belongs to.

#include <cstring>

#include "attributes.h"
#include "compiler_fixture.h"
#include "memory.h"
#include "name_hash.h"
#include "options.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_symbols.h"

namespace {

// A used unit "System" with a few declarations, then the unit being compiled, "Main".
class UnitSymsTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        sys = NewUnit("System");
        StartSymtab(sys);
        sys->unitSym = NewSymbol(kSymUnit, nullptr, "System");
        var = Foreign(kSymVar, StdType(kStdInteger), "Counter");
        TypeRecord* rec = NewRecordType(nullptr);
        recType = Foreign(kSymType, rec, "TPoint");
        rec->typeSym = recType;
        recType->flags = 0x45;
        byteRange = NewSubrangeType(StdType(kStdInteger), 0, 255);
        byteConst = Foreign(kSymConst, byteRange, "MaxByte");
        TypeRecord* routine1 = NewProcedureType();
        TypeRecord* routine2 = NewProcedureType();
        proc1 = Foreign(kSymProc, routine1, "Move");
        proc2 = Foreign(kSymProc, routine2, "Move");

        main = NewUnit("Main");
        StartSymtab(main);
        main->unitSym = NewSymbol(kSymUnit, nullptr, "Main");
    }
    Symbol* Foreign(std::uint8_t kind, TypeRecord* type, const char* name) {
        Symbol* s = NewSymbol(kind, type, name);
        s->level = 0;
        return s;
    }
    UnitRecord* sys = nullptr;
    UnitRecord* main = nullptr;
    Symbol* var = nullptr;
    Symbol* recType = nullptr;
    TypeRecord* byteRange = nullptr;
    Symbol* byteConst = nullptr;
    Symbol* proc1 = nullptr;
    Symbol* proc2 = nullptr;
};

bool InBucket(UnitRecord* unit, const Symbol* sym) {
    for (Symbol* s = unit->symTab[sym->hash]; s; s = s->hashNext)
        if (s == sym) return true;
    return false;
}

TEST_F(UnitSymsTest, DottedUnitNameEntersItsNamespaces) {
    Symbol* u = GetUnitSym(nullptr, "Vendor.Net.Sockets");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->kind, kSymUnit);
    EXPECT_EQ(u->flags, kSymFlagHidden);
    EXPECT_EQ(u->level, -1);
    EXPECT_EQ(main->unitSyms, u);

    Symbol* root = LookupRootNsSym(main, "Vendor", -1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, kSymNamespace);
    EXPECT_TRUE(root->flags & kSymFlagHidden);
    EXPECT_TRUE(InBucket(main, root));
    Symbol* net = LookupSubNsSym(NsChildrenOf(root), "Net", 3);
    ASSERT_NE(net, nullptr);
    EXPECT_TRUE(net->flags & kSymFlagInterface);
    Symbol* sockets = LookupNsSym(main, "Vendor.Net.Sockets");
    ASSERT_NE(sockets, nullptr);
    EXPECT_EQ(SymLookupInNamespace(net, HashName("Sockets"), "sockets"), sockets);
    EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sockets->value)), u);
    EXPECT_EQ(sockets->level, u->level);
    EXPECT_FALSE(InBucket(main, u));  // found through its namespace
    EXPECT_EQ(LookupNsSym(main, "Vendor.Web"), nullptr);

    // Same name again: same symbol; a second unit shares the namespaces and sits one level lower.
    EXPECT_EQ(GetUnitSym(nullptr, "vendor.net.sockets"), u);
    Symbol* web = GetUnitSym(nullptr, "Vendor.Web");
    EXPECT_EQ(web->level, -2);
    EXPECT_EQ(LookupRootNsSym(main, "Vendor", 6), root);
    EXPECT_EQ(LookupNsSym(main, "Vendor.Web")->level, -2);
}

TEST_F(UnitSymsTest, NamespaceModesDecideVisibility) {
    EXPECT_TRUE(GetNsSym("Quiet.Part")->flags & kSymFlagInterface);
    EXPECT_TRUE(LookupRootNsSym(main, "Quiet", -1)->flags & kSymFlagHidden);
    EXPECT_EQ(symtabState.curScope->symList, nullptr);
    AddNsSyms("Quiet");
    EXPECT_FALSE(LookupRootNsSym(main, "Quiet", -1)->flags & kSymFlagHidden);
    ImplicitlyAddNsSyms("Implied.Name");
    Symbol* implied = LookupRootNsSym(main, "Implied", -1);
    EXPECT_TRUE(implied->flags & kSymFlagHidden);
    EXPECT_EQ(symtabState.curScope->symList, implied);
    EXPECT_FALSE(GetNsSym("System")->flags & kSymFlagHidden);
    std::string longPart(900, 'n');
    Symbol* big = GetNsSym((longPart + ".x").c_str());
    EXPECT_STREQ(big->name, "x");
    EXPECT_EQ(std::strlen(LookupRootNsSym(main, longPart.c_str(), -1)->name), 900u);
}

TEST_F(UnitSymsTest, UnitSymbolOfAUnitAndOfTheCurrentUnit) {
    Symbol* s = GetUnitSym(sys, nullptr);
    EXPECT_STREQ(s->name, "System");
    EXPECT_EQ(UnitOfUnitSym(s), sys);
    EXPECT_EQ(GetUnitSym(sys, "SYSTEM"), s);
    EXPECT_EQ(GetUnitSym(nullptr, "main"), main->unitSym);
    EXPECT_EQ(main->unitSyms, s);
    EXPECT_EQ(Protected([] { GetUnitSym(nullptr, nullptr); }), 1);
    dbugSymLookupProc = [](std::uint8_t, const char*) -> Symbol* { return nullptr; };
    EXPECT_EQ(GetUnitSym(nullptr, "Other"), nullptr);
    dbugSymLookupProc = nullptr;
}

TEST_F(UnitSymsTest, SameImportTwiceGivesOneEntry) {
    Symbol* u = GetUnitSym(sys, nullptr);
    Symbol* a = ImportedSymbol(var, u, var->hash);
    ASSERT_NE(a, var);
    EXPECT_EQ(ImportedSymbol(var, u, var->hash), a);
    EXPECT_EQ(ImportSymbolIfExternal(var), a);
    EXPECT_EQ(ImportSymbol(a), a);
    EXPECT_STREQ(a->name, "Counter");
    EXPECT_EQ(a->level, u->level);
    EXPECT_TRUE(a->flags & kSymFlagHidden);
    EXPECT_EQ(reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(a->value)), var);
    EXPECT_TRUE(InImportList(a, u));
    EXPECT_TRUE(InBucket(main, a));
    EXPECT_EQ(HZFindPtr(a), main->zone);
    int entries = 0;
    for (Symbol* s = ImportListOf(u); s; s = s->next) ++entries;
    EXPECT_EQ(entries, 1);
    Symbol* entered = EnterImport(var, u, var->hash);
    EXPECT_EQ(entered, a);
    EXPECT_FALSE(entered->flags & kSymFlagHidden);
}

TEST_F(UnitSymsTest, OverloadsGetAnEntryEach) {
    Symbol* u = GetUnitSym(sys, nullptr);
    Symbol* a = ImportedSymbol(proc1, u, proc1->hash);
    Symbol* b = ImportedSymbol(proc2, u, proc2->hash);
    EXPECT_NE(a, b);
    EXPECT_TRUE(InBucket(main, a));
    EXPECT_TRUE(InBucket(main, b));
    EXPECT_EQ(ImportedSymbol(proc1, u, proc1->hash), a);
    // An import entry of a routine handed in again stands for its source.
    EXPECT_EQ(ImportedSymbol(a, u, a->hash), a);
}

TEST_F(UnitSymsTest, ImportedTypesAreCopiedAndConstantsTypedLocally) {
    Symbol* u = GetUnitSym(sys, nullptr);
    Symbol* t = ImportedSymbol(recType, u, recType->hash);
    ASSERT_NE(t->type, recType->type);
    EXPECT_EQ(t->type->form, kFormRecord);
    EXPECT_EQ(HZFindPtr(t->type), main->zone);
    EXPECT_EQ(t->flags, (0x45 & 0x3A) | kSymFlagHidden);
    EXPECT_EQ(ImportTypeSymbol(recType->type), t);

    Symbol* c = ImportedSymbol(byteConst, u, byteConst->hash);
    EXPECT_EQ(c->type, StdType(kStdByte));
    EXPECT_EQ(HZFindPtr(c->type), main->zone);
}

TEST_F(UnitSymsTest, LocalConstTypeByForm) {
    unitZone = sys->zone;
    TypeRecord* odd = NewSubrangeType(StdType(kStdInteger), 3, 200);
    TypeRecord* wide = NewSubrangeType(StdType(kStdInteger), -5, 1000);
    TypeRecord* big = NewSubrangeType(StdType(kStdInt64), 0, 4294967296LL);
    TypeRecord* set = NewSetType(byteRange, 32);
    TypeRecord* real = NewRealType(kRealSingle, 4, 0);
    unitZone = main->zone;
    TypeRecord* l = LocalConstType(odd);
    EXPECT_NE(l, odd);
    EXPECT_EQ(l->ord.baseType, StdType(kStdInteger));
    EXPECT_EQ(l->ord.low, 3);
    EXPECT_EQ(l->typeSym, nullptr);
    EXPECT_EQ(LocalConstType(wide)->ord.baseType, StdType(kStdInteger));
    EXPECT_EQ(LocalConstType(big)->ord.baseType, StdType(kStdInt64));
    EXPECT_EQ(LocalConstType(StdType(kStdUntyped)), StdType(kStdUntyped));
    EXPECT_EQ(LocalConstType(errorType), StdType(kStdInteger));
    TypeRecord* ls = LocalConstType(set);
    EXPECT_NE(ls, set);
    EXPECT_EQ(ls->set.elementType, StdType(kStdByte));
    EXPECT_EQ(LocalConstType(StdType(kStdExtended)), StdType(kStdExtended));
    TypeRecord* lr = LocalConstType(real);
    EXPECT_NE(lr, real);
    EXPECT_EQ(HZFindPtr(lr), main->zone);
    EXPECT_EQ(LocalConstType(NewUnicodeStringType())->form, kFormUnicodeString);
    EXPECT_EQ(Protected([] { LocalConstType(NewVariantType(0)); }), 1);
}

TEST_F(UnitSymsTest, OwnSymbolsAndEvaluatorModeAreNotImported) {
    Symbol* own = NewSymbol(kSymVar, StdType(kStdInteger), "Local");
    own->level = 0;
    EXPECT_EQ(ImportSymbolIfExternal(own), own);
    EXPECT_EQ(ImportSymbol(own), own);
    dbugSymLookupProc = [](std::uint8_t, const char*) -> Symbol* { return nullptr; };
    EXPECT_EQ(ImportSymbolIfExternal(var), var);
    dbugSymLookupProc = nullptr;
}

TEST_F(UnitSymsTest, UnitOfRecords) {
    EXPECT_EQ(GetUnitOf(var), sys);
    EXPECT_EQ(FindContainingUnit(var), sys);
    EXPECT_EQ(GetTypeUnit(recType->type), sys);
    EXPECT_EQ(GetTypeUnit(byteRange), sys);  // through the record itself
    EXPECT_EQ(GetUnitOf(&errorSymbol), nullptr);
    EXPECT_EQ(GetUnitOf(&errTypSym), nullptr);
    int local = 0;
    EXPECT_EQ(FindContainingUnit(&local), nullptr);
    EXPECT_EQ(Protected([&] { GetUnitOf(&local); }), 1);
    void* heap = HZAlloc(heapZone, 8);
    EXPECT_EQ(Protected([&] { FindContainingUnit(heap); }), 1);
    // A unit of the other string mode does not count as a unit of this compile.
    compOptions.featureFlags ^= kFeatureAnsiMode;
    EXPECT_EQ(Protected([&] { FindContainingUnit(var); }), 1);
}

TEST_F(UnitSymsTest, MethodsImportFromTheirDeclaringType) {
    unitZone = sys->zone;
    symtabState.curUnit = sys;
    Symbol* method = Foreign(kSymMethod, NewProcedureType(), "Draw");
    method->type->outerType = recType->type;
    Symbol* vmtOwner = NewSymbol(kSymType, nullptr, "TShape");
    TypeRecord* cls = NewInstanceType(vmtOwner);
    Symbol* vmt = cls->st.cls.vmtSym;
    vmt->level = 0;
    unitZone = main->zone;
    symtabState.curUnit = main;
    Symbol* m = ImportMethodOrProc(method);
    EXPECT_NE(m, method);
    EXPECT_TRUE(InImportList(m, GetUnitSym(sys, nullptr)));
    Symbol* v = ImportMethodOrVMT(vmt);
    EXPECT_NE(v, vmt);
    EXPECT_STREQ(v->name, ".TShape");
    unitZone = sys->zone;
    Symbol* foreignBad = Foreign(kSymMethod, NewProcedureType(), "Loose");
    foreignBad->type->outerType = StdType(kStdInteger);
    unitZone = main->zone;
    EXPECT_EQ(Protected([&] { ImportMethodOrVMT(foreignBad); }), 1);
}

TEST_F(UnitSymsTest, NestedAndTopLevelTypeImports) {
    unitZone = sys->zone;
    symtabState.curUnit = sys;
    Symbol* nested = Foreign(kSymType, NewRecordType(nullptr), "TInner");
    nested->type->typeSym = nested;
    SetContainerType(nested, recType->type);
    Symbol* clsSym = Foreign(kSymType, nullptr, "TShape");
    TypeRecord* cls = NewInstanceType(clsSym);
    clsSym->type = cls;
    cls->st.cls.vmtSym->level = 0;
    TypeRecord* anonRef = NewClassRefType(cls);
    unitZone = main->zone;
    symtabState.curUnit = main;

    Symbol* top = EnterNestedImportIfExternal(recType);
    EXPECT_NE(top, recType);
    EXPECT_FALSE(top->flags & kSymFlagHidden);
    Symbol* inner = EnterNestedImportIfExternal(nested);
    EXPECT_NE(inner, nested);
    EXPECT_TRUE(inner->flags & kSymFlagHidden);
    EXPECT_EQ(EnterNestedImportIfExternal(byteConst), byteConst);
    EXPECT_EQ(Protected([&] { EnterNestedImportIfExternal(var); }), 1);

    Symbol* vmt = ImportTypeSymbol(anonRef);
    ASSERT_NE(vmt, nullptr);
    EXPECT_STREQ(vmt->name, ".TShape");
    EXPECT_LT(vmt->level, 0);
    EXPECT_EQ(ImportTypeSymbol(errorType), &errTypSym);
    Symbol* own = NewSymbol(kSymType, NewRecordType(nullptr), "TMine");
    own->level = 0;
    own->type->typeSym = own;
    EXPECT_EQ(ImportTypeSymbol(own->type), own);
}

}  // namespace
