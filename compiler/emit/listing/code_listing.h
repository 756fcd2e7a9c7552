#pragma once
// The code listing: with the listing option, every routine whose end rewrites its jumps is
// printed to the unit's listing file after the rewrite, with its name, its labels, the code
// generator's comments and one line per instruction (offset, bytes, text). The instruction text
// comes from the target's decoder, which asks here for the names of fixup targets and branch
// targets and for the code bytes.

#include <cstddef>
#include <cstdint>

#include "host_callbacks.h"

struct FixupRecord;
struct Symbol;

// The decoder the listing uses; empty where the target has none.
struct CodeListingDecoder {
    // Writes the text of the instruction at the code offset; the offset of the next one.
    std::int32_t (*disassembleInstruction)(char* text, std::size_t size, std::int32_t offset);
};
extern CodeListingDecoder codeListingDecoder;

struct FixupTracker {
    const FixupRecord* current;  // null: the tracker is empty
    std::int32_t offset;         // the current record's code offset
    std::int32_t blockStart;
    const FixupRecord* end;
};

extern FileHandle disassemblyStream;
extern bool enableFixupTracking;

FileHandle SetDisassemblyStream(FileHandle handle);
// Lists the routine whose first byte is at the code offset start.
void Disassemble(Symbol* routine, std::int32_t start);

void FixupTracker_init(FixupTracker* tracker, const FixupRecord* first, const FixupRecord* end, Symbol* routine,
                       std::int32_t start);
void FixupTracker_advance(FixupTracker* tracker, std::int32_t offset);
// The text of an operand of size bytes at the code offset: the target's name where a fixup of
// the listed routine stands exactly there, the value in hexadecimal otherwise.
const char* FixupName(std::int32_t operandOffset, std::int32_t size);
// The name of the label of the branch record being listed, handed out once.
const char* BranchTargetName();
// 1, 2 or 4 bytes, unsigned and little-endian, at a code offset.
std::uint32_t _readPtr(std::int32_t offset, std::int32_t size);
// A label's name: one buffer, overwritten by the next call.
const char* LabelName(std::int32_t offset);

// Internal-error number (tag "O").
enum : int { kOReadSize = 3129 };
