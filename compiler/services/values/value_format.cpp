// Values by type form. Sub-items come from ExprGetItem; numbers from number_text; strings from
// quoted_text. Nested values are formatted with class expansion off and no repeat count.

#include "value_format.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "constant_values.h"
#include "debuggee_access.h"
#include "debuggee_items.h"
#include "debuggee_values.h"
#include "debuggee_values_read.h"
#include "diagnostics.h"
#include "evaluator_client.h"
#include "evaluator_output.h"
#include "evaluator_services.h"
#include "expression_values.h"
#include "memory.h"
#include "number_text.h"
#include "host_callbacks.h"
#include "quoted_text.h"
#include "routine_flags.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_text.h"
#include "type_queries.h"
#include "type_records.h"

ValueFormatHooks valueFormatHooks{};

namespace {

constexpr std::int32_t kMaxItems = 16384;
constexpr std::int32_t kMsgInaccessible = 20;
constexpr std::int32_t kMsgOutOfBound = 252;
constexpr std::int32_t kMsgUnknownType = 256;
constexpr std::int32_t kMsgErrorCode = 260;
constexpr std::int32_t kMsgUnassigned = 264;
constexpr std::int32_t kMsgUnknown = 268;
constexpr std::int32_t kMsgNoValue = 272;
constexpr std::int32_t kErrInaccessibleValue = 897;  // E2142

#ifdef QX_TARGET_X86
constexpr std::int32_t kVariantSize = 16;
#else
constexpr std::int32_t kVariantSize = 24;
#endif

void OutMsg(OutBuf* out, std::int32_t id) { OutStr(out, MsgText(id)); }

// A message with one "%d" (or "%s") argument in its text.
void OutMsgWith(OutBuf* out, std::int32_t id, const char* argument) {
    const char* text = MsgText(id);
    const char* mark = std::strchr(text, '%');
    if (!mark) {
        OutStr(out, text);
        return;
    }
    OutBytes(out, text, static_cast<std::int32_t>(mark - text));
    OutStr(out, argument);
    OutStr(out, mark + 2);
}

void OutPointerText(OutBuf* out, std::uint64_t value) {
    char text[24];
    OutStr(out, PointerToText(text, value));
}

void OutHexAddress(OutBuf* out, std::uint64_t value) {
    char text[kNumberTextSize];
    OutChar(out, '$');
    OutStr(out, HexText(text, kTargetPointerBytes == 4 ? static_cast<std::uint32_t>(value) : value, 1));
}

char* Lower(char* text) {
    for (char* p = text; *p; ++p)
        if (*p >= 'A' && *p <= 'F') *p = static_cast<char>(*p - 'A' + 'a');
    return text;
}

FormatSpec Nested(const FormatSpec& format) {
    FormatSpec f = format;
    f.flags = static_cast<std::uint16_t>(f.flags & ~kFmtDefaultPtr);
    f.repeat = 0;
    return f;
}

// Integers: 0 to 9 always decimal; D and H both give both forms.
void OutInteger(OutBuf* out, std::uint64_t bits, bool isSigned, bool wide, std::uint16_t flags) {
    char dec[kNumberTextSize];
    char hex[kNumberTextSize];
    std::uint64_t hexBits = wide ? bits : static_cast<std::uint32_t>(bits);
    if (isSigned) {
        std::int64_t v = wide ? static_cast<std::int64_t>(bits) : std::int64_t{static_cast<std::int32_t>(bits)};
        SignedText(dec, v);
        if (v >= 0 && v <= 9) {
            OutStr(out, dec);
            return;
        }
    } else {
        UnsignedText(dec, hexBits);
        if (hexBits <= 9) {
            OutStr(out, dec);
            return;
        }
    }
    HexText(hex, hexBits, 1);
    if ((flags & kFmtDecimal) && (flags & kFmtHex)) {
        OutStr(out, dec);
        OutStr(out, " {$");
        OutStr(out, hex);
        OutChar(out, '}');
    } else if (flags & kFmtHex) {
        OutChar(out, '$');
        OutStr(out, hex);
    } else {
        OutStr(out, dec);
    }
}

void OutBool(OutBuf* out, ExprValue* value, FormatSpec*) { OutStr(out, ValueLow32(*value) ? "True" : "False"); }

void OutAnsiChar(OutBuf* out, ExprValue* value, FormatSpec* format) {
    auto b = static_cast<std::uint8_t>(value->value);
    char text[kNumberTextSize];
    std::uint16_t select = format->flags & (kFmtChar | kFmtDecimal | kFmtHex);
    if (select == kFmtDecimal) {
        OutChar(out, '#');
        OutStr(out, UnsignedText(text, b));
        return;
    }
    if (select == kFmtHex) {
        OutStr(out, "#$");
        OutStr(out, Lower(HexText(text, b, 2)));
        return;
    }
    char utf8[12];
    std::int32_t n = IsPrintableAnsiChar(0, b, utf8, sizeof utf8);
    if (!n) {
        OutChar(out, '#');
        OutStr(out, UnsignedText(text, b));
        return;
    }
    OutChar(out, '\'');
    if (b == '\'')
        OutStr(out, "''");
    else
        OutBytes(out, utf8, n);
    OutChar(out, '\'');
}

void OutWideChar(OutBuf* out, ExprValue* value, FormatSpec* format) {
    auto u = static_cast<char16_t>(value->value);
    char text[kNumberTextSize];
    std::uint16_t select = format->flags & (kFmtChar | kFmtDecimal | kFmtHex);
    if (select == kFmtDecimal) {
        OutChar(out, '#');
        OutStr(out, UnsignedText(text, u));
    } else if (select == kFmtHex) {
        OutStr(out, "#$");
        OutStr(out, Lower(HexText(text, u, 4)));
    } else {
        FormatWideString(out, &u, 1);
    }
}

void OutEnum(OutBuf* out, ExprValue* value, FormatSpec*) {
    TypeRecord* t = UnderlyingType(value->type);
    auto v = static_cast<std::int32_t>(value->value);
    if (Symbol* literal = FindEnumConst(t, v)) {
        OutStr(out, literal->name);
        return;
    }
    char text[kNumberTextSize];
    OutMsgWith(out, kMsgOutOfBound, SignedText(text, v));
}

void OutInt(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = UnderlyingType(value->type);
    OutInteger(out, value->value, t->ord.low < 0, false, format->flags);
}

void OutInt64(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = UnderlyingType(value->type);
    std::uint64_t bits = 0;
    if (const void* cell = ValuePtr(*value)) std::memcpy(&bits, cell, 8);
    // UInt64's high bound wraps below its low bound.
    bool isSigned = t->ord.low < 0 || t->ord.high >= t->ord.low;
    OutInteger(out, bits, isSigned, true, format->flags);
}

void OutReal(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = UnderlyingType(value->type);
    long double x = 0;
    if (const void* cell = ValuePtr(*value)) std::memcpy(&x, cell, 10);
    for (int i = 0; i < t->real.scale; ++i) x /= 10000;
    for (int i = 0; i > t->real.scale; --i) x *= 10000;
    char text[kNumberTextSize];
#ifdef QX_TARGET_X86
    OutStrACP(out, LocalExtendedText(text, x, format->digits));
#else
    OutStrACP(out, LocalRealText(text, static_cast<double>(x), format->digits));
#endif
}

void OutSet(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = UnderlyingType(value->type);
    TypeRecord* element = UnderlyingType(t->set.elementType);
    const auto* bytes = static_cast<const std::uint8_t*>(ValuePtr(*value));
    OutChar(out, '[');
    if (bytes && element) {
        std::int64_t first = std::int64_t{t->set.firstByte} * 8;
        std::int64_t last = std::int64_t{t->set.lastByte} * 8 + 7;
        std::int64_t low = std::max(first, element->ord.low);
        std::int64_t high = std::min(last, element->ord.high);
        auto member = [&](std::int64_t v) {
            std::int64_t bit = v - first;
            return v >= low && v <= high && (bytes[bit / 8] >> (bit % 8) & 1) != 0;
        };
        bool every = (format->flags & kFmtExponent) || element->form == kFormEnum;
        bool any = false;
        for (std::int64_t v = low; v <= high; ++v) {
            if (!member(v)) continue;
            std::int64_t end = v;
            if (!every)
                while (member(end + 1)) ++end;
            if (any) OutChar(out, ',');
            any = true;
            OutOrdAsType(out, v, element);
            if (end > v) {
                OutStr(out, "..");
                OutOrdAsType(out, end, element);
                v = end;
            }
            if (out->remaining == 0) {
                OutSetOvf(out);
                return;
            }
        }
    }
    OutChar(out, ']');
}

void OutShortString(OutBuf* out, ExprValue* value, FormatSpec*) {
    const auto* bytes = static_cast<const std::uint8_t*>(ValuePtr(*value));
    if (!bytes) {
        OutStr(out, "''");
        return;
    }
    FormatString(out, reinterpret_cast<const char*>(bytes + 1), bytes[0], 0);
}

void OutLongString(OutBuf* out, ExprValue* value, FormatSpec*) {
    TypeRecord* t = UnderlyingType(value->type);
    const void* s = ValuePtr(*value);
    std::int32_t length = 0;
    if (s) {
        std::uint32_t stored = t->form == kFormWideString ? static_cast<const WideStringVal*>(s)->length
                                                          : static_cast<const AnsiStringVal*>(s)->length;
        length = static_cast<std::int32_t>(std::min<std::uint32_t>(stored, INT32_MAX));
    }
    if (length <= 0) {
        OutStr(out, "''");
        return;
    }
    std::int32_t n = std::min(length, kMaxItems);
    if (t->form == kFormAnsiString) {
        const auto* a = static_cast<const AnsiStringVal*>(s);
        FormatString(out, a->text, n, a->codePage == 0xFFFF ? 0 : a->codePage);
    } else if (t->form == kFormWideString) {
        FormatWideString(out, static_cast<const WideStringVal*>(s)->text, n);
    } else {
        FormatWideString(out, static_cast<const UnicodeStringVal*>(s)->text, n);
    }
    if (length > kMaxItems) OutStr(out, "...");
}

// Items of an array in parentheses; an unreadable item says so.
void OutItems(OutBuf* out, ExprValue* value, FormatSpec* format, std::int32_t n) {
    FormatSpec f = format->flags & kFmtDefaultPtr ? Nested(*format) : *format;
    f.repeat = 0;
    OutChar(out, '(');
    for (std::int32_t i = 0; i < n; ++i) {
        if (out->remaining == 0) {
            OutSetOvf(out);
            return;
        }
        if (i) OutStr(out, ", ");
        ExprValue item;
        ExprGetItem(value, i, &item, kEvalField, 0);
        if (item.error)
            OutMsg(out, kMsgInaccessible);
        else
            ExprValToOutValue(out, &item, &f);
    }
    OutChar(out, ')');
}

void OutDynArray(OutBuf* out, ExprValue* value, FormatSpec* format) {
    OutItems(out, value, format, ExprItemCnt(value, 0x03, 0));
}

void OutStaticArray(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = UnderlyingType(value->type);
    std::int32_t n = ExprItemCnt(value, 0x03, 0);
    TypeRecord* element = UnderlyingType(t->arr.elementType);
    if ((format->flags & kFmtString) && element && element->form == kFormAnsiChar) {
        n = std::min(n, kMaxItems);
        std::vector<char> bytes(static_cast<std::size_t>(std::max(n, 1)));
        if (const void* fetched = ValuePtr(*value)) {
            std::memcpy(bytes.data(), fetched, static_cast<std::size_t>(n));
        } else {
            for (std::int32_t i = 0; i < n; ++i) {
                ExprValue item;
                ExprGetItem(value, i, &item, kEvalField, 0);
                bytes[static_cast<std::size_t>(i)] = static_cast<char>(item.value);
            }
        }
        FormatString(out, bytes.data(), n, 0);
        return;
    }
    OutItems(out, value, format, n);
}

void OutObjInstRec(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = UnderlyingType(value->type);
    if (t->form == kFormClass) {
        std::uint64_t p = PointerWord(*value, t);
        if ((format->flags & kFmtPointer) || !(format->flags & kFmtDefaultPtr) || !p) {
            OutPointerText(out, p);
            return;
        }
    }
    FormatSpec f = Nested(*format);
    bool named = format->flags & kFmtFieldNames;
    std::int32_t n = ExprItemCnt(value, kEvalField, 1);
    OutChar(out, '(');
    for (std::int32_t i = 0; i < n; ++i) {
        if (out->remaining == 0) {
            OutSetOvf(out);
            return;
        }
        ExprValue item;
        ExprGetItem(value, i, &item, kEvalField, 1);
        if (item.error) {
            value->error = item.error;
            value->errorArg1 = item.errorArg1;
            value->errorArg2 = item.errorArg2;
            return;
        }
        if (i) OutStr(out, named ? "; " : ", ");
        if (named) {
            const char* name = item.node ? item.node->name : item.name;
            OutBytes(out, name, static_cast<std::int32_t>(std::min<std::size_t>(std::strlen(name), 255)));
            OutChar(out, ':');
        }
        ExprValToOutValue(out, &item, &f);
        if (item.error) {
            value->error = item.error;
            value->errorArg1 = item.errorArg1;
            value->errorArg2 = item.errorArg2;
            return;
        }
    }
    OutChar(out, ')');
}

void OutClassRef(OutBuf* out, ExprValue* value, FormatSpec*) {
    TypeRecord* t = UnderlyingType(value->type);
    std::uint64_t p = PointerWord(*value, t);
    char name[256];
    if (p && GetClassTypeClassName(p, name, sizeof name)) {
        OutStr(out, name);
        return;
    }
    if (!p) {
        OutPointerText(out, 0);
        return;
    }
    OutStr(out, t->typeSym && t->typeSym->name[0] ? t->typeSym->name : "Pointer");
    OutChar(out, '(');
    OutPointerText(out, p);
    OutChar(out, ')');
}

// The offset the first method's adjusting stub adds to an interface reference; false when the
// code is none of the known stubs or cannot be read.
bool StubOffset(std::uint64_t reference, std::int64_t* offset) {
    std::uint64_t table = 0;
    std::uint64_t code = 0;
    std::uint8_t b[8] = {};
    if (UserMemGet(&table, reference, kTargetPointerBytes) || UserMemGet(&code, table, kTargetPointerBytes) ||
        UserMemGet(b, code, 8))
        return false;
    auto i32 = [&](int at) {
        std::int32_t v;
        std::memcpy(&v, b + at, 4);
        return std::int64_t{v};
    };
    if (b[0] == 0x83 && b[1] == 0x44 && b[2] == 0x24 && b[3] == 0x04)
        *offset = static_cast<std::int8_t>(b[4]);
    else if (b[0] == 0x81 && b[1] == 0x44 && b[2] == 0x24 && b[3] == 0x04)
        *offset = i32(4);
    else if (b[0] == 0x83 && b[1] == 0xC0)
        *offset = static_cast<std::int8_t>(b[2]);
    else if (b[0] == 0x05)
        *offset = i32(1);
    else if (b[0] == 0x55 && b[1] == 0x8B && b[2] == 0xEC)
        *offset = 0;
    else
        return false;
    return true;
}

void OutInterface(OutBuf* out, ExprValue* value, FormatSpec*) {
    TypeRecord* t = UnderlyingType(value->type);
    std::uint64_t p = PointerWord(*value, t);
    if (!p) {
        OutPointerText(out, 0);
        return;
    }
    const char* typeName = t->typeSym && t->typeSym->name[0] ? t->typeSym->name : "IUnknown";
    std::int64_t offset = 0;
    char name[256];
    if (StubOffset(p, &offset) &&
        GetObjectInstanceClassName(p + static_cast<std::uint64_t>(offset), name, sizeof name)) {
        OutStr(out, name);
    } else {
        OutStr(out, "Pointer");
    }
    OutChar(out, '(');
    OutPointerText(out, p);
    OutStr(out, ") as ");
    OutStr(out, typeName);
}

// "unit.routine" of a code address, else its pointer text.
void OutCodeAddress(OutBuf* out, std::uint64_t address) {
    const char* unit = nullptr;
    const char* routine = nullptr;
    if (valueFormatHooks.findRoutine && valueFormatHooks.findRoutine(address, &unit, &routine)) {
        OutStr(out, unit);
        OutChar(out, '.');
        OutStr(out, routine);
        return;
    }
    OutPointerText(out, address);
}

void OutProcedureValue(OutBuf* out, ExprValue* value, FormatSpec*) {
    TypeRecord* t = UnderlyingType(value->type);
    if (value->node && IsRoutineOrMethodKind(value->node->kind)) {
        OutHexAddress(out, value->location.address);
        return;
    }
    if ((t->proc.routineFlags & kProcFlagOfObject) && !value->error) {
        std::uint64_t code = 0;
        std::uint64_t data = 0;
        if (const auto* cell = static_cast<const std::uint8_t*>(ValuePtr(*value))) {
            std::memcpy(&code, cell, kTargetPointerBytes);
            std::memcpy(&data, cell + kTargetPointerBytes, kTargetPointerBytes);
        }
        OutChar(out, '(');
        OutCodeAddress(out, code);
        OutChar(out, ',');
        OutPointerText(out, data);
        OutChar(out, ')');
        return;
    }
    OutCodeAddress(out, PointerWord(*value, t));
}

const char* VariantTypeName(std::uint32_t type) {
    switch (type) {
        case 0: return "Empty";
        case 1: return "Null";
        case 2: return "SmallInt";
        case 3: return "Integer";
        case 4: return "Single";
        case 5: return "Double";
        case 6: return "Currency";
        case 7: return "Date";
        case 8: return "OLE string";
        case 9: return "Dispatch";
        case 10: return "Error";
        case 11: return "Boolean";
        case 12: return "Variant";
        case 16: return "ShortInt";
        case 17: return "Byte";
        case 18: return "Word";
        case 19: return "LongWord";
        case 20: return "Int64";
        case 21: return "UInt64";
        case 256: return "AnsiString";
        case 257: return "Any";
        case 258: return "UnicodeString";
        default: return "Unknown";
    }
}

// Bytes a by-reference variant's data takes; 0 when the type has none to read.
std::int32_t ReferencedSize(std::uint32_t type) {
    switch (type) {
        case 2:
        case 11:
        case 18: return 2;
        case 3:
        case 4:
        case 10:
        case 19: return 4;
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 20:
        case 21:
        case 256:
        case 258: return 8;
        case 16:
        case 17: return 1;
        case 12: return kVariantSize;
        default: return 0;
    }
}

bool CallsAllowed() { return valueFormatHooks.varToLStr && processState.apiDepth > 0; }

// The debuggee's own conversion of the variant to an AnsiString; false when calls are not allowed.
bool OutConvertedVariant(OutBuf* out, ExprValue* value) {
    if (!CallsAllowed()) return false;
    // The hook gives the temporary its AnsiString type and location.
    ExprValue text{};
    valueFormatHooks.varToLStr(value, &text);
    if (value->error) {
        OutErrorImpl(out, value);
        return true;
    }
    FetchValue(&text);
    if (!text.type || text.error) {
        OutStr(out, "''");
        return true;
    }
    FormatSpec f;
    InitFormat(&f);
    OutLongString(out, &text, &f);
    return true;
}

void OutVariant(OutBuf* out, ExprValue* value, FormatSpec*) {
    std::uint8_t v[24] = {};
    if (FetchFromAddress(v, &value->location, kVariantSize) != 0) {
        Error(kErrInaccessibleValue);
        return;
    }
    std::uint16_t word;
    std::memcpy(&word, v, 2);
    std::uint32_t type = word & 0xFFFu;
    std::uint8_t data[24] = {};
    std::memcpy(data, v + 8, static_cast<std::size_t>(kVariantSize - 8));
    if (word & 0x4000) {
        std::uint64_t ref = 0;
        std::memcpy(&ref, v + 8, kTargetPointerBytes);
        if (std::int32_t size = ReferencedSize(type)) {
            std::memset(data, 0, sizeof data);
            if (UserMemGet(data, ref, size) != 0) {
                Error(kErrInaccessibleValue);
                return;
            }
        }
    }
    if (word & 0x2000) {
        OutStr(out, "Variant array of ");
        OutStr(out, VariantTypeName(type));
        return;
    }
    auto get = [&](auto zero) {
        decltype(zero) x;
        std::memcpy(&x, data, sizeof x);
        return x;
    };
    std::uint64_t pointer = 0;
    std::memcpy(&pointer, data, kTargetPointerBytes);
    char text[kNumberTextSize];
    switch (type) {
        case 0: OutMsg(out, kMsgUnassigned); return;
        case 1: OutStr(out, "Null"); return;
        case 2: OutStr(out, SignedText(text, get(std::int16_t{}))); return;
        case 3: OutStr(out, SignedText(text, get(std::int32_t{}))); return;
        case 4: OutStrACP(out, LocalRealText(text, get(float{}), 7)); return;
        case 5: OutStrACP(out, LocalRealText(text, get(double{}), 15)); return;
        case 6: {
            // "%6.4f": the fixed form padded to six characters.
            FixedRealText(text, static_cast<double>(static_cast<long double>(get(std::int64_t{})) / 10000), 4);
            for (std::size_t n = std::strlen(text); n < 6; ++n) OutChar(out, ' ');
            OutStr(out, text);
            return;
        }
        case 7:
            if (!OutConvertedVariant(out, value)) OutStr(out, GeneralRealText(text, get(double{}), 6));
            return;
        case 8:
        case 258: OutUserWideString(out, pointer); return;
        case 9: {
            // "$%16I64x" ("$%08lx" in the x86 build).
            OutChar(out, '$');
            Lower(HexText(text, pointer, kTargetPointerBytes == 4 ? 8 : 1));
            for (std::size_t n = std::strlen(text); kTargetPointerBytes == 8 && n < 16; ++n) OutChar(out, ' ');
            OutStr(out, text);
            return;
        }
        case 10: OutMsgWith(out, kMsgErrorCode, SignedText(text, get(std::int32_t{}))); return;
        case 11: OutStr(out, get(std::int16_t{}) ? "True" : "False"); return;
        case 12: OutStr(out, "Variant"); return;
        case 13: OutMsg(out, kMsgUnknown); return;
        case 16: OutStr(out, SignedText(text, get(std::int8_t{}))); return;
        case 17: OutStr(out, UnsignedText(text, get(std::uint8_t{}))); return;
        case 18: OutStr(out, UnsignedText(text, get(std::uint16_t{}))); return;
        case 19: OutStr(out, UnsignedText(text, get(std::uint32_t{}))); return;
        case 20: OutStr(out, SignedText(text, get(std::int64_t{}))); return;
        case 21: OutStr(out, UnsignedText(text, get(std::uint64_t{}))); return;
        case 256: OutUserString(out, pointer); return;
        default:
            if (type >= 257 && type <= 2047) {
                if (!OutConvertedVariant(out, value)) OutStr(out, type == 257 ? "Any" : "???");
                return;
            }
            OutMsgWith(out, kMsgUnknownType, SignedText(text, word));
    }
}

void OutPointer(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = UnderlyingType(value->type);
    std::uint64_t p = PointerWord(*value, t);
    TypeRecord* base = UnderlyingType(t->ptr.baseType);
    bool untyped = !base || base->form == kFormUntyped;
    if (untyped && value->location.kind == kLocRegister && !value->node) {
        if (p)
            OutHexAddress(out, p);
        else
            OutRegisterName(out, value->location.registerNo);
        return;
    }
    bool charPointer = base && (base->form == kFormAnsiChar || base->form == kFormWideChar);
    if (charPointer && p && !(format->flags & kFmtPointer)) {
        if (base->form == kFormAnsiChar)
            OutUserString(out, p);
        else
            OutUserWideString(out, p);
        return;
    }
    OutPointerText(out, p);
    if (p && base && (charPointer || (base->form >= kFormShortString && base->form <= kFormUnicodeString))) {
        ExprValue item;
        ExprGetItem(value, 0, &item, 0, 0);
        FormatSpec f = Nested(*format);
        OutStr(out, " {");
        if (item.error)
            OutErrorImpl(out, &item);
        else
            ExprValToOutValue(out, &item, &f);
        OutChar(out, '}');
    }
}

void OutVoid(OutBuf* out, ExprValue*, FormatSpec*) { OutMsg(out, kMsgNoValue); }
void OutFileText(OutBuf*, ExprValue*, FormatSpec*) {}

using Formatter = void (*)(OutBuf*, ExprValue*, FormatSpec*);
const Formatter formatters[kFormCount] = {
    OutVoid,        OutBool,       OutAnsiChar,   OutWideChar,       OutEnum,      OutInt,         OutPointer,
    OutDynArray,    OutObjInstRec, OutClassRef,   OutProcedureValue, OutInt64,     OutReal,        OutSet,
    OutShortString, OutLongString, OutLongString, OutLongString,     OutInterface, OutStaticArray, OutObjInstRec,
    OutObjInstRec,  OutVariant,    OutFileText,   OutFileText,       OutVoid,      OutVoid,        OutVoid,
};

std::int32_t TypeSize(TypeRecord* type) {
    TypeRecord* t = UnderlyingType(type);
    return t ? t->size : 0;
}

}  // namespace

