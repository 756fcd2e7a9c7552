// Base-relocation blocks.

#include "base_relocations.h"

#include <cstring>

#include "linker_output.h"

BuffBlock* reloHead = nullptr;
BuffBlock* reloTail = nullptr;

namespace {
namespace relocation_blocks {

constexpr std::uint32_t kPageMask = 0xFFFFF000u;
constexpr std::uint32_t kBlockHeader = 8;
// Room a new block needs in its buffer: the header and a first entry.
constexpr std::uint32_t kBlockRoom = 10;
constexpr std::uint32_t kEntrySize = 2;

std::uint8_t* lastFixupBlock = nullptr;
std::uint32_t lastPageRVA = 0;
std::uint32_t fixupBlockSize = 0;

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void AppendEntry(std::uint16_t entry) {
    if (reloTail->used + kEntrySize > kBuffBlockData) reloTail = NewBuffBlock(reloTail, &reloHead);
    std::uint8_t* at = reloTail->data + reloTail->used;
    at[0] = static_cast<std::uint8_t>(entry);
    at[1] = static_cast<std::uint8_t>(entry >> 8);
    reloTail->used += kEntrySize;
    fixupBlockSize += kEntrySize;
}

void CloseBlock() {
    if (!lastFixupBlock) return;
    if (fixupBlockSize % 4) AppendEntry(0);
    Put32(lastFixupBlock + 4, fixupBlockSize);
    lastFixupBlock = nullptr;
}

}  // namespace relocation_blocks
}  // namespace

void ResetPEFixups() {
    DisposeBuffList(reloHead);
    reloHead = reloTail = nullptr;
    relocation_blocks::lastFixupBlock = nullptr;
    relocation_blocks::lastPageRVA = 0;
    relocation_blocks::fixupBlockSize = 0;
}

void NewFixupBlock(std::uint32_t rva) {
    relocation_blocks::CloseBlock();
    if (!reloTail || kBuffBlockData - reloTail->used < relocation_blocks::kBlockRoom)
        reloTail = NewBuffBlock(reloTail, &reloHead);
    relocation_blocks::lastFixupBlock = reloTail->data + reloTail->used;
    relocation_blocks::lastPageRVA = rva & relocation_blocks::kPageMask;
    relocation_blocks::Put32(relocation_blocks::lastFixupBlock, relocation_blocks::lastPageRVA);
    relocation_blocks::Put32(relocation_blocks::lastFixupBlock + 4, relocation_blocks::kBlockHeader);
    reloTail->used += relocation_blocks::kBlockHeader;
    relocation_blocks::fixupBlockSize = relocation_blocks::kBlockHeader;
}

void GenPEFixupEx(std::uint16_t type, std::uint32_t rva) {
    if (!relocation_blocks::lastFixupBlock || (rva & relocation_blocks::kPageMask) != relocation_blocks::lastPageRVA)
        NewFixupBlock(rva);
    relocation_blocks::AppendEntry(static_cast<std::uint16_t>(type | (rva & 0xFFF)));
}

void TerminatePEFixups() { relocation_blocks::CloseBlock(); }

std::uint32_t PEFixupsSize() {
    std::uint32_t size = 0;
    for (BuffBlock* b = reloHead; b; b = b->next) size += b->used;
    return size;
}
