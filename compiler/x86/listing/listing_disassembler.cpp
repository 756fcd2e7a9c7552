// The decoder through the code listing's services, and its place in the listing.

#include "listing_disassembler.h"

#include "code_listing.h"

namespace {

const DisasmReader kListingReader = {
    [](std::int32_t offset, std::int32_t size) { return _readPtr(offset, size); },
    [](std::int32_t offset, std::int32_t size) { return FixupName(offset, size); },
    [] { return BranchTargetName(); },
};

// The listing asks by code offset; every routine is 32-bit code.
std::int32_t ListingInstruction(char* text, std::size_t size, std::int32_t offset) {
    return DisassembleInstruction(text, size, DisasmPos{kListingDisasmMode, offset}).offset;
}

}  // namespace

DisasmPos DisassembleInstruction(char* text, std::size_t size, DisasmPos pos) {
    return DecodeInstructionLine(text, size, pos, kListingReader);
}

void InstallListingDisassembler() { codeListingDecoder.disassembleInstruction = ListingInstruction; }
