#pragma once
// The image's base relocations, in the PE/COFF block format: per block the 4-byte page RVA and the
// 4-byte block size (header included), then 2-byte entries (type << 12 | offset in the page); a block
// whose size is not a multiple of 4 ends with one 0 entry. Blocks follow the order in which the
// addresses are recorded, so a page the writer comes back to gets a block of its own again. They
// collect in a chain of 64 KB buffers that the image writer stores as ".reloc".

#include <cstdint>

struct BuffBlock;

constexpr std::uint16_t kRelocHighLow = 0x3000;
constexpr std::uint16_t kRelocDir64 = 0xA000;

// The chain of buffers, first and last.
extern BuffBlock* reloHead;
extern BuffBlock* reloTail;

// Forgets every block (the buffers freed), as each link starts.
void ResetPEFixups();
// Records one relocation; type is the entry's high nibble already shifted.
void GenPEFixupEx(std::uint16_t type, std::uint32_t rva);
// Closes the open block and opens one for the page of rva.
void NewFixupBlock(std::uint32_t rva);
// Closes the last block.
void TerminatePEFixups();
// The bytes the chain holds.
std::uint32_t PEFixupsSize();
