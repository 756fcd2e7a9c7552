// What the evaluator needs of the debuggee's symbol tables until their manager serves it: the
// loaded code block of a symbol with its load address, and the lookups of names in the scope
// selected in the debuggee.
#pragma once

#include <cstdint>

struct Symbol;
struct TypeRecord;
struct UnitRecord;

// The flag of a unit-level symbol that has an address in its module's image.
constexpr std::uint8_t kSymPresent = 0x10;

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
    // Whether the symbol has an address in its module's image (null: its present flag says).
    int (*isPresent)(Symbol* sym);
    // Links the unit's symbols to its module again, raising its state when that succeeds (null:
    // nothing is done).
    void (*relinkUnit)(UnitRecord* unit);
    // The loaded code block holding an address, or -1 (null: the block of the unit holding it).
    std::int32_t (*blockOfLoad)(std::uint64_t address);
    // The process's System (0), SysInit (1) or System.Variants (2) unit, or null (null: the unit
    // of that name).
    UnitRecord* (*runtimeUnit)(int index);
    // Whether the unit lets debugger lookups see its private members (null: none does).
    int (*allMembersVisible)(UnitRecord* unit);
};
extern DebugSymbolServices debugSymbolServices;

// -1 while no manager serves the blocks; the others fall back as their hooks say.
std::int32_t GetBlockOfSymbol(Symbol* sym);
std::uint64_t BlockLoadBase(std::int32_t block);
Symbol* DbugLookupSymbol(std::uint8_t hash, const char* name);
UnitRecord* DbugFindExecutionUnit();
Symbol* FindCompilerHelpers(const char* name);
Symbol* TypeInfoSymbol(TypeRecord* type);
int IsSymbolPresent(Symbol* sym);
std::int32_t GetBlockOfLoad(std::uint64_t address);
UnitRecord* RuntimeUnit(int index);
int AllMembersVisible(UnitRecord* unit);
