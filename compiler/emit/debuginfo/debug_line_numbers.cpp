/*
 * Rebuilds source lines from a step-coded line table. GenLineNumbers walks that table beside the
 * unit's link symbols, producing (address, running line) pairs and one procLineTab record per
 * routine; DebugLineRanges then cuts the pairs by stretch and turns running lines into lines of
 * their files. FindVarLocEntry takes part in the walk, using the records made so far as its
 * starting point. Each walk starts by clearing procLineTab, so its contents belong to the unit
 * walked last.
 */
#include "debug_line_numbers.h"

#include "address_queries.h"
#include "debug_info_errors.h"
#include "debug_names.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "display_names.h"
#include "enclosing_routine.h"
#include "generic_instances.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"
#include "line_iteration.h"
#include "unit.h"
#include "unit_code_tables.h"

std::vector<DebugProcLines> procLineTab;

namespace {

// Lines of compiler-made routine bodies say nothing a debugger could show.
bool LinesShown(const Symbol* routine) {
    return routine->type && routine->type->form == kFormProcedure &&
           (routine->type->proc.routineFlags & kProcFlagGenerated) == 0;
}

}  // namespace

void InitProcLineTab() {
    procLineTab.clear();
    procLineTab.reserve(64);
}

void FinitProcLineTab() {
    procLineTab.clear();
    procLineTab.shrink_to_fit();
}

// The result points into procLineTab and is good only until the table is next filled, cleared or
// swapped.
const DebugProcLines* ProcLinesOf(const Symbol* routine) {
    for (const DebugProcLines& p : procLineTab)
        if (p.routine == routine) return &p;
    return nullptr;
}

const VarLocationRecord* FindVarLocEntry(UnitRecord* unit, Symbol* routine) {
    const auto* table = static_cast<const std::uint8_t*>(unit->emitted[kEmitVarLocations].data);
    auto length = static_cast<std::uint32_t>(unit->emitted[kEmitVarLocations].length);
    if (!table || length < kDbgVarLocHeaderBytes) return nullptr;
    std::uint32_t at = 0;
    // The search resumes at the newest known block instead of the table's start. It only moves
    // forward, so it relies on blocks lying in the order in which the routines are walked.
    for (auto p = procLineTab.rbegin(); p != procLineTab.rend(); ++p)
        if (p->varLocations) {
            at = static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(p->varLocations) - table);
            break;
        }
    while (at + kDbgVarLocHeaderBytes <= length) {
        const auto* block = reinterpret_cast<const VarLocationRecord*>(table + at);
        if (block->symbol == routine) return block;
        // A block's first field is its length in bytes and the only way to the next block; a zero
        // would keep the loop on the same block for good.
        if (block->routine.first == 0) InternalError(kDbgTag, kDbgVarLocBlockEmpty);
        if (block->routine.first > length - at) break;
        at += block->routine.first;
    }
    return nullptr;
}

