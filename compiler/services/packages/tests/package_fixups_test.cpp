// Units of a run-time package placed on first use. Package Pkg's directory:
//
//   U1  .text 0x1001, .itext 0x1801, .data 0x2002, .bss 0x3000, .tls 0x10, .idata 0x6001
//   U2  .text 0x4000
//   W   a weak unit of the package
//   Gone, not loaded
//
// U1's symbols in emission order, and where the linker put them:
//
//   A      routine, aligned to 16, 0x14 bytes      .text 0x1010
//   B      routine noted as following A unaligned  .text 0x1024 (5 bytes)
//   V      variable, 8-aligned type of 12 bytes    .bss 0x3000
//   V2     variable, 4-aligned type of 4 bytes     .bss 0x300C
//   C      typed constant, aligned to 4, 6 bytes   .data 0x2004
//   T      thread variable of 4 bytes              .tls 0x10
//   TFoo   class VMT, 0x30 bytes                   .text 0x1030 (x86: aligned to 4, 0x102C)
//   TFoo   its type, 0x20 bytes of type info       .text 0x1060 (x86: 0x105C)
//   TBar   another name of TFoo's type             TFoo's address
//   S      resource string                         .text 0x1080 (x86: 0x107C)
//   Cut    routine noted as not placed             keeps its value
//   Out    routine the linker did not take         keeps its value
//   Imp    import entry                            keeps its value
//   K      constant                                present, no address

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "address_queries.h"
#include "compiler_fixture.h"
#include "debug_symbol_services.h"
#include "debug_symbol_tables.h"
#include "header_symbols.h"
#include "line_iteration.h"
#include "load_blocks.h"
#include "memory.h"
#include "name_hash.h"
#include "nearest_symbol_names.h"
#include "package_fixups.h"
#include "package_records.h"
#include "process_lifecycle.h"
#include "process_state.h"
#include "symbol.h"
#include "type_records.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace package_fixups_test {

// Tables and resource strings are aligned to 8, a resource string takes 16 bytes; in the x86
// build 4 and 8.
#ifdef QX_TARGET_X86
constexpr std::uint32_t kVmtAt = 0x102C, kTypeAt = 0x105C, kResStringAt = 0x107C, kTextEnd = 0x1084;
#else
constexpr std::uint32_t kVmtAt = 0x1030, kTypeAt = 0x1060, kResStringAt = 0x1080, kTextEnd = 0x1090;
#endif

constexpr std::uint64_t kUnplaced = 0xABCD;  // what a symbol's value holds before placement
constexpr std::uint8_t kTaken = 0x80;        // second flag byte: the linker took the symbol

struct Def {
    const char* name;
    std::uint8_t kind;
    std::uint8_t alignCode;  // of the type (data) or of the body (code)
    std::uint32_t size;      // the type's (data) or the body's (code)
};

int Count(const LineInfo&, void* data) {
    ++*static_cast<int*>(data);
    return 1;
}

std::vector<std::pair<std::string, std::uint64_t>> entryPoints;
int TakeEntryPoint(char* name, dbeval32::ADDRESS address, unsigned long, unsigned long) {
    entryPoints.emplace_back(name, static_cast<std::uint64_t>(address));
    return 1;
}

