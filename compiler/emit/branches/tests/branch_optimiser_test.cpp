// A routine's end over its branch records: the rewritten code of each case of threading,
// removal, inversion and shortening byte for byte; fixups and line records still on the
// instruction they marked; LOOP out of range; the entry code; the no-op fill; routine alignment
// codes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "branch_optimiser.h"
#include "branch_records.h"
#include "code_emitters.h"
#include "emission_buffer.h"
#include "branch_fixture.h"
#include "emission_fixture.h"
#include "fixups.h"
#include "line_numbers.h"
#include "no_op_fill.h"
#include "routine_alignment.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_code_tables.h"
#include "unit_emission.h"

namespace {

TEST_F(BranchOptimiserTest, EachCaseLeavesItsCode) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* code;
    };
    const Case cases[] = {
        {"je L1; jmp L2; L1: becomes jne L2", {Jcc(4, 1), Jmp(2), L(1), B({0x40}), L(2), B({0xC3})}, "75 01 40 C3"},
        {"a jump to the next instruction vanishes", {B({0x40}), Jmp(1), L(1), B({0xC3})}, "40 C3"},
        {"a conditional jump to the next instruction vanishes", {B({0x40}), Jcc(4, 1), L(1), B({0xC3})}, "40 C3"},
        {"a jump to a 1-byte exit becomes its copy",
         {Jcc(4, 2), B({0x40}), Jmp(1), L(2), B({0x41}), L(1), B({0xC3})},
         "74 02 40 C3 41 C3"},
        {"a jump to a 3-byte exit becomes its copy",
         {Jcc(4, 2), B({0x40}), Jmp(1), L(2), B({0x41}), L(1), B({0x5D, 0x5B, 0xC3})},
         "74 04 40 5D 5B C3 41 5D 5B C3"},
        {"a 4-byte exit stays a jump",
         {Jcc(4, 2), B({0x40}), Jmp(1), L(2), B({0x41}), L(1), B({0x5D, 0x5B, 0x5E, 0xC3})},
         "74 03 40 EB 01 41 5D 5B 5E C3"},
        // Labels 5 to 8 are referred to by nothing: they end a jump's span without stopping a walk.
        {"a chain of jumps threads to its end, whose exit the last one copies",
         {Jmp(1), L(5), B({0x40}), L(1), Jmp(2), L(6), B({0x41}), L(2), Jmp(3), L(7), B({0x42}), L(3), B({0xC3})},
         "EB 06 40 EB 03 41 C3 42 C3"},
        {"a conditional jump threads through a plain jump",
         {Jcc(4, 1), L(5), B({0x40}), L(1), Jmp(2), L(6), B({0x41}), L(2), B({0x5D, 0x5B, 0x5E, 0xC3})},
         "74 04 40 EB 01 41 5D 5B 5E C3"},
        {"a conditional jump threads through one of its own condition",
         {Jcc(4, 1), L(5), B({0x40}), L(1), Jcc(4, 2), L(6), B({0x41}), L(2), B({0xC3})},
         "74 04 40 74 01 41 C3"},
        {"a conditional jump stops at one of another condition",
         {Jcc(4, 1), L(5), B({0x40}), L(1), Jcc(5, 2), L(6), B({0x41}), L(2), B({0xC3})},
         "74 01 40 75 01 41 C3"},
        {"an unreachable jump behind a jump is removed",
         {Jmp(1), L(8), Jmp(2), L(9), B({0x40}), L(1), B({0x41}), L(2), B({0xC3})},
         "EB 01 40 41 C3"},
        {"a branch to a label never placed stops threading, inverting and removing; lengths still shrink",
         {Jcc(5, 10), Jcc(4, 1), Jmp(2), L(1), B({0x40}), L(2), B({0xC3})},
         "0F 85 F9 7F 00 00 74 02 EB 01 40 C3"},
    };
    for (const Case& c : cases) {
        NextCase();
        Bytes code = Run(c.steps);
        EXPECT_EQ(Hex(code), c.code) << c.what;
    }
}

