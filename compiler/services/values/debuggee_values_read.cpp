// Reads of debuggee values by form. Every read result becomes the item's error code and stops the
// fetch; everything allocated comes from the expression zone.

#include "debuggee_values_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "constant_folding.h"
#include "constant_values.h"
#include "debuggee_access.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "memory.h"
#include "debug_symbol_services.h"
#include "string_conversions.h"
#include "symbol.h"
#include "routine_flags.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kStringHeader = 12;

void* ZoneBytes(std::int64_t count) {
    return ExprAllocZ(static_cast<std::int32_t>((std::max<std::int64_t>(count, 4) + 3) & ~std::int64_t{3}));
}

// The 32-bit value of an ordinal by its range class.
std::uint32_t OrdinalOfBytes(const TypeRecord* t, const std::uint8_t* bytes) {
    switch (t->ord.rangeMask) {
        case 0xFF:
        case 0x55: return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(bytes[0])));
        case 0xFE: return bytes[0];
        case 0xFC:
        case 0x54: {
            std::int16_t w;
            std::memcpy(&w, bytes, 2);
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(w));
        }
        case 0xF8: {
            std::uint16_t w;
            std::memcpy(&w, bytes, 2);
            return w;
        }
        case 0x50:
        case 0x150:
        case 0xF0:
        case 0xE0:
        case 0x2E0: {
            std::uint32_t d;
            std::memcpy(&d, bytes, 4);
            return d;
        }
        default: InternalError("B", kBFetchRangeClass);
    }
}

long double RealOfBytes(const TypeRecord* t, const std::uint8_t* bytes) {
    switch (t->real.subtype) {
        case kReal48: {
            long double x;
            BReal2Ext(&x, bytes);
            return x;
        }
        case kRealSingle: {
            float f;
            std::memcpy(&f, bytes, 4);
            return f;
        }
        case kRealDouble: {
            double d;
            std::memcpy(&d, bytes, 8);
            return d;
        }
        case kRealExtended: {
            long double x = 0;
            std::memcpy(&x, bytes, 10);
            return x;
        }
        case kRealComp: {
            std::int64_t c;
            std::memcpy(&c, bytes, 8);
            return static_cast<long double>(c);
        }
        default: InternalError("B", kBFetchRealKind);
    }
}

// Reads count bytes of the debuggee at address into a fresh zone block with room to spare.
int ReadBlock(std::uint64_t address, std::int64_t count, std::int64_t room, void** out) {
    *out = ZoneBytes(room);
    return UserMemGet(*out, address, static_cast<std::int32_t>(count));
}

void FetchAnsiString(ExprValue* value, TypeRecord* t, std::uint64_t p) {
    AnsiStringVal header;
    if (int r = UserMemGet(&header, p - kStringHeader, kStringHeader)) {
        value->error = r;
        return;
    }
    auto length = static_cast<std::int32_t>(header.length);
    if (length <= 0) {
        value->error = kValueNotAvailable;
        return;
    }
    std::int32_t n = std::min(length, kMaxReadElements);
    if (header.elementSize == 2) {
        // UTF-16 characters in an AnsiString variable: narrowed to the type's code page.
        void* chars = nullptr;
        if (int r = ReadBlock(p, 2 * std::int64_t{n}, 2 * std::int64_t{n}, &chars)) {
            value->error = r;
            return;
        }
        std::uint16_t cp = StringTypeCodePage(t);
        SetValuePtr(value, ToAnsiString(static_cast<const char16_t*>(chars), n, cp == 0xFFFF ? 0 : cp));
        return;
    }
    // Header, characters and terminator in one read; a long string is cut without its terminator,
    // which the zeroed spare byte supplies.
    std::int64_t count = length <= kMaxReadElements ? length + 13 : kMaxReadElements + kStringHeader;
    void* whole = nullptr;
    if (int r = ReadBlock(p - kStringHeader, count, count + 1, &whole)) {
        value->error = r;
        return;
    }
    SetValuePtr(value, whole);
}

void FetchWideString(ExprValue* value, std::uint64_t p) {
    std::int32_t bytes = 0;
    if (int r = UserMemGet(&bytes, p - 4, 4)) {
        value->error = r;
        return;
    }
    if (bytes <= 0) {
        value->error = kValueNotAvailable;
        return;
    }
    std::int32_t chars = bytes / 2;
    std::int32_t n = std::min(chars, kMaxReadElements);
    std::int64_t count = 4 + 2 * std::int64_t{n} + (n == chars ? 2 : 0);
    void* whole = nullptr;
    if (int r = ReadBlock(p - 4, count, 4 + 2 * std::int64_t{n} + 2, &whole)) {
        value->error = r;
        return;
    }
    static_cast<WideStringVal*>(whole)->length = static_cast<std::uint32_t>(chars);
    SetValuePtr(value, whole);
}

