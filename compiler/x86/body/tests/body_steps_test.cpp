// The body driver's steps on their own: the exception frame's link and unlink in both forms, and
// the finalization batch that merges adjacent variables of one managed type into one array call.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "body_driver.h"
#include "branch_records.h"
#include "codegen_fixture.h"
#include "codegen_state.h"
#include "code_emitters.h"
#include "emission_buffer.h"
#include "frame_records.h"
#include "line_numbers.h"
#include "proc_state.h"
#include "routine_flags.h"
#include "symbol_table.h"
#include "statement_start.h"
#include "unit_code_tables.h"
#include "exception_frames.h"
#include "finalization.h"
#include "locations.h"
#include "memory.h"
#include "symbol.h"
#include "type_records.h"

using namespace x86;

namespace {

class BodyStepsTest : public CodeGenTest {
protected:
    TypeRecord* Form(int form, std::int32_t size = 4) {
        auto* t = static_cast<TypeRecord*>(HZAllocZ(unitZone, static_cast<std::int32_t>(sizeof(TypeRecord))));
        t->form = static_cast<std::uint8_t>(form);
        t->size = size;
        return t;
    }
    // The helpers the emitted code calls, in order.
    std::vector<std::string> HelpersCalled() const {
        std::vector<std::string> names;
        for (const Fix& f : EmittedFixes())
            if (f.kind == 5 && f.target) names.push_back(f.target->name);
        return names;
    }
};

TEST_F(BodyStepsTest, TheFrameIsLinkedAndUnlinkedThroughAFreeRegisterOrAbsoluteForms) {
    const struct {
        std::uint32_t free;
        const char* push;
        const char* pop;
    } rows[] = {
        // XOR r, r; PUSH EBP; PUSH handler; FS: PUSH [r]; FS: MOV [r], ESP — then with EAX, EDX and
        // ECX free: XOR EAX, EAX; POP EDX; POP ECX; POP ECX; FS: MOV [EAX], EDX.
        {0x07, "33 C0 55 68 00 00 00 00 64 FF 30 64 89 20", "33 C0 5A 59 59 64 89 10"},
        // Only ESI free: the frame is linked through it; unlinking needs all three scratch registers.
        {RegBit(kESI), "33 F6 55 68 00 00 00 00 64 FF 36 64 89 26", "64 8F 05 00 00 00 00 83 C4 08"},
        // Nothing free: FS:[0] addressed absolutely.
        {0, "55 68 00 00 00 00 64 FF 35 00 00 00 00 64 89 25 00 00 00 00", "64 8F 05 00 00 00 00 83 C4 08"},
    };
    for (const auto& row : rows) {
        Restart();
        StartRoutine();
        FreeOnly(row.free);
        cg.regsAvail = 0x3F;
        Label* handler = NewLabel();
        PushExceptFrame(handler);
        EXPECT_EQ(HexOf(Emitted()), row.push) << row.free;
        EXPECT_EQ(cg.stackAdjust, -12);
        // The frame's register is free again.
        EXPECT_EQ(cg.freeRegs, row.free);
        Mark();
        PopExceptFrame();
        EXPECT_EQ(HexOf(Emitted()), row.pop) << row.free;
    }
}

TEST_F(BodyStepsTest, AdjacentVariablesOfOneTypeAreFinalizedByOneArrayCall) {
    TypeRecord* ansi = Form(kFormAnsiString);
    TypeRecord* unicode = Form(kFormUnicodeString);
    TypeRecord* intf = Form(kFormInterface);
    struct Item {
        TypeRecord* type;
        std::int32_t offset;
        int weak;
    };
    const struct {
        const char* what;
        std::vector<Item> items;  // in the order they are added
        const char* code;
        std::vector<std::string> helpers;
    } rows[] = {
        {"two adjacent AnsiStrings, added from the higher one",
         {{ansi, -4, 0}, {ansi, -8, 0}},
         "8D 45 F8 BA 02 00 00 00 E8 00 00 00 00",
         {"@LStrArrayClr"}},
        {"an AnsiString next to a UnicodeString",
         {{ansi, -8, 0}, {unicode, -4, 0}},
         "8D 45 F8 E8 00 00 00 00 8D 45 FC E8 00 00 00 00",
         {"@LStrClr", "@UStrClr"}},
        {"two AnsiStrings with a gap between them",
         {{ansi, -12, 0}, {ansi, -4, 0}},
         "8D 45 F4 E8 00 00 00 00 8D 45 FC E8 00 00 00 00",
         {"@LStrClr", "@LStrClr"}},
        {"two adjacent weak interfaces",
         {{intf, -8, 1}, {intf, -4, 1}},
         "8D 45 F8 B9 02 00 00 00 E8 00 00 00 00",
         {"@IntfWeakArrayClear"}},
        {"a weak interface next to a strong one",
         {{intf, -8, 1}, {intf, -4, 0}},
         "8D 45 F8 E8 00 00 00 00 8D 45 FC E8 00 00 00 00",
         {"@IntfWeakClear", "@IntfClear"}},
    };
    for (const auto& row : rows) {
        Restart();
        StartRoutine();
        FreeOnly(0x07);
        FinalizeBatch batch;
        for (const Item& item : row.items) AddFinalizeItem(batch, item.type, item.offset, item.weak, nullptr);
        FlushFinalizeBatch(batch);
        EXPECT_EQ(batch.count, 0);
        EXPECT_EQ(HexOf(Emitted()), row.code) << row.what;
        EXPECT_EQ(HelpersCalled(), row.helpers) << row.what;
    }
}

TEST_F(BodyStepsTest, TheHundredthItemFlushesTheBatchAndCountingEmitsNothing) {
    TypeRecord* ansi = Form(kFormAnsiString);
    FinalizeBatch counting;
    counting.countOnly = 1;
    for (int i = 0; i < 150; ++i) AddFinalizeItem(counting, ansi, -4 * (i + 1), 0, nullptr);
    EXPECT_EQ(counting.count, 150);
    EXPECT_TRUE(Emitted().empty());

    FreeOnly(0x07);
    FinalizeBatch batch;
    for (int i = 0; i < 150; ++i) AddFinalizeItem(batch, ansi, -4 * (i + 1), 0, nullptr);
    // The first hundred went at once, as one run; fifty wait.
    EXPECT_EQ(batch.count, 50);
    EXPECT_EQ(HelpersCalled(), std::vector<std::string>{"@LStrArrayClr"});
    FlushFinalizeBatch(batch);
    EXPECT_EQ(HelpersCalled(), (std::vector<std::string>{"@LStrArrayClr", "@LStrArrayClr"}));
}

TEST_F(BodyStepsTest, FinalizingWithAScratchRegisterBusyIsAnInternalError) {
    FreeOnly(RegBit(kEAX) | RegBit(kECX));
    EXPECT_EQ(FailureOf([&] { GenFinalizeRun(Form(kFormAnsiString), -4, nullptr, 0, 1); }),
              "F2084 Internal Error: C4912");
}

// A register variable that enters, leaves and enters its register again gets three ranges; the
// routine's live line entries become plain ones, an entry of the same line giving its code to the
// next so that the following lines keep their offsets.
TEST_F(BodyStepsTest, TheFrameRecordCarriesTheRangesAndTheLinesAreCompacted) {
    OutTab& frames = objOutState.tabs[kTabRegisterRanges];
    OutTab& lines = objOutState.tabs[kTabLines];
    if (!TabStarted(frames)) StartTab(&frames, kOutTabInitialSizes[kTabRegisterRanges]);
    ASSERT_TRUE(TabStarted(lines));
    std::int32_t frameStart = TabFill(frames);
    std::int32_t lineStart = startLineNumTabOffset;
    ProcState* proc = NewProcState(routine, nullptr, nullptr);
    proc->frameSize = -8;
    proc->paramEnd = 16;
    proc->savedRegs = RegBit(kEBX);
    proc->frameFlags = kFrameEbp;
    Symbol* x = Local("X", Std(kStdInteger), 0);
    x->flags = 0x08;
    Symbol* hidden = Local("\x01h", Std(kStdInteger), 0);
    hidden->flags = 0x08;
    Symbol* real = Local("R", Std(kStdExtended), 0);
    real->flags = 0x08;
    varCnt = 3;
    varTab[0] = {x, RegBit(kEBX), 0};
    varTab[1] = {hidden, RegBit(kESI), 0};
    varTab[2] = {real, 0, 1u << 2};
    objOutState.lastLine = 0;
    objOutState.lastLineOffset = CodeOffset();
    std::int32_t first = CodeOffset();
    GenLineNumLive(10, 0x7);
    Gen3Bytes(0x90, 0x90, 0x90);
    GenLineNumLive(11, 0x6);
    Gen2Bytes(0x90, 0x90);
    // The same line again: its two bytes go to the entry of line 12.
    GenLineNumLiveAt(11, CodeOffset(), 0x6);
    Gen2Bytes(0x90, 0x90);
    GenLineNumLive(12, 0x7);
    GenByte(0xC3);
    EndProc(routine, 0, nullptr);

    const auto* head = reinterpret_cast<const VarLocationRecord*>(frames.base + frameStart);
    EXPECT_EQ(head->symbol, routine);
    EXPECT_EQ(head->routine.second, 8u);
    const auto* more = reinterpret_cast<const VarLocationMore*>(frames.base + frameStart + 16);
    EXPECT_EQ(more->third, 8);
    EXPECT_EQ(more->fifth, static_cast<std::int8_t>(RegBit(kEBX)));
    EXPECT_EQ(more->seventh, kFrameEbp);
    // The x86 unit file keeps five values of the entry: the frame flags travel in the fourth too.
    EXPECT_EQ(more->fourth, kFrameEbp);
    std::vector<std::string> ranges;
    for (std::int32_t at = frameStart + 32; at < TabFill(frames); at += 16) {
        const auto* r = reinterpret_cast<const VarLocationRecord*>(frames.base + at);
        ranges.push_back(std::string(r->symbol->name) + " " +
                         std::to_string(r->plain.first - (first - static_cast<std::int32_t>(routine->value))) + " " +
                         std::to_string(static_cast<std::uint16_t>(r->plain.second)));
    }
    // The hidden candidate gets none; the x87 slot 2 is register 18.
    EXPECT_EQ(ranges, (std::vector<std::string>{"X 0 3", "R 0 18", "X 3 65535", "X 7 3"}));
    EXPECT_EQ(head->routine.first, static_cast<std::uint32_t>(TabFill(frames) - frameStart));
    std::vector<std::pair<int, int>> plain;
    for (std::int32_t at = lineStart; at < TabFill(lines); at += 4) {
        const auto* l = reinterpret_cast<const LineRecord*>(lines.base + at);
        plain.push_back({l->line, l->offset});
    }
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[1], (std::pair<int, int>{1, 3}));
    EXPECT_EQ(plain[2], (std::pair<int, int>{1, 4}));
}

