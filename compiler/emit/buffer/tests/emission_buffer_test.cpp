// The emission buffer: its tables' growth, the byte emitters, fixups and the block protocol,
// reserved fixups, the standard sections, link symbols and a unit's life cycle.

#include <cstring>
#include <string>

#include "code_emitters.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "link_symbols.h"
#include "memory.h"
#include "line_numbers.h"
#include "debug_scopes.h"
#include "name_hash.h"
#include "object_sections.h"
#include "options.h"
#include "symbol.h"
#include "target_pointer.h"
#include "unit.h"
#include "unit_code_tables.h"
#include "unit_emission.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both tables keep 48 bytes of headroom: 1024 - 48 = 976 for the code table and 256 - 48 = 208 for
// the other one. They differ in what happens exactly on that limit, so each half of the test stops
// one append short of growth, checks the size, and then makes the one append that doubles it.
TEST_F(EmissionTest, TheCodeTableDoublesPastItsLimitAndOtherTablesAtIt) {
    for (int i = 0; i < 976; ++i) GenByte(static_cast<std::uint8_t>(i));
    EXPECT_EQ(objOutState.tabs[kTabCode].size, 1024) << "976 bytes fill the code table up to its headroom";
    GenByte(0xAB);
    EXPECT_EQ(objOutState.tabs[kTabCode].size, 2048);
    EXPECT_EQ(CodeOffset(), 977);
    Bytes code = Code();
    ASSERT_EQ(code.size(), 977u);
    // Growth has to carry the old contents over. The values repeat every 256 bytes, so a lost or
    // shifted byte shows up at its own index.
    for (int i = 0; i < 976; ++i) ASSERT_EQ(code[i], static_cast<std::uint8_t>(i)) << i;
    EXPECT_EQ(code[976], 0xAB);

    // Another table doubles as soon as an append reaches its limit: 52 records of 4 bytes fill a
    // table of 256 bytes up to it.
    OutTab table{};
    StartTab(&table, 256);
    for (int i = 0; i < 51; ++i) *reinterpret_cast<std::uint32_t*>(TabAlloc(&table, 4)) = static_cast<std::uint32_t>(i);
    EXPECT_EQ(table.size, 256);
    *reinterpret_cast<std::uint32_t*>(TabAlloc(&table, 4)) = 51;
    // The table grew inside the TabAlloc call that handed out the 52nd record, so the pointer
    // written through must already belong to the grown table. The loop below reads 51 back from
    // there.
    EXPECT_EQ(table.size, 512);
    EXPECT_EQ(TabFill(table), 208);
    for (int i = 0; i < 52; ++i)
        ASSERT_EQ(reinterpret_cast<const std::uint32_t*>(table.base)[i], static_cast<std::uint32_t>(i));
    // This table is a local one, outside objOutState.tabs, so the test has to release it itself.
    FreeTab(&table);
}

