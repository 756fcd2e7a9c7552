#pragma once
// Registers in the code generator's own numbering, register sets as masks, the location codes that
// say where an evaluated node's value is, and the code generator's fields of nodes and leaf
// symbols: the location, the register need, the index scale and the displacement.

#include <array>
#include <cstdint>

struct Node;
struct Symbol;

enum CgReg : int {
    kEAX = 0,
    kEDX = 1,
    kECX = 2,
    kEBX = 3,
    kESI = 4,
    kEDI = 5,
    kEBP = 6,
    kESP = 7,
};
constexpr std::uint32_t RegBit(int r) { return 1u << r; }
constexpr std::uint32_t kByteRegs = 0x0F;
constexpr std::uint32_t kAllRegsFull = 0xFF;
constexpr std::uint32_t kAllRegsPic = 0xF7;  // EBX holds the position-independent base

// Location codes.
constexpr int kLocReg = 0;
constexpr int kLocInd = 8;
constexpr int kLocDisp = 16;
constexpr int kLocFrame = 22;      // [EBP + disp]
constexpr int kLocFrameless = 23;  // [ESP + disp]
constexpr int kLocIndex = 24;
constexpr int kLocPicIndex = 32;
constexpr int kLocBaseIndex = 40;
constexpr int kLocAbs = 104;
constexpr int kLocPicAbs = 105;
constexpr int kLocImm = 106;
constexpr int kLocFpuTop = 107;
constexpr int kLocStack = 108;
constexpr int kLocPair = 111;
constexpr int kLocPairEdxEax = 111;
constexpr int kLocPairEcxEbx = 112;
constexpr int kLocPairEsiEdi = 113;
constexpr int kLocFpuSlot = 125;
constexpr int kLocCount = 133;
constexpr std::uint8_t BaseIndexLoc(int base, int index) { return static_cast<std::uint8_t>(40 + 8 * index + base); }
inline bool IsPairLoc(int loc) { return loc >= kLocPairEdxEax && loc <= kLocPairEsiEdi; }
inline bool IsRegLoc(int loc) { return loc >= 0 && loc < 8; }

extern const std::array<std::int8_t, kLocCount> locBaseReg;
extern const std::array<std::uint32_t, kLocCount> locRegMask;
extern const std::array<std::uint32_t, kLocCount> locValueRegMask;

// The register's number in the instruction encoding.
int HardwareReg(int r);
// The reg field of ModR/M for register r.
inline int RegField(int r) { return HardwareReg(r) << 3; }
int PairLow(int pair);
int PairHigh(int pair);

// The code generator's fields. A tree node keeps its location in the spare head byte and its need
// and scale in its first work word, its pool offset in the second; a leaf symbol keeps them in the
// routine's table of leaves (its own record has no room for them).
std::uint8_t LocOf(const Node* n);
void SetLoc(Node* n, int loc);
std::uint16_t NeedOf(const Node* n);  // 0 for constants
void SetNeed(Node* n, std::uint16_t need);
int ScaleOf(const Node* n);
void SetScale(Node* n, int scale);
// The displacement of a memory location: the symbol's value word on leaves, the first operand
// word on tree nodes (written by the handler that settles the location).
std::int32_t DispOf(const Node* n);
void SetDisp(Node* n, std::int32_t disp);
std::int32_t PoolOffsetOf(const Node* n);
void SetPoolOffset(Node* n, std::int32_t offset);
// Leaf symbols only: the register-variable index (0x80 none).
std::uint8_t VarIndexOf(const Symbol* s);
void SetVarIndex(Symbol* s, std::uint8_t index);
// Whether the node is a constant (its value is in the node).
bool IsConstNode(const Node* n);
// Forgets every leaf's fields (each routine starts from none).
void ResetLeafFields();
std::int32_t NodeSize(const Node* n);
