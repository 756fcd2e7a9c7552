#pragma once
// Block moves and fills with the string instructions (REP only above 20 bytes) or single stores
// (fills below 12 bytes), and the claim of a fixed register that is not free.

#include <cstdint>

struct Node;

// What ClaimReg did to make its register available: nothing, a push, or a move into this register.
constexpr int kClaimNone = -1;
constexpr int kClaimPushed = -2;

void BlockMove(std::int32_t n, int dst, int src);
int ClaimReg(int* save, std::uint32_t candidates, std::uint32_t want);
void RestoreClaimedReg(int save, int reg);
void BlockFill(std::int32_t n, int reg);
void GenZeroFill(std::int32_t n, Node* node);
// The source address in ESI and the destination address in EDI; the registers pushed to free them,
// which the caller pops after the move.
std::uint32_t SetupBlockMove(Node* src, Node* dst);
// The maximum length of a destination short string in ECX, for the copy and append helpers: an
// open string's hidden high bound, else its declared length. Answers ECX.
int LoadMaxLen(Node* node);
