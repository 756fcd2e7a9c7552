// Argument positions and result passing of calls into the debuggee.

#include "debuggee_call_arguments.h"

#include <cstring>

#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "managed_types.h"
#include "routine_flags.h"
#include "symbol.h"
#include "type_records.h"

namespace {

// Internal errors of calls into the debuggee (tag "B").
enum : int {
    kBResultWithoutType = 1651,
};

// Symbol kind of an explicit result parameter.
constexpr std::uint8_t kSymResultParam = 3;

constexpr std::int32_t kIntArgRegs[kArgRegPositions] = {1, 2, 8, 9};

}  // namespace

std::int32_t AllocateNextArgRegx64(std::int32_t previous, std::int32_t* counter) {
    std::int32_t used = (*counter)++;
    if (used >= kArgRegPositions) return kArgRegNone;
    if (previous == kArgRegNone) return kIntArgRegs[0];
    if (previous == kArgFloatStart) return kArgFirstFloatReg;
    for (std::int32_t i = 0; i + 1 < kArgRegPositions; ++i) {
        if (previous == kIntArgRegs[i]) return kIntArgRegs[i + 1];
        if (previous == kArgFirstFloatReg + i) return kArgFirstFloatReg + i + 1;
    }
    return kArgRegNone;
}

int EvalHasResultParameter(TypeRecord* procType) {
    if (procType->proc.callConv == kCallSafecall) return 1;
    TypeRecord* result = procType->proc.resultType;
    if (result->form == kFormInstantiated) {
        result = UnderlyingType(result);
        if (!result) InternalError("B", kBResultWithoutType);
    }
    std::int32_t size = result->size;
    if (size == 3 || size == 5 || size == 6 || size == 7 || size > 8) return 1;
    if (size == 0 && result->form != kFormUntyped) return 1;
    if (result->form == kFormShortString) return 1;
    return MustDestroy(result) ? 1 : 0;
}

int EvalHasResPtr(TypeRecord* procType) {
    TypeRecord* result = procType->proc.resultType;
    if (!result || result->form == kFormUntyped) return 0;
    for (Symbol* param = procType->proc.params; param; param = param->next)
        if (param->kind == kSymResultParam) return 1;
    if (IsOpenConstructedType(result)) return 0;
    return EvalHasResultParameter(procType);
}

std::int32_t GetEvalCC(TypeRecord* procType) {
    if (procType->proc.callConv == kCallSafecall)
        return procType->proc.routineFlags & kProcFlagVarargs ? kCcSelfFirst | kCcResultPointer
                                                              : kCcSelfFirst | kCcResultLast;
    return EvalHasResPtr(procType) ? kCcSelfFirst | kCcResultPointer : kCcSelfFirst;
}

std::int32_t PushConstant(std::uint64_t word, std::uint8_t* area, std::int32_t offset, bool downward) {
    std::int32_t next = downward ? offset - 8 : offset + 8;
    std::int32_t at = downward ? next : offset;
    if (at >= 0 && at + 8 <= kCallStackArea) std::memcpy(area + at, &word, 8);
    return next;
}
