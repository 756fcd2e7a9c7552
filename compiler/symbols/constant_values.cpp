// Copying and comparing constant values by the form of their type, the text of pointer
// constants, and the bit test of set values.

#include "constant_values.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "diagnostics.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "symbol.h"

namespace {

bool PointerLike(std::uint8_t form) {
    return (form >= kFormPointer && form <= kFormProcedure) || form == kFormInterface;
}

// Bytes an out-of-line value of this type takes, 0 for values held in the node's slot.
std::int32_t OutOfLineSize(const void* value, const TypeRecord* type) {
    std::uint8_t form = type->form;
    if (form == kFormEnum || PointerLike(form)) return type->size > 4 ? 8 : 0;
    switch (form) {
        case kFormInt64: return 8;
        case kFormReal: return 16;
        case kFormShortString:
        case kFormArray:
        case kFormRecord: return type->size;
        case kFormAnsiString:
            return static_cast<std::int32_t>(static_cast<const AnsiStringVal*>(value)->length) + kAnsiStringHeader + 1;
        case kFormWideString:
            return 2 * static_cast<std::int32_t>(static_cast<const WideStringVal*>(value)->length) + kWideStringHeader +
                   2;
        case kFormUnicodeString:
            return 2 * static_cast<std::int32_t>(static_cast<const UnicodeStringVal*>(value)->length) +
                   kUnicodeStringHeader + 2;
        default: return 0;
    }
}

}  // namespace

void CloneConstSymbolValue(Symbol* copy, const Symbol* source) {
    void* value = nullptr;
    CloneConstValue(&value, reinterpret_cast<void*>(static_cast<std::uintptr_t>(source->value)), copy->type,
                    &UnitAllocator);
    copy->value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(value));
}

void CloneConstValue(void** out, void* value, TypeRecord* type, const AllocatorTable* allocator) {
    *out = value;
    if (!value || !type) return;
    if (type->form == kFormSet) {
        // A set value points at its first used byte inside a 32-byte buffer; so does the copy. A set
        // widened to 4 or 8 bytes near the top stores up to byte 34, hence three bytes more.
        auto* buffer = static_cast<std::uint8_t*>(AMemAllocZ(allocator, 35));
        std::uint8_t* first = buffer + type->set.firstByte;
        std::memcpy(first, value, static_cast<std::size_t>(type->size));
        *out = first;
        return;
    }
    std::int32_t size = OutOfLineSize(value, type);
    if (size > 0) *out = AMemDupMem(allocator, value, size);
}

int CompareConstValues(const void* a, const void* b, TypeRecord* type) {
    std::uint8_t form = type->form;
    if (form > kFormRecord) InternalError("NC", kNcConstForm);
    auto slot = [](const void* v) { return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(v)); };
    auto bytes = [&](std::int32_t n) { return n > 0 ? std::memcmp(a, b, static_cast<std::size_t>(n)) : 0; };
    if (form == kFormEnum || PointerLike(form)) {
        if (type->size <= 4)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot(a)) - static_cast<std::uint32_t>(slot(b)));
        if (form == kFormEnum) return bytes(8);
        std::uint64_t va = 0, vb = 0;
        if (a) std::memcpy(&va, a, 8);
        if (b) std::memcpy(&vb, b, 8);
        return va == vb ? 0 : 1;
    }
    switch (form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot(a)) - static_cast<std::uint32_t>(slot(b)));
        case kFormInt64: return bytes(8);
        case kFormReal: return bytes(16);
        case kFormAnsiString:
            return bytes(static_cast<std::int32_t>(static_cast<const AnsiStringVal*>(a)->length) + kAnsiStringHeader +
                         1);
        case kFormWideString:
            return bytes(2 * static_cast<std::int32_t>(static_cast<const WideStringVal*>(a)->length) +
                         kWideStringHeader + 2);
        case kFormUnicodeString:
            return bytes(2 * static_cast<std::int32_t>(static_cast<const UnicodeStringVal*>(a)->length) +
                         kUnicodeStringHeader + 2);
        default: return bytes(type->size);
    }
}

char* PointerToText(char* buffer, std::uint64_t value) {
    if (value == 0) {
        std::strcpy(buffer, "nil");
        return buffer;
    }
#ifdef QX_TARGET_X86
    std::snprintf(buffer, 20, "$%" PRIX32, static_cast<std::uint32_t>(value));
#else
    std::snprintf(buffer, 20, "$%" PRIX64, value);
#endif
    return buffer;
}

int BitInSet(std::int32_t bit, const std::uint8_t* bytes) { return (bytes[bit >> 3] >> (bit & 7)) & 1; }