// -128 from a jump's end is short, -129 long; a forward jump measures as if it and the jumps
// before it were short already.
TEST_F(BranchOptimiserTest, ShortFormsReachExactlyAByte) {
    struct Case {
        int fill;
        bool backward;
        std::size_t jumpBytes;
    };
    for (const Case& c : {Case{126, true, 2}, Case{127, true, 5}, Case{127, false, 2}, Case{128, false, 5}}) {
        NextCase();
        std::vector<Step> steps;
        if (c.backward)
            steps = {L(1), B(Fill(c.fill)), Jmp(1), B({0xC3})};
        else
            steps = {Jmp(1), B(Fill(c.fill)), L(1), B({0xC3})};
        Bytes code = Run(steps);
        EXPECT_EQ(code.size(), static_cast<std::size_t>(c.fill) + c.jumpBytes + 1) << c.fill << " " << c.backward;
    }
}

// A forward jump across an alignment stays long in that pass, and the padding follows the code's
// final layout.
TEST_F(BranchOptimiserTest, AForwardJumpAcrossAnAlignmentStaysLong) {
    Bytes code = Run({Jcc(4, 1), B({0x40}), Align(16), B({0x41}), L(1), B({0xC3})});
    ASSERT_GE(code.size(), 6u);
    EXPECT_EQ(code[0], 0x0F);
    EXPECT_EQ(code[1], 0x84);
    // jcc (6) + inc (1) = 7: padding of 9 up to 16.
    EXPECT_EQ(code.size(), 16u + 2u);
    EXPECT_EQ(code[16], 0x41);
    EXPECT_EQ(code[7], NopBytes(1)[0]) << "the padding is no-op instructions";
    EXPECT_EQ(code[8], NopBytes(8)[0]);
    // A backward jump across it is short.
    NextCase();
    code = Run({L(1), B({0x40}), Align(8), B({0x41}), Jmp(1), B({0xC3})});
    EXPECT_EQ(Hex(Bytes(code.end() - 3, code.end())), "EB F5 C3");
}

// A constant pool starts at a multiple of 4 from the block start, padded with zeros.
TEST_F(BranchOptimiserTest, TheConstantPoolStartsOnFourBytes) {
    Symbol* table = Sym("T");
    std::vector<Step> steps = {Jmp(1), B({0x40}), L(1), B({0xC3}), Pool(7)};
    StartProc(routine, 0);
    start = CodeOffset();
    labels.clear();
    for (const Step& s : steps) {
        if (s.kind == kBytes) GenBlock(s.bytes.data(), static_cast<std::int32_t>(s.bytes.size()));
        if (s.kind == kLabel) SetLabel(At(s.label));
        if (s.kind == kJmp) GenBra(At(s.label));
        if (s.kind == kPool) StartConstPool(At(s.label));
    }
    GenFixup(fixAbs32, table);
    GenLong(0x11223344);
    EndProcInTable(routine, 0, nullptr);
    Bytes code = Code();
    EXPECT_EQ(Hex(Bytes(code.begin() + start, code.end())), "EB 01 40 C3 44 33 22 11");
    EXPECT_EQ(LabelAt(7), 4);
    // No bytes saved before a pool that needs padding: the code after it moves up.
    NextCase();
    StartProc(routine, 0);
    start = CodeOffset();
    labels.clear();
    GenBlock(Bytes{0x40, 0xC3}.data(), 2);
    StartConstPool(At(1));
    GenFixup(fixAbs32, table);
    GenLong(0x11223344);
    EndProcInTable(routine, 0, nullptr);
    code = Code();
    EXPECT_EQ(Hex(Bytes(code.begin() + start, code.end())), "40 C3 00 00 44 33 22 11");
    std::vector<Fix> f = Fixes();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back().offset, start + 4) << "the pool's fixup moved with its padding";
    EXPECT_EQ(objOutState.lastFixupOffset, start + 4);
}

