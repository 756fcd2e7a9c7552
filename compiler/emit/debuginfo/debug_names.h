// The name pool of one block of symbolic debug information: every record names its symbol by a
// 1-based index into the block's names subsection, and each distinct text is stored once.
#pragma once

#include <cstdint>
#include <string>

struct Symbol;

// The longest name stored; longer texts keep their first bytes.
constexpr std::uint32_t kDebugNameMax = 255;
constexpr std::uint32_t kDebugNameBuckets = 0x4000;

// Empties the pool; called as each block starts. withNul: the names end in a NUL (the image form).
void SetNamesEndInNul(bool withNul);
// Empties the pool; called as each block starts.
void InitNamePool();
void ShutdownNamePool();
// The index of the text (cut to 255 bytes), stored when it is new.
std::uint32_t GenName(const char* text, std::uint32_t length);
std::uint32_t GenName(const char* text);
// A symbol's name index: 0 for names the compiler made (starting with a character up to '9'),
// the qualified name of a local symbol, the link name of a unit-level routine or data symbol, else
// the symbol's own name.
std::uint32_t GenSymName(Symbol* sym);
// Whether the symbol is a routine or data with a link name of its own.
bool HasLinkName(const Symbol* sym);
// The link-name mode of the debug information, from the object-output options.
std::uint8_t DebugManglingMode();
// The symbol's link name (at most 254 bytes), and the same as a length byte and its bytes.
std::string DebugLinkName(Symbol* sym);
std::string MakeLinkName(Symbol* sym);
// A compiler temporary's name index: "$" and the next value of the counter.
std::uint32_t GenTempName(std::int32_t* counter);
// A unit's name as the block writes it: capitalised, at most 255 bytes.
std::uint32_t GenUnitName(const char* name);
// The bucket of a text in the pool's hash table.
std::uint32_t DebugNameBucket(const char* text, std::uint32_t length);
std::uint32_t NameCount();
// The text of an index (1-based), for checks.
std::string NameOfIndex(std::uint32_t index);
// Writes the names subsection through the linker output: the count, then each name as a length
// byte, its bytes and a NUL. Its size.
std::uint32_t WriteNames();
// The names as the object form hands them on: each a length byte and its bytes, NULs only when
// the pool says so.
std::string NameBytes();
