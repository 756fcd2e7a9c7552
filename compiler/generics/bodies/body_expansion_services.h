#pragma once
// Small services the body decoder and the inline expander call: the scanner's line while a body is
// rebuilt, and taking symbols out of or adding chains to a local scope. (The unit a type belongs to
// is GetUnitOfType, generic_type_args.h.)

#include <cstdint>

struct Scope;
struct Symbol;

// Sets the scanner's line and returns the one before; line 0 changes nothing and returns 0.
std::int32_t SaveAndSetScannerLineNum(std::int32_t line);
// Takes the symbol out of the scope's chain (the tail link follows when it was last); its next
// link is cleared either way.
Symbol* UnlinkFromScope(Scope* scope, Symbol* symbol);
// Appends the chain first..(the symbol whose next field is *lastLink) to the scope.
void AppendScopeSymChain(Scope* scope, Symbol* first, Symbol** lastLink);
