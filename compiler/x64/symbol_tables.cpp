/*
 * Defines the two constant-initialized word tables and the case-folding byte sum that selects a
 * bucket in them.
 */
#include "symbol_tables.h"

namespace CHASM64 {

constinit SymbolTable<Operator, 256u> operators;
constinit SymbolTable<TokenSym, 128u> tokens;

std::int32_t HashName(const char* name) {
    std::int32_t sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p & 0xDF;
    return sum;
}

}  // namespace CHASM64
