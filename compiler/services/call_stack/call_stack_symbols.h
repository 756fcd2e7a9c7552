// What the call stack and source positions need of the debuggee's symbol tables until their
// manager serves it: units by code address, their line runs, the file table, routines by code
// address, the line records of a routine and where a variable is held. Every lookup answers
// "nothing known" by default; the unwinder is the debuggee's own unwind data replayed by the x64
// library (nothing in the x86 library).
#pragma once

#include <cstdint>

#include "evaluator_client.h"

struct ParmLoc;
struct Symbol;
struct UnitRecord;

// What the walk reads of a routine's variable-location header.
struct VarLocHeader {
    std::int32_t frameSize;
    std::int32_t stackAdjust;   // bytes the routine takes off the stack on return
    std::uint32_t savedMask;    // registers 0 to 31 the prologue saves
    std::uint8_t xmmOffset;     // the saved XMM registers start frameSize - xmmOffset above the base
    std::int8_t gprOffset;      // the saved general registers start frameSize - gprOffset above the base
    std::uint8_t framePointer;  // the frame is addressed through rbp
    std::int32_t negativeBase;  // base of the parameters at negative addresses
    // The routine's block of the unit's variable-location table it was read from, whose entries
    // say which register holds a variable where; null for a header made up by the walk.
    const void* block = nullptr;
};

// A stretch of consecutive lines of one source file, in the order the unit's text was compiled.
struct LineRun {
    std::uint32_t firstLine;
    std::int32_t count;
    std::uint16_t file;  // the file's number within the unit
};

// An entry of a symbol table's file table.
struct FileTabEntry {
    UnitRecord* unit;
    std::uint16_t file;     // the file's number within that unit
    std::int32_t alias;     // above 0: the 1-based index of the entry that stands for this one
    std::int32_t next = 0;  // the 1-based index of the same file's entry in another unit; 0 ends the chain
};

struct CallStackSymbols {
    // The unit's runs and their number; null when it has none.
    const LineRun* (*lineRuns)(UnitRecord* unit, std::int32_t* count);
    // The file table of the symbol table the unit belongs to and its length.
    const FileTabEntry* (*fileTab)(UnitRecord* unit, std::int32_t* count);
    // The number of the symbol table (or code block) the unit belongs to.
    std::int32_t (*symtabOfUnit)(UnitRecord* unit);
    // The routine's flat lines: the line whose code holds the address and the routine's first and last.
    // 0 when the routine has no code block or its line table lacks any of the three.
    int (*routineLines)(UnitRecord* unit, Symbol* routine, std::uint64_t codeAddress, std::uint32_t* current,
                        std::uint32_t* first, std::uint32_t* last);
    // The unit whose code holds the address and its code block; null when none does.
    UnitRecord* (*findUnitByLoad)(std::uint64_t address, std::int32_t* block);
    // Whether the unit has variable-location records, and line records.
    int (*unitHasVarLocs)(UnitRecord* unit);
    int (*unitHasLineRecords)(UnitRecord* unit);
    // The routine whose code holds the address and its address within the code block, or null.
    Symbol* (*findProcByLoad)(std::uint64_t address, std::uint64_t* routineAddress);
    // The routine's variable-location header, or null.
    VarLocHeader* (*findVarLocHeader)(Symbol* routine);
    // Where the calling convention puts the routine's parameters on entry, and the size of its
    // parameter area; the list stays the caller's.
    const ParmLoc* (*allocParms)(Symbol* routine, std::int32_t* paramSize);
    // Unwinds the register record once through the function-table entry; non-zero on success.
    int (*remoteUnwind)(dbeval32::REGISTERS* context, std::uint64_t imageBase, std::uint64_t entryAddress,
                        const dbeval32::RunFunc* entry, std::uint8_t* flags);
    // The register (0 to 31, or a pair 342 to 597) that holds the variable at this code offset of
    // its routine, or 0xFFFF when none does.
    std::int32_t (*findVarReg)(VarLocHeader* header, Symbol* symbol, std::uint64_t offset);
};
extern CallStackSymbols callStackSymbols;
// The answers of a debuggee without symbol tables.
extern const CallStackSymbols kNoCallStackSymbols;
