// The special linker symbols.

#include "linker_fixed_symbols.h"

#include "lookup_services.h"
#include "name_hash.h"
#include "symbol.h"
#include "symbol_lookup.h"

namespace {
// Holds the symbol or the address for four fixed names; SpecialSym_init has to run before
// SpecialSym_setAddr, because it clears both arrays first.
const char* const kNames[kSpecialLinkerSyms] = {"_SysinitResSym", "_GLOBAL_OFFSET_TABLE_", "ImageBase", "__ImageBase"};
constexpr int kFirstImageBaseName = 2;
}  // namespace

SpecialLinkerSyms specialLinkerSyms = {kNames, {}, {}};

void SpecialSym_init() {
    SpecialSym_shutdown();
    // The names before kFirstImageBaseName are not looked up, so their symbols stay null and
    // SpecialSym_setAddr stores their addresses in addrs.
    for (int i = kFirstImageBaseName; i < kSpecialLinkerSyms; ++i)
        specialLinkerSyms.syms[i] = TrySymLookupAggregate(sysinitUnit, HashName(kNames[i]), kNames[i], nullptr);
}

void SpecialSym_setAddr(int index, std::uint32_t address) {
    if (Symbol* s = specialLinkerSyms.syms[index])
        s->value = address;
    else
        specialLinkerSyms.addrs[index] = address;
}

void SpecialSym_shutdown() {
    for (int i = 0; i < kSpecialLinkerSyms; ++i) {
        specialLinkerSyms.syms[i] = nullptr;
        specialLinkerSyms.addrs[i] = 0;
    }
}