void ExprValToOutValue(OutBuf* out, ExprValue* value, FormatSpec* format) {
    TypeRecord* t = value->type;
    if (t && t->form == kFormInstantiated && t->inst.resolved) t = UnderlyingType(t);
    if (t && t->form >= kFormCount) InternalError("EO", kEOTypeForm);
    if (value->isReference) return;
    if (!t) {
        OutVoid(out, value, format);
        return;
    }
    formatters[t->form](out, value, format);
}

void ExprValToOutRange(OutBuf* out, ExprValue* value, FormatSpec* format) {
    std::int32_t n = static_cast<std::int32_t>(BoundedInt(format->repeat, 0, kMaxItems));
    if (value->location.kind == kLocNowhere) n = 0;
    if (value->location.kind == kLocRegister) n = std::min(n, 1);
    ExprValue item = *value;
    FormatSpec f = *format;
    f.repeat = 0;
    std::int32_t size = TypeSize(value->type);
    for (std::int32_t i = 0; i < n; ++i) {
        if (out->remaining == 0) {
            OutSetOvf(out);
            return;
        }
        ExprValue fetched = item;
        FetchValue(&fetched);
        if (fetched.error) return;
        if (i) OutStr(out, ", ");
        ExprValToOutValue(out, &fetched, &f);
        item.location.address += static_cast<std::uint64_t>(size);
    }
}

