/*
 * Resolves a code address in narrowing steps: the cached line, then the unit, the routine and the
 * line record that hold it. A hit in the line tables replaces the shared cache entry, which later
 * calls try first; a miss leaves that entry as it was.
 */
#include "source_line_cache.h"

#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "line_table_symbols.h"
#include "process_lifecycle.h"
#include "source_positions.h"
#include "unit.h"

namespace {

bool CacheHolds(std::uint64_t address) {
    // The subtraction is unsigned, so an address below the cached start wraps to a huge value and
    // fails the same test that rejects one past the end.
    return lineCache.generation == LineCacheGeneration && lineCache.length > 0 &&
           address - lineCache.address < static_cast<std::uint64_t>(lineCache.length);
}

void AnswerLineExtent(std::uint64_t start, std::int32_t length, dbeval32::ADDRESS* lineStart, int* lineLength) {
    if (lineStart) *lineStart = static_cast<dbeval32::ADDRESS>(start);
    if (lineLength) *lineLength = length;
}

}  // namespace

CodePos FindSourceLine(dbeval32::ADDRESS addr, dbeval32::ADDRESS* lineStart, int* length, int skip) {
    std::uint64_t address = addr;
    // Set before any lookup, so each return without a line leaves the outputs at the address and
    // 0.
    AnswerLineExtent(address, 0, lineStart, length);
    if (address == 0) return CodePos{};
    if (CacheHolds(address)) {
        AnswerLineExtent(lineCache.address, lineCache.length, lineStart, length);
        return lineCache.position;
    }
    std::int32_t block = -1;
    UnitRecord* unit = callStackSymbols.findUnitByLoad(address, &block);
    std::uint64_t routineAddress = 0;
    Symbol* routine = unit ? callStackSymbols.findProcByLoad(address, &routineAddress) : nullptr;
    if (routine && !(skip == 0 && (unit->flags & kUnitMain) && IsMainBlockRoutine(routine))) {
        std::uint64_t routineStart = BlockLoadBase(block) + routineAddress;
        LineInfo record{};
        // Record offsets count from the routine's start. With a routine at 0x400100, address
        // 0x40010A is offset 10; a record from 8 to 0x14 then gives start 0x400108 and length 12.
        if (ProcToLineInfo(unit, routine, static_cast<std::uint32_t>(address - routineStart), &record)) {
            lineCache.address = routineStart + record.offset;
            lineCache.length = static_cast<std::int32_t>(record.nextOffset - record.offset);
            lineCache.position = Unit2SourcePos(unit, record.flatLine);
            lineCache.generation = LineCacheGeneration;
            AnswerLineExtent(lineCache.address, lineCache.length, lineStart, length);
            return lineCache.position;
        }
    }
    // A block of -1 becomes 0xFFFFFFFF in the unsigned field.
    return CodePos{0, 0, static_cast<std::uint32_t>(block)};
}
