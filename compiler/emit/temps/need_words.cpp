// The need-word operations of the build's packing.

#include "need_words.h"

#include <algorithm>
#include <bit>

#ifdef QX_TARGET_X86
#include "register_needs.h"
#endif

#ifdef QX_TARGET_X86

namespace {

// Implements the need-word operations twice, one set chosen at build time by QX_TARGET_X86. The
// x86 set unpacks the counts, compares them and packs them again, or calls the Trs helpers; the
// other set works on the bits directly. The tree handlers call the same names in both, so a change
// in meaning has to be made on both sides.
constexpr int kMaxF = 8;
constexpr int kMaxB = 4;

// The count is not masked, so it must already fit its field or it spills into the neighbouring
// bits.
NeedWord WithB(NeedWord w, int b) { return static_cast<NeedWord>((w & ~kNeedBMask) | (b << kNeedBShift)); }
NeedWord WithF(NeedWord w, int f) { return static_cast<NeedWord>((w & ~kNeedFMask) | f); }
NeedWord WithG(NeedWord w, int g) { return static_cast<NeedWord>((w & ~kNeedGMask) | (g << kNeedGShift)); }

}  // namespace

const NeedWord kNeedCallMark = kCallNeed;

NeedWord NeedJoin(NeedWord a, NeedWord b) { return TrsMax(a, b); }
// Plain counts need a minimum for each field: 3 and 5 must give 3, where a bitwise AND would give
// 1.
NeedWord NeedMeet(NeedWord a, NeedWord b) {
    NeedWord r = static_cast<NeedWord>(a & b & kNeedMMask);
    r = WithG(r, std::min(NeedG(a), NeedG(b)));
    r = WithB(r, std::min(NeedB(a), NeedB(b)));
    return WithF(r, std::min(NeedF(a), NeedF(b)));
}
NeedWord NeedPlusG(NeedWord w) { return TrsAddGReg(w); }
NeedWord NeedPlusB(NeedWord w) { return TrsAddBReg(w); }
NeedWord NeedPlusF(NeedWord w) { return NeedF(w) >= kMaxF ? w : WithF(w, NeedF(w) + 1); }
NeedWord NeedAtLeastG(NeedWord w, int k) { return TrsMinGRegs(w, k); }
NeedWord NeedAtLeastB(NeedWord w, int k) {
    k = std::min(k, kMaxB);
    return NeedB(w) < k ? WithB(w, k) : w;
}
NeedWord NeedAtLeastF(NeedWord w, int k) {
    k = std::min(k, kMaxF);
    return NeedF(w) < k ? WithF(w, k) : w;
}
int NeedGCount(NeedWord w) { return NeedG(w); }
int NeedBCount(NeedWord w) { return NeedB(w); }
int NeedFCount(NeedWord w) { return NeedF(w); }

#else

namespace {

// n one-bits at the low end of a field that starts at bit shift and holds width bits.
NeedWord Unary(int n, int shift, int width) {
    // Clamping keeps the ones inside the field: Unary(2, 6, 4) is 0x00C0, and any n above 4 gives
    // 0x03C0 there.
    n = std::clamp(n, 0, width);
    return static_cast<NeedWord>(((1u << n) - 1u) << shift);
}

}  // namespace

const NeedWord kNeedCallMark = static_cast<NeedWord>(kNeedEAX | kNeedEDX | kNeedECX | kUnaryFMask);

// The addition carries through the ones to the first zero bit: 0x00C0 + 0x0040 = 0x0100, and the
// OR gives 0x01C0, three registers. From a full field the carry leaves the mask, so four stays
// four.
NeedWord TrsAddGReg(NeedWord w) { return static_cast<NeedWord>(w | ((w + 0x0040u) & kUnaryGMask)); }
NeedWord TrsAddBReg(NeedWord w) { return static_cast<NeedWord>(w | ((w + 0x0004u) & kUnaryBMask)); }
NeedWord TrsAddFReg(NeedWord w) { return static_cast<NeedWord>(w | ((w + 0x0001u) & kUnaryFMask)); }

NeedWord NeedJoin(NeedWord a, NeedWord b) { return static_cast<NeedWord>(a | b); }
NeedWord NeedMeet(NeedWord a, NeedWord b) { return static_cast<NeedWord>(a & b); }
NeedWord NeedPlusG(NeedWord w) { return TrsAddGReg(w); }
NeedWord NeedPlusB(NeedWord w) { return TrsAddBReg(w); }
NeedWord NeedPlusF(NeedWord w) { return TrsAddFReg(w); }
NeedWord NeedAtLeastG(NeedWord w, int k) { return static_cast<NeedWord>(w | Unary(k, 6, 4)); }
NeedWord NeedAtLeastB(NeedWord w, int k) { return static_cast<NeedWord>(w | Unary(k, 2, 4)); }
NeedWord NeedAtLeastF(NeedWord w, int k) { return static_cast<NeedWord>(w | Unary(k, 0, 2)); }
int NeedGCount(NeedWord w) { return std::popcount(static_cast<unsigned>(w & kUnaryGMask)); }
int NeedBCount(NeedWord w) { return std::popcount(static_cast<unsigned>(w & kUnaryBMask)); }
int NeedFCount(NeedWord w) { return std::popcount(static_cast<unsigned>(w & kUnaryFMask)); }

#endif
