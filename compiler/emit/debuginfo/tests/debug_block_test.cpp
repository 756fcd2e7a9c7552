// The block of symbolic debug information as outside debuggers read it: its header, subsections
// in order without gaps, directory and trailer; modules with their segments, source lines in
// groups and ranges, symbol records of every kind, the global symbols and the names; the image
// form with its debug directory entry. The reader is told which build wrote the block.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "debug_global_symbols.h"
#include "debug_image_form.h"
#include "debug_info_fixture.h"
#include "debug_names.h"
#include "debug_record_buffer.h"
#include "debug_symbol_records.h"
#include "debug_type_table.h"
#include "import_links.h"
#include "lookup_services.h"
#include "needed_symbols.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

namespace {

using DebugBlockTest = DebugInfoTest;

// Reads four bytes with the lowest first, so 39 30 00 00 gives 0x3039. The indexing is unchecked:
// at + 3 has to lie within s.
std::uint32_t U32At(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // The cast through uint8_t comes first because char may be signed; a byte of 0x80 would
    // otherwise widen to 0xFFFFFF80 and fill the higher bytes with ones.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + i])) << (8 * i);
    return v;
}

// Symbols of one unit: a procedure with a nested one, their locals and ends, then a unit-level
// data record; the records name the units it uses.
std::uint32_t WriteSampleSymbols(const std::vector<std::string>& uses) {
    DebugSymbolsContent c;
    std::uint32_t first = DebugFirstSymbolOffset(true);
    // The buffer counts from the offset of the first record in the finished subsection, so what
    // the Put functions return can be stored directly as parent, end and next offsets.
    c.procedures = DebugBytes(first);
    DebugBytes& p = c.procedures;
    DebugProcedure outer{};
    outer.global = true;
    outer.codeLength = 40;
    outer.bodyStart = 3;
    outer.bodyEnd = 37;
    outer.offset = 0x10;
    outer.segment = debugSegments.code;
    outer.type = kDbgTypeTableBase;  // any index: the reader does not resolve it here
    outer.name = GenName("Outer");
    outer.linkName = "_ZN1U5OuterEv";
    std::uint32_t outerAt = PutProcedure(p, outer);
    PutFrameVariable(p, -8, kDbgTypeInt32, GenName("Local"));
    PutRegisterVariable(p, kDbgTypeInt32, DebugRegisterNumber(0, false, 4), GenName("Counter"));
    PutRegisterRanges(p, {{0x12, 4, reg4Map[1]}, {0x16, 6, reg4Map[3]}});
    std::uint32_t outerEnd = PutEndOfScope(p);
    DebugProcedure inner{};
    // The nested routine follows its parent's end record, so only this offset ties it to Outer. It
    // has no linkName, and the reader is later expected to find an empty text there.
    inner.parent = outerAt;
    inner.codeLength = 12;
    inner.offset = 0x40;
    inner.segment = debugSegments.code;
    inner.name = GenName("Outer.Inner");
    std::uint32_t innerAt = PutProcedure(p, inner);
    PutStaticLink(p, 8);
    // The with record names Inner as its parent. The single end record after it is the one Inner's
    // end field is pointed at.
    PutWithScope(p, {innerAt, 6, 2, debugSegments.code, kDbgTypeInt32, GenName("$1"), -4});
    std::uint32_t innerEnd = PutEndOfScope(p);
    // End and next point forward, to records that did not exist when the procedure record was
    // written, so they are filled in once all offsets are known. Outer's next leads to Inner
    // although Inner is its child.
    p.Patch32(outerAt + kDbgProcEndField, outerEnd);
    p.Patch32(outerAt + kDbgProcNextField, innerAt);
    p.Patch32(innerAt + kDbgProcEndField, innerEnd);
    // The unit-level buffer continues where the procedures stop. It has to be created after the
    // last procedure record, since p.Size() fixes the base of its offsets.
    c.unitLevel = DebugBytes(first + p.Size());
    PutData(c.unitLevel, true, 0x20, debugSegments.bss, kDbgTypeInt32, GenName("Total"));
    // The two constants cover both forms of a value: 0x3039 given as two bytes is read back as 39
    // 30 00 00 with flags 0, while the five characters of Title come back padded to eight bytes
    // with flags 4.
    PutConstant(c.unitLevel, kDbgTypeUInt32, false, GenName("Limit"), {0x39, 0x30}, true);
    PutConstant(c.unitLevel, kDbgTypeTableBase, true, GenName("Title"), {'a', 'b', 'c', 'd', 'e'}, false);
    PutTypeName(c.unitLevel, kDbgTypeInt32, true, GenName("TCount"));
    // Not derived from the records above; the search record returns it as its count of routines.
    c.routinesWithLines = 2;
    c.unitName = GenUnitName("unitone");
    for (const std::string& u : uses) c.uses.push_back(GenUnitName(u.c_str()));
    c.usingNames = c.uses;
    return WriteSymbolsSubsection(c);
}

// A block source for several tests, meant for a code base of 0x401000 and a .bss base of 0x409000.
// UnitOne ends at 0x401080, exactly where UnitTwo starts, and the package unit between them in the
// list must not become a module, so UnitTwo is module 2. The callbacks run only when the block is
// written.
DebugBlockSource TwoUnitsAndAPackage() {
    DebugBlockSource source;
    DebugUnitSource one;
    one.name = "UnitOne";
    one.start[kDbgText] = 0x401000;
    one.size[kDbgText] = 0x80;
    one.start[kDbgBss] = 0x409000;
    one.size[kDbgBss] = 0x24;
    one.writeLines = [](const DebugBases&) {
        std::uint32_t a = GenName("one.pas");
        std::uint32_t b = GenName("one.inc");
        // The run of one.inc stands between two runs of one.pas on purpose: the writer has to
        // bring both one.pas ranges together in one group.
        return WriteLineSubsection({{a, debugSegments.code, {{0x10, 5}, {0x18, 6}, {0x20, 8}}},
                                    {b, debugSegments.code, {{0x28, 1}, {0x2C, 2}}},
                                    {a, debugSegments.code, {{0x40, 20}}}});
    };
    // The unit names are given in lower case; GenUnitName turns them into the System and Sysinit
    // that the reader is expected to find.
    one.writeSymbols = [](const DebugBases&) { return WriteSampleSymbols({"system", "sysinit"}); };
    DebugUnitSource package;
    package.name = "InPackage";
    package.package = true;
    package.size[kDbgText] = 0x10;
    package.writeSymbols = [](const DebugBases&) -> std::uint32_t {
        // Reaching this callback is itself the failure; the returned 0 only satisfies the
        // signature.
        ADD_FAILURE() << "a package unit's symbols were written";
        return 0;
    };
    DebugUnitSource two;
    two.name = "UnitTwo";
    two.start[kDbgText] = 0x401080;
    two.size[kDbgText] = 0x20;
    // A unit with no records of its own. Both buffers start at the same offset because the
    // procedures in front take no bytes, and without writeLines the unit gets no line subsection.
    two.writeSymbols = [](const DebugBases&) {
        DebugSymbolsContent c;
        c.procedures = DebugBytes(DebugFirstSymbolOffset(true));
        c.unitLevel = DebugBytes(DebugFirstSymbolOffset(true));
        c.unitName = GenUnitName("UnitTwo");
        return WriteSymbolsSubsection(c);
    };
    source.units = {one, package, two};
    source.writeGlobalSymbols = [](const DebugBases& bases) {
        DebugBytes g;
        PutProcedureReference(g, kDbgTypeTableBase, GenName("_ZN1U5OuterEv"), 0x10, debugSegments.code);
        // The address is made relative to the .bss base that is passed in: 0x409020 - 0x409000 =
        // 0x20. The count of 2 below has to match the records put into g.
        PutData(g, true, 0x409020 - bases.bss, debugSegments.bss, kDbgTypeInt32, GenName("Total"));
        return WriteGlobalSymbolsSubsection(g, 2);
    };
    return source;
}

TEST_F(DebugBlockTest, TheReaderWalksHeaderSubsectionsDirectoryAndTrailer) {
    std::uint32_t result = 0;
    std::string block = WriteBlock(TwoUnitsAndAPackage(), {0x401000, 0, 0x405000, 0x409000}, 0, 0, &result);
    DebugInfoReader r(block, kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    // The reported size is 32 bytes more than the block returned here. In the image form those 32
    // bytes are the debug directory entry that stands in front of the block.
    EXPECT_EQ(result, block.size() + 32);
    EXPECT_EQ(r.trailerLength, block.size());

    struct Expected {
        std::uint16_t kind;
        std::uint16_t module;
        std::uint32_t size;    // 0: not checked
        std::uint32_t actual;  // 0: not checked
    };
    // Modules come first, then the line and symbol subsections of each module, then those with
    // module 0. UnitOne uses 52 bytes for two segments and UnitTwo 40 for one, so a segment takes
    // 12 and the rest 28; both are given 76 bytes, which is 28 + 4 * 12, room for four segments.
    const std::vector<Expected> order = {
        {0x0120, 1, 76, 52}, {0x0120, 2, 76, 40}, {0x0127, 1, 0, 0}, {0x0125, 1, 0, 0},
        {0x0125, 2, 0, 0},   {0x0129, 0, 0, 0},   {0x012B, 0, 0, 0}, {0x0130, 0, 0, 0},
    };
    // Has to stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(r.subsections.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.subsections[i].kind, order[i].kind);
        EXPECT_EQ(r.subsections[i].module, order[i].module);
        if (order[i].size) EXPECT_EQ(r.subsections[i].size, order[i].size);
        if (order[i].actual) EXPECT_EQ(r.subsections[i].actual, order[i].actual);
    }

    ASSERT_EQ(r.modules.size(), 2u);
    EXPECT_EQ(r.modules[0].name, "UnitOne");
    EXPECT_EQ(r.modules[0].style, 0x4356);
    // UnitOne has no .data share, and a section of size 0 gets no segment entry, so .bss comes
    // directly after the code.
    ASSERT_EQ(r.modules[0].segments.size(), 2u);
    // Without .itext: code 1, .data 2, .bss 3; offsets from the sections' bases.
    EXPECT_EQ(r.modules[0].segments[0].segment, 1);
    EXPECT_EQ(r.modules[0].segments[0].flags, 1);
    EXPECT_EQ(r.modules[0].segments[0].offset, 0u);
    EXPECT_EQ(r.modules[0].segments[0].size, 0x80u);
    EXPECT_EQ(r.modules[0].segments[1].segment, 3);
    EXPECT_EQ(r.modules[0].segments[1].flags, 0);
    EXPECT_EQ(r.modules[0].segments[1].size, 0x24u);
    ASSERT_EQ(r.modules[1].segments.size(), 1u);
    // The offset counts from the section's base, not from the unit's start: 0x401080 - 0x401000 =
    // 0x80.
    EXPECT_EQ(r.modules[1].segments[0].offset, 0x80u);

    EXPECT_EQ(r.globalCount, 2u);
    ASSERT_EQ(r.globals.size(), 2u);
    EXPECT_EQ(r.globals[0].kind, kDbgSymProcRef);
    EXPECT_EQ(r.Name(r.globals[0].F("name")), "_ZN1U5OuterEv");
    EXPECT_EQ(r.globals[0].F("offset"), 0x10);
    EXPECT_EQ(r.globals[1].kind, kDbgSymPublicData);
    EXPECT_EQ(r.globals[1].F("offset"), 0x20);
    EXPECT_EQ(r.globals[1].F("segment"), 3);
}

TEST_F(DebugBlockTest, GlobalSymbolsListPublicRoutinesAndVariablesOfTheImage) {
    Source("SysInit",
           "unit SysInit; interface var ImageBase, __ImageBase: Pointer; Other: Integer; implementation end.");
    ASSERT_NE(CompileTypes("", "Counter: Integer; Unused: Byte;\nprocedure Run;",
                           "var Local: Integer;\nprocedure Run; begin end;"),
              nullptr)
        << ::testing::PrintToString(Messages());
    ASSERT_NE(sysinitUnit, nullptr);
    // Addresses as the placement gives them; Unused and Local are not in the image or not public.
    const struct {
        UnitRecord* unit;
        const char* name;
        std::uint32_t address;
    } placed[] = {
        {sysinitUnit, "ImageBase", 0x409000},
        {sysinitUnit, "__ImageBase", 0x409004},
        {sysinitUnit, "Other", 0x409008},
        {main, "Counter", 0x409010},
        {main, "Run", 0x401020},
        {main, "Local", 0x409014},
    };
    // The flag and the address are set by hand because no link runs here; the writer reads both
    // from the symbols. Local gets them too, so that being private to the unit is the only reason
    // left for it to be missing.
    for (const auto& p : placed) {
        Symbol* s = Own(p.unit, p.name);
        ASSERT_NE(s, nullptr) << p.name;
        s->flags |= kSymFlagUsed;
        s->value = p.address;
    }
    // The inner cast keeps the mask in eight bits, since ~ works on a promoted int.
    Own(main, "Unused")->flags &= static_cast<std::uint8_t>(~kSymFlagUsed);
    DebugBlockSource source;
    source.writeGlobalSymbols = [](const DebugBases& bases) { return WriteGlobalSyms(unitList, bases); };
    DebugInfoReader r(WriteBlock(source, {0x401000, 0, 0x405000, 0x409000}), kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    // Each symbol is listed under its link name.
    std::map<std::string, const DebugRecordView*> byLink;
    // The map holds pointers into r.globals, so they are good only while r lives and its list is
    // not changed.
    for (const DebugRecordView& g : r.globals) byLink[r.Name(g.F("name"))] = &g;
    std::map<std::string, const DebugRecordView*> byName;
    for (const auto& p : placed)
        if (byLink.count(DebugLinkName(Own(p.unit, p.name))))
            byName[p.name] = byLink[DebugLinkName(Own(p.unit, p.name))];
    // The null value merely marks that Unused was listed, for the count check below. It is never
    // dereferenced.
    if (byLink.count(DebugLinkName(Own(main, "Unused")))) byName["Unused"] = nullptr;
    for (const char* name : {"Counter", "Other", "Run"}) EXPECT_EQ(byName.count(name), 1u) << name;
    // ImageBase and __ImageBase are public, used and placed just like Other in the same unit, so
    // their absence shows that these symbols themselves are left out, not the whole of SysInit.
    for (const char* name : {"ImageBase", "__ImageBase", "Unused", "Local"}) EXPECT_EQ(byName.count(name), 0u) << name;
    // operator[] would insert a null pointer for a missing name, which the lines below would then
    // dereference. The missing name itself has already been reported above.
    if (byName.count("Run") && byName.count("Counter")) {
        EXPECT_EQ(byName["Run"]->kind, kDbgSymProcRef);
        // Both offsets are relative to their section: 0x401020 - 0x401000 = 0x20 for Run, and
        // 0x409010 - 0x409000 = 0x10 for Counter.
        EXPECT_EQ(byName["Run"]->F("offset"), 0x20);
        EXPECT_EQ(byName["Run"]->F("segment"), 1);
        const DebugRecordView* type = r.Type(byName["Run"]->F("type"));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->kind, kDbgLeafProcedure);
        EXPECT_EQ(byName["Counter"]->kind, kDbgSymPublicData);
        EXPECT_EQ(byName["Counter"]->F("offset"), 0x10);
        EXPECT_EQ(byName["Counter"]->F("segment"), 3);
        EXPECT_EQ(byName["Counter"]->F("type"), 116);
    }
}

TEST_F(DebugBlockTest, TheReaderNamesADamagedBlock) {
    const std::string block = WriteBlock(TwoUnitsAndAPackage(), {0x401000, 0, 0x405000, 0x409000});
    // The undamaged block must read without a problem, or a problem found later could not be put
    // down to the damage.
    ASSERT_EQ(DebugInfoReader(block, kPacked).problems, std::vector<std::string>{});
    // Bytes 4 to 7 of the block hold the directory's offset. The directory is a 16-byte header
    // followed by 12-byte entries, with an entry's offset field at 4 and its size field at 8; the
    // cases below compute their positions from this.
    std::uint32_t directory = U32At(block, 4);
    auto put32 = [](std::string& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* problem;  // the start of one of the problems named
    };
    // The second case gives entry 0 the 52 bytes UnitOne really uses instead of the required 76.
    // The third moves entry 3, the symbols of module 1, by four bytes; the reader prints its kind
    // 0x0125 in decimal, as 293. The last case damages nothing and is read with the wrong layout
    // instead.
    const std::vector<Case> cases = {
        {"trailer length", [&](std::string& b) { put32(b, b.size() - 4, static_cast<std::uint32_t>(b.size()) + 4); },
         "the trailer says"},
        {"module entry size", [&](std::string& b) { put32(b, directory + 16 + 8, 52); },
         "a module's directory entry gives 52"},
        {"a subsection moved",
         [&](std::string& b) { put32(b, directory + 16 + 12 * 3 + 4, U32At(b, directory + 16 + 12 * 3 + 4) + 4); },
         "subsection 293"},
        {"the other build's packing", [](std::string&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = block;
        c.damage(damaged);
        // Wrong packing can surface as various problems, so this case only requires that there is
        // one and skips the comparison of texts.
        bool otherBuild = std::string(c.what) == "the other build's packing";
        DebugInfoReader r(damaged, otherBuild ? !kPacked : kPacked);
        ASSERT_FALSE(r.problems.empty());
        if (otherBuild) continue;
        bool named = false;
        // rfind with position 0 can match only at the start, so this tests for a prefix. One
        // matching problem is enough, as a single damage may cause several.
        for (const std::string& p : r.problems) named = named || p.rfind(c.problem, 0) == 0;
        EXPECT_TRUE(named) << ::testing::PrintToString(r.problems);
    }
}

TEST_F(DebugBlockTest, SegmentNumbersDependOnInitialisationCodeAndData) {
    struct Case {
        bool itext, data;
        std::uint16_t initCode, dataSeg, bss;
    } cases[] = {
        {false, true, 1, 2, 3},
        {true, true, 2, 3, 4},
        {true, false, 2, 3, 3},
        {false, false, 1, 2, 2},
    };
    // Numbers are handed out in section order. Without .itext the initialisation code shares
    // number 1 with the code; .data takes the next number even when absent, and .bss then shares
    // it. With .itext but no .data this gives 1, 2, 3 and 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.itext) + std::to_string(c.data));
        DebugSegments s = DebugSegmentNumbers(c.itext, c.data);
        EXPECT_EQ(s.code, 1);
        EXPECT_EQ(s.initCode, c.initCode);
        EXPECT_EQ(s.data, c.dataSeg);
        EXPECT_EQ(s.bss, c.bss);
    }
    // Through a block: a unit's .data share lies in segment 3 once the image has .itext.
    DebugBlockSource source;
    DebugUnitSource u;
    u.name = "D";
    u.start[kDbgInitText] = 0x402000;
    u.size[kDbgInitText] = 8;
    u.start[kDbgData] = 0x405010;
    u.size[kDbgData] = 4;
    source.units = {u};
    // A second base other than 0 is what tells the writer that the image has .itext; the other
    // blocks pass 0 there.
    DebugInfoReader r(WriteBlock(source, {0x401000, 0x402000, 0x405000, 0x409000}), kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.modules.size(), 1u);
    ASSERT_EQ(r.modules[0].segments.size(), 2u);
    EXPECT_EQ(r.modules[0].segments[0].segment, 2);
    EXPECT_EQ(r.modules[0].segments[0].flags, 1);
    EXPECT_EQ(r.modules[0].segments[1].segment, 3);
    EXPECT_EQ(r.modules[0].segments[1].offset, 0x10u);
}

TEST_F(DebugBlockTest, SourceLinesFormGroupsOfOneFileAndSegment) {
    DebugInfoReader r(WriteBlock(TwoUnitsAndAPackage(), {0x401000, 0, 0x405000, 0x409000}), kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    // Checked with count first, because operator[] on the next line would quietly add an empty
    // list for a missing module.
    ASSERT_EQ(r.lines.count(1), 1u);
    const std::vector<DebugLineRangeView>& ranges = r.lines[1];
    // The two ranges of one.pas form its group, in front of one.inc's.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].file, "one.pas");
    EXPECT_EQ(ranges[1].file, "one.pas");
    EXPECT_EQ(ranges[2].file, "one.inc");
    EXPECT_EQ(ranges[0].start, 0x10u);
    // The end of a range is the offset of its last line entry, 0x20, not the end of the code that
    // belongs to that line.
    EXPECT_EQ(ranges[0].end, 0x20u);
    using Entries = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
    EXPECT_EQ(ranges[0].entries, (Entries{{0x10, 5}, {0x18, 6}, {0x20, 8}}));
    EXPECT_EQ(ranges[1].entries, (Entries{{0x40, 20}}));
    EXPECT_EQ(ranges[2].entries, (Entries{{0x28, 1}, {0x2C, 2}}));
    for (const DebugLineRangeView& v : ranges) EXPECT_EQ(v.segment, 1);
    EXPECT_EQ(r.lines.count(2), 0u);
}

TEST_F(DebugBlockTest, SymbolsSubsectionHoldsSearchRecordRecordsAndUnitRecords) {
    DebugInfoReader r(WriteBlock(TwoUnitsAndAPackage(), {0x401000, 0, 0x405000, 0x409000}), kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.symbols.size(), 2u);
    const DebugSymbolsView& s = r.symbols[0];
    ASSERT_TRUE(s.hasSearch);
    // A record's length leaves out its own two bytes. Packed, the first record lies at 4 + 2 + 18
    // = 24: four bytes in front of the search record, its length field and its contents. Unpacked,
    // the search record is two bytes longer and everything behind it moves to 26.
    EXPECT_EQ(s.search.length, kPacked ? 18 : 20);
    EXPECT_EQ(s.search.F("first"), kPacked ? 24 : 26);
    EXPECT_EQ(s.search.F("segment"), 1);
    EXPECT_EQ(s.search.F("routines"), 2);

    std::vector<std::uint16_t> kinds;
    for (const DebugRecordView& v : s.records) kinds.push_back(v.kind);
    const std::vector<std::uint16_t> expected = {
        kDbgSymGlobalProc, kDbgSymFrame, kDbgSymRegister, kDbgSymRegisterRanges, kDbgSymEnd,      kDbgSymLocalProc,
        kDbgSymStaticLink, kDbgSymWith,  kDbgSymEnd,      kDbgSymPublicData,     kDbgSymConstant, kDbgSymConstant,
        kDbgSymTypeName,   kDbgSymUses,  kDbgSymCompile,  kDbgSymNamespace,      kDbgSymUsing,
    };
    // Stops the test on a difference, because the checks below address the records by their fixed
    // places, 0 to 16.
    ASSERT_EQ(kinds, expected);
    const DebugRecordView& outer = s.records[0];
    EXPECT_EQ(outer.offset, static_cast<std::uint32_t>(s.search.F("first")));
    EXPECT_EQ(outer.text, "_ZN1U5OuterEv");
    EXPECT_EQ(outer.F("length"), 40);
    EXPECT_EQ(outer.F("bodyEnd"), 37);
    EXPECT_EQ(r.Name(outer.F("name")), "Outer");
    EXPECT_EQ(outer.F("end"), s.records[4].offset);
    EXPECT_EQ(outer.F("next"), s.records[5].offset);
    // The reader gives the field as an unsigned 32-bit value, so -8 has to be compared as
    // 0xFFFFFFF8.
    EXPECT_EQ(s.records[1].F("frame"), static_cast<std::uint32_t>(-8));
    EXPECT_EQ(s.records[2].F("register"), 17);
    ASSERT_EQ(s.records[3].subs.size(), 2u);
    EXPECT_EQ(s.records[3].subs[1].F("register"), 20);
    EXPECT_EQ(s.records[3].subs[1].F("length"), 6);
    const DebugRecordView& inner = s.records[5];
    EXPECT_EQ(inner.F("parent"), outer.offset);
    EXPECT_EQ(inner.F("end"), s.records[8].offset);
    EXPECT_EQ(inner.text, "");
    EXPECT_EQ(s.records[6].length, 6);
    EXPECT_EQ(s.records[7].F("parent"), inner.offset);
    EXPECT_EQ(s.records[7].F("frame"), static_cast<std::uint32_t>(-4));
    // An end record holds nothing but its kind, two bytes. The static link above adds a four-byte
    // frame offset to that and so has length 6.
    EXPECT_EQ(s.records[4].length, 2);

    // The unit-level records start where the search record says; their size / 24.
    EXPECT_EQ(s.search.F("unitLevel"), s.records[9].offset);
    // Record 13, the uses record, is the first one behind the unit-level records, so the
    // difference of the two offsets is their size in bytes. The division drops any remainder.
    std::uint32_t unitLevel = s.records[13].offset - s.records[9].offset;
    EXPECT_EQ(s.search.F("unitSize"), unitLevel / 24);
    EXPECT_EQ(s.records[9].F("segment"), 3);
    EXPECT_EQ(s.records[10].value, (std::vector<std::uint8_t>{0x39, 0x30, 0, 0}));
    EXPECT_EQ(s.records[10].F("flags"), 0);
    EXPECT_EQ(s.records[11].value, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 0, 0, 0}));
    EXPECT_EQ(s.records[11].F("flags"), 4);

    ASSERT_EQ(s.records[13].list.size(), 2u);
    EXPECT_EQ(r.Name(s.records[13].list[0]), "System");
    const DebugRecordView& compile = s.records[14];
    EXPECT_EQ(compile.length, 14);
    EXPECT_EQ(compile.F("machine"), kPacked ? 0x03 : 0xD0);
    EXPECT_EQ(compile.F("language"), 4);
    EXPECT_EQ(compile.F("flags"), 0x1808);
    EXPECT_EQ(compile.text, "QX320.0");
    const DebugRecordView& ns = s.records[15];
    EXPECT_EQ(r.Name(ns.F("name")), "Unitone");
    EXPECT_EQ(ns.F("count"), 2);
    // Four bytes for each of the two used names on top of the fixed part, which is two bytes
    // shorter when packed.
    EXPECT_EQ(ns.length, (kPacked ? 12 : 14) + 4 * 2);
    const DebugRecordView& usingRecord = s.records[16];
    // The count is one more than the number of names the reader lists, and the length includes
    // that extra slot: packed, 4 * 3 + 4 = 16 bytes for two names.
    EXPECT_EQ(usingRecord.F("count"), 3);
    EXPECT_EQ(usingRecord.length, 4 * 3 + (kPacked ? 4 : 6));
    ASSERT_EQ(usingRecord.list.size(), 2u);
    EXPECT_EQ(r.Name(usingRecord.list[1]), "Sysinit");

    // A unit without uses has no uses record.
    std::vector<std::uint16_t> second;
    for (const DebugRecordView& v : r.symbols[1].records) second.push_back(v.kind);
    EXPECT_EQ(second, (std::vector<std::uint16_t>{kDbgSymCompile, kDbgSymNamespace, kDbgSymUsing}));
}

TEST_F(DebugBlockTest, PackedRecordsLeaveOutTheGapsAfterSixteenBitFields) {
    struct Case {
        const char* what;
        std::uint32_t (*put)(DebugBytes&);
        std::uint16_t fullLength;
    } cases[] = {
        {"register variable", [](DebugBytes& b) { return PutRegisterVariable(b, 116, 17, 1); }, 18},
        {"constant",
         [](DebugBytes& b) {
             return PutConstant(b, 116, false, 1, {1, 2, 3, 4}, true);
         },
         22},
        {"type name", [](DebugBytes& b) { return PutTypeName(b, 116, true, 1); }, 18},
        {"frame variable", [](DebugBytes& b) { return PutFrameVariable(b, -4, 116, 1); }, 18},
        {"procedure reference", [](DebugBytes& b) { return PutProcedureReference(b, 116, 1, 3, 1); }, 26},
    };
    // Each record is written and decoded in both layouts whatever the build. A constant takes 22
    // bytes in full and 20 packed, while the frame variable stays at 18 because it has no gap to
    // drop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool packed : {false, true}) {
            DebugBytes b(0, packed);
            c.put(b);
            DebugRecordView v;
            std::string problem;
            EXPECT_TRUE(DebugInfoReader::DecodeSymbol(b.Data(), 0, packed, &v, &problem)) << problem;
            bool gapped = std::string(c.what) != "frame variable" && std::string(c.what) != "procedure reference";
            EXPECT_EQ(v.length, c.fullLength - (packed && gapped ? 2 : 0));
            // The name index would be read from the wrong place if writer and reader disagreed
            // about the gap, so this checks the position as well as the value.
            EXPECT_EQ(v.F("name"), 1);
        }
    }
}

