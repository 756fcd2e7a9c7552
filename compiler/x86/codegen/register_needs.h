#pragma once
// The packed register need of an expression node: x87 slots (bits 0-3), byte registers (4-6),
// general registers (7-9) and the fixed registers the evaluation destroys (10-15, bit 10 + r).
// The temporaries pass builds it bottom-up with these operations; the code generator reads it to
// order operands and to test whether a subtree fits a register set.

#include <cstdint>

using RegNeed = std::uint16_t;

constexpr RegNeed kNeedFMask = 0x000F;
constexpr RegNeed kNeedBMask = 0x0070;
constexpr RegNeed kNeedGMask = 0x0380;
constexpr RegNeed kNeedMMask = 0xFC00;
constexpr int kNeedBShift = 4;
constexpr int kNeedGShift = 7;
constexpr int kNeedMShift = 10;
// A call destroys EAX, EDX and ECX and leaves no x87 slot in use.
constexpr RegNeed kCallNeed = 0x1C08;
// What a call node keeps of its own need before the call bits are set.
constexpr RegNeed kCallKeepMask = 0xE3F0;

inline int NeedF(RegNeed n) { return n & kNeedFMask; }
inline int NeedB(RegNeed n) { return (n & kNeedBMask) >> kNeedBShift; }
inline int NeedG(RegNeed n) { return (n & kNeedGMask) >> kNeedGShift; }
inline std::uint32_t NeedFixed(RegNeed n) { return static_cast<std::uint32_t>(n) >> kNeedMShift; }

RegNeed TrsMarkCall(RegNeed a);
RegNeed TrsMax(RegNeed a, RegNeed b);
RegNeed TrsAddGReg(RegNeed a);
RegNeed TrsAddBReg(RegNeed a);
int TrsConflict(RegNeed a, RegNeed b);
RegNeed TrsMinGRegs(RegNeed a, int n);
RegNeed TrsAtLeastOneGReg(RegNeed a);
RegNeed TrsAtLeastTwoGRegs(RegNeed a);
RegNeed TrsAtLeastThreeGRegs(RegNeed a);
RegNeed TrsAtLeastFourGRegs(RegNeed a);
RegNeed TrsAtLeastOneBReg(RegNeed a);
RegNeed TrsAtLeastTwoBRegs(RegNeed a);
RegNeed TrsAtLeastOneFReg(RegNeed a);
RegNeed TrsBinopGRegs(RegNeed a, RegNeed b);
RegNeed TrsMaxPlusOneGRegs(RegNeed a, RegNeed b);
RegNeed TrsBinopFRegs(RegNeed a, RegNeed b);
int TrsFits(RegNeed a, RegNeed b);
int TrsCompare(RegNeed a, RegNeed b);