void FetchUnicodeString(ExprValue* value, std::uint64_t p) {
    UnicodeStringVal header;
    if (int r = UserMemGet(&header, p - kStringHeader, kStringHeader)) {
        value->error = r;
        return;
    }
    auto length = static_cast<std::int32_t>(header.length);
    if (length <= 0) {
        value->error = kValueNotAvailable;
        return;
    }
    std::int32_t n = std::min(length, kMaxReadElements);
    if (header.elementSize == 1) {
        void* chars = nullptr;
        if (int r = ReadBlock(p, n, n, &chars)) {
            value->error = r;
            return;
        }
        SetValuePtr(value, AToUnicodeString(static_cast<const char*>(chars), n, header.codePage));
        return;
    }
    UnicodeStringVal* v = WToUnicodeString(nullptr, n);
    if (int r = UserMemGet(v, p - kStringHeader, 2 * n + 14)) {
        value->error = r;
        return;
    }
    // The header keeps the debuggee's length; the characters read end here.
    v->text[n] = 0;
    SetValuePtr(value, v);
}

void FetchString(ExprValue* value, TypeRecord* t) {
    std::uint64_t p = 0;
    if (int r = FetchFromAddress(&p, &value->location, 8)) {
        value->error = r;
        return;
    }
    if (!p) {
        SetValuePtr(value, NewAnsiStringVal(nullptr, 0, 0));
        return;
    }
    if (t->form == kFormAnsiString)
        FetchAnsiString(value, t, p);
    else if (t->form == kFormWideString)
        FetchWideString(value, p);
    else
        FetchUnicodeString(value, p);
}

// Reads size bytes of the item into a zone block of size rounded up to 4.
void FetchBytes(ExprValue* value, std::int64_t size) {
    void* bytes = ZoneBytes(size);
    if (int r = FetchFromAddress(bytes, &value->location, static_cast<std::int32_t>(size))) {
        value->error = r;
        return;
    }
    SetValuePtr(value, bytes);
}

}  // namespace

TypeRecord* UnderlyingType(TypeRecord* t) {
    while (t && t->form == kFormInstantiated) t = t->inst.resolved == t ? nullptr : t->inst.resolved;
    return t;
}

void VDSetValue64(ExprValue* value, std::uint64_t word) {
    auto* cell = static_cast<std::uint64_t*>(ExprAllocZ(8));
    *cell = word;
    SetValuePtr(value, cell);
}

std::uint64_t VDGetValue64(const ExprValue& value) {
    const auto* cell = static_cast<const std::uint64_t*>(ValuePtr(value));
    return cell ? *cell : 0;
}

int CvtLinkAddrToAddress(Symbol* sym, std::uint64_t linkAddress, ValueLocation* location) {
    std::int32_t block = GetBlockOfSymbol(sym);
    if (block == -1) {
        location->kind = kLocNowhere;
        return 1;
    }
    location->kind = kLocDebuggee;
    location->address = linkAddress + BlockLoadBase(block);
    return 0;
}

ExprValue* SymToValDesc(Symbol* sym, ExprValue* value) {
    *value = {};
    if (!sym) {
        value->isReference = 1;
        value->error = kValueNotAvailable;
        return value;
    }
    value->node = sym;
    value->type = sym->type;
    if (IsRoutineOrMethodKind(sym->kind)) {
        value->error = CvtLinkAddrToAddress(sym, sym->value, &value->location);
    } else if (sym->kind == kSymConst) {
        value->value = sym->value;
    } else if (sym->kind <= kSymClassVarStorage && sym->kind != kSymThreadVar) {
        SymbolAddr(sym, value);
    } else {
        value->isReference = 1;
    }
    return value;
}

std::int64_t OpenArrayCnt(TypeRecord* openArray) {
    ExprValue high;
    SymToValDesc(openArray->arr.indexType ? openArray->arr.indexType->typeSym : nullptr, &high);
    FetchValue(&high);
    if (high.error) return -1;
    TypeRecord* t = UnderlyingType(high.type);
    if (t && t->form == kFormInt64) {
        std::int64_t wide;
        std::memcpy(&wide, ValuePtr(high), 8);
        return wide + 1;
    }
    return std::int64_t{static_cast<std::int32_t>(high.value)} + 1;
}

