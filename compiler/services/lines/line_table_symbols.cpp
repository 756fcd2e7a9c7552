#include "line_table_symbols.h"

#include "address_queries.h"
#include "debug_symbol_services.h"
#include "line_iteration.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Procedure-type flag of a main block (or of code without source lines).
constexpr std::uint32_t kProcMainBlock = 0x200;

const FileTabEntry* NoSymtabFiles(std::int32_t, std::int32_t* count) {
    *count = 0;
    return nullptr;
}
int NoLineRecords(UnitRecord*, std::uint32_t, Symbol*, LineInfoVisitor, void*) { return 1; }
std::int32_t NoUnitBlock(UnitRecord*, std::int32_t, int) { return -1; }

struct NearestLine {
    std::uint32_t wanted;
    LineInfo best;
    bool found;
};

int KeepNearest(const LineInfo& record, void* context) {
    auto* n = static_cast<NearestLine*>(context);
    if (record.flatLine < n->wanted) return 1;
    if (!n->found || record.flatLine < n->best.flatLine) {
        n->best = record;
        n->found = true;
    }
    return record.flatLine == n->wanted ? 0 : 1;
}

struct CoveringLine {
    Symbol* routine;
    std::uint32_t offset;
    LineInfo* record;
    bool found;
};

int KeepCovering(const LineInfo& record, void* context) {
    auto* c = static_cast<CoveringLine*>(context);
    bool covers = c->offset == record.offset || (record.offset < c->offset && c->offset < record.nextOffset);
    if (record.routine != c->routine || !covers) return 1;
    *c->record = record;
    c->found = true;
    return 0;
}

}  // namespace

const LineTableSymbols kNoLineTableSymbols = {NoSymtabFiles, NoLineRecords, NoUnitBlock};
// The library walks the units' own line tables.
LineTableSymbols lineTableSymbols = {NoSymtabFiles, IterateUnitLines, BlockOfUnitInSymtab};

const FileTabEntry* GetFileTab(std::int32_t symtab, std::int32_t* count) {
    const FileTabEntry* table = lineTableSymbols.fileTab(symtab, count);
    if (!table || *count < 0) *count = 0;
    return *count ? table : nullptr;
}

int IterateLines(UnitRecord* unit, std::uint32_t first, Symbol* routine, LineInfoVisitor visit, void* context) {
    return lineTableSymbols.iterateLines(unit, first, routine, visit, context);
}

std::int32_t GetBlockOfUnitSymTab(UnitRecord* unit, std::int32_t symtab, int section) {
    return lineTableSymbols.blockOfUnitSymTab(unit, symtab, section);
}

int LineNumberToLineInfo(UnitRecord* unit, std::uint32_t flatLine, LineInfo* record) {
    if (flatLine == 0) return 0;
    NearestLine nearest{flatLine, LineInfo{}, false};
    IterateLines(unit, flatLine, nullptr, KeepNearest, &nearest);
    if (!nearest.found) return 0;
    *record = nearest.best;
    return 1;
}

Symbol* RoutineAtFlatLine(UnitRecord* unit, std::uint32_t flatLine) {
    LineInfo record{};
    return LineNumberToLineInfo(unit, flatLine, &record) ? record.routine : nullptr;
}

int ProcToLineInfo(UnitRecord* unit, Symbol* routine, std::uint32_t offset, LineInfo* record) {
    CoveringLine covering{routine, offset, record, false};
    IterateLines(unit, 1, routine, KeepCovering, &covering);
    return covering.found ? 1 : 0;
}

bool RoutineLoadAddress(Symbol* routine, std::uint64_t* address) {
    std::int32_t block = GetBlockOfSymbol(routine);
    if (block == -1) return false;
    *address = BlockLoadBase(block) + routine->value;
    return true;
}

bool IsMainBlockRoutine(const Symbol* routine) {
    const TypeRecord* type = routine ? routine->type : nullptr;
    return type && type->form == kFormProcedure && (type->proc.routineFlags & kProcMainBlock);
}
