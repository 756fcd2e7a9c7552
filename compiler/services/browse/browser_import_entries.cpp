// Resolving the import entries the browser is given.

#include "browser_import_entries.h"

#include <cstdint>

#include "symbol.h"

Symbol* SymbolBehindImport(Symbol* s) {
    if (s && s->level < 0 && s->kind < kSymKindCount && (impSymDesc[s->kind] & 0x01) && s->value)
        return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    return s;
}
