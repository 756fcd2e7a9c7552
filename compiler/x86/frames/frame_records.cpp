// The routine's end in the emission buffer, and its frame record.

#include "frame_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "branch_records.h"
#include "codegen_state.h"
#include "emission_buffer.h"
#include "fixups.h"
#include "line_numbers.h"
#include "options.h"
#include "proc_state.h"
#include "routine_alignment.h"
#include "statement_start.h"
#include "symbol.h"
#include "type_records.h"
#include "unit_code_tables.h"

namespace x86 {

namespace {

constexpr int kFirstFpuLocation = 125;
constexpr int kLastFpuLocation = 132;
constexpr int kFpuRangeBase = 109;
constexpr std::uint8_t kCandidateInRegister = 0x08;
constexpr std::uint8_t kCandidateAddressable = 0x20;

OutTab& Frames() { return objOutState.tabs[kTabRegisterRanges]; }
OutTab& Lines() { return objOutState.tabs[kTabLines]; }

// The location code a candidate's register has: x87 slots from 125, general registers 0 to 7.
int LocationOf(const RegVarEntry& e) {
    if (e.fpuMask) return kFirstFpuLocation + LowestReg(e.fpuMask);
    return e.regMask ? LowestReg(e.regMask) : -1;
}

bool GetsRanges(const Symbol* s) {
    return s && (s->flags & kCandidateInRegister) && !(s->flags & kCandidateAddressable) &&
           static_cast<std::uint8_t>(s->name[0]) >= 32;
}

void AppendRange(Symbol* symbol, std::uint16_t offset, std::uint16_t reg) {
    if (!TabStarted(Frames())) return;
    auto* r = reinterpret_cast<VarLocationRecord*>(TabAlloc(&Frames(), sizeof(VarLocationRecord)));
    std::memset(r, 0, sizeof *r);
    r->symbol = symbol;
    r->plain.first = offset;
    r->plain.second = static_cast<std::int16_t>(reg);
}

// The offsets (in the routine) of the labels a jump placed after them goes back to, in order:
// code there is reached again from later code, where a register variable's register may hold
// something else by then.
std::vector<std::uint16_t> ReenteredOffsets(const Symbol* routine) {
    std::vector<std::uint16_t> at;
    if (!routine) return at;
    const BranchRec* records = BranchRecords();
    for (std::int32_t i = 0; i < BranchRecordCount(); ++i) {
        const BranchRec& r = records[i];
        bool jumps =
            r.kind == braBcc || r.kind == braShortBcc || r.kind == braBra || r.kind == braShortBra || r.kind == braJcx;
        const Label* label = jumps ? LabelOf(r) : nullptr;
        if (!label || label->offset == kLabelUnplaced || LabelRecord(label) >= records + i) continue;
        std::int64_t offset = static_cast<std::int64_t>(label->offset) - static_cast<std::int64_t>(routine->value);
        if (offset > 0 && offset <= 0xFFFF) at.push_back(static_cast<std::uint16_t>(offset));
    }
    std::sort(at.begin(), at.end());
    return at;
}

// Rewrites the routine's 8-byte live line entries as plain 4-byte ones, writing the ranges of
// the register variables whose register changes from one entry to the next. A debugger takes a
// variable for still in its register at the offset where its range ends (the instruction there
// is the first that may overwrite it); where that offset is a label a later jump comes back to,
// the register may already have been reused on that path, so the range ends one byte before.
void PackLines(std::int32_t routineLinesStart, const Symbol* routine) {
    if (!TabStarted(Lines())) return;
    const std::vector<std::uint16_t> reentered = ReenteredOffsets(routine);
    std::uint8_t* base = Lines().base;
    std::int32_t end = TabFill(Lines());
    std::int32_t out = routineLinesStart;
    std::uint16_t running = 0;
    std::uint32_t previousMask = 0;
    // Each variable's last range start: its offset and its entry in the frame table.
    std::array<std::int32_t, 32> startOffset{};
    std::array<std::int32_t, 32> startEntry{};
    startOffset.fill(-1);
    for (std::int32_t at = routineLinesStart; at + static_cast<std::int32_t>(sizeof(LiveLineRecord)) <= end;
         at += static_cast<std::int32_t>(sizeof(LiveLineRecord))) {
        LiveLineRecord e;
        std::memcpy(&e, base + at, sizeof e);
        running = static_cast<std::uint16_t>(running + e.offset);
        if (e.live != previousMask) {
            std::uint32_t changed = e.live ^ previousMask;
            bool reenteredHere = running > 0 && std::binary_search(reentered.begin(), reentered.end(), running);
            // The ends moved before a re-entered label go first: the table stays in code order.
            for (int pass = reenteredHere ? 0 : 1; pass < 2; ++pass)
                for (int i = 0; i < varCnt && i < 32; ++i) {
                    if (!(changed & (1u << i))) continue;
                    const RegVarEntry& v = varTab[static_cast<std::size_t>(i)];
                    if (!GetsRanges(v.symbol)) continue;
                    bool enters = (e.live & (1u << i)) != 0;
                    if ((pass == 0) != (!enters && reenteredHere)) continue;
                    auto k = static_cast<std::size_t>(i);
                    if (enters) {
                        startOffset[k] = running;
                        startEntry[k] = TabFill(Frames());
                        AppendRange(v.symbol, running, RangeRegisterOf(LocationOf(v)));
                    } else if (pass == 0 && startOffset[k] >= running - 1) {
                        // The range would be empty: its start becomes its end.
                        if (TabStarted(Frames()))
                            reinterpret_cast<VarLocationRecord*>(Frames().base + startEntry[k])->plain.second =
                                static_cast<std::int16_t>(kRangeLeavesRegister);
                    } else {
                        AppendRange(v.symbol, static_cast<std::uint16_t>(pass == 0 ? running - 1 : running),
                                    kRangeLeavesRegister);
                    }
                }
            previousMask = e.live;
        }
        bool hasNext = at + 2 * static_cast<std::int32_t>(sizeof(LiveLineRecord)) <= end;
        if (e.offset == 0 && out >= static_cast<std::int32_t>(sizeof(LineRecord))) {
            // No code of its own: its line step goes to the entry written before it.
            auto* last = reinterpret_cast<LineRecord*>(base + out - sizeof(LineRecord));
            last->line = static_cast<std::int16_t>(last->line + e.line);
            continue;
        }
        if (e.line == 0 && hasNext) {
            LiveLineRecord next;
            std::memcpy(&next, base + at + sizeof(LiveLineRecord), sizeof next);
            if (static_cast<std::uint32_t>(next.offset) + e.offset <= 0xFFFF) {
                // Same line as before: its code goes to the next entry, which adds it again.
                running = static_cast<std::uint16_t>(running - e.offset);
                next.offset = static_cast<std::uint16_t>(next.offset + e.offset);
                std::memcpy(base + at + sizeof(LiveLineRecord), &next, sizeof next);
                continue;
            }
        }
        LineRecord plain{e.line, e.offset};
        std::memcpy(base + out, &plain, sizeof plain);
        out += static_cast<std::int32_t>(sizeof(LineRecord));
    }
    Lines().fill = base + out;
}

}  // namespace

std::uint16_t RangeRegisterOf(int locationCode) {
    if (locationCode >= kFirstFpuLocation && locationCode <= kLastFpuLocation)
        return static_cast<std::uint16_t>(locationCode - kFpuRangeBase);
    return static_cast<std::uint16_t>(locationCode & 7);
}

std::int32_t EndProc(Symbol* routine, std::int32_t prologueLength, const std::uint8_t* prologue) {
    std::int32_t routineLinesStart = startLineNumTabOffset;
    EndProcInTable(routine, prologueLength, prologue);
    // The routine's block in the fixup list ends here, after the shrinking moved its code: what
    // follows (the next routine, the unit's end) must not be counted into this block.
    GenFixEnd();
    if (routine && routine->kind != kSymUnit && routine->type && routine->type->form == kFormProcedure) {
        SetTypeSize(routine->type, CodeOffset() - static_cast<std::int32_t>(routine->value));
        SetProcAlign(routine, compOptions.codeAlign);
    }
    std::int32_t record = TabStarted(Frames()) ? TabFill(Frames()) : -1;
    if (record >= 0) {
        auto* head = reinterpret_cast<VarLocationRecord*>(TabAlloc(&Frames(), sizeof(VarLocationRecord)));
        std::memset(head, 0, sizeof *head);
        head->symbol = routine;
        head->routine.second = static_cast<std::uint32_t>(-(curProc ? curProc->frameSize : 0));
        auto* more = reinterpret_cast<VarLocationMore*>(TabAlloc(&Frames(), sizeof(VarLocationMore)));
        std::memset(more, 0, sizeof *more);
        more->third = static_cast<std::uint16_t>(curProc ? curProc->paramEnd - kFirstParamOffset : 0);
        more->fifth = static_cast<std::int8_t>(curProc ? curProc->savedRegs : 0);
        more->seventh = curProc ? curProc->frameFlags : 0;
        // The x86 unit file keeps five values of the entry (the seventh is not among them): the
        // frame flags travel in the fourth, which the x86 entry has no other use for, so that a
        // debugger reading the unit from its file still knows that EBP addresses the frame.
        more->fourth = more->seventh;
    }
    PackLines(routineLinesStart, routine);
    if (record >= 0) {
        auto* head = reinterpret_cast<VarLocationRecord*>(Frames().base + record);
        head->routine.first = static_cast<std::uint32_t>(TabFill(Frames()) - record);
    }
    return record;
}

}  // namespace x86