void ExprValToOutMemory(OutBuf* out, ExprValue* value, FormatSpec* format) {
    std::int64_t n = BoundedInt(format->repeat, 1, kMaxItems);
    TypeRecord* t = UnderlyingType(value->type);
    std::uint8_t form = t ? t->form : std::uint8_t{kFormUntyped};
    std::uint64_t address = 0;
    std::int64_t count = 0;
    bool zeroBecomesN = false;
    auto readPointer = [&]() {
        std::uint64_t p = 0;
        if (value->location.kind != kLocNowhere)
            FetchFromAddress(&p, &value->location, kTargetPointerBytes);
        else if (t)
            p = PointerWord(*value, t);
        return p;
    };
    switch (form) {
        case kFormPointer:
        case kFormDynArray: {
            address = readPointer();
            TypeRecord* target = form == kFormPointer ? UnderlyingType(t->ptr.baseType) : nullptr;
            if (form == kFormDynArray)
                if (TypeRecord* array = UnderlyingType(t->dyn.arrayType))
                    target = UnderlyingType(array->arr.elementType);
            count = std::int64_t{target ? target->size : 0} * n;
            zeroBecomesN = true;
            break;
        }
        case kFormClass:
            address = readPointer() + kTargetPointerBytes;
            count = std::int64_t{t->st.cls.instanceSize} * n;
            break;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: {
            address = readPointer();
            std::int32_t length = 0;
            if (address) {
                if (form == kFormWideString) {
                    UserMemGet(&length, address - 4, 4);
                } else {
                    UserMemGet(&length, address - 4, 4);
                    if (form == kFormUnicodeString) length *= 2;
                }
            }
            count = std::int64_t{length} * n;
            zeroBecomesN = true;
            break;
        }
        default:
            address = value->location.address;
            if (value->location.kind == kLocRegister && t && t->size != n) n = 1;
            count = std::int64_t{t ? t->size : 0} * n;
            break;
    }
    count = BoundedInt(count, 0, kMaxItems);
    if (count == 0 && zeroBecomesN) count = n;
    std::vector<std::uint8_t> heap;
    std::uint8_t local[1024];
    std::uint8_t* bytes = local;
    if (count > static_cast<std::int64_t>(sizeof local)) {
        heap.resize(static_cast<std::size_t>(count));
        bytes = heap.data();
    }
    int failed;
    if (form == kFormPointer || form == kFormDynArray || form == kFormClass || form == kFormAnsiString ||
        form == kFormWideString || form == kFormUnicodeString) {
        failed = UserMemGet(bytes, address, static_cast<std::int32_t>(count));
    } else {
        failed = FetchFromAddress(bytes, &value->location, static_cast<std::int32_t>(count));
    }
    if (failed) {
        value->error = kValueNotAvailable;
        OutErrorImpl(out, value);
        return;
    }
    FormattedDump(format, bytes, static_cast<std::int32_t>(count), out);
}