// A body starts with every register variable reportable; a statement's line record reports the
// live ones that the filter lets through.
TEST_F(BodyStepsTest, LineRecordsReportWhatTheFilterLetsThrough) {
    Restart();
    StartRoutine();
    EXPECT_EQ(cg.lineRecordFilter, 0xFFFFFFFFu);
    Symbol* x = Local("X", Std(kStdInteger), 0);
    Symbol* y = Local("Y", Std(kStdInteger), 0);
    varCnt = 2;
    varTab[0] = {x, RegBit(kESI), 0};
    varTab[1] = {y, RegBit(kEDI), 0};
    OutTab& lines = objOutState.tabs[kTabLines];
    ASSERT_TRUE(TabStarted(lines));
    const struct {
        std::uint32_t filter;
        std::uint32_t live;
    } rows[] = {{0xFFFFFFFFu, 0x3}, {0x2, 0x2}, {0x0, 0x0}};
    std::int32_t line = 70;
    for (const auto& row : rows) {
        cg.lineRecordFilter = row.filter;
        Node* stmt = MakeStatement(kNodeAssignOrd, SymNode(x), Int(1));
        stmt->line = ++line;
        SetVarSets(stmt, {0x3, 0x3, 0x3});
        BeginStatement(stmt);
        const auto* record = reinterpret_cast<const LiveLineRecord*>(lines.base + TabFill(lines) -
                                                                     static_cast<std::int32_t>(sizeof(LiveLineRecord)));
        EXPECT_EQ(record->live, row.live) << row.filter;
        // The statement's code: the next record starts an entry of its own.
        GenByte(0x90);
    }
}

