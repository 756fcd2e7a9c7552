#pragma once
// The x86 build's code-listing decoder: one IA-32 instruction (integer, x87, MMX, the SSE subset
// of the 0F map and 3DNow!) becomes one line of assembler text, destination operand first, and the
// position after it is returned. Code bytes, the names of fixup targets and branch labels come
// through a reader: the listing's own services in the library, a buffer of bytes in tests and
// the benchmark.

#include <cstddef>
#include <cstdint>

// The decoder's position: the mode word, passed through unchanged, then the code offset.
struct DisasmPos {
    std::uint32_t mode;
    std::int32_t offset;
};

// Mode bit: 32-bit default operand and address sizes (clear: 16-bit).
constexpr std::uint32_t kDisasmMode32 = 0x20000;
// The mode the listing passes for every instruction of a routine.
constexpr std::uint32_t kListingDisasmMode = 0x60000;

// Bits of the decoding state.
enum : std::uint32_t {
    kDisasmSizeMask = 0x7F,       // explicit operand size in bytes; 0: the mode's
    kDisasmReal = 0x80,           // the size names an x87 real
    kDisasmSegmentMask = 0x0700,  // segment number of an override
    kDisasmSegment = 0x0800,      // an override is present
    kDisasmFar = 0x1000,          // far pointer operand (offset and 16-bit selector)
    kDisasmOperand32 = 0x2000,
    kDisasmAddress32 = 0x4000,
};

struct DisasmReader {
    // 1, 2 or 4 bytes, unsigned and little-endian, at a code offset.
    std::uint32_t (*readPtr)(std::int32_t offset, std::int32_t size);
    // The name of the target of a fixup at exactly that offset; null, empty, or the value's own
    // "%08lXh" text when none starts there. May itself be null.
    const char* (*fixupName)(std::int32_t offset, std::int32_t size);
    // The pending branch label, handed out once; null when none. May itself be null.
    const char* (*branchTargetName)();
};

// Decodes the instruction at pos into text (at most size bytes with its NUL); the position after
// it, at least one byte on.
DisasmPos DecodeInstructionLine(char* text, std::size_t size, DisasmPos pos, const DisasmReader& reader);

// The same through the code listing's services.
DisasmPos DisassembleInstruction(char* text, std::size_t size, DisasmPos pos);

// Gives the code listing this decoder.
void InstallListingDisassembler();