TEST_F(DebugBlockTest, ImageFormStartsWithTheDebugDirectoryEntry) {
    std::uint32_t result = 0;
    std::string file = WriteBlock(TwoUnitsAndAPackage(), {0x401000, 0, 0x405000, 0x409000}, 0x7000, 0x5400, &result);
    // Makes sure that the entry is there before substr(32) and the reads up to byte 31.
    ASSERT_GT(file.size(), 40u);
    std::string block = file.substr(32);
    EXPECT_EQ(result, file.size());
    DebugInfoReader r(block, kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    EXPECT_EQ(U32At(file, 0), 0u);
    EXPECT_EQ(U32At(file, 12), 0u);
    // These are the size, address and file position fields of a PE debug directory entry. The data
    // begins behind the entry, so both positions are 32 higher than those passed in: 0x7020 and
    // 0x5420. The entry proper ends at byte 28, and the last four bytes are zero.
    EXPECT_EQ(U32At(file, 16), block.size());
    EXPECT_EQ(U32At(file, 20), 0x7000u + 32);
    EXPECT_EQ(U32At(file, 24), 0x5400u + 32);
    EXPECT_EQ(U32At(file, 28), 0u);
}

TEST_F(DebugBlockTest, NamesAreStoredOnceAndCutTo255Bytes) {
    InitNamePool();
    std::string longName(300, 'x');
    std::uint32_t a = GenName("Alpha");
    std::uint32_t b = GenName(longName.c_str());
    EXPECT_EQ(GenName("Alpha"), a);
    // A name of exactly 255 characters finds the entry made from the 300-character one, so the cut
    // happens before the lookup and not just when storing.
    EXPECT_EQ(GenName(std::string(255, 'x').c_str()), b);
    EXPECT_NE(GenName("alpha"), a);
    EXPECT_EQ(NameOfIndex(b), std::string(255, 'x'));
    // Texts that share a bucket still keep their own indices.
    EXPECT_EQ(DebugNameBucket("ab", 2), DebugNameBucket("b]", 2));
    std::uint32_t c = GenName("ab");
    std::uint32_t d = GenName("b]");
    // A lookup that compared only buckets would return c for the second text. The repeated GenName
    // then shows that an entry is still found when another shares its bucket.
    EXPECT_NE(c, d);
    EXPECT_EQ(GenName("b]"), d);
    // Each part between dots gets a capital first letter and small letters after it, so
    // differently written unit names share one index.
    EXPECT_EQ(GenUnitName("sYSTEM.classes"), GenName("System.Classes"));

    // The module record carries its name as text and not as a pool index, so the cut is checked
    // there separately.
    DebugBlockSource source;
    DebugUnitSource u;
    u.name = longName;
    source.units = {u};
    DebugInfoReader r(WriteBlock(source, {0x1000, 0, 0x2000, 0x3000}), kPacked);
    EXPECT_EQ(r.problems, std::vector<std::string>{});
    ASSERT_EQ(r.modules.size(), 1u);
    EXPECT_EQ(r.modules[0].name, std::string(255, 'x'));
}

// The image's units as their sources declare them, whether compiled in the job or read from their
// unit files, whose records keep the name on their unit symbols alone: the modules of units read
// back were unnamed, and so were the namespace and uses records naming them.
TEST_F(DebugBlockTest, UnitsReadFromTheirFilesAreNamedAsTheirSourcesDeclareThem) {
    // As the library's start: a unit read from its file has its imports linked to the units it uses.
    InstallImportLinking();
    Source("Beta", "unit Beta; interface var X: Integer; implementation end.");
    Source("Alpha", "unit Alpha; interface uses Beta; var Y: Integer; implementation end.");
    Source("P", "program P; uses Alpha; begin end.");
    // The order matters: the first pass compiles from source, and the second depends on the unit
    // files that this leaves in the host.
    for (const bool fromFiles : {false, true}) {
        SCOPED_TRACE(fromFiles ? "units read from their files" : "units compiled in the job");
        if (fromFiles) {
            // The compiled units have to be released and the sources of Alpha and Beta removed, or
            // the second pass could use those instead of the unit files. The source of P stays, as
            // it is compiled again.
            ReleaseCompiledUnits();
            host.files.erase("Alpha.pas");
            host.files.erase("Beta.pas");
        }
        ASSERT_NE(Compile("P"), nullptr) << ::testing::PrintToString(Messages());
        DebugInfoReader r(WriteBlock(DebugSourceOfUnits(unitList), {0x401000, 0, 0x405000, 0x409000}), kPacked);
        EXPECT_EQ(r.problems, std::vector<std::string>{});
        std::map<std::string, std::uint16_t> modules;
        // Modules are numbered from 1 in the order of the list, which is the number a symbols
        // subsection refers to.
        for (std::size_t m = 0; m < r.modules.size(); ++m)
            modules[r.modules[m].name] = static_cast<std::uint16_t>(m + 1);
        ASSERT_EQ(modules.count("Alpha"), 1u);
        ASSERT_EQ(modules.count("Beta"), 1u);
        std::string space;
        std::vector<std::string> uses;
        for (const DebugSymbolsView& v : r.symbols) {
            if (v.module != modules["Alpha"]) continue;
            for (const DebugRecordView& record : v.records) {
                if (record.kind == kDbgSymNamespace) space = r.Name(record.F("name"));
                if (record.kind == kDbgSymUses)
                    for (std::uint32_t name : record.list) uses.push_back(r.Name(name));
            }
        }
        EXPECT_EQ(space, "Alpha");
        // Looks only for Beta, so other units in the uses record do not matter.
        EXPECT_NE(std::find(uses.begin(), uses.end(), "Beta"), uses.end()) << ::testing::PrintToString(uses);
    }
}

TEST_F(DebugBlockTest, RegisterNumbersFollowTheValueWidth) {
    struct Case {
        std::uint8_t code;
        bool whole;
        std::int32_t size;
        std::uint16_t number;
    } cases[] = {
        {0, false, 4, 17},  {1, false, 4, 19}, {7, false, 4, 21}, {8, false, 4, 17},  // code 8 is EAX again
        {2, false, 2, 10},  {6, false, 2, 14}, {3, false, 1, 4},  {5, false, 1, 8},
        {4, false, -1, 23}, {1, true, 1, 19},  {1, false, 8, 3},
    };
    // Code 1 shows how the arguments interact: with whole set it gives the full register 19 even
    // for size 1, while size 8 without whole gives 3. A size of -1 also selects the full register.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.size));
        EXPECT_EQ(DebugRegisterNumber(c.code, c.whole, c.size), c.number);
    }
}

TEST_F(DebugBlockTest, DamagedRecordBufferStopsTheLink) {
    DebugRecordBuffer buffer;
    std::vector<std::uint8_t> bytes(100, 7);
    buffer.Append(bytes.data(), 100);
    ASSERT_NE(buffer.Tail(), nullptr);
    // Flipping one bit is enough to make the check word differ from kBuffBlockCheck, which the
    // next Append has to notice before it adds to the block.
    buffer.Tail()->check ^= 1;
    // Earlier messages would break the comparison with a list of exactly one below.
    host.messages.clear();
    EXPECT_NE(Protected([&] { buffer.Append(bytes.data(), 10); }), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"F2084 Internal Error: DBG911"});
    // Puts the check word back so that the block is intact when the buffer is destroyed at the end
    // of the test.
    buffer.Tail()->check = kBuffBlockCheck;
}

}  // namespace