void FormattedDump(const FormatSpec* format, const std::uint8_t* bytes, std::int32_t length, OutBuf* out) {
    std::int32_t n = format->repeat ? format->repeat : length;
    n = static_cast<std::int32_t>(BoundedInt(n, 0, kMaxItems));
    n = std::min(n, length);
    if (format->flags & kFmtString) {
        FormatString(out, reinterpret_cast<const char*>(bytes), n, 0);
        return;
    }
    if (!(format->flags & (kFmtChar | kFmtDecimal | kFmtHex | kFmtMemory))) InternalError("EO", kEODumpFormat);
    char text[kNumberTextSize];
    for (std::int32_t i = 0; i < n; ++i) {
        if (out->remaining <= 0) {
            OutSetOvf(out);
            return;
        }
        std::uint8_t b = bytes[i];
        if (format->flags & kFmtChar) {
            char utf8[12];
            if (std::int32_t k = IsPrintableAnsiChar(0, b, utf8, sizeof utf8)) {
                OutBytes(out, utf8, k);
            } else {
                OutChar(out, '#');
                OutStr(out, UnsignedText(text, b));
            }
        } else if (format->flags & kFmtDecimal) {
            // "%2.2d": at least two digits.
            if (b < 10) OutChar(out, '0');
            OutStr(out, UnsignedText(text, b));
        } else {
            OutChar(out, '$');
            OutStr(out, HexText(text, b, 2));
        }
        OutChar(out, ' ');
    }
}

