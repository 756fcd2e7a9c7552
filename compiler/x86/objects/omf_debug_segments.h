#pragma once
// The unit's symbolic debug information in three segments of its object module: symbols, types
// and names, each moved from its chain of 64 KB blocks into LEDATA records through the data
// accumulator; the addresses inside the symbols become fixups.

#include <cstdint>
#include <cstdio>

struct BuffBlock;
struct DebugObjectInfo;
struct Symbol;

namespace omf {

// One address field of the symbol bytes: its position (low 24 bits, from the first byte of the
// first block) with the fixup kind in the top byte. The list ends in a record beyond the data.
struct DebugFixupRecord {
    DebugFixupRecord* next;
    std::uint32_t positionAndKind;
    Symbol* target;
};

struct DebugChains {
    BuffBlock* symbolsHead;
    BuffBlock* symbolsTail;
    BuffBlock* typesHead;
    BuffBlock* typesTail;
    BuffBlock* namesHead;
    BuffBlock* namesTail;
    DebugFixupRecord* fixupsHead;
    DebugFixupRecord** fixupsTail;
};
// The chains of the module being written.
extern DebugChains debugChains;

// Appends bytes to a chain, opening blocks as they fill.
void AppendToChain(BuffBlock** head, BuffBlock** tail, const void* bytes, std::size_t n);
// Appends a fixup record to the list of debugChains.
void AppendDebugFixup(std::uint32_t position, std::uint8_t kind, Symbol* target);
// The generator's information as chains, with the closing record at the end of the fixup list.
void MakeDebugChains(const DebugObjectInfo& info);

// Each writes nothing and returns 0 while no debug information is asked for.
std::int32_t WriteDebugSymbolsObj(std::FILE* stream, std::uint32_t segment, BuffBlock* chain);
std::int32_t WriteDebugTypesObj(std::FILE* stream, std::uint32_t segment, BuffBlock* chain);
std::int32_t WriteDebugNamesObj(std::FILE* stream, std::uint32_t segment, BuffBlock* chain);
// Write the chain of debugChains when there is one, free it and empty the chain.
std::int32_t FlushDebugSymbolsObj(std::FILE* stream, std::uint32_t segment);
std::int32_t FlushDebugTypesObj(std::FILE* stream, std::uint32_t segment);
std::int32_t FlushDebugNamesObj(std::FILE* stream, std::uint32_t segment);
// Frees whatever the chains still hold.
void DisposeDebugChains();

// Internal errors (tag "DBG").
enum : int {
    kDbgSymbolsBlock = 480,
    kDbgMissingFixup = 498,
    kDbgFixupAcrossBlocks = 502,
    kDbgOtherBlock = 532,
};

}  // namespace omf
