// The symbol-table services as their manager serves them; none without it.

#include "debug_symbol_services.h"

#include "load_blocks.h"

// A block's symbols lie at their link addresses moved by the block's relocation.
DebugSymbolServices debugSymbolServices{nullptr, BlockRelocation, nullptr, nullptr, nullptr, nullptr};

std::int32_t GetBlockOfSymbol(Symbol* sym) {
    return debugSymbolServices.blockOfSymbol ? debugSymbolServices.blockOfSymbol(sym) : -1;
}

std::uint64_t BlockLoadBase(std::int32_t block) {
    return debugSymbolServices.blockLoadBase ? debugSymbolServices.blockLoadBase(block) : 0;
}

Symbol* DbugLookupSymbol(std::uint8_t hash, const char* name) {
    return debugSymbolServices.lookupSymbol ? debugSymbolServices.lookupSymbol(hash, name) : nullptr;
}

UnitRecord* DbugFindExecutionUnit() {
    return debugSymbolServices.findExecutionUnit ? debugSymbolServices.findExecutionUnit() : nullptr;
}

Symbol* FindCompilerHelpers(const char* name) {
    return debugSymbolServices.findCompilerHelper ? debugSymbolServices.findCompilerHelper(name) : nullptr;
}

Symbol* TypeInfoSymbol(TypeRecord* type) {
    return debugSymbolServices.typeInfoSymbol ? debugSymbolServices.typeInfoSymbol(type) : nullptr;
}
