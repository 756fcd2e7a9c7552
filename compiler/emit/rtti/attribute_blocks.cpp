// Attribute blocks and the encodings of their arguments.

#include "attribute_blocks.h"

#include <cstring>
#include <string>

#include "attributes.h"
#include "code_emitters.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "multibyte_text.h"
#include "symbol.h"
#include "type_info_errors.h"
#include "type_info_output.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kEmptyAttrBlock = 2;
constexpr std::int32_t kAttrBlockLimit = 0x10000;
constexpr std::int32_t kAttrArgumentsLimit = 0xFFFF;

const CustomAttribute* CustomAttributesToWrite(const Symbol* symbol) {
    if (!symbol || errStatus != 0) return nullptr;
    const auto* a = static_cast<const SymbolAttr*>(GetAttr(symbol, kAttrSymbol));
    return a ? a->customAttrs : nullptr;
}

// A string argument's text in UTF-8.
std::string AttributeArgumentUtf8(const Symbol* argument) {
    const void* value = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(argument->value));
    if (!value) return {};
    auto wide = [](const char16_t* text, std::int32_t count) {
        std::string out(static_cast<std::size_t>(count) * 3 + 1, '\0');
        std::int32_t n = WideToUtf8String(out.data(), static_cast<std::int32_t>(out.size()), text, count);
        out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return out;
    };
    switch (argument->type->form) {
        case kFormUnicodeString: {
            const auto* u = static_cast<const UnicodeStringVal*>(value);
            return wide(u->text, static_cast<std::int32_t>(u->length));
        }
        case kFormWideString: {
            const auto* w = static_cast<const WideStringVal*>(value);
            return wide(w->text, static_cast<std::int32_t>(w->length));
        }
        default: {
            const auto* a = static_cast<const AnsiStringVal*>(value);
            std::string out(static_cast<std::size_t>(a->length) * 3 + 1, '\0');
            std::int32_t n = AnsiToUtf8String(out.data(), static_cast<std::int32_t>(out.size()), a->text,
                                              static_cast<std::int32_t>(a->length));
            out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
            return out;
        }
    }
}

const std::uint8_t* ArgumentStoredBytes(const Symbol* argument) {
    return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(argument->value));
}

long double ArgumentRealValue(const Symbol* argument) {
    long double v = 0;
    if (const std::uint8_t* stored = ArgumentStoredBytes(argument)) std::memcpy(&v, stored, 10);
    return v;
}

std::int32_t AttributeArgumentSize(const Symbol* argument) {
    if (argument->kind == kSymType) return kRttiPointerBytes;
    if (argument->kind != kSymConst) InternalError(kTiTag, kTiArgumentKindSize);
    const TypeRecord* t = argument->type;
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
            if (t->size != 1 && t->size != 2 && t->size != 4) InternalError(kTiTag, kTiOrdinalArgumentSize);
            return t->size;
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure: return kRttiPointerBytes;
        case kFormInt64: return 8;
        case kFormReal:
            if (t->real.scale != 0) return 8;
            switch (t->real.subtype) {
                case kRealSingle: return 4;
                case kRealDouble: return 8;
                case kRealExtended: return 10;
                case kRealComp:
                case kRealCurrency: return 8;
                default: InternalError(kTiTag, kTiRealArgumentSubtype);
            }
        case kFormShortString: {
            const std::uint8_t* s = ArgumentStoredBytes(argument);
            return s ? 1 + s[0] : 1;
        }
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            auto length = static_cast<std::int32_t>(AttributeArgumentUtf8(argument).size());
            if (length > kAttrArgumentsLimit) InternalError(kTiTag, kTiStringArgumentLength);
            return 2 + length;
        }
        default: return t->size > 0 ? t->size : 0;
    }
}

void GenLittleEndianBytes(std::uint64_t value, std::int32_t bytes) {
    for (std::int32_t i = 0; i < bytes; ++i) GenByte(static_cast<std::uint8_t>(value >> (8 * i)));
}

