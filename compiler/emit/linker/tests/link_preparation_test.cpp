// Which symbols of a hand-made program go into its image and where they are placed: marking along
// the fixups (weak references, type information, delay-import thunks, function-table entries, runs
// of variables and of link symbols), the sizes and addresses against a table worked out by hand,
// the cells behind .data, and the errors of a program that cannot be linked.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler_fixture.h"
#include "fixups.h"
#include "link_fixture_units.h"
#include "link_sections.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "options.h"
#include "symbol.h"
#include "symbol_placement.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_list.h"

namespace {

// Checks marking, sizing and placement on units built by hand, so that each expected address can
// be worked out from the block sizes and alignments. MakeProgram builds a main unit and a SysInit
// and records their symbols by name; the tests then mark from the main block, calculate the sizes
// and locate, in that order, because each step reads what the one before left in the symbols and
// units. Other tests build small units of their own for runs, packages, unit order, section codes
// and fatal errors. Expectations differ between the x86 and x64 builds where tables, strings and
// cells do.
constexpr std::uint8_t kFunctionTableSection = 0x40;

class LinkPreparationTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        host.Install();
        // The cells are global to the linker, so one left by an earlier test would change the
        // counts and addresses here.
        ResetIndirCells();
    }
    void TearDown() override {
        ResetIndirCells();
        CompilerTest::TearDown();
    }

    // The program: a main unit whose main block refers to most of its symbols, and a SysInit with
    // the symbol weak references fall back to.
    void MakeProgram() {
        // Main is attached before SysInit, and the expected addresses rest on that: Main's share
        // of .data comes first and SysInit's follows at 0x5008.
        main = std::make_unique<FixtureUnit>("Main", kUnitMain);
        FixtureUnit& m = *main;
        // The second argument of Type is a power of two: 0 aligns to 1 byte, 3 to 8 bytes. So b,
        // after the single byte of a, lands at offset 8 of .bss.
        Symbol* a = Sym(m.Add(kSymVar, "a", m.Type(1, 0)));
        Sym(m.Add(kSymVar, "b", m.Type(8, 3)));
        Symbol* c = Sym(m.Add(kSymVar, "c", m.Type(2, 1)));
        // The flag on c stops the run that begins at a: touching a brings b, but neither c nor d.
        c->flags |= kLinkSymEndsRun;
        Symbol* d = Sym(m.Add(kSymVar, "d", m.Type(4, 2)));
        Symbol* t1 = Sym(m.Add(kSymThreadVar, "t1", m.Type(4, 2)));
        Symbol* t2 = Sym(m.Add(kSymThreadVar, "t2", m.Type(8, 3)));
        Symbol* mainBlock = Sym(m.Add(kSymProc, "main", m.Type(0, 4, kFormProcedure)));
        Symbol* used1 = Sym(m.Add(kSymProc, "Used1", m.Type(0, 2, kFormProcedure)));
        Symbol* unused = Sym(m.Add(kSymProc, "Unused", m.Type(0, 2, kFormProcedure)));
        Symbol* weakly = Sym(m.Add(kSymProc, "Weakly", m.Type(0, 2, kFormProcedure)));
        Symbol* info = Sym(m.Add(kSymType, "Info", m.Type(4, 2)));
        Symbol* rs = Sym(m.Add(kSymResString, "rs"));
        Symbol* tc = Sym(m.Add(kSymTypedConst, "tc", m.Type(6, 1)));
        Symbol* tc2 = Sym(m.Add(kSymTypedConst, "tc2", m.Type(2, 1)));
        TypeRecord* entryType = m.Type(12, 2, kFormUntyped);
        Symbol* pMain = Sym(m.Add(kSymTypedConst, "$pdata$main", entryType));
        Symbol* pUnused = Sym(m.Add(kSymTypedConst, "$pdata$Unused", entryType));
        pMain->flags |= kLinkSymReadOnly;
        pUnused->flags |= kLinkSymReadOnly;
        Symbol* stub = Sym(m.Add(kSymProc, "Stub", m.Type(0, 0, kFormProcedure)));
        stub->memberFlags |= kLinkSymImportStub;
        Symbol* thunk = Sym(m.Add(kSymProc, "$thunk_Ext", m.Type(0, 0, kFormProcedure)));
        thunk->memberFlags |= kLinkSymImportStub;
        // Not recorded in syms, so Used never lists this entry; what shows up there is its thunk,
        // $thunk_Ext.
        Symbol* ext = m.DelayedImport("ext.dll", "Ext");

        // One fixup for each way of reaching a symbol. The weak one does not mark Weakly and
        // brings in SysInit's PtrToNil instead; whether the type information reference marks Info
        // depends on kFeatureWeakLinkRtti.
        m.Block(mainBlock, 0x20,
                {{1, fixRel32, used1},
                 {5, fixWeakAbs32, weakly},
                 {9, fixRttiAbs64, info},
                 {17, fixAbs64, rs},
                 {25, fixAbs32, a},
                 {27, fixAbs32, t1},
                 {29, fixAbs32, t2},
                 {31, fixRel32, stub}});
        // The only import fixup of the program, hence its single indirection cell. Marking tc2
        // also has to keep tc, whose block holds its bytes.
        m.Block(used1, 0x10, {{2, fixImportAbs64, tc2}});
        // Nothing that is marked refers to Unused, so its reference to d must not pull d in.
        m.Block(unused, 8, {{1, fixAbs32, d}});
        m.Block(weakly, 4);
        m.Block(info, 0x30);
        m.Block(rs, 0x10);
        m.Block(tc, 8);  // tc2 lies inside it
        // A function-table entry refers to its routine, not the other way round, so following
        // fixups from main cannot reach it. MarkUnwindSections has to add the entry of a used
        // routine, and leave out the one of Unused.
        m.Block(pMain, 12, {{0, fixImageRel32, mainBlock}});
        m.Block(pUnused, 12, {{0, fixImageRel32, unused}});
        m.Block(stub, 8, {{2, fixRel32, ext}});
        m.Block(thunk, 13);
        m.Link(pMain, kFunctionTableSection);
        m.Link(pUnused, kFunctionTableSection);
        m.Finish();

        sysinit = std::make_unique<FixtureUnit>("SysInit");
        Symbol* ptrToNil = Sym(sysinit->Add(kSymTypedConst, "PtrToNil", sysinit->Type(8, 3)));
        sysinit->Block(ptrToNil, 8);
        sysinit->Finish();
        // Set before any marking, because the fallback of weak references is looked up in this
        // unit.
        sysinitUnit = sysinit->unit;
        // Both units must be finished by now: the blocks are read from the tables that Finish
        // hands over.
        for (UnitRecord* u = unitList; u; u = u->next) InitUnitBlocks(u);
    }
    // Names must be unique within the program, as a second symbol of the same name would replace
    // the first. The tests read syms with the index operator, which yields null for an unknown
    // name.
    Symbol* Sym(Symbol* s) {
        syms[s->name] = s;
        return s;
    }
    // The map is ordered by name, so the result comes out sorted and can be compared directly with
    // a sorted list.
    std::vector<std::string> Used() const {
        std::vector<std::string> used;
        for (const auto& [name, s] : syms)
            if (s->flags & kSymFlagUsed) used.push_back(name);
        return used;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const HostMessage& m : host.messages) out.push_back(m.text);
        return out;
    }

    RecordingHost host;
    std::unique_ptr<FixtureUnit> main, sysinit;
    std::map<std::string, Symbol*> syms;
};