// The last line record reports the variables live on exit that hold a register, and a function
// result held in a register even though nothing reads it after the last statement.
TEST_F(BodyStepsTest, TheLastLineReportsARegisterResult) {
    Symbol* x = Local("X", Std(kStdInteger), 0);
    Symbol* spilled = Local("S", Std(kStdInteger), -4);
    Symbol* result = Local("Result", Std(kStdInteger), 0);
    varCnt = 3;
    varTab[0] = {x, RegBit(kEBX), 0};
    varTab[1] = {spilled, 0, 0};
    varTab[2] = {result, RegBit(kESI), 0};
    SetVarIndex(result, 2);
    const struct {
        std::uint8_t kind;
        std::uint8_t flags;
        std::uint32_t liveOut;
        std::uint32_t want;
    } rows[] = {
        {kSymResult, 0x08, 0x0, 0x4},
        {kSymResult, 0x08, 0x3, 0x5},  // the spilled variable holds no register
        {kSymResult, 0x00, 0x1, 0x1},  // a result in memory
        {kSymVar, 0x08, 0x1, 0x1},     // not the function result
    };
    for (const auto& row : rows) {
        result->kind = row.kind;
        result->flags = row.flags;
        EXPECT_EQ(LastLineLiveSet(row.liveOut, result), row.want) << int(row.kind) << " " << int(row.flags);
    }
    EXPECT_EQ(LastLineLiveSet(0x1, nullptr), 0x1u);
}