void GenAttributeArgument(const Symbol* argument) {
    if (argument->kind == kSymType) {
        GenTypeRef(argument->type);
        return;
    }
    if (argument->kind != kSymConst) InternalError(kTiTag, kTiArgumentKindWrite);
    const TypeRecord* t = argument->type;
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger: GenLittleEndianBytes(argument->value, t->size); return;
        case kFormPointer: GenIntPtr(static_cast<std::int64_t>(argument->value)); return;
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure: GenNilPointer(); return;
        case kFormInt64: {
            std::uint64_t v = 0;
            if (const std::uint8_t* stored = ArgumentStoredBytes(argument)) std::memcpy(&v, stored, 8);
            GenInt64(v);
            return;
        }
        case kFormReal: {
            long double v = ArgumentRealValue(argument);
            if (t->real.scale != 0 || t->real.subtype == kRealComp || t->real.subtype == kRealCurrency) {
                GenInt64(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
            } else if (t->real.subtype == kRealSingle) {
                auto f = static_cast<float>(v);
                GenBlock(&f, 4);
            } else if (t->real.subtype == kRealDouble) {
                auto d = static_cast<double>(v);
                GenBlock(&d, 8);
            } else {
                std::uint8_t bytes[16] = {};
                if (const std::uint8_t* stored = ArgumentStoredBytes(argument)) std::memcpy(bytes, stored, 10);
                GenBlock(bytes, 10);
            }
            return;
        }
        case kFormShortString: {
            const std::uint8_t* s = ArgumentStoredBytes(argument);
            if (s)
                GenBlock(s, 1 + s[0]);
            else
                GenByte(0);
            return;
        }
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            std::string text = AttributeArgumentUtf8(argument);
            GenStringWithWordLen(text.data(), static_cast<std::int32_t>(text.size()));
            return;
        }
        default: {
            std::int32_t size = t->size > 0 ? t->size : 0;
            const std::uint8_t* stored = ArgumentStoredBytes(argument);
            for (std::int32_t i = 0; i < size; ++i) GenByte(stored ? stored[i] : 0);
            return;
        }
    }
}

std::int32_t AttributeArgumentsSize(const CustomAttribute* a) {
    std::int32_t size = 0;
    for (const Symbol* arg = a->args; arg; arg = arg->next) size += AttributeArgumentSize(arg);
    if (size > kAttrArgumentsLimit) InternalError(kTiTag, kTiAttributeArgumentsTooLarge);
    return size;
}

}  // namespace

std::int32_t CalcSymAttrSize(const Symbol* symbol) {
    std::int32_t size = kEmptyAttrBlock;
    for (const CustomAttribute* a = CustomAttributesToWrite(symbol); a; a = a->next)
        size += 2 * kRttiPointerBytes + 2 + AttributeArgumentsSize(a);
    if (size >= kAttrBlockLimit) InternalError(kTiTag, kTiAttributeBlockTooLarge);
    return size;
}

std::int32_t GenSymAttr(const Symbol* symbol) {
    std::int32_t size = CalcSymAttrSize(symbol);
    std::int32_t start = CodeOffset();
    GenWord(static_cast<std::uint16_t>(size));
    for (const CustomAttribute* a = CustomAttributesToWrite(symbol); a; a = a->next) {
        GenTypeRef(a->attrType);
        if (a->ctor && a->ctor->kind != kSymOverloadSet)
            GenPointer(AbsPointerFixup(), a->ctor->level < 0 ? a->ctor : CodeSymbolOf(a->ctor), 0);
        else
            GenNilPointer();
        GenWord(static_cast<std::uint16_t>(AttributeArgumentsSize(a)));
        for (const Symbol* arg = a->args; arg; arg = arg->next) GenAttributeArgument(arg);
    }
    if (CodeOffset() - start != size) InternalError(kTiTag, kTiAttributeBlockSize);
    return size;
}
