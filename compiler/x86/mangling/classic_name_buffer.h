#pragma once
// The buffer in which one classic link name is built: 8192 bytes with a fill count, cleared at
// the start of every name, and the few kinds of append every part of a name goes through.

#include <cstdint>

namespace classic {

constexpr std::int32_t kNameBufferSize = 8192;

struct NameBuffer {
    char text[kNameBufferSize + 1];  // one byte more for the terminating zero
    std::int32_t count;
    std::uint8_t flags;  // of the name being built
};
// Process-wide: one name at a time.
extern NameBuffer nameBuffer;

inline bool FullNames() { return nameBuffer.flags & 0x02; }
inline bool QualifiedNames() { return nameBuffer.flags & 0x04; }

void ResetNameBuffer(std::uint8_t flags);
// One character; past the buffer's last byte this is internal error MA.
void PutChar(char c);
// A zero-terminated text; what does not fit is dropped.
void PutText(const char* text);
void PutBytes(const char* bytes, std::int32_t n);
// A non-negative decimal number, without sign or leading zeros.
void PutNumber(std::uint64_t value);
// A symbol's name as C++ can hold it: '$', '&', ':', '[' and ']' become '_', '.' becomes '@' and
// '`' becomes "__"; a C++ keyword then has the case of its first letter toggled. The keyword test
// runs over the text from keywordStart (a position in the buffer at or before the name) on.
void PutSourceName(const char* name, std::int32_t keywordStart);
void PutSourceName(const char* name);

// A length-prefixed text: OpenLengthSlot writes the placeholder "10" and returns where it is;
// CloseLengthSlot puts the real decimal length of the text written since in its place. 1000 or
// more is internal error MA.
std::int32_t OpenLengthSlot();
void CloseLengthSlot(std::int32_t slot);

// Replaces the bytes from start to the end of the buffer by text.
void ReplaceTail(std::int32_t start, const char* text, std::int32_t n);

}  // namespace classic