TEST_F(EmissionTest, EmittersWriteLittleEndianValuesOfTheirWidths) {
    struct Case {
        const char* what;
        std::function<void()> emit;
        Bytes bytes;
    };
    // The trailing 'x' lies beyond the length byte of 3. A copy that ran past the stated length
    // would show it, and the expected result of 4 counts the length byte plus three characters.
    const std::uint8_t pstring[] = {3, 'a', 'b', 'c', 'x'};
    // The expected pointer bytes are built from the target's pointer width, so one table serves
    // both targets. In two's complement -2 is FE followed by FF in each higher byte, whatever the
    // width.
    Bytes pointer(kTargetPointerBytes, 0);
    Bytes minusTwo(kTargetPointerBytes, 0xFF);
    minusTwo[0] = 0xFE;
    const Case cases[] = {
        {"byte", [] { GenByte(0x81); }, {0x81}},
        {"two bytes", [] { Gen2Bytes(1, 2); }, {1, 2}},
        {"three bytes", [] { Gen3Bytes(1, 2, 3); }, {1, 2, 3}},
        {"word", [] { GenWord(0x1234); }, {0x34, 0x12}},
        {"long", [] { GenLong(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
        {"int64", [] { GenInt64(0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"byte and long", [] { GenByteLong(0xE8, 0x11223344); }, {0xE8, 0x44, 0x33, 0x22, 0x11}},
        {"two bytes and long", [] { Gen2BytesLong(0xFF, 0x15, 0xAABBCCDD); }, {0xFF, 0x15, 0xDD, 0xCC, 0xBB, 0xAA}},
        {"pointer", [] { GenIntPtr(-2); }, minusTwo},
        {"nil pointer", [] { GenNilPointer(); }, pointer},
        {"block", [] { GenBlock("xyz", 3); }, {'x', 'y', 'z'}},
        {"short string", [&] { EXPECT_EQ(GenPString(pstring), 4); }, {3, 'a', 'b', 'c'}},
        {"symbol name", [] { EXPECT_EQ(GenSymName("Abc"), 4); }, {3, 'A', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases append to the same code table. The start is taken before the emitter runs, and
        // only the bytes from there to the end are compared, so the cases do not depend on their
        // order.
        std::int32_t at = CodeOffset();
        c.emit();
        Bytes code = Code();
        EXPECT_EQ(Bytes(code.begin() + at, code.end()), c.bytes);
    }
}

TEST_F(EmissionTest, ASymbolNameIsCutTo255Bytes) {
    std::string name(300, 'n');
    // The marks sit on both sides of the cut. name[254], the 255th character, lands in code[255]
    // because code[0] holds the length; name[255] is the first character dropped. The total is 1 +
    // 255 = 256 bytes.
    name[254] = 'L';
    name[255] = 'X';
    EXPECT_EQ(GenSymName(name.c_str()), 256);
    Bytes code = Code();
    ASSERT_EQ(code.size(), 256u);
    EXPECT_EQ(code[0], 255);
    EXPECT_EQ(code[255], 'L') << "the 255th character is the last one written";
}

// Blocks run from their start to the next block start; the fixups between are in code order, each
// at the sum of the deltas before it.
TEST_F(EmissionTest, BlocksAndFixupsFollowTheProtocol) {
    Symbol* a = Sym("A");
    Symbol* b = Sym("B");
    Symbol* t = Sym("T");
    GenByte(0x90);  // before the block's start: the block's own
    GenFixStart(a);
    EXPECT_EQ(a->value, 1u);
    // GenFixup records the current offset, so it comes before the bytes it patches: here 1, after
    // the single 0x90. The eight bytes of GenInt64 lead to 9, the next fixup is put at 9 + 2 = 11,
    // and the six-byte block ends at 15, where B starts. Four more bytes give 19.
    GenFixup(fixAbs64, t);
    GenInt64(0);
    GenFixupAt(fixRel32, t, CodeOffset() + 2);
    GenBlock("\xE8\x00\x00\x00\x00\x00", 6);
    GenFixEnd();
    GenFixStart(b);
    GenLong(0);
    GenFixupAt(fixBlockStart, nullptr, CodeOffset());
    EXPECT_EQ(Fixes(), (std::vector<Fix>{{0, fixBlockStart, a},
                                         {1, fixAbs64, t},
                                         {11, fixRel32, t},
                                         {15, fixBlockStart, b},
                                         {19, fixBlockStart, nullptr}}));
    EndUnit(unit->unitSym);
    EXPECT_EQ(Fixes().back(), (Fix{19, fixUnitEnd, unit->unitSym})) << "the pending start ends the unit";
}

TEST_F(EmissionTest, FixupsOutOfOrderOrWithoutATargetAreInternalErrors) {
    Symbol* t = Sym("T");
    GenBlock("0123456789", 10);
    GenFixup(fixAbs32, t);
    struct Case {
        const char* what;
        std::function<void()> record;
        const char* error;
    };
    // The order matters. The rejected records must leave the previous offset at 10, and the
    // accepted ones come last because the final one moves it to 10 + 0xFFFFFF. That is the
    // greatest gap 24 bits can hold; one more is refused. A gap of 0 is allowed, and the offsets
    // are accepted although only ten bytes of code exist.
    const Case cases[] = {
        {"below the previous fixup", [&] { GenFixupAt(fixAbs32, t, 9); }, "F2084 Internal Error: O1065"},
        {"2^24 bytes after it", [&] { GenFixupAt(fixAbs32, t, 10 + 0x1000000); }, "F2084 Internal Error: O1065"},
        {"no target", [] { GenFixupAt(fixAbs32, nullptr, 10); }, "F2084 Internal Error: O1043"},
        {"a block start without a target", [] { GenFixupAt(fixBlockStart, nullptr, 10); }, ""},
        {"the largest gap", [&] { GenFixupAt(fixAbs32, t, 10 + 0xFFFFFF); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.record), c.error) << c.what;
}

// A reserved record is placed later between its neighbours; every other record keeps its offset.
TEST_F(EmissionTest, AReservedFixupIsSetBetweenItsNeighbours) {
    Symbol* t = Sym("T");
    Symbol* u = Sym("U2");
    GenBlock("0123456789", 10);
    GenFixupAt(fixAbs32, t, 4);
    std::int32_t reserved = ReserveFixup();
    GenFixupAt(fixRel32, t, 9);
    // The record at 9 was 5 bytes after the one at 4. With a record at 6 between them the deltas
    // have to become 2 and 3, or everything after the reserved record would shift.
    SetFixup(reserved, fixAbs32, u, 6);
    EXPECT_EQ(Fixes(),
              (std::vector<Fix>{{0, fixBlockStart, nullptr}, {4, fixAbs32, t}, {6, fixAbs32, u}, {9, fixRel32, t}}));
    // Reserved last: the records after it count from where it is set.
    std::int32_t last = ReserveFixup();
    // The record before this one is at 9. Setting it to 10 must also move the running last offset,
    // so that the next fixup at 10 is stored with a delta of 0; counted from 9 it would read back
    // as 11.
    SetFixup(last, fixAbs32, u, 10);
    GenFixupAt(fixAbs32, t, 10);
    EXPECT_EQ(Fixes().back(), (Fix{10, fixAbs32, t}));

    // Two reservations now stand side by side, and the first is set while the second is still
    // open.
    std::int32_t other = ReserveFixup();
    std::int32_t second = ReserveFixup();
    EXPECT_EQ(ErrorOf([&] { SetFixup(other, fixAbs32, u, 10); }), "F2084 Internal Error: O1030");
    EXPECT_EQ(ErrorOf([&] { SetFixup(second, fixAbs32, nullptr, 10); }), "F2084 Internal Error: O1021");
    // The value 1 does not name a reserved record: the block start and the fixup at 4 were made
    // before the first reservation.
    EXPECT_EQ(ErrorOf([&] { SetFixup(1, fixAbs32, u, 4); }), "F2084 Internal Error: O1020");
    // The offset is forced to 2^24, one more than 24 bits hold. The state no longer agrees with
    // the fixup table after this, so it has to remain the last step of the test.
    objOutState.lastFixupOffset = 0x1000000;
    EXPECT_EQ(ErrorOf([] { ReserveFixup(); }), "F2084 Internal Error: O998");
}

TEST_F(EmissionTest, AUnitStartsWithTheStandardSectionsOfItsTarget) {
    struct Section {
        const char* name;
        std::uint32_t flags;
    };
#ifdef QX_TARGET_X86
    const Section expected[] = {
        {".text", 0x42D}, {".itext", 0x42D}, {".data", 0x436}, {".bss", 0x426}, {".tls", 0x526}};
    // Maps each standard section to its place in the table. This target has no read-only section
    // of its own, so that entry shares index 2 with .data, and the last two have no section at
    // all.
    const std::uint8_t index[] = {0, 1, 2, 3, 4, 2, kNoSection, kNoSection};
#else
    const Section expected[] = {{".text", 0x42D}, {".itext", 0x42D}, {".data", 0x436},  {".bss", 0x426},
                                {".tls", 0x526},  {".rdata", 0x434}, {".pdata", 0x474}, {".xdata", 0x434}};
    const std::uint8_t index[] = {0, 1, 2, 3, 4, 5, 6, 7};
#endif
    const std::size_t count = sizeof expected / sizeof expected[0];
    const OutTab& table = objOutState.tabs[kTabSections];
    ASSERT_EQ(static_cast<std::size_t>(TabFill(table)), count * sizeof(SectionRecord));
    auto* sections = reinterpret_cast<const SectionRecord*>(table.base);
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(sections[i].name, expected[i].name);
        EXPECT_EQ(sections[i].hash, HashName(expected[i].name));
        EXPECT_EQ(sections[i].attribute, 4);
        EXPECT_EQ(sections[i].flags, expected[i].flags);
    }
    for (int i = 0; i < kStdSections; ++i) EXPECT_EQ(objOutState.sectionIndex[i], index[i]) << i;
    EXPECT_EQ(ReadOnlySectionIndex(), index[kStdSectionRData]);
    // A further section is appended behind the standard ones, so its index equals their count: 5
    // on x86, 8 otherwise. The append may move the table, which is why the next line reads
    // table.base again instead of using the earlier pointer.
    EXPECT_EQ(EnterObjSection(".CRT$XCU", 3, 0x40000040), static_cast<std::int32_t>(count));
    EXPECT_STREQ(reinterpret_cast<const SectionRecord*>(table.base)[count].name, ".CRT$XCU");
}

// A segment covers exactly the bytes between its start and its end, and names the block start
// its symbol claims.
TEST_F(EmissionTest, ASegmentsLinkSymbolCoversItsBlock) {
    Symbol* before = Sym("Before");
    Symbol* data = Sym("Data");
    Symbol* storage = Sym("Storage");
    GenFixStart(before);
    // These four bytes push Data's block away from offset 0, so its codeOffset of 4 and its size
    // of 14 - 4 = 10 cannot be confused.
    GenLong(0);
    GenFixEnd();
    GenSegmentStart(data, kStdSectionData, 3, kLinkSymContinued);
    GenFixStart(data);
    GenBlock("0123456789", 10);
    GenFixEnd();
    EXPECT_EQ(GenSegmentEnd(), 10);
    // Uninitialised storage emits no bytes: its size is the 12 passed in, not a distance between
    // code offsets.
    GenLinkSym(storage, kStdSectionBss, 2, 12, 0);
    const OutTab& table = objOutState.tabs[kTabLinkSymbols];
    ASSERT_EQ(TabFill(table), static_cast<std::int32_t>(2 * sizeof(LinkSymbolRecord)));
    auto* links = reinterpret_cast<const LinkSymbolRecord*>(table.base);
    EXPECT_EQ(links[0].symbol, data);
    EXPECT_EQ(links[0].section, static_cast<std::uint32_t>(kStdSectionData));
    EXPECT_EQ(links[0].alignCode, 3);
    EXPECT_EQ(links[0].first, kLinkSymContinued);
    EXPECT_EQ(links[0].size, 10u);
    EXPECT_EQ(links[0].codeOffset, 4u);
    // Guards the next line, which uses lastFixup as an index into the fixup table.
    ASSERT_LT(links[0].lastFixup, static_cast<std::uint32_t>(FixupCount()));
    EXPECT_EQ(Fixups()[links[0].lastFixup].target, data);
    EXPECT_EQ(links[1].symbol, storage);
    EXPECT_EQ(links[1].size, 12u);
}

// At the unit's end the switches decide what is kept; the tables then move into the unit record
// as copies in its zone and the buffer is empty.
TEST_F(EmissionTest, TheUnitsTablesMoveIntoItsRecordAfterTheSwitchesEmptiedSome) {
    struct Case {
        std::uint8_t d;
        std::uint8_t l;
    };
    for (Case c : {Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "$D " << int(c.d) << " $L " << int(c.l));
        // Each case needs a fresh buffer, since PrepareCode empties the one before it. The
        // switches are set after StartUnit and before anything is emitted.
        FreeCode();
        StartUnit();
        // Switches are indexed by letter from 'A', so $D is entry 3 and $L entry 11.
        compOptions.switches['D' - 'A'] = c.d;
        compOptions.switches['L' - 'A'] = c.l;
        Symbol* a = Sym("A");
        GenFixStart(a);
        GenLineNum(3);
        GenWord(7);
        GenFixEnd();
        // The scope, like the line number above and the register range below, gives its table some
        // content. Without it a null table at the end would not show that a switch had emptied it.
        OpenScope(nullptr, a, 5);
        *reinterpret_cast<std::uint32_t*>(TabAlloc(&objOutState.tabs[kTabRegisterRanges], 16)) = 1;
        EndUnit(unit->unitSym);
        PrepareCode(unit);
        for (const OutTab& t : objOutState.tabs) EXPECT_FALSE(TabStarted(t));
        ASSERT_EQ(unit->emitted[kEmitCode].length, 2);
        EXPECT_EQ(std::memcmp(unit->emitted[kEmitCode].data, "\x07\x00", 2), 0);
        EXPECT_TRUE(HZhasPtr(unit->zone, unit->emitted[kEmitCode].data));
        // The two records are the block start of A at 0 and the unit end at 2.
        EXPECT_EQ(unit->emitted[kEmitFixups].length, static_cast<std::int32_t>(2 * sizeof(FixupRecord)));
        EXPECT_STREQ(static_cast<const SectionRecord*>(unit->emitted[kEmitSections].data)->name, ".text");
        EXPECT_EQ(unit->emitted[kEmitLines].data != nullptr, c.d == 1);
        EXPECT_EQ(unit->emitted[kEmitScopes].data != nullptr, c.l == 1);
        // Variable locations need both switches, so of the three cases only the first keeps them.
        EXPECT_EQ(unit->emitted[kEmitVarLocations].data != nullptr, c.d == 1 && c.l == 1);
    }
}

}  // namespace
