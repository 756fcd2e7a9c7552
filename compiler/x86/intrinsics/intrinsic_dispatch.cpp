// The intrinsic call node's handler: the routine's number picks its expansion; SetLength, Default
// and the return-address pair are expanded here.

#include "intrinsics.h"

#include "calls.h"
#include "code_emitters.h"
#include "default_into.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "instruction_forms.h"
#include "locations.h"
#include "node_dispatch.h"
#include "ordinal_operators.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "standard_routine_ids.h"
#include "standard_routine_queries.h"
#include "statement_start.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// SetLength of a dynamic array (of one or more dimensions): the lengths pushed, the array's address
// in EAX, their number in ECX and the array's type information in EDX.
void GenSetLengthCall(Node* node) {
    BeginStatement(node);
    Node* list = node->op2;
    if (!list || IsSymbolLeaf(list) || list->kind != kNodeArg) CgInternal(kCgStdCallSetLengthArray);
    Node* array = list->op1;
    int n = PushArgList(list->op2);
    if (IsSymbolLeaf(array) || array->kind != kNodeAddressOf) CgInternal(kCgStdCallSetLengthArray);
    GenToReg(array, RegBit(kEAX));
    GenByteLong(0xB9, static_cast<std::uint32_t>(n));
    LoadTypeInfo(kEDX, NodeTypeOf(array->op1));
    CallHelper("@DynArraySetLength");
    FreeLoc(kEAX);
    ReleaseCallRegs();
    AddRegConst(kESP, 4 * n);
    cg.stackAdjust += 4 * n;
}

// The return address stands at [EBP+4]; its address is EBP+4.
void GenReturnAddressCall(Node* node, std::uint32_t regs, bool address) {
    node->kind = kNodeEmpty;
    SetLoc(node, kLocDisp + kEBP);
    SetDisp(node, 4);
    SetScale(node, 0);
    if (!address) return;
    std::uint32_t set = regs & cg.freeRegs & cg.allRegs ? regs & cg.allRegs : cg.allRegs;
    int r = AllocReg(set);
    GenLea(r, kEBP, -1, 0, 4);
    SetLoc(node, r);
}

bool IsFpuBuiltInId(std::int32_t id) { return id >= kStdRoutineBuiltInArcTan && id <= kStdRoutineBuiltInTan; }

}  // namespace

Node* StdCallArg(Node* list, int index) {
    for (; list && !IsSymbolLeaf(list) && list->kind == kNodeArg; list = list->op2, --index)
        if (index == 0) return list->op1;
    return index == 0 ? list : nullptr;
}

int PushArgList(Node* list) {
    if (!list) return 0;
    if (IsSymbolLeaf(list) || list->kind != kNodeArg) {
        PushArg(list);
        return 1;
    }
    int n = PushArgList(list->op2);
    PushArg(list->op1);
    return n + 1;
}

bool IsInlineStdCall(Node* node) {
    std::int32_t id = StdCallRoutineId(node);
    switch (id) {
        case kStdRoutineAbs:
        case kStdRoutineSqr:
        case kStdRoutineRound:
        case kStdRoutineTrunc:
        case kStdRoutineSetLength:
        case kStdRoutineReturnAddress:
        case kStdRoutineAddressOfReturnAddress:
        case kStdRoutineAtomicCmpExchange:
        case kStdRoutineMemoryBarrier: return true;
        case kStdRoutineDefault: return node->type != nullptr;
        // The exchange and the addition are made for 1, 2 and 4 bytes.
        case kStdRoutineAtomicExchange:
        case kStdRoutineAtomicIncrement:
        case kStdRoutineAtomicDecrement: return node->type && node->type->size <= 4;
        default: return IsFpuBuiltInId(id);
    }
}

void GenCallStd(Node* node, std::uint32_t regs) {
    std::int32_t id = StdCallRoutineId(node);
    Node* args = node->op2;
    switch (id) {
        case kStdRoutineAbs: GenAbs(node, StdCallArg(args, 0)); return;
        case kStdRoutineSqr: GenSqr(node, StdCallArg(args, 0)); return;
        case kStdRoutineRound:
        case kStdRoutineTrunc: GenRoundTrunc(node, StdCallArg(args, 0), id == kStdRoutineRound); return;
        case kStdRoutineSetLength: GenSetLengthCall(node); return;
        case kStdRoutineDefault:
            MakeTempNode(node);
            GenDefaultInto(node->type, node);
            return;
        case kStdRoutineReturnAddress: GenReturnAddressCall(node, regs, false); return;
        case kStdRoutineAddressOfReturnAddress: GenReturnAddressCall(node, regs, true); return;
        case kStdRoutineAtomicCmpExchange: GenAtomicCmpExchange(node, args); return;
        case kStdRoutineAtomicExchange: GenAtomicExchange(node, args, regs); return;
        case kStdRoutineAtomicIncrement:
        case kStdRoutineAtomicDecrement: GenAtomicAdd(node, args, regs); return;
        case kStdRoutineMemoryBarrier: GenMemoryBarrier(node); return;
        default:
            if (IsFpuBuiltInId(id)) {
                GenBuiltInFpu(node);
                return;
            }
            CgInternal(kCgStdCallRoutine);
    }
}

void InstallIntrinsics() { SetGenProc(kNodeCallStd, GenCallStd); }

}  // namespace x86
