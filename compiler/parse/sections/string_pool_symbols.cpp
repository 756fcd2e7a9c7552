// String-pool data symbols, sized once their data is written.

#include "string_pool_symbols.h"

#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"

Symbol* MakeStringPoolSym(const char* name) {
    TypeRecord* type = NewVoidType(0);
    SetTypeSizeAndAlignCode(type, 0, StdType(kStdPointer)->align & 0x0F);
    Symbol* sym = NewSymbol(kSymStringPool, type, name);
    sym->flags = 0;
    sym->level = decLevel;
    sym->value = 0;
    return sym;
}
