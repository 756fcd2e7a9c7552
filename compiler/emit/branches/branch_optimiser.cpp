// Threading, removing and shortening a routine's jumps, and rewriting its code.

#include "branch_optimiser.h"

#include <cstring>

#include "branch_records.h"
#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "line_numbers.h"
#include "no_op_fill.h"
#include "unit_code_tables.h"

namespace {

enum : std::int32_t {
    kMsgLoopOutOfRange = ErrId(202),  // E2120
};

constexpr int kThreadSteps = 100;

BranchRec* Records() { return BranchRecords(); }
std::int32_t Count() { return BranchRecordCount(); }

std::int32_t IndexOf(const Label* label) { return label->recordOffset / static_cast<std::int32_t>(sizeof(BranchRec)); }

bool FitsByte(std::int64_t d) { return d >= -128 && d <= 127; }

std::int32_t BranchAlignUp(std::int32_t v, std::int32_t alignment) {
    return alignment > 1 ? (v + alignment - 1) / alignment * alignment : v;
}

std::int32_t StoredPad(const BranchRec& r) {
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(r.target));
}

// The record after i, passing records that hold no code and that nothing refers to.
std::int32_t NextFilled(std::int32_t i) {
    std::int32_t n = i + 1;
    while (n < Count() && Records()[n].len == 0 && Records()[n].refCount == 0 && Records()[n].kind != braProcEnd) ++n;
    return n;
}

void Drop(BranchRec& r, std::uint8_t kind, std::int32_t* removed, std::int32_t bytes) {
    r.kind = kind;
    r.len = 0;
    *removed += bytes;
}

// Inside a routine the x86 code generator keeps live line records; the x64 build's are plain ones.
// Both begin with the line delta and the offset delta.
#ifdef QX_TARGET_X86
constexpr std::int32_t kRoutineLineRecord = sizeof(LiveLineRecord);
#else
constexpr std::int32_t kRoutineLineRecord = sizeof(LineRecord);
#endif

// The lines recorded between a conditional jump and the jump it takes over join the line behind
// that jump.
void FoldLines(const BranchRec& r, const BranchRec& n) {
    OutTab& lines = objOutState.tabs[kTabLines];
    if (r.lineIndex == n.lineIndex || n.lineIndex + kRoutineLineRecord > TabFill(lines)) return;
    auto* at = reinterpret_cast<LineRecord*>(lines.base + n.lineIndex);
    if (at->offset <= 4) return;
    for (std::int32_t i = r.lineIndex; i < n.lineIndex; i += kRoutineLineRecord) {
        auto* l = reinterpret_cast<LineRecord*>(lines.base + i);
        at->line = static_cast<std::int16_t>(at->line + l->line);
        l->line = 0;
    }
}

// A branch to a label that is directly followed by a jump goes to that jump's target instead,
// and so on along the chain; a conditional jump follows only jumps of its own condition.
void Thread(BranchRec& r) {
    Label* target = LabelOf(r);
    BranchRec* l = LabelRecord(target);
    if (l->len != 0) return;
    --l->refCount;
    for (int counter = kThreadSteps;;) {
        std::int32_t j = IndexOf(target);
        while (j < Count() && Records()[j].kind == braLabel && Records()[j].len == 0) ++j;
        if (j >= Count()) break;
        const BranchRec& x = Records()[j];
        bool follows = x.kind == braBra || (x.kind == braBcc && x.param == r.param);
        if (!follows || --counter < 0) break;
        target = LabelOf(x);
    }
    r.target = target;
    ++LabelRecord(target)->refCount;
}

void Add(std::uint8_t* at, int bytes, std::int64_t v) {
    std::uint64_t field = 0;
    for (int i = 0; i < bytes; ++i) field |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    field += static_cast<std::uint64_t>(v);
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(field >> (8 * i));
}

void Put32(std::uint8_t* at, std::int64_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
}

}  // namespace

