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

}  // namespace

const CallStackSymbols kNoCallStackSymbols = {NoRuns, NoFiles, NoSymtab, NoRoutineLines};
CallStackSymbols callStackSymbols = kNoCallStackSymbols;
