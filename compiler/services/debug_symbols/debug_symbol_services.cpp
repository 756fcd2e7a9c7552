// The symbol-table services as their manager serves them, and the library's own answers.

#include "debug_symbol_services.h"

#include "address_queries.h"
#include "call_stack_symbols.h"
#include "debuggee_runtime_routines.h"
#include "debug_symbol_tables.h"
#include "debugger_symbol_lookup.h"
#include "load_blocks.h"
#include "symbol.h"
#include "unit_list.h"

namespace {

// The run-time units as the process's tables found them when they were added.
UnitRecord* ProcessRuntimeUnit(int index) { return index >= 0 && index < 3 ? symtabStdUnits[index] : nullptr; }

}  // namespace

// The library answers names and run-time helpers at the execution point by itself; a block's
// symbols lie at their link addresses moved by the block's relocation.
DebugSymbolServices debugSymbolServices{.blockOfSymbol = BlockOfDeclaringUnit,
                                        .blockLoadBase = BlockRelocation,
                                        .lookupSymbol = LookupAtExecutionPoint,
                                        .findExecutionUnit = ExecutionUnit,
                                        .findCompilerHelper = FindRuntimeHelper,
                                        .typeInfoSymbol = nullptr,
                                        .isPresent = nullptr,
                                        .relinkUnit = RelinkUnit,
                                        .blockOfLoad = FindBlockOfLoad,
                                        .runtimeUnit = ProcessRuntimeUnit,
                                        .allMembersVisible = nullptr};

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

int IsSymbolPresent(Symbol* sym) {
    if (debugSymbolServices.isPresent) return debugSymbolServices.isPresent(sym);
    return (sym->flags & kSymPresent) != 0;
}

std::int32_t GetBlockOfLoad(std::uint64_t address) {
    if (debugSymbolServices.blockOfLoad) return debugSymbolServices.blockOfLoad(address);
    std::int32_t block = -1;
    if (!callStackSymbols.findUnitByLoad(address, &block)) return -1;
    return block;
}

UnitRecord* RuntimeUnit(int index) {
    if (debugSymbolServices.runtimeUnit) return debugSymbolServices.runtimeUnit(index);
    static const char* const names[] = {"System", "SysInit", "System.Variants"};
    return index >= 0 && index < 3 ? UnitFind(names[index]) : nullptr;
}

int AllMembersVisible(UnitRecord* unit) {
    return debugSymbolServices.allMembersVisible ? debugSymbolServices.allMembersVisible(unit) : 0;
}