void OptBranches(std::int32_t removed) {
    for (std::int32_t i = 0; i < Count(); ++i)
        if (Records()[i].kind <= kLastBranchKind && LabelOf(Records()[i])->recordOffset == 0) return;
    for (std::int32_t i = 0; i < Count(); ++i)
        if (Records()[i].kind <= kLastBranchKind) ++LabelRecord(LabelOf(Records()[i]))->refCount;
    for (std::int32_t i = 0; i < Count(); ++i) {
        BranchRec& r = Records()[i];
        if (r.kind == braProcEnd) break;
        if (r.kind == braLabel) {
            LabelOf(r)->offset -= removed;
            continue;
        }
        if (r.kind > kLastBranchKind) continue;
        std::int32_t li = IndexOf(LabelOf(r));
        if (r.kind == braBcc && r.len == 6) {
            std::int32_t ni = NextFilled(i);
            BranchRec& n = Records()[ni];
            if (n.kind == braBra && n.len == 5 && li == ni + 1) {
                // A conditional jump over a jump: the jump's target on the other condition.
                r.param ^= 1;
                r.target = n.target;
                FoldLines(r, n);
                Drop(n, braDroppedBra, &removed, 5);
                --Records()[li].refCount;
            } else if (li > i && li <= ni) {
                Drop(r, braDroppedBcc, &removed, 6);
                --Records()[li].refCount;
            } else {
                Thread(r);
            }
        } else if (r.kind == braBra && r.len == 5) {
            std::int32_t ni = NextFilled(i);
            BranchRec& n = Records()[ni];
            if (n.kind == braBra && n.len == 5) {
                // Nothing reaches the second jump.
                if (li == ni + 1) {
                    Drop(r, braDroppedBra, &removed, 5);
                    --Records()[li].refCount;
                }
                --LabelRecord(LabelOf(n))->refCount;
                Drop(n, braDroppedBra, &removed, 5);
            } else if (li > i && li <= ni) {
                Drop(r, braDroppedBra, &removed, 5);
                --Records()[li].refCount;
            } else if (const BranchRec& l = Records()[li];
                       l.len <= 3 && li + 1 < Count() &&
                       (Records()[li + 1].kind == braProcEnd || Records()[li + 1].kind == braConstPool)) {
                std::int32_t si = i + 1;
                while (si < Count() && Records()[si].len == 0 && Records()[si].kind == braLabel) ++si;
                if (si < li) {
                    // The jump to the routine's short exit becomes a copy of it.
                    removed += 5 - l.len;
                    r.kind = braTail;
                    r.len = l.len;
                } else {
                    Thread(r);
                }
            } else {
                Thread(r);
            }
        } else if (r.kind >= braProcRel64) {
            Thread(r);
        }
    }
}

std::int32_t CalcDistanceAligned(std::int32_t blockStart, std::int32_t pos, const BranchRec* record,
                                 std::int32_t longLen, std::int32_t shortLen, bool* crossesAlign) {
    *crossesAlign = false;
    std::int64_t g = static_cast<std::int64_t>(pos) + record->len - longLen + shortLen;
    const Label* label = LabelOf(*record);
    for (std::int32_t i = static_cast<std::int32_t>(record - Records()) + 1; i < Count(); ++i) {
        const BranchRec& r = Records()[i];
        if (r.kind == braLabel && LabelOf(r) == label) return static_cast<std::int32_t>(g - (pos + shortLen));
        if (r.kind == braConstPool) {
            g = blockStart + BranchAlignUp(static_cast<std::int32_t>(g - blockStart), 4) + r.len;
        } else if (r.kind == braAlign) {
            auto rel = static_cast<std::int32_t>(g - blockStart);
            std::int32_t pad = BranchAlignUp(rel, r.param) - rel;
            g += pad + (r.len - StoredPad(r));
            *crossesAlign = true;
        } else {
            g += r.len;
        }
    }
    InternalError("O", kONoAlignedTarget);
}

void OptDistances(std::int32_t blockStart, std::int32_t start) {
    for (bool changed = true; changed;) {
        changed = false;
        std::int32_t pos = start;
        std::int32_t shrunk = 0;
        for (std::int32_t i = 0; i < Count(); ++i) {
            BranchRec& r = Records()[i];
            bool conditional = r.kind == braBcc;
            if (conditional || r.kind == braBra) {
                std::int32_t longLen = conditional ? 6 : 5;
                std::int32_t d = LabelOf(r)->offset - pos - 2;
                bool crosses = false;
                if (d > 0) {
                    if (objOutState.hasAlign)
                        d = CalcDistanceAligned(blockStart, pos, &r, longLen, 2, &crosses);
                    else
                        d = d - shrunk - (longLen - 2);
                }
                if (!crosses && FitsByte(d)) {
                    std::int32_t saved = d == 0 ? longLen : longLen - 2;
                    r.kind = d == 0 ? (conditional ? braDroppedBcc : braDroppedBra)
                                    : (conditional ? braShortBcc : braShortBra);
                    r.len -= saved;
                    shrunk += saved;
                    changed = true;
                }
            } else if (r.kind == braLabel) {
                LabelOf(r)->offset = pos;
            } else if (r.kind == braConstPool) {
                pos = blockStart + BranchAlignUp(pos - blockStart, 4);
                LabelOf(r)->offset = pos;
            } else if (r.kind == braAlign) {
                std::int32_t rel = pos - blockStart;
                std::int32_t pad = BranchAlignUp(rel, r.param) - rel;
                std::int32_t stored = StoredPad(r);
                if (pad != stored) {
                    r.len -= stored - pad;
                    shrunk += stored - pad;
                    r.target = reinterpret_cast<void*>(static_cast<std::intptr_t>(pad));
                    changed = true;
                }
            }
            pos += r.len;
        }
    }
}