// A local is finalized as the type its declaration names; an interface result is left to the
// caller when the routine hands it on without a reference of its own, and finalized otherwise.
TEST_F(BodyStepsTest, LocalsAreFinalizedAsTheirDeclaredTypeAndAnUnsafeResultIsLeft) {
    TypeRecord* named = Form(kFormInterface);
    TypeRecord* alias = Form(kFormInterface);
    alias->typeSym = Declare(kSymType, "IName", named);
    Symbol* local = Local("L", alias, -4);
    local->flags = 0x12;  // used, in a frame slot
    Symbol* result = Local("Result", Form(kFormInterface), -8);
    result->flags = 0x12;  // used, in a frame slot
    // The routine's block: its two variables in list order.
    local->next = result;
    result->next = nullptr;
    Scope* scope = symtabState.curScope;
    ASSERT_NE(scope, nullptr);
    Scope saved = *scope;
    scope->owner = routine;
    scope->resultVar = result;
    for (bool unsafeResult : {false, true}) {
        if (unsafeResult) routine->type->proc.routineFlags |= kProcFlagUnsafeResult;
        FinalizeBatch batch;
        CollectLocalFinalizers(local, batch);
        std::vector<std::pair<std::int32_t, TypeRecord*>> items;
        for (std::int32_t i = 0; i < batch.count; ++i)
            items.push_back(
                {batch.items[static_cast<std::size_t>(i)].offset, batch.items[static_cast<std::size_t>(i)].type});
        std::vector<std::pair<std::int32_t, TypeRecord*>> want{{-4, named}};
        if (!unsafeResult) want.insert(want.begin(), {-8, result->type});
        EXPECT_EQ(items, want) << unsafeResult;
    }
    *scope = saved;
}

}  // namespace
