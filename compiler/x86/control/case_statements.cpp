// The case statement: the selector in a register and one of four dispatch shapes, a compare chain
// that walks the selector down by subtraction, a bisection on signed compares, a jump table of
// arm addresses, or a byte table of arm numbers in front of an address table. Large selections are
// cut into segments, each choosing its shape again.

#include <unordered_map>

#include "branch_records.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "condition_codes.h"
#include "control_flow.h"
#include "frame_temporaries.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "statement_start.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace x86 {

namespace {

struct CaseArm {
    Label* label;
    int index;  // from 1, in list order
};

struct CaseContext {
    int s;  // the selector's register
    Label* defaultLabel;
    std::unordered_map<const CaseBranch*, CaseArm> arms;

    Label* ArmOf(const CaseLabel* range) const { return arms.at(range->branch).label; }
    int IndexOf(const CaseLabel* range) const { return arms.at(range->branch).index; }
};

std::uint32_t CaseSpan(const CaseLabel* first, const CaseLabel* last) {
    return static_cast<std::uint32_t>(last->high) - static_cast<std::uint32_t>(first->low);
}

// The immediate of an instruction at width w, sign-extended from that width.
std::int32_t CaseImm(std::int64_t v, int w) {
    if (w == 1) return static_cast<std::int8_t>(v);
    if (w == 2) return static_cast<std::int16_t>(v);
    return static_cast<std::int32_t>(v);
}

std::uint32_t CaseWidthMask(int w) { return w == 1 ? 0xFFu : (w == 2 ? 0xFFFFu : 0xFFFFFFFFu); }

void CaseCmpImm(int s, std::int64_t value) { GenOpRegImm(7 << 3, s, static_cast<std::int32_t>(value), 4); }

// The compare chain, with the register holding selector - bias and the flags of the last
// subtraction still valid while fresh.
void CaseChain(const CaseContext& ctx, const CaseLabel* first, const CaseLabel* last, int w) {
    int s = ctx.s;
    std::int64_t bias = 0;
    bool fresh = false;
    for (const CaseLabel* r = first; r; r = r == last ? nullptr : r->next) {
        Label* arm = ctx.ArmOf(r);
        std::int64_t low = r->low;
        if (r->low != r->high) {
            std::int64_t next = std::int64_t{r->high} + 1;
            if ((static_cast<std::uint32_t>(low) & CaseWidthMask(w)) ==
                (static_cast<std::uint32_t>(next) & CaseWidthMask(w))) {
                GenBra(arm);
                fresh = false;
                continue;
            }
            AddRegConstSized(s, static_cast<std::int32_t>(bias - low), w);
            SubImmOrTest(s, CaseImm(next - low, w), w);
            GenBcc(kCcB, arm);
            bias = next;
            fresh = true;
            continue;
        }
        if (low == bias) {
            if (fresh) {
                GenBcc(kCcE, arm);
            } else {
                SubImmOrTest(s, 1, w);
                GenBcc(kCcB, arm);
                bias = low + 1;
                fresh = true;
            }
            continue;
        }
        if (low - bias == 1) {
            if (w == 4)
                GenByte(static_cast<std::uint8_t>(0x48 + HardwareReg(s)));
            else
                GenOpRegDigit(0xFE, 1 << 3, s, w);
        } else {
            SubImmOrTest(s, CaseImm(low - bias, w), w);
        }
        GenBcc(kCcE, arm);
        bias = low;
        fresh = false;
    }
    GenBra(ctx.defaultLabel);
}

// MOV r, [EBX + s*4 + table + extra]; ADD r, EBX; JMP r.
void CasePicTableJump(int s, Label* table, std::int32_t extra) {
    int r = AllocReg(cg.allRegs & ~RegBit(s));
    Gen3Bytes(0x8B, static_cast<std::uint8_t>(0x84 | RegField(r)),
              static_cast<std::uint8_t>(0x80 | (HardwareReg(s) << 3) | HardwareReg(kEBX)));
    GenLabelAddr(extra, table);
    GenOpRegReg(0x03, r, kEBX);
    Gen2Bytes(0xFF, static_cast<std::uint8_t>(0xE0 + HardwareReg(r)));
    FreeLoc(r);
}

// JMP DWORD PTR [s*4 + table + extra].
void CaseTableJump(int s, Label* table, std::int32_t extra) {
    if (cg.pic) {
        CasePicTableJump(s, table, extra);
        return;
    }
    Gen3Bytes(0xFF, 0x24, static_cast<std::uint8_t>(0x85 | (HardwareReg(s) << 3)));
    GenLabelAddr(extra, table);
}

void CaseJumpTable(const CaseContext& ctx, const CaseLabel* first, const CaseLabel* last) {
    int s = ctx.s;
    std::int64_t base = first->low;
    if (base == 1 || base == 2) base = 0;
    AddRegConst(s, static_cast<std::int32_t>(-base));
    CaseCmpImm(s, std::int64_t{last->high} - base);
    GenBcc(kCcA, ctx.defaultLabel);
    Label* table = NewLabel();
    CaseTableJump(s, table, 0);
    SetLabel(table);
    const CaseLabel* r = first;
    for (std::int64_t v = base; v <= last->high; ++v) {
        while (r && r != last && r->high < v) r = r->next;
        GenLabelAddr(0, r->low <= v && v <= r->high ? ctx.ArmOf(r) : ctx.defaultLabel);
    }
}

void CaseSegment(const CaseContext& ctx, const CaseLabel* first, const CaseLabel* last, int n);

void CaseBisection(const CaseContext& ctx, const CaseLabel* first, const CaseLabel* last, int n) {
    if (n < 4) CgInternal(kCgCaseBisection);
    const CaseLabel* before = nullptr;
    const CaseLabel* mid = first;
    for (int i = 0; i < n / 2; ++i) {
        before = mid;
        mid = mid->next;
    }
    CaseCmpImm(ctx.s, mid->low);
    Label* upper = NewLabel();
    if (mid->low == mid->high) {
        GenBcc(kCcG, upper);
        GenBcc(kCcE, ctx.ArmOf(mid));
        CaseSegment(ctx, first, before, n / 2);
        SetLabel(upper);
        CaseSegment(ctx, mid->next, last, n - n / 2 - 1);
    } else {
        GenBcc(kCcGE, upper);
        CaseSegment(ctx, first, before, n / 2);
        SetLabel(upper);
        CaseSegment(ctx, mid, last, n - n / 2);
    }
}

void CaseSegment(const CaseContext& ctx, const CaseLabel* first, const CaseLabel* last, int n) {
    if (n <= 4)
        CaseChain(ctx, first, last, 4);
    else if (std::uint64_t{4} * static_cast<std::uint64_t>(n) < CaseSpan(first, last))
        CaseBisection(ctx, first, last, n);
    else
        CaseJumpTable(ctx, first, last);
}

void CaseTwoLevelTable(const CaseContext& ctx, const CaseLabel* first, const CaseLabel* last, int armCount) {
    int s = ctx.s;
    std::int64_t base = first->low;
    if (base >= 1 && base <= 4) base = 0;
    AddRegConst(s, static_cast<std::int32_t>(-base));
    std::int64_t top = std::int64_t{last->high} - base;
    CaseCmpImm(s, top);
    GenBcc(kCcA, ctx.defaultLabel);
    if (cg.pic) GenOpRegReg(0x03, s, kEBX);
    Label* bytes = NewLabel();
    std::uint8_t modrm = static_cast<std::uint8_t>(0x80 | RegField(s) | HardwareReg(s));
    if (!(RegBit(s) & kByteRegs) || CgOptimizing()) {
        Gen3Bytes(0x0F, 0xB6, modrm);
        GenLabelAddr(0, bytes);
    } else {
        Gen2Bytes(0x8A, modrm);
        GenLabelAddr(0, bytes);
        if (top >= 256 || cg.pic) GenOpRegImm(4 << 3, s, 255, 4);
    }
    CaseTableJump(s, bytes, static_cast<std::int32_t>(top + 1));
    SetLabel(bytes);
    const CaseLabel* r = first;
    for (std::int64_t v = 0; v <= top; ++v) {
        std::int64_t value = v + base;
        while (r && r != last && r->high < value) r = r->next;
        GenByte(static_cast<std::uint8_t>(r->low <= value && value <= r->high ? ctx.IndexOf(r) : 0));
    }
    GenLabelAddr(0, ctx.defaultLabel);
    std::vector<Label*> byIndex(static_cast<std::size_t>(armCount) + 1, nullptr);
    for (const auto& [branch, arm] : ctx.arms) byIndex[static_cast<std::size_t>(arm.index)] = arm.label;
    for (int i = 1; i <= armCount; ++i) GenLabelAddr(0, byIndex[static_cast<std::size_t>(i)]);
}

}  // namespace

