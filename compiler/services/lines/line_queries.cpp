#include "line_queries.h"

#include "line_table_symbols.h"
#include "source_position_lists.h"
#include "source_positions.h"
#include "unit.h"

namespace {

// A unit read from a compiled package whose imports were not redirected to the package's units
// has no code address of its own to give.
bool AddressesKnown(const UnitRecord* unit) {
    return (unit->flags & (kUnitInPackage | kUnitImportsRedirected)) != kUnitInPackage;
}

bool LineAddress(UnitRecord* unit, const LineInfo& record, std::uint64_t* address) {
    std::uint64_t routineStart = 0;
    if (!AddressesKnown(unit) || !RoutineLoadAddress(record.routine, &routineStart)) return false;
    *address = routineStart + record.offset;
    return true;
}

struct LineCodesScan {
    UnitRecord* unit;
    std::uint32_t flatLine;
    int (*cb)(dbeval32::ADDRESS);
    int found;
};

int TakeLineCode(const LineInfo& record, void* context) {
    auto* scan = static_cast<LineCodesScan*>(context);
    std::uint64_t address = 0;
    if (record.flatLine != scan->flatLine || !LineAddress(scan->unit, record, &address)) return 1;
    ++scan->found;
    return scan->cb ? scan->cb(static_cast<dbeval32::ADDRESS>(address)) : 1;
}

struct SrcLinesScan {
    UnitRecord* unit;
    std::uint32_t fileIndex;
    int (*cb)(unsigned);
    int reported;
    bool stopped;
};

int TakeSrcLine(const LineInfo& record, void* context) {
    auto* scan = static_cast<SrcLinesScan*>(context);
    CodePos at = Unit2SourcePos(scan->unit, record.flatLine);
    if (at.file_index != scan->fileIndex) return 1;
    ++scan->reported;
    if (scan->cb && !scan->cb(at.line_no)) {
        scan->stopped = true;
        return 0;
    }
    return 1;
}

}  // namespace

int FindLineCode(CodePos pos, dbeval32::ADDRESS* addr) {
    UnitRecord* unit = SourcePosToUnit(pos);
    std::uint32_t flatLine = SourcePosToFlatLine(pos);
    if (!unit || flatLine == 0) return 0;
    LineInfo record{};
    if (!LineNumberToLineInfo(unit, flatLine, &record) || record.flatLine != flatLine) return 0;
    std::uint64_t address = 0;
    if (!LineAddress(unit, record, &address)) return 1;
    if (addr) *addr = static_cast<dbeval32::ADDRESS>(address);
    return 2;
}

int FindLineCodes(CodePos pos, int (*cb)(dbeval32::ADDRESS addr)) {
    SourceFlatLineList lines{};
    SourcePosToFlatLineList(pos, &lines);
    int found = 0;
    for (std::int32_t i = 0; i < lines.count; ++i) {
        if (lines.lines[i].flatLine == 0) continue;
        LineCodesScan scan{lines.lines[i].unit, lines.lines[i].flatLine, cb, 0};
        IterateLines(scan.unit, scan.flatLine, nullptr, TakeLineCode, &scan);
        found += scan.found;
    }
    ZapFlatLineList(&lines);
    return found;
}

int GetSrcLines(CodePos pos, int (*cb)(unsigned line)) {
    SourceUnitList units{};
    SourcePosToUnitList(pos, &units);
    std::uint32_t flatLine = units.count ? SourcePosToFlatLine(pos) : 0;
    int reported = 0;
    // The flat line found in the first unit is where every unit's scan starts.
    for (std::int32_t i = 0; flatLine != 0 && i < units.count; ++i) {
        SrcLinesScan scan{units.units[i], pos.file_index, cb, 0, false};
        IterateLines(scan.unit, flatLine, nullptr, TakeSrcLine, &scan);
        reported += scan.reported;
        if (scan.stopped) break;
    }
    ZapUnitList(&units);
    return reported;
}
