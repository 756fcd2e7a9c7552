#pragma once
// The table of standard names, addressed by index throughout the compiler, and their hashes.

#include <cstdint>

constexpr int kStdNameCount = 150;

// Index of the names the symbol modules use themselves.
enum StdName : int {
    kStdNameCreate = 39,
    kStdNameInvoke = 74,
    kStdNameClassInit = 129,
    kStdNameClassInitFlag = 130,
    kStdNameTVarRec = 131,
};

extern const char* const stdNameList[kStdNameCount];
extern std::uint8_t stdHashList[kStdNameCount];

// Fills stdHashList with the hash of every standard name.
void InitStdNames();
