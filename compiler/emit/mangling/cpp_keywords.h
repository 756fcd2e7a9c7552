#pragma once
// The C++ keywords a Pascal name must not collide with once it is published to C++: a table of the
// keyword sets, built on first use and kept for the life of the process, and the change made to a
// colliding name (the case of its first ASCII letter flipped: new becomes New).

#include <cstdint>

struct HZDesc;
struct StrBuf;

// Builds the table on the first call; later calls do nothing. Whether the C++ keyword sets or the
// C99 set join it is decided here, by the C++ output options in force at that first call.
void InitCppKeyword();
// 1 when the first length bytes of text are exactly a keyword (hash is HashName of those bytes).
int IsCppKeywordHashLen(std::uint8_t hash, const char* text, std::int32_t length);
// The same, the hash taken here.
int IsCppKeyword(const char* text, std::int32_t length);
// Flips the case of the first ASCII letter within the first length bytes of text, or of a copy
// of length + 1 bytes made in zone when one is given; returns the text worked on.
char* MakeCppIdent(HZDesc* zone, char* text, std::int32_t length);
// When the text of the buffer from start to its end is a keyword, changes it by MakeCppIdent.
void ModifyIfCppKeyword(StrBuf* sb, std::int32_t start);
