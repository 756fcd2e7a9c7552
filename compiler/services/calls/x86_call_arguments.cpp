// Argument words and the argument area of x86 debuggee calls.

#include "x86_call_arguments.h"

#ifdef QX_TARGET_X86

#include <algorithm>
#include <cstring>
#include <vector>

#include "constant_values.h"
#include "debuggee_access.h"
#include "debuggee_call_values.h"
#include "debuggee_temporaries.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "expression_values.h"
#include "memory.h"
#include "message_ids.h"
#include "real_formats.h"
#include "routine_flags.h"
#include "type_records.h"

namespace {

// Internal errors of x86 argument words (tag "B").
enum : int {
    kBX86ArgumentForm = 1671,
    kBX86HeldMethodPointer = 1672,
    kBX86AddressForm = 1673,
};

int X86CopyLongString(const TypeRecord* t, const void* held, std::uint32_t* word) {
    std::uint64_t wide = 0;
    int rc = CopyLongString(t, held, &wide);
    *word = static_cast<std::uint32_t>(wide);
    return rc;
}

// The bytes a value puts on the stack, rounded up to 4; false when it cannot be had.
bool StackBytes(ExprValue* value, std::vector<std::uint8_t>* bytes) {
    TypeRecord* t = UnderlyingType(value->type);
    if (!t || t->size < 0) InternalError("B", kBX86ArgumentForm);
    std::int32_t size = t->size;
    bytes->assign(static_cast<std::size_t>((size + 3) & ~3), 0);
    if (value->location.kind != kLocNowhere) {
        if (int r = FetchFromAddress(bytes->data(), &value->location, size)) {
            value->error = r;
            return false;
        }
        return true;
    }
    switch (t->form) {
        case kFormInt64: {
            std::uint64_t v = VDGetValue64(*value);
            std::memcpy(bytes->data(), &v, 8);
            return true;
        }
        case kFormReal: {
            long double x = RealVal(*value);
            if (t->real.scale != 0) {
                // A scaled real (Currency) is the raw 64-bit count the evaluator holds it as.
                auto raw = static_cast<std::int64_t>(x);
                std::memcpy(bytes->data(), &raw, 8);
                return true;
            }
            std::uint8_t image[16] = {};
            if (ConvertReal(t, x, image)) {
                Error(kMsgConstOverflow);
                return false;
            }
            std::memcpy(bytes->data(), image, static_cast<std::size_t>(std::min(size, 16)));
            return true;
        }
        case kFormProcedure:
            if (IsMethodPointerType(t)) InternalError("B", kBX86HeldMethodPointer);
            break;
        case kFormSet:
        case kFormArray:
        case kFormRecord:
        case kFormObject:
        case kFormShortString:
        case kFormVariant:
            if (const void* held = ValuePtr(*value)) std::memcpy(bytes->data(), held, static_cast<std::size_t>(size));
            return true;
        default: break;
    }
    std::uint32_t word = 0;
    if (RegisterWord32(value, &word)) return false;
    std::memcpy(bytes->data(), &word, std::min<std::size_t>(4, bytes->size()));
    return true;
}

}  // namespace

std::int32_t PushConstant32(std::uint32_t word, std::uint8_t* area, std::int32_t position, bool downward) {
    std::int32_t next = downward ? position - 4 : position + 4;
    std::int32_t at = downward ? next : position;
    if (at >= 0 && at + 4 <= kX86ArgArea) std::memcpy(area + at, &word, 4);
    return next;
}

std::int32_t PushValue32(ExprValue* value, std::uint8_t* area, std::int32_t position, bool downward, int* failed) {
    std::vector<std::uint8_t> bytes;
    if (!StackBytes(value, &bytes)) {
        *failed = 1;
        return position;
    }
    auto n = static_cast<std::int32_t>(bytes.size());
    std::int32_t next = downward ? position - n : position + n;
    std::int32_t at = downward ? next : position;
    if (at >= 0 && at + n <= kX86ArgArea) std::memcpy(area + at, bytes.data(), bytes.size());
    return next;
}

std::int32_t PushAddress32(ExprValue* value, std::uint8_t* area, std::int32_t position, bool downward, int* failed) {
    std::uint32_t address = 0;
    if (DebuggeeAddress32(value, &address)) {
        *failed = 1;
        return position;
    }
    return PushConstant32(address, area, position, downward);
}

int RegisterWord32(ExprValue* value, std::uint32_t* word) {
    *word = 0;
    TypeRecord* t = UnderlyingType(value->type);
    if (!t) {
        value->error = kValueNotAvailable;
        return 1;
    }
    if (value->location.kind != kLocNowhere) {
        if (int r = FetchFromAddress(word, &value->location, std::min(t->size, 4))) {
            value->error = r;
            return 1;
        }
        return 0;
    }
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormInterface: *word = ValueLow32(*value); return 0;
        case kFormSet:
        case kFormArray:
            // The 1, 2 or 4 bytes the evaluator holds behind the value word.
            if (const void* held = ValuePtr(*value))
                std::memcpy(word, held, static_cast<std::size_t>(std::clamp(t->size, 0, 4)));
            return 0;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return X86CopyLongString(t, ValuePtr(*value), word);
        default: InternalError("B", kBX86ArgumentForm);
    }
}

int DebuggeeAddress32(ExprValue* value, std::uint32_t* address) {
    *address = 0;
    if (value->location.kind == kLocDebuggee) {
        *address = static_cast<std::uint32_t>(value->location.address);
        return 0;
    }
    TypeRecord* t = UnderlyingType(value->type);
    if (value->location.kind == kLocRegister || !t ||
        (t->form != kFormSet && t->form != kFormShortString && t->form != kFormArray && t->form != kFormRecord))
        InternalError("B", kBX86AddressForm);
    const void* bytes = value->location.kind == kLocCompiler
                            ? reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value->location.address))
                            : ValuePtr(*value);
    if (!bytes || t->size <= 0) {
        value->error = kValueNotAvailable;
        return 1;
    }
    // The callee may use the whole declared string; a held ShortString is only as long as its text.
    std::int32_t count = t->size;
    if (t->form == kFormShortString) count = std::min(count, *static_cast<const std::uint8_t*>(bytes) + 1);
    auto* image = static_cast<std::uint8_t*>(ExprAllocZ((t->size + 3) & ~3));
    std::memcpy(image, bytes, static_cast<std::size_t>(count));
    std::uint64_t copy = CopyToUserStack(image, t->size);
    *address = static_cast<std::uint32_t>(copy);
    return copy ? 0 : 1;
}

#endif