class PackageFixups : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        processState = ProcessState{};
        ResetSymtabOfUnitCache();
        package = EnterPackage("Pkg");
        Entry("Gone", {});
        Entry("W", {0x7000});
        Entry("U2", {0x4000});
        Entry("U1", {0x1001, 0x1801, 0x2002, 0x3000, 0x10, 0, 0x6001});
        u1 = Unit("U1", kUnitInPackage,
                  {{"A", kSymProc, 4, 0x14},
                   {"B", kSymProc, 4, 5},
                   {"V", kSymVar, 3, 12},
                   {"V2", kSymVar, 2, 4},
                   {"C", kSymTypedConst, 2, 6},
                   {"T", kSymThreadVar, 2, 4},
                   {"TFoo.VMT", kSymClassVmt, 0, 0x30},
                   {"TFoo", kSymType, 0, 0x20},
                   {"TBar", kSymType, 0, 0},
                   {"S", kSymResString, 0, 0},
                   {"Cut", kSymProc, 0, 8},
                   {"Out", kSymProc, 0, 8},
                   {"Imp", kSymProc, 0, 8},
                   {"K", kSymConst, 0, 4}});
        u2 = Unit("U2", kUnitInPackage, {{"D", kSymProc, 0, 3}});
        weak = Unit("W", kUnitInPackage | kUnitWeakPackage, {{"E", kSymProc, 0, 3}});
        auto* fooType = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
        fooType->form = kFormClass;
        fooType->typeSym = sym["TFoo"];
        sym["TFoo"]->type = fooType;
        sym["TBar"]->type = fooType;
        sym["Out"]->extraFlags = 0;
        sym["Imp"]->level = -1;
        Note(u1, sym["B"], 1);
        Note(u1, sym["Cut"], 2);
        Note(u1, sym["K"], 16);  // a header note, not a placement one
        table.units = {u1, u2};
        ASSERT_EQ(RecordSymtab(&table), 0);
        ASSERT_EQ(AddBlock(0x401000, 0x400000, 0x8000, &table, 0), 0);
        generation = LineCacheGeneration;
    }
    void TearDown() override {
        FreeSlotTable(&processState);
        FreeLoadBlockTable(&processState);
        processState = ProcessState{};
        ResetSymtabOfUnitCache();
        // The units live in the expression zone: the package must not free them.
        ResetUnitList();
        DropPackageList();
        CompilerTest::TearDown();
    }

    void Entry(const char* name, std::vector<std::uint32_t> starts) {
        PackageDirNode* node = NewDirNode(name, name);
        for (std::size_t s = 0; s < starts.size(); ++s) node->linkAddresses[s] = starts[s];
        node->next = package->contains;
        package->contains = node;
    }

    UnitRecord* Unit(const char* name, std::uint32_t flags, std::vector<Def> defs) {
        auto* unit = static_cast<UnitRecord*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(UnitRecord) + 8)));
        std::strcpy(unit->name, name);
        unit->unitSym = NewSym(name, kSymUnit);
        unit->symHash = HashName(name);
        unit->flags = flags;
        unit->state = 8;
        unit->ownerPackage = package;
        auto size = static_cast<std::int32_t>(defs.size() * sizeof(LinkSymbolRecord));
        auto* records = static_cast<LinkSymbolRecord*>(ExprAllocZ(size));
        for (std::size_t i = 0; i < defs.size(); ++i) {
            const Def& d = defs[i];
            Symbol* s = NewSym(d.name, d.kind);
            s->extraFlags = kTaken;
            s->value = kUnplaced;
            if (d.kind == kSymVar || d.kind == kSymThreadVar) {
                auto* t = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
                t->form = kFormInteger;
                t->align = d.alignCode;
                t->size = static_cast<std::int32_t>(d.size);
                s->type = t;
            } else {
                records[i].alignCode = d.alignCode;
                records[i].size = d.size;
            }
            records[i].symbol = s;
            sym[d.name] = s;
        }
        unit->emitted[kEmitLinkSymbols] = EmittedTable{records, size};
        AttachUnit(unit);
        return unit;
    }

    static Symbol* NewSym(const char* name, std::uint8_t kind) {
        auto* s = static_cast<Symbol*>(ExprAllocZ(kSymFixedSize + static_cast<std::int32_t>(std::strlen(name)) + 1));
        s->kind = kind;
        s->hash = HashName(name);
        std::strcpy(s->name, name);
        return s;
    }

    static void Note(UnitRecord* unit, Symbol* s, std::uint8_t kind) {
        auto* e = static_cast<SpecialSymInfo*>(ExprAllocZ(sizeof(SpecialSymInfo)));
        e->kind = kind;
        e->symbol = s;
        e->next = unit->specialSyms;
        unit->specialSyms = e;
    }

    bool Placed(const UnitRecord* unit) const { return (unit->flags & kUnitPackagePlaced) != 0; }

    RecordingHost host;
    PackageRecord* package = nullptr;
    DebugSymTab table{};
    UnitRecord *u1 = nullptr, *u2 = nullptr, *weak = nullptr;
    std::map<std::string, Symbol*> sym;
    std::int32_t generation = 0;
};