using Names = std::vector<std::string>;

TEST_F(LinkPreparationTest, MarkingFollowsTheFixupsFromTheMainBlock) {
#ifdef QX_TARGET_X86
    // No function-table entries: the x86 image has no unwind data.
    const Names withTables = {"$thunk_Ext", "PtrToNil", "Stub", "Used1", "a", "main", "rs", "t1", "t2", "tc", "tc2"};
#else
    const Names withTables = {"$pdata$main", "$thunk_Ext", "PtrToNil", "Stub", "Used1", "a",
                              "main",        "rs",         "t1",       "t2",   "tc",    "tc2"};
#endif
    struct Case {
        bool weakLinkRtti;
        Names extra;  // beyond the symbols marked either way
    } cases[] = {{false, {"Info"}}, {true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weakLinkRtti);
        // Marks, cells and units of the previous case must not leak into this one, so the fixture
        // is taken down and set up again by hand. The calls stay paired: the framework's own
        // TearDown closes the last SetUp.
        TearDown();
        SetUp();
        syms.clear();
        // Has to come after SetUp and before marking, which reads the option.
        if (c.weakLinkRtti) compOptions.featureFlags |= kFeatureWeakLinkRtti;
        MakeProgram();
        MarkNeeded(syms["main"]);
        // Runs after MarkNeeded, since it chooses the entries by which routines are already used.
        MarkUnwindSections();
        MarkContinuousSectionItems();
        Names expected = withTables;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        // The extra name is appended at the end, while Used returns names in map order: $ before
        // capitals, capitals before small letters.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Used(), expected);
        // One cell, for the routine reached through an import fixup.
        EXPECT_EQ(IndirCellCount(), 1u);
        EXPECT_TRUE(Messages().empty());
        // A touched variable pulls in its run, up to the one that ends it.
        TouchObjBSS(UnitSymbolList(main->unit));
        EXPECT_TRUE(syms["b"]->flags & kSymFlagUsed);
        EXPECT_FALSE(syms["c"]->flags & kSymFlagUsed);
        EXPECT_FALSE(syms["d"]->flags & kSymFlagUsed);
    }
}

