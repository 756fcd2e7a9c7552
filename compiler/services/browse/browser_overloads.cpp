// Listing a routine's overloads for the IDE.

#include "browser_overloads.h"

#include "browser_finds.h"
#include "symbol.h"
#include "trapped_call.h"
#include "type_records.h"

namespace {

// A damaged chain must not loop for ever.
constexpr std::int32_t kOverloadsMax = 1 << 16;

// Destructors are not accepted, so BrowserGetOverloads answers -1 for them.
bool OverloadsKind(std::uint8_t kind) {
    return (kind >= kSymProc && kind <= kSymStdProc) || kind == kSymMethod || kind == kSymConstructor;
}

Symbol* OverloadsNext(const Symbol* s) {
    return s->type && s->type->form == kFormProcedure ? s->type->proc.nextOverload : nullptr;
}

}  // namespace

extern "C" std::int32_t QX_HOSTCALL BrowserGetOverloads(Symbol* scope, Symbol* routine, Symbol** out) {
    if (!routine || !OverloadsKind(routine->kind)) return -1;
    std::int32_t count = 0;
    RunTrapped([&] {
        // A null scope leaves the count at 0, distinct from the -1 for an unsuitable symbol.
        if (!scope) return;
        // The walk starts from the name's first match, not from the routine passed in, and flag
        // value 0 leaves ancestors out.
        for (Symbol* s = FindSymScope(routine->name, scope, 0); s && count < kOverloadsMax; s = OverloadsNext(s)) {
            // No capacity is passed, so out must have room for the whole count; a call with null
            // out obtains it.
            if (out) out[count] = s;
            ++count;
        }
    });
    return count;
}
