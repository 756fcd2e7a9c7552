// The real operators on the x87 stack.

#include "real_arithmetic.h"

#include "code_emitters.h"
#include "codegen_state.h"
#include "conditions.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "locations.h"
#include "node_dispatch.h"
#include "options.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "statement_start.h"
#include "tree_nodes.h"
#include "x87_operations.h"

namespace x86 {

namespace {

// ModR/M reg fields of the x87 arithmetic group, memory form and popping register form, in the
// normal order (top op operand) and the reversed one (operand op top).
struct RealFields {
    int mem, pop, memReversed, popReversed;
};
RealFields RealFieldsOf(int kind) {
    switch (kind) {
        case kNodeAddReal: return {0 << 3, 0 << 3, 0 << 3, 0 << 3};
        case kNodeSubReal: return {4 << 3, 5 << 3, 5 << 3, 4 << 3};
        case kNodeRealMul: return {1 << 3, 1 << 3, 1 << 3, 1 << 3};
        case kNodeRealDiv: return {6 << 3, 7 << 3, 7 << 3, 6 << 3};
        default: CgInternal(kCgRealOpKind);
    }
}

bool IsRealVarSlot(int c) { return c >= kLocFpuSlot && c < kLocCount; }

bool SafeDivideOn() { return compOptions.switches['U' - 'A'] != 0; }

}  // namespace

void GenRealOp(Node* node, std::uint32_t) {
    int mark = TempMark();
    int report = 0;
    RealFields f = RealFieldsOf(node->kind);
    Node* operand = FpuCompareOperands(node->op1, node->op2, &report);
    bool reversed = (report & kFpuExchanged) != 0;
    if (node->kind == kNodeRealDiv && SafeDivideOn()) {
        if (report & kFpuSameValue) {
            Gen2Bytes(0xD9, 0xC0);
            cg.fpuDepth += 1;
        } else if (LocOf(operand) != kLocFpuTop) {
            FpuLoad(operand);
        }
        CallHelper(reversed ? "@FSafeDivideR" : "@FSafeDivide");
        cg.fpuDepth -= 1;
    } else if (report & kFpuSameValue) {
        FpuOpST(f.mem);
    } else {
        FpuOp(reversed ? f.memReversed : f.mem, reversed ? f.popReversed : f.pop, operand);
    }
    if (!(report & kFpuSameValue)) FreeLoc(LocOf(operand));
    SetLoc(node, kLocFpuTop);
    ReleaseTemps(mark);
}

void GenNegReal(Node* node, std::uint32_t) {
    FpuLoadValue(node->op1);
    Gen2Bytes(0xD9, 0xE0);
    SetLoc(node, kLocFpuTop);
}

void GenRealAsgop(Node* node, std::uint32_t) {
    int mark = TempMark();
    bool wanted = NodeTypeOf(node) != VoidType();
    if (!wanted) BeginStatement(node);
    Node* dest = node->op1;
    Node* value = StripRealCasts(node->op2);
    // The memory form computes destination op value with the value on the top; the register form
    // serves a destination loaded onto the top; the register variable's form writes
    // ST(i) := ST(i) op ST(0).
    int memField = 0, regField = 0, varField = 0;
    switch (node->kind) {
        case kNodeAsgAddReal:
        case 109: break;
        case 106:
        case kNodePDecReal:
            memField = 5 << 3;
            regField = 4 << 3;
            varField = 5 << 3;
            break;
        case 107: memField = regField = varField = 1 << 3; break;
        case 108:
            memField = 7 << 3;
            regField = 6 << 3;
            varField = 7 << 3;
            break;
        default: CgInternal(kCgRealAsgopKind);
    }
    GenRealOperands(dest, value);
    int c = LocOf(dest);
    if (IsRealVarSlot(c)) {
        int i = (c - kLocFpuSlot) + cg.fpuDepth - cg.fpuVarSlots;
        Gen2Bytes(0xDE, static_cast<std::uint8_t>(0xC0 + varField + i));
        cg.fpuDepth -= 1;
        // As a value the new contents of the variable, copied onto the top.
        if (wanted) {
            Gen2Bytes(0xD9, static_cast<std::uint8_t>(0xC0 + i - 1));
            cg.fpuDepth += 1;
        }
    } else {
        FpuOp(memField, regField, dest);
        FpuStore(dest, wanted);
        FreeLoc(c);
    }
    SetLoc(node, kLocFpuTop);
    ReleaseTemps(mark);
}

void InstallRealArithmetic() {
    for (int kind = kNodeAddReal; kind <= kNodeRealDiv; ++kind) SetGenProc(kind, GenRealOp);
    SetGenProc(kNodeNegReal, GenNegReal);
    for (int kind = kNodeAsgAddReal; kind <= kNodePDecReal; ++kind) SetGenProc(kind, GenRealAsgop);
}

}  // namespace x86