// Only the second of three linked symbols is marked, so the run must be completed both backwards
// to first and forwards to closing. The closing record carries no continued mark itself; it
// belongs to the run because the record before it does, and apart starts anew.
TEST_F(LinkPreparationTest, ContinuousLinkSymbolsComeAsOneRun) {
    FixtureUnit u("Runs", kUnitMain);
    Symbol* first = u.Add(kSymTypedConst, "first", u.Type(4, 2));
    Symbol* second = u.Add(kSymTypedConst, "second", u.Type(4, 2));
    Symbol* closing = u.Add(kSymTypedConst, "closing", u.Type(4, 2));
    Symbol* apart = u.Add(kSymTypedConst, "apart", u.Type(4, 2));
    // No block has fixups, so a mark on any other symbol can come only from the run.
    for (Symbol* s : {first, second, closing, apart}) u.Block(s, 4);
    u.Link(first, 0, true);
    u.Link(second, 0, true);
    u.Link(closing, 0);
    u.Link(apart, 0);
    u.Finish();
    InitUnitBlocks(u.unit);
    MarkNeeded(second);
    MarkContinuousSectionItems();
    EXPECT_TRUE(first->flags & kSymFlagUsed);
    EXPECT_TRUE(closing->flags & kSymFlagUsed);
    EXPECT_FALSE(apart->flags & kSymFlagUsed);
}