// src and dst are code offsets (the table may move while a constant pool is padded); pos is
// dst's offset, where the rewritten routine stands.
void ShrinkCode(std::int32_t blockStart, std::int32_t start) {
    OutTab& code = objOutState.tabs[kTabCode];
    OutTab& fixups = objOutState.tabs[kTabFixups];
    OutTab& lines = objOutState.tabs[kTabLines];
    std::int32_t src = start;
    std::int32_t dst = start;
    std::int32_t grown = 0;  // bytes the table grew by to make room for padding
    for (std::int32_t i = 0; i < Count(); ++i) {
        BranchRec& r = Records()[i];
        std::int32_t pos = dst;
        std::int32_t k = 0;
        const Label* label = r.kind <= kLastBranchKind || r.kind == braConstPool ? LabelOf(r) : nullptr;
        switch (r.kind) {
            case braDroppedBcc: k = 6; break;
            case braDroppedBra: k = 5; break;
            case braBcc: {
                std::uint8_t* at = code.base + src;
                at[0] = 0x0F;
                at[1] = static_cast<std::uint8_t>(0x80 + r.param);
                Put32(at + 2, static_cast<std::int64_t>(label->offset) - pos - 6);
                break;
            }
            case braShortBcc:
                k = 4;
                code.base[src + 4] = static_cast<std::uint8_t>(0x70 + r.param);
                code.base[src + 5] = static_cast<std::uint8_t>(label->offset - pos - 2);
                break;
            case braBra:
                code.base[src] = 0xE9;
                Put32(code.base + src + 1, static_cast<std::int64_t>(label->offset) - pos - 5);
                break;
            case braShortBra:
                k = 3;
                code.base[src + 3] = 0xEB;
                code.base[src + 4] = static_cast<std::uint8_t>(label->offset - pos - 2);
                break;
            case braJcx: {
                std::int64_t d = static_cast<std::int64_t>(label->offset) - pos - 2;
                if (!FitsByte(d)) Error(kMsgLoopOutOfRange);
                code.base[src] = static_cast<std::uint8_t>(r.param);
                code.base[src + 1] = static_cast<std::uint8_t>(d);
                break;
            }
            case braPCDisp8:
            case braPCDisp16:
            case braPCDisp24:
            case braPCDisp32:
                Add(code.base + src, r.kind - braPCDisp8 + 1, static_cast<std::int64_t>(label->offset) - pos);
                break;
            case braProcRel32: Add(code.base + src, 4, static_cast<std::int64_t>(label->offset) - blockStart); break;
            case braProcRel64: Add(code.base + src, 8, static_cast<std::int64_t>(label->offset) - blockStart); break;
            case braProcStart: k = r.param; break;
            case braTail:
                k = 5 - r.len;
                std::memmove(code.base + src + k, code.base + objOutState.tailOffset, static_cast<std::size_t>(r.len));
                break;
            case braConstPool: {
                std::int32_t n = label->offset - pos;
                if (n > src - dst) {
                    // Too few bytes were saved before the pool to pad it in place: the rest of the
                    // routine moves up first.
                    std::int32_t extra = n - (src - dst);
                    std::int32_t end = TabFill(code);
                    CodeAlloc(extra);
                    std::memmove(code.base + src + extra, code.base + src, static_cast<std::size_t>(end - src));
                    src += extra;
                    grown += extra;
                }
                std::memset(code.base + dst, 0, static_cast<std::size_t>(n > 0 ? n : 0));
                dst += n;
                k = -n;
                break;
            }
            case braAlign: {
                std::int32_t rel = pos - blockStart;
                std::int32_t pad = BranchAlignUp(rel, r.param) - rel;
                k = (r.param - 1) - pad;
                FillNop(code.base + src + k, pad, r.fillFlag);
                break;
            }
            case braProcEnd: {
                std::int32_t removed = src - dst - grown;
                code.fill = code.base + dst;
                objOutState.lastFixupOffset -= removed;
                objOutState.lastLineOffset -= removed;
                return;
            }
            default: break;
        }
        src += r.kind == braConstPool ? 0 : k;
        if (k != 0) {
            // The first fixup and line record behind the record move with the code: the later
            // ones count from them.
            if (r.fixupIndex < TabFill(fixups)) {
                auto* f = reinterpret_cast<FixupRecord*>(fixups.base + r.fixupIndex);
                std::uint32_t delta = (f->deltaAndKind & 0xFFFFFF) - static_cast<std::uint32_t>(k);
                f->deltaAndKind = (f->deltaAndKind & 0xFF000000u) | (delta & 0xFFFFFF);
            } else {
                objOutState.lastFixupOffset += k;
            }
            if (r.lineIndex < TabFill(lines)) {
                auto* l = reinterpret_cast<LineRecord*>(lines.base + r.lineIndex);
                l->offset = static_cast<std::uint16_t>(l->offset - k);
            } else {
                objOutState.lastLineOffset += k;
            }
        }
        if (r.len > 0) std::memmove(code.base + dst, code.base + src, static_cast<std::size_t>(r.len));
        src += r.len;
        dst += r.len;
    }
}
