// Routines by code address.

#include "routine_lookup.h"

#include "call_stack_symbols.h"
#include "debug_symbol_services.h"
#include "symbol.h"
#include "type_records.h"

extern "C" std::int32_t QX_HOSTCALL LookupProc(KernelCodeAddress address, Symbol** routine, KernelCodeAddress* start,
                                               std::int32_t* size) {
    std::int32_t block = -1;
    UnitRecord* unit = callStackSymbols.findUnitByLoad(address, &block);
    if (!unit || block < 0) return 0;
    // The address is where the debuggee runs the code: the routine is looked for at the place
    // the block was loaded to, as its start is reported there, so that a module the loader moved
    // from its link base still finds its routines.
    std::uint64_t routineAddress = 0;
    Symbol* found = callStackSymbols.findProcByLoad(address, &routineAddress);
    if (!found) return 0;
    if (routine) *routine = found;
    if (start) *start = static_cast<KernelCodeAddress>(BlockLoadBase(block) + routineAddress);
    if (size) *size = found->type ? found->type->size : 0;
    return 1;
}

EvalEngineAddress GetFunctionAddress(EvalEngineAddress address) {
    Symbol* routine = nullptr;
    KernelCodeAddress start = 0;
    std::int32_t size = 0;
    return LookupProc(static_cast<KernelCodeAddress>(address), &routine, &start, &size)
               ? static_cast<EvalEngineAddress>(start)
               : 0;
}
