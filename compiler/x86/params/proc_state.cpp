// The current routine's code-generation record.

#include "proc_state.h"

#include "code_gen_hooks.h"
#include "memory.h"
#include "symbol.h"

ProcState* curProc = nullptr;

namespace {

// A reset of the compiler's state disposes of every zone, the code generator's too, before the
// code generator starts again.
bool CgZoneLives() {
    for (const HZDesc* z = hzList; z; z = z->next)
        if (z == specHZ) return specHZ != nullptr;
    return false;
}

}  // namespace

void* CgZoneAllocZ(std::int32_t size) { return CgZoneLives() ? HZAllocZ(specHZ, size) : HZAllocZ(heapZone, size); }

ProcState* NewProcState(Symbol* routine, Symbol* locals, Symbol* result) {
    auto* state = static_cast<ProcState*>(CgZoneAllocZ(static_cast<std::int32_t>(sizeof(ProcState))));
    state->locals = locals;
    state->routine = routine;
    state->result = result;
    state->paramEnd = kFirstParamOffset;
    // A sibling finished before leaves its record current: the enclosing one is the first record
    // of a routine declared further out.
    ProcState* outer = routine && routine->level > 0 ? curProc : nullptr;
    while (outer && outer->routine && routine && outer->routine->level >= routine->level) outer = outer->outer;
    state->outer = outer;
    curProc = state;
    return state;
}
