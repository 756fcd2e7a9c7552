// Abs and Sqr of reals on the x87 stack, of Int64 in EDX:EAX and of integers in EAX, and Round and
// Trunc through the run-time routines that take the value from the x87 stack.

#include "intrinsics.h"

#include "branch_records.h"
#include "calls.h"
#include "casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "qword_operations.h"
#include "real_operands.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "stack_operations.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

constexpr int kAbsCondGE = 13;
constexpr std::uint32_t kSquareEdxEax = RegBit(kEAX) | RegBit(kEDX);

int ResultFormOf(Node* node) {
    TypeRecord* t = NodeTypeOf(node);
    return t ? static_cast<int>(t->form) : static_cast<int>(kFormInteger);
}

// The x87 top is the node's value.
void ResultOnFpuTop(Node* node) {
    SetLoc(node, kLocFpuTop);
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
}

// The argument as 32 bits in EAX (sign- or zero-extended from a narrower type).
void ArgWidenedIntoEax(Node* arg) {
    if (NodeSize(arg) >= 4) {
        GenToReg(arg, RegBit(kEAX));
        return;
    }
    AllocReg(RegBit(kEAX));
    LoadWidened(kEAX, arg, IsSignedType(NodeTypeOf(arg)));
}

}  // namespace

void GenAbs(Node* node, Node* arg) {
    int form = ResultFormOf(node);
    if (form == kFormReal) {
        FpuLoadValue(arg);
        Gen2Bytes(0xD9, 0xE1);  // fabs
        ResultOnFpuTop(node);
        return;
    }
    bool check = (node->nodeFlags & kNodeOverflowCheck) != 0;
    if (form == kFormInt64) {
        int p = GenToPair(arg, kSquareEdxEax);
        int high = PairHigh(p);
        Label* done = NewLabel();
        GenOpRegReg(0x85, high, high);
        GenBcc(kAbsCondGE, done);
        NegatePair(p, check, node->type);
        SetLabel(done);
        SetLoc(node, p);
        return;
    }
    ArgWidenedIntoEax(arg);
    AllocReg(RegBit(kEDX));
    GenByte(0x99);                  // cdq: EDX = the sign
    GenOpRegReg(0x33, kEAX, kEDX);  // xor eax, edx
    GenOpRegReg(0x2B, kEAX, kEDX);  // sub eax, edx: overflows for the most negative value only
    FreeLoc(kEDX);
    if (check) GenOverflowCheck(node->type);
    SetLoc(node, kEAX);
}

void GenSqr(Node* node, Node* arg) {
    int form = ResultFormOf(node);
    if (form == kFormReal) {
        FpuLoadValue(arg);
        Gen2Bytes(0xD8, 0xC8);  // fmul st(0), st(0)
        ResultOnFpuTop(node);
        return;
    }
    if (form == kFormInt64) {
        int p = GenToPair(arg, kSquareEdxEax);
        PushReg(PairHigh(p));
        PushReg(PairLow(p));
        CallHelper("@_llmul");  // EDX:EAX times the pushed copy, which it removes
        cg.stackAdjust += 8;
        SetLoc(node, kLocPairEdxEax);
        return;
    }
    ArgWidenedIntoEax(arg);
    AllocReg(RegBit(kEDX));
    GenOpRegDigit(0xF6, 5 << 3, kEAX, 4);  // imul eax
    FreeLoc(kEDX);
    SetLoc(node, kEAX);
}

void GenRoundTrunc(Node* node, Node* arg, bool round) {
    CallRealHelper(round ? "@Round" : "@Trunc", arg, node);
    // The routine takes the value off the x87 stack and answers in EDX:EAX.
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = nullptr;
    cg.fpuDepth -= 1;
    ReleaseCallRegs();
    AllocReg(RegBit(kEAX));
    AllocReg(RegBit(kEDX));
    SetLoc(node, kLocPairEdxEax);
}

}  // namespace x86
