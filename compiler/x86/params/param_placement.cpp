// The placement table of value parameters by type form and calling convention.

#include "param_placement.h"

#include "codegen_state.h"
#include "proc_state.h"
#include "routine_flags.h"
#include "type_records.h"

namespace x86 {

namespace {

std::int32_t RoundUp4(std::int32_t n) { return (n + 3) & ~3; }

// Sets, static arrays, records, objects and Variants by their size.
ParamPlacement PlaceStructured(const TypeRecord* type, std::uint8_t callConv) {
    std::int32_t size = type->size;
    if (size == 0 || size == 1 || size == 2 || size == 4) return {ParamHome::kSmallValue, 4, kPassValue, false};
    // Three bytes never travel in a register: a stack slot of four.
    if (size == 3) return {ParamHome::kStack, 4, kPassValue, false};
    bool onStackByValue = (type->form == kFormRecord || type->form == kFormVariant) &&
                          (callConv == kCallCdecl || callConv == kCallStdcall || callConv == kCallSafecall);
    if (onStackByValue) return {ParamHome::kStack, RoundUp4(size), kPassValue, false};
    return {ParamHome::kRegisterOrStack, 4, kPassAddress, true};
}

}  // namespace

ParamPlacement PlaceValueParam(const TypeRecord* type, std::uint8_t callConv) {
    if (type->form != kFormUntyped && type->size == 0) return {ParamHome::kNone, 0, kPassValue, false};
    switch (type->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface: return {ParamHome::kRegisterOrStack, 4, kPassValue, false};
        case kFormProcedure:
            if (type->size <= 4) return {ParamHome::kRegisterOrStack, 4, kPassValue, false};
            // A method pointer: code and data, eight bytes on the stack.
            if (type->size == 8) return {ParamHome::kStack, 8, kPassValue, false};
            CgInternal(kCgBadProcParamSize);
        case kFormInt64:
        case kFormReal: return {ParamHome::kStack, RoundUp4(type->size), kPassValue, false};
        case kFormShortString: return {ParamHome::kRegisterOrStack, 4, kPassAddress, true};
        case kFormArray:
            // An open array (negative size): its address, and the high bound after it.
            if (type->size < 0) return {ParamHome::kRegisterOrStack, 4, kPassOpenArray, false};
            return PlaceStructured(type, callConv);
        case kFormSet:
        case kFormRecord:
        case kFormObject:
        case kFormVariant: return PlaceStructured(type, callConv);
        default: CgInternal(kCgBadParamForm);
    }
}

bool PassedByReference(const TypeRecord* type, std::uint8_t callConv) {
    return PlaceValueParam(type, callConv).passing == kPassAddress;
}

}  // namespace x86
