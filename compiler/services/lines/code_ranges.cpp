#include "code_ranges.h"

#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "line_table_symbols.h"
#include "source_positions.h"
#include "symbol.h"
#include "unit.h"
#include "unit_list.h"

namespace {

// Symbol flag of a routine that was given code.
constexpr std::uint8_t kSymHasCode = 0x10;
constexpr int kCodeSections = 2;

bool HoldsRoutineWithCode(const UnitRecord* unit) {
    for (const Symbol* bucket : unit->symTab) {
        for (const Symbol* s = bucket; s; s = s->hashNext) {
            if ((s->kind == kSymProc || s->kind == kSymStringPool) && (s->flags & kSymHasCode)) return true;
        }
    }
    return false;
}

struct PosRangeScan {
    UnitRecord* unit;
    std::int32_t block;
    std::uint64_t from, to;  // [from, to)
    bool skipBody;           // the lines of the unit's own body are left out
    int (*cb)(CodePos, dbeval32::ADDRESS);
    int reported;
};

int TakeLineInRange(const LineInfo& record, void* context) {
    auto* scan = static_cast<PosRangeScan*>(context);
    std::uint64_t routineStart = 0;
    if (scan->skipBody && IsMainBlockRoutine(record.routine)) return 1;
    if (!RoutineLoadAddress(record.routine, &routineStart)) return 1;
    std::uint64_t address = routineStart + record.offset;
    if (address < scan->from || address >= scan->to) return 1;
    CodePos pos = Unit2SourcePos(scan->unit, record.flatLine);
    pos.symtab_no = static_cast<std::uint32_t>(scan->block);
    ++scan->reported;
    return scan->cb ? scan->cb(pos, static_cast<dbeval32::ADDRESS>(address)) : 1;
}

}  // namespace

int GetCodeRanges(int stab, int (*cb)(dbeval32::ADDRESS addr, int size)) {
    int reported = 0;
    for (UnitRecord* unit = unitList; unit; unit = unit->next) {
        if (!callStackSymbols.unitHasLineRecords(unit)) continue;
        std::int32_t blocks[kCodeSections];
        for (int s = 0; s < kCodeSections; ++s) blocks[s] = GetBlockOfUnitSymTab(unit, stab, s);
        if ((blocks[0] == -1 && blocks[1] == -1) || !HoldsRoutineWithCode(unit)) continue;
        for (int s = 0; s < kCodeSections; ++s) {
            const SectionLinkInfo& section = unit->sectionInfo[s];
            if (blocks[s] == -1 || static_cast<std::int32_t>(section.size) <= 0) continue;
            ++reported;
            std::uint64_t start = BlockLoadBase(blocks[s]) + section.address;
            if (cb && !cb(static_cast<dbeval32::ADDRESS>(start), static_cast<int>(section.size))) return reported;
        }
    }
    return reported;
}

int GetCodePosRanges(dbeval32::ADDRESS addr, int n, int (*cb)(CodePos pos, dbeval32::ADDRESS addr),
                     int includeUnitBody) {
    if (n <= 0) return 0;
    std::uint64_t start = addr;
    std::uint64_t end = start + static_cast<std::uint64_t>(n);
    int reported = 0;
    for (UnitRecord* unit = unitList; unit; unit = unit->next) {
        if (!callStackSymbols.unitHasLineRecords(unit)) continue;
        std::int32_t symtab = callStackSymbols.symtabOfUnit(unit);
        bool skipBody = !includeUnitBody && (unit->flags & kUnitMain);
        for (int s = 0; s < kCodeSections; ++s) {
            std::int32_t block = GetBlockOfUnitSymTab(unit, symtab, s);
            if (block == -1) continue;
            const SectionLinkInfo& section = unit->sectionInfo[s];
            std::uint64_t sectionStart = BlockLoadBase(block) + section.address;
            std::uint64_t sectionEnd = sectionStart + section.size;
            PosRangeScan scan{
                unit, block, sectionStart > start ? sectionStart : start, sectionEnd < end ? sectionEnd : end, skipBody,
                cb,   0};
            if (scan.from >= scan.to) continue;
            IterateLines(unit, 1, nullptr, TakeLineInRange, &scan);
            reported += scan.reported;
        }
    }
    return reported;
}