void OutOrdAsType(OutBuf* out, std::int64_t ordinal, TypeRecord* type) {
    ExprValue v{};
    v.type = type;
    TypeRecord* t = UnderlyingType(type);
    if (t && t->form == kFormInt64)
        SetValuePtr(&v, MakeLong(ordinal));
    else
        v.value = static_cast<std::uint32_t>(ordinal);
    FormatSpec f;
    InitFormat(&f);
    ExprValToOutValue(out, &v, &f);
}

void ExprValToOutImpl(OutBuf* out, ExprValue* value, FormatSpec* format) {
    if (format->flags & kFmtMemory)
        ExprValToOutMemory(out, value, format);
    else if (format->repeat)
        ExprValToOutRange(out, value, format);
    else
        ExprValToOutValue(out, value, format);
}

bool GetClassTypeClassName(std::uint64_t classAddress, char* out, std::int32_t outSize) {
#ifdef QX_TARGET_X86
    constexpr std::uint64_t kSelf = 88;
    constexpr std::uint64_t kName = 56;
#else
    constexpr std::uint64_t kSelf = 200;
    constexpr std::uint64_t kName = 136;
#endif
    if (!classAddress || !out || outSize <= 1) return false;
    std::uint64_t self = 0;
    std::uint64_t name = 0;
    if (UserMemGet(&self, classAddress - kSelf, kTargetPointerBytes) || self != classAddress) return false;
    if (UserMemGet(&name, classAddress - kName, kTargetPointerBytes)) return false;
    std::uint8_t length = 0;
    if (UserMemGet(&length, name, 1) || length == 0 || length >= 128) return false;
    std::int32_t n = std::min<std::int32_t>(length, outSize - 1);
    if (UserMemGet(out, name + 1, n)) return false;
    for (std::int32_t i = 0; i < n; ++i) {
        auto c = static_cast<std::uint8_t>(out[i]);
        if (c <= 0x20 || c >= 0x80) return false;
    }
    out[n] = 0;
    return true;
}

bool GetObjectInstanceClassName(std::uint64_t object, char* out, std::int32_t outSize) {
    std::uint64_t cls = 0;
    if (!object || UserMemGet(&cls, object, kTargetPointerBytes)) return false;
    return GetClassTypeClassName(cls, out, outSize);
}

std::uint64_t PointerWord(const ExprValue& v, const TypeRecord* t) {
    // As a dereference reads it, a 4-byte pointer without its sign extension.
    std::uint64_t p = PointerOfValue(v, t);
    return t->size > 4 ? p : p & 0xFFFFFFFFu;
}

std::int64_t BoundedInt(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value < low ? low : value > high ? high : value;
}

void InstallValueFormatter() {
    // A writer already installed (a test's stand-in) stays.
    if (!valueTextServices.exprValToOut) valueTextServices.exprValToOut = ExprValToOutImpl;
    if (!valueTextServices.outError) valueTextServices.outError = OutErrorImpl;
    if (!valueTextServices.outType) valueTextServices.outType = OutTypeImpl;
}
