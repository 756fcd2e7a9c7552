// The scope table.

#include "debug_scopes.h"

#include "diagnostics.h"
#include "emission_buffer.h"
#include "scanner_state.h"
#include "unit_code_tables.h"

namespace {

OutTab& Scopes() { return objOutState.tabs[kTabScopes]; }
constexpr std::int32_t kScopeSize = static_cast<std::int32_t>(sizeof(ScopeRecord));

}  // namespace

std::int32_t OpenScope(TypeRecord* owner, Symbol* symbol, std::int32_t value) {
    return OpenScopeAt(owner, symbol, value, scannerState.line);
}

std::int32_t OpenScopeAt(TypeRecord* owner, Symbol* symbol, std::int32_t value, std::int32_t line) {
    if (!TabStarted(Scopes())) return -1;
    std::int32_t index = TabFill(Scopes());
    auto* scope = reinterpret_cast<ScopeRecord*>(TabAlloc(&Scopes(), kScopeSize));
    *scope = ScopeRecord{owner, symbol, static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(line), 0};
    return index;
}

void CloseScope(std::int32_t index) { CloseScopeAt(index, scannerState.line); }

void CloseScopeAt(std::int32_t index, std::int32_t line) {
    if (index < 0 || index % kScopeSize != 0 || index + kScopeSize > TabFill(Scopes()))
        InternalError("O", kOBadScopeIndex);
    reinterpret_cast<ScopeRecord*>(Scopes().base + index)->end = static_cast<std::uint32_t>(line);
}

void RewriteScopeSymbol(Symbol* oldSymbol, Symbol* newSymbol) {
    if (!TabStarted(Scopes())) return;
    for (std::uint8_t* at = Scopes().base; at < Scopes().fill; at += kScopeSize) {
        auto* scope = reinterpret_cast<ScopeRecord*>(at);
        if (scope->symbol == oldSymbol) scope->symbol = newSymbol;
    }
}
