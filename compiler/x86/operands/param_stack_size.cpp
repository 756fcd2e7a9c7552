// Stack bytes of an argument.

#include "param_stack_size.h"

#include "routine_flags.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

// cdecl, stdcall and safecall copy large records and Variants onto the stack.
bool PassesLargeByValue(std::uint8_t conv) {
    return conv == kCallCdecl || conv == kCallStdcall || conv == kCallSafecall;
}

}  // namespace

std::int32_t ParamStackSize(TypeRecord* type, std::uint8_t callConv) {
    if (!type) return 4;
    type = MakeTypeConcrete(type);
    if (!type || type->form == kFormUntyped) return 4;
    std::int32_t size = type->size;
    // An open record has a negative size, so it must leave before the rounding.
    if (type->form == kFormRecord && size < 0) return 4;
    // Rounds up to whole 4-byte slots: 10 bytes take 12, 6 take 8, and 0 stays 0 and takes no
    // stack.
    std::int32_t r = (size + 3) & ~3;
    if (r == 0) return 0;
    switch (type->form) {
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface: return 4;
        case kFormShortString:
        // Here the convention does not matter: anything over 4 bytes costs just its address.
        case kFormObject: return size <= 4 ? r : 4;
        // A 12-byte record takes 12 bytes under stdcall but 4 under register or pascal.
        case kFormRecord: return size <= 4 || PassesLargeByValue(callConv) ? r : 4;
        case kFormVariant: return size <= 4 || PassesLargeByValue(callConv) ? r : 4;
        default: return r;
    }
}

}  // namespace x86