void BReal2Ext(void* extendedOut, const void* real48) {
    const auto* b = static_cast<const std::uint8_t*>(real48);
    double d = 0.0;
    if (b[0] != 0) {
        // Exponent bias 129 becomes 1023; the 39 fraction bits fill the top of the 52.
        std::uint64_t fraction = static_cast<std::uint64_t>(b[5] & 0x7F) << 32 | std::uint64_t{b[4]} << 24 |
                                 std::uint64_t{b[3]} << 16 | std::uint64_t{b[2]} << 8 | b[1];
        std::uint64_t bits =
            std::uint64_t{(b[5] & 0x80u) != 0} << 63 | std::uint64_t{b[0] + 894u} << 52 | fraction << 13;
        std::memcpy(&d, &bits, 8);
    }
    long double x = d;
    std::memcpy(extendedOut, &x, 10);
}

void FetchValueImpl(ExprValue* value) {
    if (value->isReference || value->location.kind == kLocNowhere) return;
    if (value->node && (IsRoutineOrMethodKind(value->node->kind) || value->node->kind == kSymStringPool)) return;
    TypeRecord* t = UnderlyingType(value->type);
    if (!t) {
        value->error = kValueNotAvailable;
        return;
    }
    std::int32_t size = t->size;
    switch (t->form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger: {
            std::uint8_t bytes[8] = {};
            if (int r = FetchFromAddress(bytes, &value->location, std::min(size, 8))) {
                value->error = r;
                return;
            }
            value->value = OrdinalOfBytes(t, bytes);
            return;
        }
        case kFormProcedure:
            if (t->proc.routineFlags & kProcFlagOfObject) {
                FetchBytes(value, size);
                return;
            }
            [[fallthrough]];
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormInterface: {
            std::uint8_t bytes[8] = {};
            if (int r = FetchFromAddress(bytes, &value->location, std::min(size, 8))) {
                value->error = r;
                return;
            }
            std::uint64_t word;
            std::memcpy(&word, bytes, 8);
            VDSetValue64(value, word);
            return;
        }
        case kFormInt64:
        case kFormSet:
        case kFormRecord:
        case kFormVariant: FetchBytes(value, size); return;
        case kFormReal: {
            std::uint8_t bytes[16] = {};
            if (int r = FetchFromAddress(bytes, &value->location, std::min(size, 16))) {
                value->error = r;
                return;
            }
            SetValuePtr(value, MakeReal(RealOfBytes(t, bytes)));
            return;
        }
        case kFormShortString:
        case kFormArray: {
            std::int64_t count = size;
            if (size < 0) {
                // The count of an open array is the debuggee's: at most so many elements at once;
                // the items beyond are read from their own locations.
                count = std::min(OpenArrayCnt(t), std::int64_t{kMaxReadElements});
                if (t->form == kFormArray && count > 0) {
                    TypeRecord* element = UnderlyingType(t->arr.elementType);
                    count *= element ? element->size : 0;
                }
            }
            // Beyond what one read can move (elements of enormous size) the value is inaccessible.
            if (count < 0 || count > INT32_MAX - 8) {
                value->error = kValueNotAvailable;
                return;
            }
            FetchBytes(value, count);
            return;
        }
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: FetchString(value, t); return;
        case kFormUntyped:
        case kFormObject:
        case kFormFile:
        case kFormText:
        case kFormHelper: return;
        default: InternalError("B", kBFetchForm);
    }
}

void EvaluateStrLength(Node* argument, ExprValue* value) {
    GetValue(argument, value, 1);
    FetchValue(value);
    if (value->error) return;
    TypeRecord* t = UnderlyingType(value->type);
    const void* s = ValuePtr(*value);
    std::int32_t length = 0;
    if (t && (t->form == kFormAnsiString || t->form == kFormUnicodeString))
        length = s ? static_cast<std::int32_t>(static_cast<const AnsiStringVal*>(s)->length) : 0;
    else if (t && t->form == kFormWideString)
        length = s ? static_cast<std::int32_t>(static_cast<const WideStringVal*>(s)->length) : 0;
    else
        InternalError("B", kBLengthForm);
    *value = {};
    value->type = StdType(kStdInteger);
    value->value = static_cast<std::uint32_t>(length);
}

void EvaluateDynArrayLength(Node* argument, ExprValue* value) {
    GetValue(argument, value, 1);
    FetchValue(value);
    if (value->error) return;
    std::uint64_t elements = VDGetValue64(*value);
    std::int64_t length = 0;
    if (elements && UserMemGet(&length, elements - 8, 8) != 0) length = 0;
    *value = {};
    value->type = StdType(kStdNativeInt);
    VDSetValue64(value, static_cast<std::uint64_t>(length));
}

void InstallDebuggeeValueServices() {
    evaluatorServices.fetchValue = FetchValueImpl;
    evaluatorServices.evaluateStrLength = EvaluateStrLength;
    evaluatorServices.evaluateDynArrayLength = EvaluateDynArrayLength;
}
