#include "source_positions.h"

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "dependency_files.h"
#include "host_callbacks.h"
#include "process_state.h"
#include "unit.h"

namespace {

// The number of the unit's main source file: its first source-file entry of kind 0.
bool MainSourceFile(const UnitRecord* unit, std::uint16_t* file) {
    for (const DepFile* f = unit->depFiles; f; f = f->next) {
        if (f->kind == kDepSource) {
            *file = static_cast<std::uint16_t>(f->index);
            return true;
        }
    }
    return false;
}

}  // namespace

CodePos Unit2SourcePos(UnitRecord* unit, std::uint32_t flatLine) {
    if (!unit || flatLine == 0) return CodePos{};
    std::int32_t count = 0;
    const LineRun* runs = callStackSymbols.lineRuns(unit, &count);
    std::uint64_t rest = flatLine - 1;
    std::uint64_t total = 0;
    std::uint32_t line = 0;
    std::uint16_t file = 0;
    bool found = false;
    for (std::int32_t i = 0; i < count; ++i) {
        auto length = static_cast<std::uint64_t>(runs[i].count > 0 ? runs[i].count : 0);
        total += length;
        if (!found && rest < length) {
            line = runs[i].firstLine + static_cast<std::uint32_t>(rest);
            file = runs[i].file;
            found = true;
        } else if (!found) {
            rest -= length;
        }
    }
    if (!found) {
        // Lines after the last run belong to the main file of a unit still being compiled.
        if (unit->state != 0 || !MainSourceFile(unit, &file)) return CodePos{};
        line = static_cast<std::uint32_t>(flatLine - total);
    }
    std::int32_t entries = 0;
    const FileTabEntry* table = callStackSymbols.fileTab(unit, &entries);
    for (std::int32_t i = 0; i < entries; ++i) {
        if (table[i].unit == unit && table[i].file == file) {
            auto index = static_cast<std::uint32_t>(table[i].alias > 0 ? table[i].alias : i + 1);
            return CodePos{index, line, static_cast<std::uint32_t>(callStackSymbols.symtabOfUnit(unit))};
        }
    }
    return CodePos{};
}

CodePos GetCallPos(unsigned index, CodePos* start, CodePos* end, int* recursion) {
    CodePos current{}, first{}, last{};
    int frameRecursion = 0;
    if (index >= 1 && index <= static_cast<unsigned>(processState.frameCount)) {
        const CallFrame& f = CallFrames()[index - 1];
        std::uint32_t lines[3] = {};
        // An outer frame's address is where its call returns to, which may be the next line's code:
        // the call itself is the byte before.
        const std::uint64_t at = index > 1 && f.rip ? f.rip - 1 : f.rip;
        if (f.routine && callStackSymbols.routineLines(f.unit, f.routine, at, &lines[0], &lines[1], &lines[2])) {
            current = Unit2SourcePos(f.unit, lines[0]);
            first = Unit2SourcePos(f.unit, lines[1]);
            last = Unit2SourcePos(f.unit, lines[2]);
            frameRecursion = f.recursion;
        }
    }
    if (start) *start = first;
    if (end) *end = last;
    if (recursion) *recursion = frameRecursion;
    return current;
}
