// The code pages the compiler understands, implemented here rather than asked of the operating
// system: name hashes and converted texts end up in compiled units, so every build (and the
// Linux host build) must map text identically. The tables are generated once by scripts kept
// beside them and checked against iconv and the system's own conversion in the tests.
#pragma once

#include <cstdint>

constexpr std::uint32_t kCpUtf8 = 65001;

// True for a page listed here (the compiler's notion of "installed").
bool CpIsInstalled(std::uint32_t cp);
// Longest character in bytes: 1 for single-byte pages, 2 for double-byte pages, 4 for UTF-8;
// 0 for an unknown page.
int CpMaxCharSize(std::uint32_t cp);
// Fills map[256] with 1 for every lead byte of a double-byte page, 0 elsewhere.
void CpLeadByteMap(std::uint32_t cp, std::uint8_t* map);
// The page that stands for "ANSI": the system's active page when this layer knows it, else 1252.
std::uint32_t CpSystemAnsi();
// Resolves 0 to the ANSI page.
std::uint32_t CpResolve(std::uint32_t cp);

// Both converters follow the system conventions: count -1 means NUL-terminated (the terminator
// is converted and counted); a null out or a room of 0 asks for the length only; the result is
// the number of units written (or needed), 0 when the page cannot be converted or out is too
// small. Undecodable UTF-8 becomes U+FFFD; characters a page lacks become '?'.
int CpToWide(std::uint32_t cp, const char* text, int count, char16_t* out, int room);
int CpFromWide(std::uint32_t cp, const char16_t* text, int count, char* out, int room);

// Simple lower-case form of a UTF-16 code unit (the invariant mapping).
char16_t CpLowerUnit(char16_t u);
