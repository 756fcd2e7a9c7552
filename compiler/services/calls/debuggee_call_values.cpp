// Argument words of calls into the debuggee.

#include "debuggee_call_values.h"

#include <algorithm>
#include <cstring>

#include "constant_values.h"
#include "debuggee_access.h"
#include "debuggee_call_arguments.h"
#include "debuggee_temporaries.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "expression_values.h"
#include "memory.h"
#include "message_ids.h"
#include "real_formats.h"
#include "routine_flags.h"
#include "type_records.h"
#include "x86_call_arguments.h"

bool IsMethodPointerType(const TypeRecord* t) {
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject);
}

// A long string held by the evaluator, copied whole (header, characters, terminator) to the
// debuggee stack: the address of its characters, as the run-time's string variables hold them.
int CopyLongString(const TypeRecord* t, const void* held, std::uint64_t* word) {
    *word = 0;
    if (!held) return 0;  // the empty string is nil
    if (t->form == kFormWideString) {
        // The run-time's WideString prefix counts bytes; the evaluator's copy counts characters.
        const auto* w = static_cast<const WideStringVal*>(held);
        std::uint32_t bytes = 2 * w->length;
        std::int32_t total = static_cast<std::int32_t>(kWideStringHeader + bytes + 2);
        auto* image = static_cast<std::uint8_t*>(ExprAllocZ(total));
        std::memcpy(image, &bytes, 4);
        std::memcpy(image + kWideStringHeader, w->text, bytes);
        std::uint64_t copy = CopyToUserStack(image, total);
        if (!copy) return 1;
        *word = copy + kWideStringHeader;
        return 0;
    }
    const auto* a = static_cast<const AnsiStringVal*>(held);
    std::int32_t unit = t->form == kFormAnsiString ? 1 : 2;
    std::int32_t total = static_cast<std::int32_t>(kAnsiStringHeader + unit * (a->length + 1));
    std::uint64_t copy = CopyToUserStack(held, total);
    if (!copy) return 1;
    *word = copy + kAnsiStringHeader;
    return 0;
}

#ifndef QX_TARGET_X86

namespace {

// Internal errors of argument words (tag "B").
enum : int {
    kBArgumentForm = 1653,
    kBArgumentSize = 1654,
    kBArgumentInRegister = 1655,
    kBHeldMethodPointer = 1656,
};

bool ArgIsWordSize(std::int32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// A real in the parameter's own format: unscaled kinds through the compiler's conversion, scaled
// ones (Currency) as the raw 64-bit count the evaluator holds them as.
int RealWord(const TypeRecord* t, const ExprValue& value, std::uint64_t* word) {
    long double x = RealVal(value);
    if (t->real.scale != 0) {
        constexpr long double kTwo63 = 9223372036854775808.0L;
        *word = x >= kTwo63 ? static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
        return 0;
    }
    std::uint8_t bytes[16] = {};
    if (ConvertReal(const_cast<TypeRecord*>(t), x, bytes)) {
        Error(kMsgConstOverflow);
        return 1;
    }
    std::memcpy(word, bytes, 8);
    return 0;
}

}  // namespace

int ArgumentWord(ExprValue* value, std::uint64_t* word) {
    *word = 0;
    TypeRecord* t = UnderlyingType(value->type);
    if (!t) {
        value->error = kValueNotAvailable;
        return 1;
    }
    if (value->location.kind != kLocNowhere) {
        // A located value is read straight into its position, as the callee's own caller would.
        if (int r = FetchFromAddress(word, &value->location, std::min(t->size, 8))) {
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
            if (t->size > 4) {
                *word = VDGetValue64(*value);
                return 0;
            }
            *word =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(ValueLow32(*value))));
            return 0;
        case kFormProcedure:
            if (IsMethodPointerType(t)) InternalError("B", kBHeldMethodPointer);
            [[fallthrough]];
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface: *word = t->size > 4 ? VDGetValue64(*value) : ValueLow32(*value); return 0;
        case kFormInt64: *word = VDGetValue64(*value); return 0;
        case kFormSet:
        case kFormArray:
        case kFormRecord:
        case kFormObject:
            if (!ArgIsWordSize(t->size)) InternalError("B", kBArgumentSize);
            if (const void* bytes = ValuePtr(*value)) std::memcpy(word, bytes, static_cast<std::size_t>(t->size));
            return 0;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return CopyLongString(t, ValuePtr(*value), word);
        case kFormReal: return RealWord(t, *value, word);
        default: InternalError("B", kBArgumentForm);
    }
}

int ArgumentAddress(ExprValue* value, std::uint64_t* address) {
    *address = 0;
    TypeRecord* t = UnderlyingType(value->type);
    switch (value->location.kind) {
        case kLocDebuggee: *address = value->location.address; return 0;
        case kLocRegister: InternalError("B", kBArgumentInRegister);
        default: break;
    }
    if (!t || (t->form != kFormSet && t->form != kFormShortString && t->form != kFormArray && t->form != kFormRecord))
        InternalError("B", kBArgumentForm);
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
    auto* image = static_cast<std::uint8_t*>(ExprAllocZ(t->size));
    std::memcpy(image, bytes, static_cast<std::size_t>(count));
    *address = CopyToUserStack(image, t->size);
    return *address ? 0 : 1;
}

std::int32_t PushValue(ExprValue* value, std::uint8_t* area, std::int32_t offset, bool downward) {
    TypeRecord* t = UnderlyingType(value->type);
    bool structured = t && (t->form == kFormSet || t->form == kFormArray || t->form == kFormRecord ||
                            t->form == kFormObject || IsMethodPointerType(t));
    if (structured && !ArgIsWordSize(t->size)) {
        if (value->location.kind == kLocNowhere && IsMethodPointerType(t)) InternalError("B", kBHeldMethodPointer);
        // Several words, zero-padded; the first word is written first so that the kernel's pushes
        // leave them in memory order on the thread's stack.
        std::int32_t words = (t->size + 7) / 8;
        auto* bytes = static_cast<std::uint8_t*>(ExprAllocZ(8 * words));
        if (value->location.kind == kLocNowhere) {
            if (const void* held = ValuePtr(*value)) std::memcpy(bytes, held, static_cast<std::size_t>(t->size));
        } else if (int r = FetchFromAddress(bytes, &value->location, t->size)) {
            value->error = r;
            return offset;
        }
        for (std::int32_t i = 0; i < words; ++i) {
            std::uint64_t word;
            std::memcpy(&word, bytes + 8 * i, 8);
            offset = PushConstant(word, area, offset, downward);
        }
        return offset;
    }
    std::uint64_t word = 0;
    if (ArgumentWord(value, &word)) return offset;
    return PushConstant(word, area, offset, downward);
}

std::int32_t PushAddress(ExprValue* value, std::uint8_t* area, std::int32_t offset, bool downward) {
    std::uint64_t address = 0;
    if (ArgumentAddress(value, &address)) return offset;
    return PushConstant(address, area, offset, downward);
}

#else

// The x86 build's words are 32 bits.
int ArgumentWord(ExprValue* value, std::uint64_t* word) {
    std::uint32_t w = 0;
    int failed = RegisterWord32(value, &w);
    *word = w;
    return failed;
}

int ArgumentAddress(ExprValue* value, std::uint64_t* address) {
    std::uint32_t a = 0;
    int failed = DebuggeeAddress32(value, &a);
    *address = a;
    return failed;
}

#endif

void SetError(const ExprValue* argument, int* failed, ExprValue* result) {
    *failed = 1;
    result->error |= argument->error;
    result->errorArg1 = argument->errorArg1;
    result->errorArg2 = argument->errorArg2;
}
