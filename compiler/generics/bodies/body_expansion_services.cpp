// Scanner line and scope chains for rebuilt bodies.

#include "body_expansion_services.h"

#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"

std::int32_t SaveAndSetScannerLineNum(std::int32_t line) {
    if (line == 0) return 0;
    std::int32_t previous = scannerState.line;
    scannerState.line = line;
    return previous;
}

Symbol* UnlinkFromScope(Scope* scope, Symbol* symbol) {
    for (Symbol** link = &scope->symList; *link; link = &(*link)->next) {
        if (*link != symbol) continue;
        *link = symbol->next;
        if (scope->symTail == &symbol->next) scope->symTail = link;
        break;
    }
    symbol->next = nullptr;
    return symbol;
}

void AppendScopeSymChain(Scope* scope, Symbol* first, Symbol** lastLink) {
    if (!first) return;
    *scope->symTail = first;
    scope->symTail = lastLink;
}