void GenCase(Node* node, std::uint32_t) {
    if (TempMark() != 0) CgInternal(kCgTempsInUse);
    Node* selectorStmt = node->op1;
    BeginStatement(selectorStmt);
    int ranges = 0;
    const CaseLabel* last = nullptr;
    for (const CaseLabel* r = node->caseLabels; r; r = r->next) {
        ++ranges;
        last = r;
    }
    int armCount = 0;
    for (const CaseBranch* b = node->cs.branches; b; b = b->next) ++armCount;

    Node* selector = selectorStmt->op1;
    if (NodeSize(selector) < 4 && ranges > 4) {
        Node* widened = Cast(selector, StdType(kStdInteger));
        if (widened != selector && !IsSymbolLeaf(widened)) SetNeed(widened, NeedOf(selector));
        selector = widened;
    }
    int w = NodeSize(selector);
    CaseContext ctx{};
    ctx.s = GenToReg(selector, w == 1 ? kByteRegs : cg.allRegs);
    ReleaseTemps(0);
    ctx.defaultLabel = NewLabel();
    Label* end = NewLabel();
    int index = 0;
    for (const CaseBranch* b = node->cs.branches; b; b = b->next) ctx.arms[b] = CaseArm{NewLabel(), ++index};

    const CaseLabel* first = node->caseLabels;
    if (!first) {
        GenBra(ctx.defaultLabel);
    } else if (ranges <= 4) {
        CaseChain(ctx, first, last, w);
    } else {
        std::uint32_t span = CaseSpan(first, last);
        auto a = static_cast<std::uint64_t>(armCount);
        if (armCount <= 255 && span > 2 * a && span < 5 * static_cast<std::uint64_t>(ranges))
            CaseTwoLevelTable(ctx, first, last, armCount);
        else
            CaseSegment(ctx, first, last, ranges);
    }
    FreeLoc(ctx.s);

    for (const CaseBranch* b = node->cs.branches; b; b = b->next) {
        SetLabel(ctx.arms.at(b).label);
        if (b->stmt) GenStatement(b->stmt);
        GenBra(end);
    }
    SetLabel(ctx.defaultLabel);
    if (node->op2) GenStatement(node->op2);
    SetLabel(end);
}

}  // namespace x86