// Fixups and line records mark instructions: after the rewrite each still stands on the
// immediate or the instruction it marked (found by the marker value the instruction carries).
TEST_F(BranchOptimiserTest, FixupsAndLinesStayOnTheirInstructions) {
    Symbol* target = Sym("Target");
    StartProc(routine, 0);
    start = CodeOffset();
    labels.clear();
    std::map<std::uint32_t, int> lineOf;
    int marker = 0x1000;
    auto marked = [&](bool withFixup) {
        GenLineNum(marker);
        GenByte(0xB8);  // mov eax, marker
        if (withFixup) GenFixup(fixAbs32, target);
        GenLong(static_cast<std::uint32_t>(marker));
        ++marker;
    };
    marked(true);
    GenBcc(4, At(1));
    marked(false);
    GenBra(At(2));
    SetLabel(At(1));
    marked(true);
    GenBra(At(3));
    SetLabel(At(3));
    marked(true);
    SetLabel(At(2));
    marked(false);
    GenBra(At(4));
    marked(true);
    SetLabel(At(4));
    marked(true);
    GenByte(0xC3);
    std::int32_t before = CodeOffset() - start;
    EndProcInTable(routine, 0, nullptr);
    Bytes code = Code();
    EXPECT_LT(static_cast<std::int32_t>(code.size()) - start, before);
    int checked = 0;
    for (const Fix& f : Fixes()) {
        if (f.kind != fixAbs32) continue;
        ASSERT_LE(static_cast<std::size_t>(f.offset) + 4, code.size());
        EXPECT_EQ(code[static_cast<std::size_t>(f.offset) - 1], 0xB8) << f.offset;
        ++checked;
    }
    EXPECT_EQ(checked, 5);
    const OutTab& lines = objOutState.tabs[kTabLines];
    std::int32_t line = 0;
    std::int32_t offset = 0;
    int lineRecords = 0;
    for (const std::uint8_t* at = lines.base; at < lines.fill; at += sizeof(LineRecord)) {
        auto* l = reinterpret_cast<const LineRecord*>(at);
        line += l->line;
        offset += l->offset;
        if (line < 0x1000) continue;
        ASSERT_LT(static_cast<std::size_t>(offset) + 5, code.size());
        EXPECT_EQ(code[static_cast<std::size_t>(offset)], 0xB8) << line;
        std::uint32_t value = code[offset + 1] | code[offset + 2] << 8 | code[offset + 3] << 16 |
                              static_cast<std::uint32_t>(code[offset + 4]) << 24;
        EXPECT_EQ(value, static_cast<std::uint32_t>(line)) << "line record " << line << " at " << offset;
        ++lineRecords;
    }
    EXPECT_EQ(lineRecords, marker - 0x1000);
    EXPECT_EQ(objOutState.lastLineOffset, offset);
}

// A conditional jump whose target chain loops back on itself ends its walk.
TEST_F(BranchOptimiserTest, AJumpCycleEndsTheThreading) {
    Bytes code = Run({Jcc(4, 1), L(5), B({0x40}), L(1), Jmp(2), L(6), B({0x41}), L(2), Jmp(1), L(7), B({0xC3})});
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(code.back(), 0xC3);
    // Whichever label the walk stopped at, the conditional jump goes to one of the cycle's jumps.
    EXPECT_EQ(code[0], 0x74);
    std::int32_t target = 2 + static_cast<std::int8_t>(code[1]);
    EXPECT_TRUE(target == LabelAt(1) || target == LabelAt(2)) << Hex(code);
}

TEST_F(BranchOptimiserTest, ALoopOutOfRangeIsReported) {
    std::string error = ErrorOf([&] { Run({L(1), B(Fill(200)), Loop(1), B({0xC3})}); });
    EXPECT_EQ(error, "");
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "E2120 LOOP/JCXZ distance out of range");
    host.messages.clear();
    NextCase();
    Bytes code = Run({L(1), B(Fill(126)), Loop(1), B({0xC3})});
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Hex(Bytes(code.end() - 3, code.end())), "E2 80 C3");
}

// The entry code goes to the end of the reserved area; the unused part is dropped.
TEST_F(BranchOptimiserTest, EntryCodeFillsTheEndOfItsArea) {
    StartProc(routine, 8);
    start = CodeOffset() - 8;
    labels.clear();
    GenBra(At(1));
    GenByte(0x40);
    SetLabel(At(1));
    GenByte(0xC3);
    const std::uint8_t entry[] = {0x55, 0x53};
    EndProcInTable(routine, 2, entry);
    Bytes code = Code();
    EXPECT_EQ(Hex(Bytes(code.begin() + start, code.end())), "55 53 EB 01 40 C3");
    EXPECT_EQ(ErrorOf([&] {
                  StartProc(routine, 1);
                  EndProcInTable(routine, 2, entry);
              }),
              "F2084 Internal Error: O2641");
}

