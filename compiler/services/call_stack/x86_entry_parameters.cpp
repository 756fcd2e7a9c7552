// The x86 call stack's entry parameters.

#include "x86_entry_parameters.h"

#ifdef QX_TARGET_X86

#include <vector>

#include "call_frames.h"
#include "call_stack_symbols.h"
#include "code_gen_hooks.h"
#include "entry_parameters.h"
#include "memory.h"
#include "proc_state.h"
#include "symbol.h"
#include "type_records.h"

namespace {

std::vector<ParmLoc> x86EntryLocations;

struct SavedEntryParam {
    Symbol* symbol;
    std::uint8_t flags;
    std::uint64_t value;
};

// The zone the code generator's records come from: its own while that lives (a reset disposes
// of every zone, the code generator's too), else the library's heap zone.
HZDesc* EntryRecordZone() {
    for (HZDesc* z = hzList; z; z = z->next)
        if (z == specHZ && specHZ) return specHZ;
    return heapZone;
}

}  // namespace

const ParmLoc* X86EntryParms(Symbol* routine, std::int32_t* paramSize) {
    *paramSize = 0;
    x86EntryLocations.clear();
    if (!routine || !routine->type || routine->type->form != kFormProcedure) return nullptr;
    // The allocation homes the parameter symbols in their slots: they are put back afterwards, so
    // that the walk changes nothing the evaluator reads later.
    std::vector<SavedEntryParam> saved;
    Symbol* result = nullptr;
    for (Symbol* p = routine->type->proc.params; p; p = p->next) {
        saved.push_back({p, p->flags, p->value});
        if (p->kind == kSymResult) result = p;
    }
    HZDesc* zone = EntryRecordZone();
    std::int32_t mark = HZSize(zone);
    ProcState* outer = curProc;
    ProcState* state = NewProcState(routine, routine->type->proc.params, result);
    x86::AllocParms(routine->type->proc.params);
    for (const ParamSlot* slot = state->params; slot; slot = slot->next) {
        std::uint16_t location =
            slot->loc >= 0 && slot->loc <= 2 ? static_cast<std::uint16_t>(slot->loc) : kParmLocOnStack;
        x86EntryLocations.push_back({nullptr, slot->symbol, location, slot->passing});
    }
    *paramSize = state->paramEnd - kFirstParamOffset;
    curProc = outer;
    for (const SavedEntryParam& s : saved) {
        s.symbol->flags = s.flags;
        s.symbol->value = s.value;
    }
    HZShrink(zone, mark);
    for (std::size_t i = 0; i + 1 < x86EntryLocations.size(); ++i)
        x86EntryLocations[i].next = &x86EntryLocations[i + 1];
    return x86EntryLocations.empty() ? nullptr : x86EntryLocations.data();
}

void InstallX86EntryParameters() { callStackSymbols.allocParms = X86EntryParms; }

#else

void InstallX86EntryParameters() {}

#endif
