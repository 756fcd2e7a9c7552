// The x87 built-in functions: the argument loaded onto the x87 stack (ArcTan2's Y, then X) and
// the function's instructions, the result left on the top.

#include "intrinsics.h"

#include <array>

#include "code_emitters.h"
#include "codegen_state.h"
#include "locations.h"
#include "real_operands.h"
#include "standard_routine_ids.h"
#include "standard_routine_queries.h"
#include "tree_nodes.h"

namespace x86 {

namespace {

struct FpuBuiltIn {
    std::int32_t id;
    std::array<std::uint8_t, 6> bytes;
    int count;
};

// fld1 / fldln2 / fldlg2 push the constant a logarithm scales by, fxch puts the argument on top
// for fyl2x, fptan pushes a 1.0 that fstp st(0) drops.
constexpr FpuBuiltIn kFpuBuiltIns[] = {
    {kStdRoutineBuiltInArcTan, {0xD9, 0xE8, 0xD9, 0xF3}, 4},
    {kStdRoutineBuiltInArcTan2, {0xD9, 0xF3}, 2},
    {kStdRoutineBuiltInCos, {0xD9, 0xFF}, 2},
    {kStdRoutineBuiltInLn, {0xD9, 0xED, 0xD9, 0xC9, 0xD9, 0xF1}, 6},
    {kStdRoutineBuiltInLnXPlus1, {0xD9, 0xED, 0xD9, 0xC9, 0xD9, 0xF9}, 6},
    {kStdRoutineBuiltInLog10, {0xD9, 0xEC, 0xD9, 0xC9, 0xD9, 0xF1}, 6},
    {kStdRoutineBuiltInLog2, {0xD9, 0xE8, 0xD9, 0xC9, 0xD9, 0xF1}, 6},
    {kStdRoutineBuiltInSin, {0xD9, 0xFE}, 2},
    {kStdRoutineBuiltInSqrt, {0xD9, 0xFA}, 2},
    {kStdRoutineBuiltInTan, {0xD9, 0xF2, 0xDD, 0xD8}, 4},
};

}  // namespace

void GenBuiltInFpu(Node* node) {
    std::int32_t id = StdCallRoutineId(node);
    const FpuBuiltIn* builtIn = nullptr;
    for (const FpuBuiltIn& b : kFpuBuiltIns)
        if (b.id == id) builtIn = &b;
    if (!builtIn) CgInternal(kCgStdCallRoutine);
    FpuLoadValue(StdCallArg(node->op2, 0));
    if (id == kStdRoutineBuiltInArcTan2) {
        FpuLoadValue(StdCallArg(node->op2, 1));
        // fpatan takes Y from st(1) and X from st(0) and leaves one value.
        if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = nullptr;
        cg.fpuDepth -= 1;
    }
    GenBlock(builtIn->bytes.data(), builtIn->count);
    SetLoc(node, kLocFpuTop);
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
}

}  // namespace x86
