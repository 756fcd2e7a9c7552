#include "call_stack_symbols.h"

#include <cstring>

#include "address_queries.h"
#include "symbol.h"
#include "x64_unwinder.h"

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
std::int32_t NoVarReg(VarLocHeader*, Symbol*, std::uint64_t) { return 0xFFFF; }

// The routine whose code holds a debuggee address, with its link address.
Symbol* ProcAtLoad(std::uint64_t address, std::uint64_t* routineAddress) {
    std::int32_t block = -1;
    UnitRecord* unit = FindUnitByLoad(address, &block);
    Symbol* routine = unit ? FindProcByLoad(unit, address, block) : nullptr;
    *routineAddress = routine ? routine->value : 0;
    return routine;
}

#ifdef DBEVAL32_X64
// One step of the unwinder over the debuggee's unwind data. The unwinder leaves the registers as
// they were when a read fails and clears rip when the return address cannot be read: either
// ends the step.
int UnwindByDebuggeeData(dbeval32::REGISTERS* context, std::uint64_t imageBase, std::uint64_t,
                         const dbeval32::RunFunc* entry, std::uint8_t* flags) {
    dbeval32::RunFunc walked = *entry;
    dbeval32::REGISTERS before = *context;
    std::uint64_t frame = 0;
    std::uint8_t restored = 0;
    RemoteUnwind(0, imageBase, context->r64.rip, &walked, context, nullptr, nullptr, &frame, &restored);
    *flags = restored;
    return context->r64.rip != 0 && std::memcmp(&before, context, sizeof before) != 0;
}
#else
int UnwindByDebuggeeData(dbeval32::REGISTERS*, std::uint64_t, std::uint64_t, const dbeval32::RunFunc*, std::uint8_t*) {
    return 0;
}
#endif

}  // namespace

const CallStackSymbols kNoCallStackSymbols = {
    NoRuns, NoFiles,  NoSymtab, NoRoutineLines,       NoUnit,  NoRecords, NoRecords,
    NoProc, NoHeader, NoParms,  UnwindByDebuggeeData, NoVarReg};
// The library finds units and routines by address in its own symbol tables.
CallStackSymbols callStackSymbols = [] {
    CallStackSymbols own = kNoCallStackSymbols;
    own.findUnitByLoad = FindUnitByLoad;
    own.findProcByLoad = ProcAtLoad;
    return own;
}();
