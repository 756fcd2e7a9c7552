// Line records and their suspension, live line records, line stretches and scopes.

#include <utility>

#include "code_emitters.h"
#include "debug_scopes.h"
#include "emission_buffer.h"
#include "emission_fixture.h"
#include "line_numbers.h"
#include "scanner_state.h"
#include "unit_code_tables.h"

namespace {

using Records = std::vector<std::pair<int, int>>;  // line delta, offset delta

// Steps through the table from its base in units of LineRecord, so it fits only while no
// LiveLineRecord has been appended.
Records Lines() {
    Records r;
    const OutTab& t = objOutState.tabs[kTabLines];
    for (const std::uint8_t* at = t.base; at < t.fill; at += sizeof(LineRecord)) {
        auto* l = reinterpret_cast<const LineRecord*>(at);
        r.emplace_back(l->line, l->offset);
    }
    return r;
}

struct Live {
    int line;
    int offset;
    std::uint32_t live;
    bool operator==(const Live&) const = default;
};
// Takes a byte offset into the table, not a record index: the records before a routine have
// another size, so reading has to begin exactly where the routine's live records do.
std::vector<Live> LiveLines(std::int32_t from) {
    std::vector<Live> r;
    const OutTab& t = objOutState.tabs[kTabLines];
    for (const std::uint8_t* at = t.base + from; at < t.fill; at += sizeof(LiveLineRecord)) {
        auto* l = reinterpret_cast<const LiveLineRecord*>(at);
        r.push_back({l->line, l->offset, l->live});
    }
    return r;
}

TEST_F(EmissionTest, LineRecordsAreDeltasMergedAtOneOffsetAndSplitWhereTheyDoNotFit) {
    struct Case {
        const char* what;
        std::function<void()> emit;
        Records records;
    };
    const Case cases[] = {
        {"a change of line at the same offset adds to the last record",
         [] {
             GenLineNum(8);
             GenLong(0);
             GenLineNum(10);
             GenLineNum(12);
         },
         {{8, 0}, {2 + 2, 4}}},
        {"the same line again makes no record",
         [] {
             // The code has moved on by one byte, yet no record is due, because the line is what
             // decides.
             GenLineNum(5);
             GenByte(0);
             GenLineNum(5);
         },
         {{5, 0}}},
        {"a first record of line delta 0 takes no merge",
         [] {
             GenBlock("abc", 3);
             GenLineNumAt(0, 3);
             GenLineNum(4);
         },
         {{0, 3}, {4, 0}}},
        {"a jump of 70000 lines",
         [] {
             // A line delta goes up to 32767, so 70000 takes two full steps and a rest of 4466.
             // The full steps have offset delta 0; the one byte of code is counted in the last
             // record.
             GenLineNum(1);
             GenByte(0);
             GenLineNum(70001);
         },
         {{1, 0}, {32767, 0}, {32767, 0}, {70000 - 2 * 32767, 1}}},
        {"a jump of 70000 lines back",
         [] {
             // Both jumps happen at offset 0. The way back is not merged into the last record,
             // whose delta is 4467, but is split into steps of its own: -32767 twice, then -4466.
             GenLineNum(70001);
             GenLineNum(1);
         },
         {{32767, 0}, {32767, 0}, {70001 - 2 * 32767, 0}, {-32767, 0}, {-32767, 0}, {-70000 + 2 * 32767, 0}}},
        {"a gap of 70000 bytes",
         [] {
             GenLineNum(1);
             CodeAlloc(70000);
             GenLineNum(2);
         },
         {{1, 0}, {0, 0xFFFF}, {1, 70000 - 0xFFFF}}},
        {"a line at an earlier offset is not recorded",
         [] {
             // Offset 9 lies before the last recorded offset 10, so the call leaves the table as
             // it was.
             GenLineNumAt(3, 10);
             GenLineNumAt(4, 9);
         },
         {{3, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeCode();
        StartUnit();
        c.emit();
        EXPECT_EQ(Lines(), c.records);
    }
}

TEST_F(EmissionTest, SuspendedLineNumbersRecordNothingAndNest) {
    scannerState.line = 7;
    // LineNumOff returns the nesting depth. The outermost call also puts the scanner's line aside
    // and sets it to 0; the matching LineNumOn brings it back.
    EXPECT_EQ(LineNumOff(), 1);
    EXPECT_EQ(scannerState.line, 0);
    EXPECT_EQ(LineNumOff(), 2);
    GenLineNum(9);
    GenFirstLastLineNumLive(9, 1);
    LineNumOn();
    EXPECT_EQ(scannerState.line, 0) << "still suspended once";
    GenLineNum(9);
    LineNumOn();
    EXPECT_EQ(scannerState.line, 7);
    EXPECT_TRUE(Lines().empty());
    GenLineNum(9);
    EXPECT_EQ(Lines(), (Records{{9, 0}}));

    EXPECT_EQ(ErrorOf([] { LineNumOn(); }), "F2084 Internal Error: O1163") << "without a suspension";
    LineNumOff();
    // LineNumOn expects to find the 0 that LineNumOff left, and refuses to resume over a line set
    // since then.
    scannerState.line = 3;
    EXPECT_EQ(ErrorOf([] { LineNumOn(); }), "F2084 Internal Error: O1163") << "with a line set meanwhile";
    // No LineNumOn completed for the last suspension, so the counter is put back by hand;
    // otherwise later tests would start suspended.
    lineNumDisabled = 0;
}

// Inside a routine the x86 code generator keeps 8-byte records with a register mask: records made
// to bridge a gap carry the routine's last mask, and a merge stays inside the routine.
TEST_F(EmissionTest, LiveRecordsCarryTheirMasks) {
    GenLineNum(2);
    GenLong(0);
    // The current fill becomes the start of the routine: records from here on are live ones, and
    // the one before it must not be merged into.
    startLineNumTabOffset = TabFill(objOutState.tabs[kTabLines]);
    GenLineNumLive(3, 0);
    EXPECT_EQ(LiveLines(startLineNumTabOffset), (std::vector<Live>{{1, 4, 0}}))
        << "no merge with the record before the routine";
    // Line and offset are both unchanged, yet this call makes a record, {0, 0, 0x11}: the
    // routine's first and last lines are kept for their mask.
    GenFirstLastLineNumLive(3, 0x11);
    GenLong(0);
    GenLineNumLive(4, 0x22);
    GenLineNumLive(6, 0x33);
    // The gap is 65537 bytes and the jump 70001 lines. The offset is bridged first with 65535,
    // then the lines with 32767 twice; the last record takes the rests, 2 bytes and 4467 lines,
    // and the new mask.
    CodeAlloc(0x10001);
    GenLineNumLive(70007, 0x44);
    EXPECT_EQ(LiveLines(startLineNumTabOffset), (std::vector<Live>{{1, 4, 0},
                                                                   {0, 0, 0x11},
                                                                   {1 + 2, 4, 0x22},
                                                                   {0, 0xFFFF, 0x22},
                                                                   {32767, 0, 0x22},
                                                                   {32767, 0, 0x22},
                                                                   {70001 - 2 * 32767, 2, 0x44}}));
    startLineNumTabOffset = 0;
}

TEST_F(EmissionTest, StretchesMapRunningLinesToTheirFiles) {
    AppendCorrEntry(1, 4, 0);
    AppendCorrEntry(1, 3, 1);
    AppendCorrEntry(5, 10, 0);
    const OutTab& t = objOutState.tabs[kTabStretches];
    auto* stretches = reinterpret_cast<const CorrespondenceRecord*>(t.base);
    auto count = static_cast<std::int32_t>(TabFill(t) / sizeof(CorrespondenceRecord));
    ASSERT_EQ(count, 3);
    struct Case {
        std::int32_t line;
        bool found;
        std::int32_t fileLine;
        std::int32_t file;
    };
    for (Case c : {Case{1, true, 1, 0}, Case{4, true, 4, 0}, Case{5, true, 1, 1}, Case{7, true, 3, 1},
                   Case{8, true, 5, 0}, Case{17, true, 14, 0}, Case{18, false, 0, 0}}) {
        SCOPED_TRACE(c.line);
        std::int32_t fileLine = 0, file = 0, rest = -1;
        EXPECT_EQ(LineInStretches(stretches, count, c.line, &fileLine, &file, &rest), c.found);
        if (c.found) {
            EXPECT_EQ(fileLine, c.fileLine);
            EXPECT_EQ(file, c.file);
        } else {
            EXPECT_EQ(rest, 0) << "the first line behind the last stretch";
        }
    }
    // A package's own unit has no stretch table.
    FreeCode();
    // StartUnit has not run again since FreeCode, so the append must be ignored rather than start
    // the table on demand.
    AppendCorrEntry(1, 4, 0);
    EXPECT_FALSE(TabStarted(objOutState.tabs[kTabStretches]));
}

TEST_F(EmissionTest, ScopesRunFromTheirOpeningToTheirClosingLine) {
    Symbol* a = Sym("A");
    Symbol* b = Sym("B");
    scannerState.line = 10;
    // The handle of a scope is the byte offset of its record, so the first is 0 and the second is
    // one record's size. The start line comes from the scanner here and from the argument in
    // OpenScopeAt.
    std::int32_t outer = OpenScope(nullptr, a, 3);
    std::int32_t inner = OpenScopeAt(nullptr, b, -8, 12);
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(inner, static_cast<std::int32_t>(sizeof(ScopeRecord)));
    CloseScopeAt(inner, 14);
    scannerState.line = 20;
    CloseScope(outer);
    RewriteScopeSymbol(a, b);
    auto* scopes = reinterpret_cast<const ScopeRecord*>(objOutState.tabs[kTabScopes].base);
    EXPECT_EQ(scopes[0].symbol, b);
    EXPECT_EQ(scopes[0].kind, 3u);
    EXPECT_EQ(scopes[0].start, 10u);
    EXPECT_EQ(scopes[0].end, 20u);
    // The kind is stored unsigned, so the negative value is read back through a signed cast.
    EXPECT_EQ(static_cast<std::int32_t>(scopes[1].kind), -8);
    EXPECT_EQ(scopes[1].start, 12u);
    EXPECT_EQ(scopes[1].end, 14u);
    // Two records exist, so an offset of two record sizes is the end of the table, where no scope
    // begins.
    for (std::int32_t bad : {40, 2 * static_cast<std::int32_t>(sizeof(ScopeRecord)), -1})
        EXPECT_EQ(ErrorOf([bad] { CloseScope(bad); }), "F2084 Internal Error: O4518") << bad;
}

}  // namespace