TEST_F(LinkPreparationTest, PlacementOfTheProgramEqualsTheHandWorkedTable) {
    MakeProgram();
    MarkNeeded(syms["main"]);
    MarkUnwindSections();
    // Besides the sizes this adds b to the used symbols, as part of the run of the touched a; that
    // is why b has a row below though no fixup names it.
    CalculateSectionSizes();
    // Indexed by section: .text, .data and .bss at 0, 2 and 3, thread variables at 4 and the
    // function table at 10. The thread base is 0, so t1 and t2 get plain offsets into their
    // section.
    std::uint32_t bases[kUnitSections] = {0x1000, 0, 0x5000, 0x8000, 0, 0, 0, 0, 0, 0, 0x9000};
    LocateLocalSymbols(bases, false);
    struct Row {
        const char* name;
        std::uint32_t address;
    };
#ifdef QX_TARGET_X86
    // Tables aligned to 4, resource strings of 8 bytes, cells of 4.
    const std::vector<Row> rows = {
        {"main", 0x1000},       {"Used1", 0x1020}, {"Info", 0x1030},     {"rs", 0x1060}, {"Stub", 0x1068},
        {"$thunk_Ext", 0x1070}, {"a", 0x8000},     {"b", 0x8008},        {"t1", 0},      {"t2", 8},
        {"tc", 0x5000},         {"tc2", 0x5006},   {"PtrToNil", 0x5008},
    };
    // The smaller string moves Stub to 0x1068 and the thunk to 0x1070; its 13 bytes end at 0x107D,
    // rounded up to 0x80. The function table stays empty.
    const std::uint32_t sizes[kUnitSections] = {0x80, 0, 0x10, 0x10, 0x10, 0, 0, 0, 0, 0, 0};
#else
    // Unused and Weakly take no room: Info follows Used1 directly at 0x1020 + 0x10. tc2 begins 6
    // bytes into the block of tc, hence 0x5006.
    const std::vector<Row> rows = {
        {"main", 0x1000},
        {"Used1", 0x1020},
        {"Info", 0x1030},
        {"rs", 0x1060},
        {"Stub", 0x1070},
        {"$thunk_Ext", 0x1078},
        {"a", 0x8000},
        {"b", 0x8008},
        {"t1", 0},
        {"t2", 8},
        {"tc", 0x5000},
        {"tc2", 0x5006},
        {"PtrToNil", 0x5008},
        {"$pdata$main", 0x9000},
    };
    // The thunk's 13 bytes from 0x1078 end at 0x1085, which the unit's alignment rounds up to
    // 0x88. .data is 8 bytes of tc and 8 of PtrToNil; the cell behind them is not counted.
    const std::uint32_t sizes[kUnitSections] = {0x88, 0, 0x10, 0x10, 0x10, 0, 0, 0, 0, 0, 0xC};
#endif
    for (const Row& r : rows) EXPECT_EQ(syms[r.name]->value, r.address) << r.name;
    for (int s = 0; s < kUnitSections; ++s) EXPECT_EQ(linkedSectionSizes[s], sizes[s]) << s;
    // Each unit's share starts on the section's unit alignment and runs to the next one.
    EXPECT_EQ(sysinit->unit->sectionInfo[kLinkSecData].address, 0x5008u);
    EXPECT_EQ(sysinit->unit->sectionInfo[kLinkSecData].size, 8u);
    // SysInit has no code, so Main's padded share is the whole of .text.
    EXPECT_EQ(main->unit->sectionInfo[kLinkSecText].size, sizes[kLinkSecText]);
    // The cell lies behind .data, on 8 bytes.
    ASSERT_EQ(IndirCellCount(), 1u);
    // Marking already made this cell, so the call finds it. Its address is the base 0x5000 plus
    // the 0x10 bytes of .data.
    EXPECT_EQ(IndirCellAddress(GetIndirCell(syms["tc2"])), 0x5010u);
    EXPECT_EQ(GetIndirCell(syms["Info"]), syms["Info"]);
    // Nothing unused got an address: their values still point at their blocks.
    for (const char* name : {"Unused", "Weakly", "c", "d"}) EXPECT_FALSE(syms[name]->flags & kSymFlagUsed) << name;
}

