#pragma once
// The register-need word of a tree node: general registers (G, at most 4), byte registers (B, at
// most 4), floating-point slots (F) and the six specific registers the code destroys (bit 10 EAX,
// 11 EDX, 12 ECX, 13 EBX, 14 ESI, 15 EDI). The x86 build packs the counts as plain numbers and takes
// the operations from its code generator; the x64 build packs them unary (n one-bits from the low end
// of the field), so that OR is the join and AND the meet.

#include <cstdint>

using NeedWord = std::uint16_t;

enum : NeedWord {
    kNeedEAX = 0x0400,
    kNeedEDX = 0x0800,
    kNeedECX = 0x1000,
    kNeedEBX = 0x2000,
    kNeedESI = 0x4000,
    kNeedEDI = 0x8000,
    kNeedAllRegs = 0xFC00,
};

#ifdef QX_TARGET_X64
// The unary packing's fields and its G+1, B+1 and F+1.
enum : NeedWord { kUnaryFMask = 0x0003, kUnaryBMask = 0x003C, kUnaryGMask = 0x03C0 };
NeedWord TrsAddGReg(NeedWord w);
NeedWord TrsAddBReg(NeedWord w);
NeedWord TrsAddFReg(NeedWord w);
#endif

// Every call destroys EAX, EDX and ECX and needs an empty floating-point stack.
extern const NeedWord kNeedCallMark;

NeedWord NeedJoin(NeedWord a, NeedWord b);
NeedWord NeedMeet(NeedWord a, NeedWord b);
NeedWord NeedPlusG(NeedWord w);
NeedWord NeedPlusB(NeedWord w);
NeedWord NeedPlusF(NeedWord w);
NeedWord NeedAtLeastG(NeedWord w, int k);
NeedWord NeedAtLeastB(NeedWord w, int k);
NeedWord NeedAtLeastF(NeedWord w, int k);
inline NeedWord NeedWithCall(NeedWord w) { return NeedJoin(w, kNeedCallMark); }
int NeedGCount(NeedWord w);
int NeedBCount(NeedWord w);
int NeedFCount(NeedWord w);