std::uint32_t GenLineNumbers(UnitRecord* unit, std::vector<std::uint32_t>* offsets, std::vector<std::int32_t>* lines,
                             bool positionsOnly) {
    offsets->clear();
    lines->clear();
    procLineTab.clear();
    std::uint32_t count = 0;
    const LinkSymbolRecord* records = UnitLinkSymbols(unit, &count);
    const auto* table = static_cast<const LineRecord*>(unit->emitted[kEmitLines].data);
    std::int32_t n = table ? unit->emitted[kEmitLines].length / static_cast<std::int32_t>(sizeof(LineRecord)) : 0;
    std::int32_t k = 0;
    std::int32_t line = 0;
    std::uint32_t o = 0;  // position of the running line's code in the unit's code
    std::uint32_t s = 0;  // where the current symbol starts
    std::uint32_t previousEnd = 0;
    // Turns a position inside the symbol starting at s into what the pairs hold.
    std::uint64_t base = 0;
    auto where = [&](std::uint32_t position) {
        return positionsOnly ? position : static_cast<std::uint32_t>(base + (position - s));
    };
    std::int32_t step = 0;  // the line step of the entry applied last
    // One entry ends the running line and starts the next: its offset is the code length of the
    // line before the step. After the call, line is the line that starts at position o.
    auto apply = [&] {
        step = table[k].line;
        line += step;
        o += table[k].offset;
        ++k;
    };
    std::uint32_t endAt = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        Symbol* sym = records[i].symbol;
        if (!sym || !SymbolTakesPartInLines(sym)) continue;
        std::uint32_t size = records[i].size;
        if (sym->kind == kSymProc && IsPresent(unit, sym) && sym->level >= 0 && n > 0) {
            base = sym->value;
            while (k < n && o < s) apply();
            DebugProcLines rec;
            rec.routine = sym;
            rec.varLocations = FindVarLocEntry(unit, sym);
            // Taken before the entries without code are applied, so startIndex and startLine
            // describe the same point and the steps can be replayed from there.
            rec.startIndex = k;
            rec.startLine = line;
            rec.start = s;
            rec.firstPair = static_cast<std::uint32_t>(offsets->size());
            while (k < n && table[k].offset == 0) apply();
            // The next entry's offset is the first line's length only if the walk stands exactly
            // at the routine's start, with no gap after the previous routine. Otherwise the
            // prologue stays 0.
            if (previousEnd == s && k < n) rec.prologue = table[k].offset;
            std::uint32_t lastStart = o;
            while (k < n && o < s + size) {
                std::int32_t current = line;
                std::uint32_t position = o;
                apply();
                // A step of no line continues the line, a line without code is no line of its own:
                // both belong to the line before them.
                while (k < n && o < s + size && (step == 0 || table[k].offset == 0)) apply();
                lastStart = position;
                if (current > 0 && LinesShown(sym)) {
                    offsets->push_back(where(position));
                    lines->push_back(current);
                }
            }
            rec.endPair = static_cast<std::uint32_t>(offsets->size());
            // With a single pair the first and the last line are the same code, so neither length
            // is kept.
            if (rec.endPair - rec.firstPair <= 1) {
                rec.prologue = 0;
                rec.epilogue = 0;
            } else {
                rec.epilogue = o - lastStart;
            }
            rec.endIndex = k;
            rec.endLine = line;
            rec.end = o;
            previousEnd = o;
            procLineTab.push_back(rec);
            endAt = where(o);
        }
        // Symbols that take part but are no present routine still occupy code, so s moves past
        // them too; without this every later routine would be matched with the wrong entries.
        s += size;
    }
    // The closing pair is added even if no routine gave a pair, hence the limit of entries + 1 in
    // the callers' checks.
    if (n > 0) {
        offsets->push_back(endAt);
        lines->push_back(line);
    }
    return static_cast<std::uint32_t>(offsets->size());
}

std::vector<DebugLineRange> DebugLineRanges(UnitRecord* unit, std::uint32_t codeBase) {
    std::vector<std::uint32_t> offsets;
    std::vector<std::int32_t> lines;
    std::uint32_t pairs = GenLineNumbers(unit, &offsets, &lines);
    auto entries = static_cast<std::uint32_t>(unit->emitted[kEmitLines].length / sizeof(LineRecord));
    if (pairs > entries + 1) InternalError(kDbgTag, kDbgTooManyPairs);
    const auto* stretches = static_cast<const CorrespondenceRecord*>(unit->emitted[kEmitCorrespondence].data);
    auto n = static_cast<std::uint32_t>(unit->emitted[kEmitCorrespondence].length / sizeof(CorrespondenceRecord));
    std::vector<DebugLineRange> ranges;
    std::uint32_t next = 0;
    std::int64_t spanStart = 1;
    for (std::uint32_t k = 0; k < n && stretches; ++k) {
        const CorrespondenceRecord& stretch = stretches[k];
        std::int64_t spanEnd = spanStart + stretch.second;
        DebugLineRange range;
        range.fileName = GenName(FileNameOfIndex(unit, stretch.third));
        range.segment = debugSegments.code;
        for (; next < pairs && lines[next] < spanEnd; ++next) {
            // A zero offset is the closing pair of a unit whose routines gave no code; subtracting
            // the base would wrap it to a huge value.
            std::uint32_t offset = offsets[next] ? offsets[next] - codeBase : 0;
            std::int64_t real = lines[next] > 0 ? stretch.first + (lines[next] - spanStart) : lines[next];
            range.entries.emplace_back(offset, static_cast<std::uint16_t>(real));
        }
        if (!range.entries.empty()) ranges.push_back(std::move(range));
        spanStart = spanEnd;
    }
    if (ranges.size() > n) InternalError(kDbgTag, kDbgTooManyRanges);
    return ranges;
}

std::uint32_t WriteLineNumbers(UnitRecord* unit, std::uint32_t codeBase) {
    return WriteLineSubsection(DebugLineRanges(unit, codeBase));
}
