// Register-need arithmetic. The counts saturate where the generator's register file ends: four
// general and four byte registers, eight x87 slots.

#include "register_needs.h"

#include <algorithm>

namespace {

// Computes on packed needs by extracting one field, changing it and packing it back; the functions
// are pure and share no state. The With helpers shift a count in without masking it, so callers
// must pass one that fits its field. TrsMax merges two needs, the Binop and PlusOne forms build a
// fresh need with a single field set, and TrsFits and TrsCompare relate two needs.
constexpr int kMaxGRegs = 4;
constexpr int kMaxBRegs = 4;
constexpr int kMaxFRegs = 8;

RegNeed WithG(RegNeed a, int g) { return static_cast<RegNeed>((a & ~kNeedGMask) | (g << kNeedGShift)); }
RegNeed WithB(RegNeed a, int b) { return static_cast<RegNeed>((a & ~kNeedBMask) | (b << kNeedBShift)); }
RegNeed WithF(RegNeed a, int f) { return static_cast<RegNeed>((a & ~kNeedFMask) | f); }
RegNeed OnlyG(int g) { return static_cast<RegNeed>(g << kNeedGShift); }

int Order(int a, int b) { return a > b ? 1 : (a < b ? -1 : 0); }

}  // namespace

// Example: 0x0112 (G 2, B 1, F 2) becomes 0x1D18, with G and B kept and F raised to 8.
RegNeed TrsMarkCall(RegNeed a) { return static_cast<RegNeed>((a & kCallKeepMask) | kCallNeed); }

RegNeed TrsMax(RegNeed a, RegNeed b) {
    RegNeed r = static_cast<RegNeed>((a | b) & kNeedMMask);
    r = WithG(r, std::max(NeedG(a), NeedG(b)));
    r = WithB(r, std::max(NeedB(a), NeedB(b)));
    return WithF(r, std::max(NeedF(a), NeedF(b)));
}

RegNeed TrsAddGReg(RegNeed a) { return NeedG(a) >= kMaxGRegs ? a : WithG(a, NeedG(a) + 1); }
RegNeed TrsAddBReg(RegNeed a) { return NeedB(a) >= kMaxBRegs ? a : WithB(a, NeedB(a) + 1); }

// Tests presence, not totals: two needs of one general register each already conflict.
int TrsConflict(RegNeed a, RegNeed b) {
    if ((a & b & kNeedMMask) != 0) return 1;
    if (NeedG(a) && NeedG(b)) return 1;
    if (NeedB(a) && NeedB(b)) return 1;
    if (NeedF(a) && NeedF(b)) return 1;
    return 0;
}

RegNeed TrsMinGRegs(RegNeed a, int n) {
    n = std::min(n, kMaxGRegs);
    return NeedG(a) < n ? WithG(a, n) : a;
}
RegNeed TrsAtLeastOneGReg(RegNeed a) { return TrsMinGRegs(a, 1); }
RegNeed TrsAtLeastTwoGRegs(RegNeed a) { return TrsMinGRegs(a, 2); }
RegNeed TrsAtLeastThreeGRegs(RegNeed a) { return TrsMinGRegs(a, 3); }
RegNeed TrsAtLeastFourGRegs(RegNeed a) { return TrsMinGRegs(a, 4); }
RegNeed TrsAtLeastOneBReg(RegNeed a) { return NeedB(a) < 1 ? WithB(a, 1) : a; }
RegNeed TrsAtLeastTwoBRegs(RegNeed a) { return NeedB(a) < 2 ? WithB(a, 2) : a; }
RegNeed TrsAtLeastOneFReg(RegNeed a) { return NeedF(a) == 0 ? WithF(a, 1) : a; }

// Needs 2 and 2 give 3, while 3 and 1 give 2, below the larger operand; the other fields come out
// zero.
RegNeed TrsBinopGRegs(RegNeed a, RegNeed b) { return OnlyG(std::min(std::min(NeedG(a), NeedG(b)) + 1, kMaxGRegs)); }
RegNeed TrsMaxPlusOneGRegs(RegNeed a, RegNeed b) {
    return OnlyG(std::min(std::max(NeedG(a), NeedG(b)) + 1, kMaxGRegs));
}
RegNeed TrsBinopFRegs(RegNeed a, RegNeed b) {
    return static_cast<RegNeed>(std::min(std::min(NeedF(a), NeedF(b)) + 1, kMaxFRegs));
}

int TrsFits(RegNeed a, RegNeed b) {
    if ((a & kNeedMMask & ~b) != 0) return 0;
    return NeedG(a) <= NeedG(b) && NeedB(a) <= NeedB(b) && NeedF(a) <= NeedF(b) ? 1 : 0;
}

int TrsCompare(RegNeed a, RegNeed b) {
    // Fixed registers rank first, compared as a plain number, so a need with one outranks a need
    // without, whatever the counts.
    if (int c = Order(static_cast<int>(NeedFixed(a)), static_cast<int>(NeedFixed(b)))) return c;
    if (int c = Order(NeedG(a), NeedG(b))) return c;
    if (int c = Order(NeedB(a), NeedB(b))) return c;
    return Order(NeedF(a), NeedF(b));
}
