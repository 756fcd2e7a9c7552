#include "call_stack_symbols.h"

namespace {

const LineRun* NoRuns(UnitRecord*, std::int32_t* count) {
    *count = 0;
    return nullptr;
}
const FileTabEntry* NoFiles(UnitRecord*, std::int32_t* count) {
    *count = 0;
    return nullptr;
}
std::int32_t NoSymtab(UnitRecord*) { return 0; }
int NoRoutineLines(UnitRecord*, Symbol*, std::uint64_t, std::uint32_t*, std::uint32_t*, std::uint32_t*) { return 0; }

UnitRecord* NoUnit(std::uint64_t, std::int32_t* block) {
    *block = -1;
    return nullptr;
}
int NoRecords(UnitRecord*) { return 0; }
Symbol* NoProc(std::uint64_t, std::uint64_t* routineAddress) {
    *routineAddress = 0;
    return nullptr;
}
VarLocHeader* NoHeader(Symbol*) { return nullptr; }
const ParmLoc* NoParms(Symbol*, std::int32_t* paramSize) {
    *paramSize = 0;
    return nullptr;
}
int NoUnwind(dbeval32::REGISTERS*, std::uint64_t, std::uint64_t, const dbeval32::RunFunc*, std::uint8_t*) { return 0; }

}  // namespace

const CallStackSymbols kNoCallStackSymbols = {NoRuns,    NoFiles, NoSymtab, NoRoutineLines, NoUnit,  NoRecords,
                                              NoRecords, NoProc,  NoHeader, NoParms,        NoUnwind};
CallStackSymbols callStackSymbols = kNoCallStackSymbols;
