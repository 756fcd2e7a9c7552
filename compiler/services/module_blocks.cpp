// The module blocks as the symbol-table manager serves them; none without it.

#include "module_blocks.h"

ModuleBlockServices moduleBlockServices{};

std::int32_t GetBlockOfSymbol(Symbol* sym) {
    return moduleBlockServices.blockOfSymbol ? moduleBlockServices.blockOfSymbol(sym) : -1;
}

std::uint64_t BlockLoadBase(std::int32_t block) {
    return moduleBlockServices.blockLoadBase ? moduleBlockServices.blockLoadBase(block) : 0;
}