TEST_F(PackageFixups, ThePackagesUnitsGetTheLinkersAddressesByKind) {
    ASSERT_FALSE(Placed(u1));
    FixupPackageContaining(u2);  // any unit of the package places all of them

    struct Case {
        const char* name;
        std::uint64_t value;
        bool present;
    } cases[] = {
        {"A", 0x1010, true},       {"B", 0x1024, true},       {"V", 0x3000, true},        {"V2", 0x300C, true},
        {"C", 0x2004, true},       {"T", 0x10, true},         {"TFoo.VMT", kVmtAt, true}, {"TFoo", kTypeAt, true},
        {"TBar", kTypeAt, true},   {"S", kResStringAt, true}, {"Cut", kUnplaced, false},  {"Out", kUnplaced, false},
        {"Imp", kUnplaced, false}, {"K", kUnplaced, true},    {"D", 0x4000, true},        {"E", kUnplaced, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sym[c.name]->value, c.value) << c.name;
        EXPECT_EQ((sym[c.name]->flags & kSymPresent) != 0, c.present) << c.name;
    }

    struct Section {
        int index;
        std::uint32_t start, size;
    } sections[] = {
        {0, 0x1004, kTextEnd - 0x1004},
        {1, 0x1804, 0},
        {2, 0x2004, 8},
        {3, 0x3000, 0x10},
        {4, 0x10, 4},
        {5, 0, 0},
        {6, 0x6001, 0},
    };
    for (const Section& s : sections) {
        EXPECT_EQ(u1->sectionInfo[s.index].address, s.start) << s.index;
        EXPECT_EQ(u1->sectionInfo[s.index].size, s.size) << s.index;
    }
    EXPECT_EQ(u2->sectionInfo[0].address, 0x4000u);
    EXPECT_EQ(u2->sectionInfo[0].size, 4u);

    EXPECT_TRUE(Placed(u1));
    EXPECT_TRUE(Placed(u2));
    EXPECT_FALSE(Placed(weak)) << "a weak unit has its own addresses";
    EXPECT_EQ(LineCacheGeneration, generation + 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PackageFixups, EveryQueryOfAUnitPlacesItsPackageFirstAndOnlyOnce) {
    std::vector<std::pair<const char*, std::function<void()>>> queries = {
        {"FindProc", [&] { EXPECT_EQ(FindProc(u1, 0x1012), sym["A"]); }},
        {"FindProcByLoad", [&] { EXPECT_EQ(FindProcByLoad(u1, 0x401024, 0), sym["B"]); }},
        {"IsPresent", [&] { EXPECT_EQ(IsPresent(u1, sym["Out"]), 1) << "a package unit's symbol"; }},
        {"FindUnitByLoad",
         [&] {
             std::int32_t block = -1;
             EXPECT_EQ(FindUnitByLoad(0x401030, &block), u1);
         }},
        {"GetBlockOfUnit", [&] { EXPECT_EQ(GetBlockOfUnit(u1, 0), 0); }},
        {"GetNearestSymName",
         [&] {
             char name[64] = {};
             ASSERT_EQ(GetNearestSymName(0x401012, name, sizeof name), 1);
             EXPECT_STREQ(name, "A + $2");
         }},
        {"DebuggerGetFuncEntryPoints",
         [&] {
             entryPoints.clear();
             EXPECT_EQ(DebuggerGetFuncEntryPoints(0, TakeEntryPoint), 6)
                 << "every routine of a package unit counts as present";
             ASSERT_FALSE(entryPoints.empty());
             EXPECT_EQ(entryPoints[0], (std::pair<std::string, std::uint64_t>{"A", 0x401010}));
         }},
        {"IterateLines",
         [&] {
             int lines = 0;
             EXPECT_EQ(IterateUnitLines(u1, 0, nullptr, Count, &lines), 1);
         }},
    };
    for (auto& [name, query] : queries) {
        SCOPED_TRACE(name);
        for (UnitRecord* u : {u1, u2}) u->flags &= ~kUnitPackagePlaced;
        sym["A"]->value = kUnplaced;
        sym["D"]->value = kUnplaced;
        std::int32_t before = LineCacheGeneration;
        query();
        EXPECT_TRUE(Placed(u1));
        EXPECT_EQ(sym["A"]->value, 0x1010u);
        EXPECT_EQ(sym["D"]->value, 0x4000u) << "the package's other unit too";
        EXPECT_EQ(LineCacheGeneration, before + 1);

        // Placed units are not placed again.
        sym["D"]->value = 0x4444;
        query();
        EXPECT_EQ(sym["D"]->value, 0x4444u);
        EXPECT_EQ(LineCacheGeneration, before + 1);
    }
}

TEST_F(PackageFixups, APackageUnitOfNoPackageAndATypeOfNoSymbolAreInternalErrors) {
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        const char* error;
    } cases[] = {
        {"no package holds the unit", [&] { std::strcpy(u1->unitSym->name, "U9"); }, "BC294"},
        {"a type naming no symbol", [&] { sym["TBar"]->type->typeSym = nullptr; }, "BC513"},
        {"a type symbol without a type", [&] { sym["TBar"]->type = nullptr; }, "BC513"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.breakIt();
        EXPECT_EQ(Protected([&] { FixupPackageContaining(u1); }), 1);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_NE(host.messages.back().text.find(c.error), std::string::npos) << host.messages.back().text;
        EXPECT_FALSE(Placed(u1));
    }
}

TEST_F(PackageFixups, SymbolsGoToTheLinkersSections) {
    auto* plain = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
    auto* bytes = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
    bytes->form = kFormUntyped;
    plain->form = kFormInteger;
    auto* unitBody = static_cast<TypeRecord*>(ExprAllocZ(sizeof(TypeRecord)));
    unitBody->form = kFormProcedure;
    unitBody->proc.routineFlags = 0x200;
#ifdef QX_TARGET_X86
    constexpr int kFunctionTable = 2;  // no function table: typed constants all go to .data
    constexpr int kUnitBody = 1;       // initialization code goes to .itext
#else
    constexpr int kFunctionTable = 10;
    constexpr int kUnitBody = 0;
#endif
    struct Case {
        const char* name;
        std::uint8_t kind, flags, extraFlags;
        std::int8_t level;
        TypeRecord* type;
        int section;
    } cases[] = {
        {"V", kSymVar, 0, 0, 0, plain, 3},
        {"CV", kSymClassVarStorage, 0, 0, 0, plain, 3},
        {"T", kSymThreadVar, 0, 0, 0, plain, 4},
        {"C", kSymTypedConst, 0, 0, 0, plain, 2},
        {"RO", kSymTypedConst, 4, 0, 0, plain, 2},
        {"$pdata$Foo", kSymTypedConst, 4, 0, 0, bytes, kFunctionTable},
        {".$pdata$Foo", kSymTypedConst, 4, 0, 0, bytes, kFunctionTable},
        {"$pdata$Foo", kSymTypedConst, 0, 0, 0, bytes, 2},  // not read-only
        {".$Foo$_eh1", kSymTypedConst, 4, 8, 0, bytes, kFunctionTable},
        {".$Foo$_eh2", kSymTypedConst, 4, 8, 0, bytes, 2},  // unwind data
        {".$Foo$_eh1", kSymTypedConst, 4, 0, 0, bytes, 2},  // not an exception table
        {"F", kSymProc, 0, 0, 0, plain, 0},
        {"Init", kSymProc, 0, 0, 0, unitBody, kUnitBody},
        {"TFoo", kSymClassVmt, 0, 0, 0, plain, 0},
        {"TFoo", kSymType, 0, 0, 0, plain, 0},
        {"S", kSymResString, 0, 0, 0, plain, 0},
        {"Imp", kSymVar, 0, 0, -1, plain, 0},  // an import entry: .idata, which counts as .text
    };
    for (const Case& c : cases) {
        Symbol* s = NewSym(c.name, c.kind);
        s->flags = c.flags;
        s->extraFlags = c.extraFlags;
        s->level = c.level;
        s->type = c.type;
        EXPECT_EQ(PackageSymbolSection(s), c.section) << c.name << " of kind " << int(c.kind);
    }
}

TEST_F(PackageFixups, OnlyPackageUnitsNotPlacedYetArePlaced) {
    struct Case {
        std::uint32_t flags;
        bool places;
    } cases[] = {
        {kUnitInPackage, true},
        {kUnitInPackage | kUnitPackagePlaced, false},
        {0, false},
        {kUnitPackagePlaced, false},
    };
    for (const Case& c : cases) {
        u1->flags = c.flags;
        sym["A"]->value = kUnplaced;
        FixupPackageUnit(u1);
        EXPECT_EQ(sym["A"]->value, c.places ? 0x1010u : kUnplaced) << std::hex << c.flags;
    }
}

}  // namespace package_fixups_test
