// Run-time routines found in the debuggee's run-time units and called there.

#include "debuggee_runtime_routines.h"

#include "debug_symbol_services.h"
#include "diagnostics.h"
#include "name_hash.h"
#include "runtime_helper_calls.h"
#include "symbol.h"
#include "symbol_lookup.h"
#include "unit.h"

namespace {
constexpr std::int32_t kMsgHelperEliminated = ErrId(254);  // E2172
constexpr int kRuntimeUnitCount = 3;
}  // namespace

Symbol* FindRuntimeHelper(const char* name) {
    if (!name) InternalError("BC", kBCHelperWithoutName);
    std::uint8_t hash = HashName(name);
    for (int i = 0; i < kRuntimeUnitCount; ++i) {
        UnitRecord* unit = RuntimeUnit(i);
        if (!unit) continue;
        Symbol* s = SymLookupScope(unit->symTab, hash, name);
        if (s && IsSymbolPresent(s)) return s;
    }
    Error(kMsgHelperEliminated, name);
    return nullptr;
}

#ifndef QX_TARGET_X86

std::uint64_t GetTLSBase() {
    dbeval32::REGISTERS regs{};
    if (CallCompilerHelper("@GetTls", 0, 0, &regs) != 0) InternalError("BC", kBCTlsBaseCall);
    return regs.r64.rax;
}

#else

// The x86 library runs no routine in the debuggee: its thread variables are not placed.
std::uint64_t GetTLSBase() { return 0; }

#endif