// Offsets into the code table are plain sums of the block sizes before them, without alignment and
// with unused blocks counted. That puts Stub at 0x9C here, though its placed address is 0x70 into
// .text on x64.
TEST_F(LinkPreparationTest, BytesOfASymbolAndDelayImportStubs) {
    MakeProgram();
    const std::uint8_t* code = static_cast<const std::uint8_t*>(main->unit->emitted[kEmitCode].data);
    struct Case {
        const char* name;
        std::int64_t offset;  // -1: none
        bool delayImport;
    } cases[] = {
        {"main", 0, false},      {"Used1", 0x20, false},
        {"Unused", 0x30, false}, {"a", -1, false},  // .bss has no bytes
        {"tc2", -1, false},                         // lives in tc's block
        {"Stub", 0x9C, true},    {"$thunk_Ext", 0xA4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t* bits = GetSymBits(main->unit, syms[c.name]);
        // A null result is mapped to -1, since 0 is a valid offset, that of main.
        EXPECT_EQ(bits ? bits - code : -1, c.offset);
        EXPECT_EQ(IsDelayImport(main->unit, syms[c.name]), c.delayImport);
    }
}

// Routine's 0x40 bytes of code shrink to a 6-byte jump and Exported takes no room at all, so
// Delayed, aligned to 1 byte, follows at 0x2006. It ends at 0x2013, and the total becomes 0x14.
TEST_F(LinkPreparationTest, APackageUnitPlacesOnlyWhatItDoesNotExportAndJumpsForItsRoutines) {
    FixtureUnit pk("Pk", kUnitInPackage);
    Symbol* routine = pk.Add(kSymProc, "Routine", pk.Type(0, 2, kFormProcedure));
    Symbol* exported = pk.Add(kSymProc, "Exported", pk.Type(0, 2, kFormProcedure));
    Symbol* delayed = pk.Add(kSymProc, "Delayed", pk.Type(0, 0, kFormProcedure));
    delayed->memberFlags |= kLinkSymImportStub;
    exported->extraFlags |= kLinkSymExported;
    pk.Block(routine, 0x40);
    pk.Block(exported, 0x40);
    pk.Block(delayed, 13);
    pk.Finish();
    InitUnitBlocks(pk.unit);
    // Marked by hand, so the sizes depend on these three symbols alone and not on the marking
    // rules.
    for (Symbol* s : {routine, exported, delayed}) s->flags |= kSymFlagUsed;
    CalculateSectionSizes();
    std::uint32_t bases[kUnitSections] = {0x2000};
    LocateLocalSymbols(bases, false);
    EXPECT_EQ(routine->value, 0x2000u);
    EXPECT_EQ(delayed->value, 0x2006u);
    // 6 bytes of jump, 13 of the delay-import stub, aligned to the section's unit alignment.
    EXPECT_EQ(linkedSectionSizes[kLinkSecText], 0x14u);
}

// System is attached last on purpose: moving it to the front must also set unitLast back to B and
// end the list there, while A and B keep their order.
TEST_F(LinkPreparationTest, SystemGoesFirst) {
    FixtureUnit a("A");
    FixtureUnit b("B");
    FixtureUnit system("System");
    systemUnit = system.unit;
    PutSystemUnitFirst();
    EXPECT_EQ(unitList, system.unit);
    EXPECT_EQ(unitList->next, a.unit);
    EXPECT_EQ(a.unit->next, b.unit);
    EXPECT_EQ(unitLast, b.unit);
    EXPECT_EQ(b.unit->next, nullptr);
}

// Must give the same addresses as the direct placement: b is offset 8 moved by 0x8000, PtrToNil
// offset 8 moved by 0x5000. The start of SysInit's share has to move along with its symbols.
TEST_F(LinkPreparationTest, RelocatedPlacementMovesSectionRelativeAddressesByTheBases) {
    MakeProgram();
    MarkNeeded(syms["main"]);
    CalculateSectionSizes();
    std::uint32_t bases[kUnitSections] = {0x1000, 0, 0x5000, 0x8000, 0, 0, 0, 0, 0, 0, 0x9000};
    LocateLocalSymbols(bases, true);
    EXPECT_EQ(syms["main"]->value, 0x1000u);
    EXPECT_EQ(syms["b"]->value, 0x8008u);
    EXPECT_EQ(syms["PtrToNil"]->value, 0x5008u);
    EXPECT_EQ(sysinit->unit->sectionInfo[kLinkSecData].address, 0x5008u);
}

TEST_F(LinkPreparationTest, SectionCodesOfSymbols) {
    FixtureUnit u("Codes");
    TypeRecord* untyped = u.Type(8, 2, kFormUntyped);
    // Each row gives the flags to set and the code expected in either build. On x64 the name of a
    // read-only constant can select the function table or the unwind data; on x86 read-only
    // constants stay in .data whatever their names.
    struct Case {
        std::uint8_t kind;
        const char* name;
        std::uint8_t flags;
        std::uint8_t extraFlags;
        int x64;
        int x86;
    } cases[] = {
        {kSymVar, "v", 0, 0, kLinkSecBss, kLinkSecBss},
        {kSymClassVarStorage, "cv", 0, 0, kLinkSecBss, kLinkSecBss},
        {kSymThreadVar, "tv", 0, 0, kLinkSecTls, kLinkSecTls},
        {kSymTypedConst, "plain", 0, 0, kLinkSecData, kLinkSecData},
        {kSymTypedConst, "ro", kLinkSymReadOnly, 0, kLinkCodeReadOnly, kLinkSecData},
        {kSymTypedConst, "$pdata$f", kLinkSymReadOnly, 0, kLinkSecPData, kLinkSecData},
        {kSymTypedConst, ".$pdata$f", kLinkSymReadOnly, 0, kLinkSecPData, kLinkSecData},
        {kSymTypedConst, "$unwind$f", kLinkSymReadOnly, 0, kLinkCodeUnwind, kLinkSecData},
        {kSymTypedConst, ".$f$_eh1", kLinkSymReadOnly, 0x08, kLinkSecPData, kLinkSecData},
        {kSymTypedConst, ".$f$_eh2", kLinkSymReadOnly, 0x08, kLinkCodeUnwind, kLinkSecData},
        // Without the exception-table bit the name alone means nothing.
        {kSymTypedConst, ".$f$_eh1", kLinkSymReadOnly, 0, kLinkCodeReadOnly, kLinkSecData},
        {kSymType, "T", 0, 0, kLinkCodeTables, kLinkSecText},
        {kSymStringPool, "pool", 0, 0, kLinkCodeTables, kLinkSecText},
        {kSymProc, "p", 0, 0, kLinkSecText, kLinkSecText},
        {kSymResString, "r", 0, 0, kLinkSecText, kLinkSecText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One name occurs twice in the table, which does no harm because the check uses the
        // returned symbol and never looks it up by name.
        Symbol* s = u.Add(c.kind, c.name, untyped);
        s->flags |= c.flags;
        s->extraFlags |= c.extraFlags;
#ifdef QX_TARGET_X86
        EXPECT_EQ(GetLinkSectionStrict(s), c.x86);
#else
        EXPECT_EQ(GetLinkSectionStrict(s), c.x64);
#endif
    }
    Symbol* entry = u.Entry(kSymVar, "imported");
    // A negative level marks an imported symbol and outweighs its kind: as a variable of the unit
    // itself it would be in .bss.
    entry->level = -1;
    EXPECT_EQ(GetLinkSectionStrict(entry), kLinkSecIData);
    // Unwind data lives in .data, method tables and type information in .text.
    EXPECT_EQ(linkSectionImageMap[kLinkCodeUnwind], kLinkSecData);
    // Some codes are finer than the sections of the image; this map folds them into the section
    // that really holds them.
    EXPECT_EQ(linkSectionImageMap[kLinkCodeTables], kLinkSecText);
    EXPECT_EQ(linkSectionImageMap[kLinkCodeReadOnly], kLinkSecData);
}

// Each body builds its own units and provokes one fatal error. Protected catches it, and the
// recorded text, not the return value, tells which error it was.
TEST_F(LinkPreparationTest, ProgramsThatCannotBeLinked) {
    struct Case {
        const char* what;
        std::function<void()> body;
        std::string message;
    } cases[] = {
        {"a unit bears the main unit's name",
         [] {
             // The names differ only in case, so the comparison has to ignore case.
             FixtureUnit main("Main", kUnitMain);
             FixtureUnit other("MAIN");
             CheckMainUnitCollision(main.unit);
         },
         "F2092 Program or unit 'Main' recursively uses itself"},
        {"SysInit without PtrToNil",
         [] {
             // The first message is the one compared, so GetSymbol itself must report the missing
             // symbol before the Fatal here could add another.
             FixtureUnit s("SysInit");
             if (!GetSymbol(s.unit, "PtrToNil")) Fatal(kMsgInternalError, "-", 0);
         },
         "E2158 SysInit unit out of date or corrupted: missing 'PtrToNil'"},
        {"a delay-loaded routine without its thunk",
         [] {
             // InitUnitBlocks needs a routine named $thunk_Ext in the unit for this entry, as
             // MakeProgram supplies.
             FixtureUnit u("U");
             u.DelayedImport("ext.dll", "Ext");
             u.Finish();
             InitUnitBlocks(u.unit);
         },
         "F2084 Internal Error: L1314"},
        {"an imported symbol opening a block stands for a symbol of another name",
         [] {
             FixtureUnit u("U");
             Symbol* other = u.Add(kSymTypedConst, "Other", u.Type(4, 2));
             Symbol* entry = u.Entry(kSymTypedConst, "Imported");
             entry->level = -1;
             // An import entry holds in value the symbol it stands for. Here that symbol is Other
             // while the entry is named Imported, and the mismatch is found when its block is
             // read.
             entry->value = reinterpret_cast<std::uintptr_t>(other);
             u.Block(entry, 4);
             u.Finish();
             InitUnitBlocks(u.unit);
         },
         "F2084 Internal Error: L1305"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Units of the previous case would otherwise still be in the list and could collide with
        // or be searched by this one.
        ResetUnitList();
        host.messages.clear();
        Protected(c.body);
        // Must stop the test here, as front on an empty list of messages is undefined.
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.front().text, c.message);
    }
}

}  // namespace
