#pragma once
// The x86 code generator's module state: the register allocator's sets and use counts, the push
// depth, the x87 stack model, the frame temporaries' extent, the routine's frame facts, the bit
// tables built once, and the per-compile hooks. Internal errors carry the tag "C".

#include <array>
#include <cstdint>

struct Label;
struct Node;
struct Symbol;
struct UnitRecord;

struct CgState {
    std::uint32_t allRegs = 0xFF;
    std::uint32_t regsAvail = 0x3F;
    std::uint32_t freeRegs = 0;
    std::uint32_t scratchRegs = 0;
    std::uint32_t usedRegs = 0;
    std::array<std::int32_t, 8> regUseCount{};
    std::int32_t stackAdjust = 0;
    std::int32_t fpuDepth = 0;
    std::array<Node*, 9> fpuSlots{};  // entry 0 unused: fpuVarSlots counts the variables' slots
    std::int32_t fpuVarSlots = 0;
    std::int32_t tempCur = 0;
    std::int32_t tempMax = 0;
    std::int32_t frameLow = 0;  // the routine's lowest frame offset in use
    bool frameless = false;     // locals addressed from ESP
    bool pic = false;
    bool noCallYet = true;  // nothing has been called in the routine so far
    // The register variables line records may report: all at a body's start; a counted loop leaves
    // out the ones it keeps to itself while it runs.
    std::uint32_t lineRecordFilter = 0xFFFFFFFFu;
    Label* constPoolLabel = nullptr;
    Label* exitLabel = nullptr;
    Symbol* routine = nullptr;  // the routine being generated
};
extern CgState cg;

// Register use count that keeps a register for the whole statement.
constexpr std::int32_t kUseForever = static_cast<std::int32_t>(0x80000000u);

extern std::array<std::int8_t, 256> lowestBit;
extern std::array<std::uint8_t, 256> bitCount;
inline int BitCount(std::uint32_t set) { return bitCount[set & 0xFF]; }
inline int LowestReg(std::uint32_t set) { return lowestBit[set & 0xFF]; }

// Whether the OPTIMIZATION switch is on.
bool CgOptimizing();
// Whether position-independent code is asked for.
bool CgPicOption();

// Starts a routine's code generation: allocator and frame state as a body begins.
void CgStartRoutine(Symbol* routine, bool frameless, std::int32_t frameLow);

// The x86 forms of the per-compile hooks.
void X86InitCodeGen();
void X86ResetCodeGen();

[[noreturn]] void CgInternal(int number);

// Internal-error numbers of the code generator.
enum : int {
    kCgNoFreeReg = 4101,
    kCgNoPairInSet = 4102,
    kCgNoFreePair = 4103,
    kCgManagedTempUntyped = 4104,
    kCgTempsInUse = 4105,
    kCgByteReg = 4106,
    kCgNoHandler = 4107,
    kCgRegField = 4108,
    kCgNoEncoding = 4109,
    kCgPairNotReg = 4110,
    kCgOperandSize = 4111,
    kCgFpuOperand = 4112,
    kCgZeroFillEax = 4113,
    kCgImmForm = 4114,
    kCgAddressSum = 4115,
    kCgStrForm = 4116,
    kCgNotScratch = 4117,
};