TEST_F(BranchOptimiserTest, RoutineAlignmentCodes) {
    struct Case {
        std::uint32_t alignment;
        std::uint8_t code;
    };
#ifdef QX_TARGET_X86
    const std::uint8_t defaultCode = 2;
#else
    const std::uint8_t defaultCode = 4;
#endif
    for (const Case& c : {Case{0, defaultCode}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{5, 3}, Case{16, 4},
                          Case{32, 5}, Case{4096, 12}})
        EXPECT_EQ(ProcAlignCode(c.alignment), c.code) << c.alignment;
    TypeRecord type{};
    type.align = 0xA3;
    routine->type = &type;
    SetProcAlign(routine, 16);
    EXPECT_EQ(type.align, 0xA4);
    routine->type = nullptr;
}

// The fill puts the odd part first, then eight-byte no-ops; without no-ops it is zeros.
TEST_F(BranchOptimiserTest, TheNoOpFillTakesTheRestFirst) {
    std::uint8_t buffer[20];
    FillNop(buffer, 19, 1);
    EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(NopBytes(3), NopBytes(3) + 3));
    EXPECT_EQ(Bytes(buffer + 11, buffer + 19), Bytes(NopBytes(8), NopBytes(8) + 8));
    FillNop(buffer, 5, 0);
    EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(5, 0));
}

// The exact distance walks the records after the branch: a label not found there is an internal
// error.
TEST_F(BranchOptimiserTest, AnAlignedDistanceNeedsItsLabelAhead) {
    StartProc(routine, 0);
    Label* back = NewLabel();
    SetLabel(back);
    GenByte(0x40);
    GenBra(back);
    SetLabel(NewLabel());  // the next jump is reachable
    Label* ahead = NewLabel();
    GenBra(ahead);
    GenAlign(8, 1);
    GenByte(0x41);
    SetLabel(ahead);
    GenByte(0xC3);
    GenBraRec(braProcEnd, 0, nullptr);
    BranchRec* records = BranchRecords();
    bool crosses = false;
    // The jump ahead, short, would end at 8, where the alignment needs no padding: past 0x41, 1.
    EXPECT_EQ(CalcDistanceAligned(0, 6, &records[4], 5, 2, &crosses), 1);
    EXPECT_TRUE(crosses);
    // Two bytes further on the padding takes 6.
    EXPECT_EQ(CalcDistanceAligned(0, 8, &records[4], 5, 2, &crosses), 7);
    EXPECT_TRUE(crosses);
    EXPECT_EQ(ErrorOf([&] { CalcDistanceAligned(0, 1, &records[2], 5, 2, &crosses); }), "F2084 Internal Error: O2014");
}

// A line recorded on the jump an inversion removes joins the line behind that jump.
TEST_F(BranchOptimiserTest, TheLineOfARemovedJumpJoinsTheNextOne) {
#ifdef QX_TARGET_X86
    auto line = [](std::int32_t n) { GenLineNumLive(n, 0); };
    const std::int32_t recordSize = sizeof(LiveLineRecord);
#else
    auto line = [](std::int32_t n) { GenLineNum(n); };
    const std::int32_t recordSize = sizeof(LineRecord);
#endif
    StartProc(routine, 0);
    start = CodeOffset();
    Label* over = NewLabel();
    Label* done = NewLabel();
    line(10);
    GenBcc(4, over);
    line(11);
    GenBra(done);
    SetLabel(over);
    line(12);
    GenByte(0x40);
    SetLabel(done);
    GenByte(0xC3);
    EndProcInTable(routine, 0, nullptr);
    Bytes code = Code();
    EXPECT_EQ(Hex(Bytes(code.begin() + start, code.end())), "75 01 40 C3");
    std::vector<std::pair<std::int32_t, std::int32_t>> lines;
    std::int32_t l = 0, offset = 0;
    const OutTab& table = objOutState.tabs[kTabLines];
    for (const std::uint8_t* at = table.base; at < table.fill; at += recordSize) {
        auto* r = reinterpret_cast<const LineRecord*>(at);
        l += r->line;
        offset += r->offset;
        lines.push_back({l, offset - start});
    }
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{10, 0}, {10, 2}, {12, 2}};
    EXPECT_EQ(lines, expected);
}

}  // namespace
