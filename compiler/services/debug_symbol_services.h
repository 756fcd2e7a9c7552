// What the evaluator needs of the debuggee's symbol tables until their manager serves it: the
// loaded code block of a symbol with its load address, and the lookups of names in the scope
// selected in the debuggee.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

struct DebugSymbolServices {
    // The code block holding the symbol's unit, or -1.
    std::int32_t (*blockOfSymbol)(Symbol* sym);
    // The load address of a block.
    std::uint64_t (*blockLoadBase)(std::int32_t block);
    // A name in the selected scope of the debuggee, or null.
    Symbol* (*lookupSymbol)(std::uint8_t hash, const char* name);
    // The unit being executed, or null.
    UnitRecord* (*findExecutionUnit)();
    // A run-time helper routine by name in the System, SysInit and System.Variants units, or null.
    Symbol* (*findCompilerHelper)(const char* name);
    // The symbol of a type's run-time type information, or null when none is linked.
    Symbol* (*typeInfoSymbol)(TypeRecord* type);
};
extern DebugSymbolServices debugSymbolServices;

// -1 while no manager serves the blocks.
std::int32_t GetBlockOfSymbol(Symbol* sym);
std::uint64_t BlockLoadBase(std::int32_t block);
Symbol* DbugLookupSymbol(std::uint8_t hash, const char* name);
UnitRecord* DbugFindExecutionUnit();
Symbol* FindCompilerHelpers(const char* name);
Symbol* TypeInfoSymbol(TypeRecord* type);
