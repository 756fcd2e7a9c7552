// Line records, their suspension, and line stretches.

#include "line_numbers.h"

#include "emission_buffer.h"
#include "diagnostics.h"
#include "scanner_state.h"
#include "unit_code_tables.h"

std::int32_t lineNumDisabled = 0;
std::int32_t saveLineNum = 0;
std::int32_t startLineNumTabOffset = 0;

namespace {

constexpr std::int32_t kMaxOffsetDelta = 0xFFFF;
constexpr std::int32_t kMaxLineDelta = 32767;
constexpr std::int32_t kMinLineDelta = -32768;

OutTab& Lines() { return objOutState.tabs[kTabLines]; }

bool FitsLineDelta(std::int64_t v) { return v >= kMinLineDelta && v <= kMaxLineDelta; }

void Append(bool live, std::int64_t line, std::int64_t offset, std::uint32_t mask) {
    auto l = static_cast<std::int16_t>(line);
    auto o = static_cast<std::uint16_t>(offset);
    if (live)
        *reinterpret_cast<LiveLineRecord*>(TabAlloc(&Lines(), sizeof(LiveLineRecord))) = LiveLineRecord{l, o, mask};
    else
        *reinterpret_cast<LineRecord*>(TabAlloc(&Lines(), sizeof(LineRecord))) = LineRecord{l, o};
}

// The current routine's last live record, or null when it has none yet.
LiveLineRecord* LastLiveOfRoutine() {
    // With a start of 40, a fill of 40 gives 32 < 40 and so no record, while a fill of 48 gives
    // the record at 40. This keeps a routine from changing the records of the one before it.
    if (TabFill(Lines()) - static_cast<std::int32_t>(sizeof(LiveLineRecord)) < startLineNumTabOffset) return nullptr;
    return reinterpret_cast<LiveLineRecord*>(Lines().fill - sizeof(LiveLineRecord));
}

// Changes of line at an unchanged offset add to the last record's line delta when it has one.
bool Merge(bool live, std::int64_t diff) {
    std::int16_t* lineDelta = nullptr;
    if (live) {
        if (LiveLineRecord* last = LastLiveOfRoutine()) lineDelta = &last->line;
    } else if (TabFill(Lines()) >= static_cast<std::int32_t>(sizeof(LineRecord))) {
        lineDelta = &reinterpret_cast<LineRecord*>(Lines().fill - sizeof(LineRecord))->line;
    }
    // A last record with delta 0, such as GenFirstLastLineNumLive makes for an unchanged line,
    // stays as it is. On false the caller appends a record instead.
    if (!lineDelta || *lineDelta == 0 || !FitsLineDelta(*lineDelta + diff)) return false;
    *lineDelta = static_cast<std::int16_t>(*lineDelta + diff);
    return true;
}

// Records a line at an offset: gaps of code and jumps of lines too large for one record's
// fields are bridged by records of their own first. Records stay in code order: one behind the
// last is not made.
void Record(std::int32_t line, std::int32_t offset, bool live, std::uint32_t mask, bool mayMerge) {
    // A refused call leaves lastLine and lastLineOffset alone, so the next delta is still measured
    // from the last accepted call. An offset equal to the last one is accepted.
    if (!TabStarted(Lines()) || offset < objOutState.lastLineOffset) return;
    std::int64_t diff = static_cast<std::int64_t>(line) - objOutState.lastLine;
    std::int64_t off = static_cast<std::int64_t>(offset) - objOutState.lastLineOffset;
    objOutState.lastLine = line;
    objOutState.lastLineOffset = offset;
    std::uint32_t bridgeMask = 0;
    if (live)
        if (LiveLineRecord* last = LastLiveOfRoutine()) bridgeMask = last->live;
    // An offset distance of 70000 becomes a record of 65535 with line delta 0, and 4465 is left
    // for the final record. At least 1 is always left, so off is 0 below only when the offset did
    // not change.
    for (; off > kMaxOffsetDelta; off -= kMaxOffsetDelta) Append(live, 0, kMaxOffsetDelta, bridgeMask);
    if (!FitsLineDelta(diff)) {
        // A jump of 40000 lines becomes a record of 32767 at offset delta 0, and the final record
        // carries 7233 together with the remaining offset.
        for (; diff > kMaxLineDelta; diff -= kMaxLineDelta) Append(live, kMaxLineDelta, 0, bridgeMask);
        for (; diff < kMinLineDelta; diff += kMaxLineDelta) Append(live, -kMaxLineDelta, 0, bridgeMask);
    } else if (mayMerge && off == 0 && Merge(live, diff)) {
        return;
    }
    Append(live, diff, off, mask);
}

bool Suspended() { return lineNumDisabled > 0; }

}  // namespace

std::int32_t LineNumOff() {
    if (lineNumDisabled++ == 0) {
        saveLineNum = scannerState.line;
        scannerState.line = 0;
    }
    return lineNumDisabled;
}

void LineNumOn() {
    if (lineNumDisabled <= 0 || scannerState.line != 0) InternalError("O", kOLineNumOnUnbalanced);
    if (--lineNumDisabled == 0) scannerState.line = saveLineNum;
}

void GenLineNum(std::int32_t line) {
    if (Suspended() || line == objOutState.lastLine) return;
    Record(line, CodeOffset(), false, 0, true);
}

void GenLineNumLive(std::int32_t line, std::uint32_t live) {
    if (Suspended() || line == objOutState.lastLine) return;
    Record(line, CodeOffset(), true, live, true);
}

// Ignores suspension and never merges, so an accepted call leaves a record of its own even for an
// unchanged line.
void GenLineNumAt(std::int32_t line, std::int32_t offset) { Record(line, offset, false, 0, false); }

void GenLineNumLiveAt(std::int32_t line, std::int32_t offset, std::uint32_t live) {
    Record(line, offset, true, live, false);
}

void GenFirstLastLineNumLive(std::int32_t line, std::uint32_t live) {
    if (Suspended()) return;
    Record(line, CodeOffset(), true, live, false);
}

void AppendCorrEntry(std::int32_t firstLine, std::int32_t count, std::int32_t fileIndex) {
    OutTab& table = objOutState.tabs[kTabStretches];
    if (!TabStarted(table)) return;
    *reinterpret_cast<CorrespondenceRecord*>(TabAlloc(&table, sizeof(CorrespondenceRecord))) =
        CorrespondenceRecord{static_cast<std::uint32_t>(firstLine), static_cast<std::uint32_t>(count),
                             static_cast<std::uint16_t>(fileIndex)};
}

bool LineInStretches(const CorrespondenceRecord* stretches, std::int32_t count, std::int32_t line,
                     std::int32_t* fileLine, std::int32_t* fileIndex, std::int32_t* rest) {
    std::int64_t r = static_cast<std::int64_t>(line) - 1;
    for (std::int32_t i = 0; i < count && r >= 0; ++i) {
        if (r < stretches[i].second) {
            *fileLine = static_cast<std::int32_t>(r + stretches[i].first);
            *fileIndex = stretches[i].third;
            return true;
        }
        r -= stretches[i].second;
    }
    *rest = static_cast<std::int32_t>(r);
    return false;
}
