// Value texts of constants: ordinals, pointers, reals, sets, strings and GUIDs.

#include "doc_values.h"

#include "string_buffers.h"

#include <cmath>
#include <cstring>

#include "constant_values.h"
#include "cref_identifiers.h"
#include "diagnostics.h"
#include "doc_words.h"
#include "name_hash.h"
#include "options.h"
#include "symbol.h"
#include "type_records.h"
#include "type_sections.h"
#include "unit.h"
#include "xml_text.h"

namespace {

// The block a constant larger than four bytes keeps its value in (null for none).
const std::uint8_t* DvBlock(const Symbol* c) {
    // For these constants the value field holds an address. For constants kept inline it holds the
    // number itself, and the result must then not be read through.
    return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(c->value));
}

std::uint64_t DvRead64(const std::uint8_t* block) {
    std::uint64_t v = 0;
    // A missing block reads as zero.
    if (block) std::memcpy(&v, block, sizeof v);
    return v;
}

// A value of a pointer-like form: kept inline up to four bytes (sign-extended), else in its block.
std::uint64_t DvPointerValue(const Symbol* c, const TypeRecord* t) {
    if (t->size > 4) return DvRead64(DvBlock(c));
    // The sign extension turns an inline value of -1 into sixteen F digits, the same as a 64-bit
    // -1 read from a block.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(c->value)));
}

// The literals are found on the base enumeration even when t is a subrange of it, and a constant
// of another type ends the search. The result is null when no literal has the value, and the
// callers treat that differently: GenSetValue raises an internal error, GenDefaultValueStr writes
// nothing.
Symbol* DvEnumConstant(TypeRecord* t, std::int64_t value) {
    TypeRecord* base = t->ord.baseType ? t->ord.baseType : t;
    for (Symbol* s = base->ord.firstLiteral; s && s->kind == kSymConst; s = s->next) {
        TypeRecord* st = s->type;
        if (st != base && st != t) break;
        if (static_cast<std::int32_t>(s->value) == value) return s;
    }
    return nullptr;
}

void DvWideText(std::FILE* file, const char16_t* text, std::uint32_t length) {
    OutHTMLEscapedWString(file, text, static_cast<std::int32_t>(length));
}

void DvAnsiText(std::FILE* file, const char* bytes, std::int32_t count, std::uint32_t codePage) {
    // Code pages 0 and 0xFFFF name no particular encoding, so the default for Ansi strings is used
    // to convert the bytes.
    if (codePage == 0 || codePage == 0xFFFF) codePage = defaultAnsiStrCodePage;
    UnicodeStringVal* u = AToUnicodeString(bytes, count, codePage);
    if (u) DvWideText(file, u->text, u->length);
}

// Set bits become members, and neighbouring ones are joined into ranges. With firstByte 4 and size
// 2 the members run from 32 to 47. If 33, 34, 35 and 40 are set in a set of integers, the text is
// [33..35,40]. A null block gives [].
std::string DvSetText(TypeRecord* t, const std::uint8_t* bytes) {
    std::string out = "[";
    TypeRecord* element = t->set.elementType;
    std::int64_t first = static_cast<std::int64_t>(t->set.firstByte) * 8;
    std::int64_t end = first + static_cast<std::int64_t>(t->size) * 8;
    bool any = false;
    // Storage begins at the first byte the set needs, so a bit's index is the member minus first,
    // while the text uses the member itself.
    for (std::int64_t m = first; bytes && m < end; ++m) {
        if (!BitInSet(static_cast<std::int32_t>(m - first), bytes)) continue;
        std::int64_t last = m;
        while (last + 1 < end && BitInSet(static_cast<std::int32_t>(last + 1 - first), bytes)) ++last;
        if (any) out += ',';
        any = true;
        out += GenSetValue(element, m);
        if (last != m) out += ".." + GenSetValue(element, last);
        // Jumping to the end of the run keeps its members from being written a second time.
        m = last;
    }
    return out + "]";
}

// The name alone is not enough, since another unit may declare its own TGUID. The type must also
// belong to the System unit.
bool DvIsSystemGuid(const TypeRecord* t) {
    Symbol* own = t->typeSym;
    if (!own || NameCmp(own->name, "TGUID") != 0) return false;
    UnitRecord* home = FindHomeUnit(own);
    return home && NameCmp(DocUnitName(home), "System") == 0;
}

}  // namespace

// The value is the 64-bit mantissa times two to the power of exponent - 16383 - 63. For 1.0 the
// mantissa is 2^63 and the exponent 16383, so ldexp scales 2^63 by -63 and gives 1. Converting the
// mantissa to double rounds it to 53 bits.
double ExtendedToDouble(const std::uint8_t* bytes) {
    std::uint64_t mantissa = 0;
    std::memcpy(&mantissa, bytes, sizeof mantissa);
    std::uint16_t top = static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
    bool negative = (top & 0x8000) != 0;
    int exponent = top & 0x7FFF;
    double v;
    // The largest exponent marks infinity or NaN. The shift drops the explicit integer bit, so any
    // bit that remains means NaN. An exponent of 0 is scaled as 1 in the other branch, as denormal
    // numbers require.
    if (exponent == 0x7FFF)
        v = (mantissa << 1) ? std::nan("") : HUGE_VAL;
    else
        v = std::ldexp(static_cast<double>(mantissa), (exponent ? exponent : 1) - 16383 - 63);
    return negative ? -v : v;
}

// The value 12345.678 gives 1.235e+04. Where the library writes a three-digit exponent, as in
// 1.5e-005, the loop removes leading zeros until two digits remain, giving 1.5e-05. An exponent
// such as 100 has no leading zero and stays whole.
std::string RealText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", value);
    std::string out = text;
    std::size_t e = out.find('e');
    if (e == std::string::npos) return out;
    std::size_t digits = e + 1;
    if (digits < out.size() && (out[digits] == '+' || out[digits] == '-')) ++digits;
    while (out.size() - digits > 2 && out[digits] == '0') out.erase(digits, 1);
    return out;
}

std::string MakeGuidStr(const std::uint8_t* b) {
    // A GUID in braces takes 38 characters, and the last place is for the terminator.
    char text[39];
    GuidToStr(b, text, sizeof text);
    return text;
}

std::string GenSetValue(TypeRecord* element, std::int64_t member) {
    char text[32];
    if (element && element->form == kFormAnsiChar) {
        // Control characters cannot stand in the text as they are, so they are written by number:
        // member 9 becomes #9.
        if (member < 32) {
            std::snprintf(text, sizeof text, "#%d", static_cast<int>(member));
            return text;
        }
        char quoted[4] = {'\'', static_cast<char>(member), '\'', '\0'};
        std::int32_t len = 0;
        // The first call, with no target, obtains the length, and the second fills the buffer. The
        // resize then cuts the string at its terminator so no trailing null characters reach the
        // file.
        xmlEnc(quoted, nullptr, &len);
        std::string escaped(static_cast<std::size_t>(len), '\0');
        xmlEnc(quoted, escaped.data(), &len);
        escaped.resize(std::strlen(escaped.c_str()));
        return escaped;
    }
    if (element && element->form == kFormEnum) {
        Symbol* c = DvEnumConstant(element, member);
        if (!c) InternalError("DO", kDoEnumValue);
        return c->name;
    }
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(member));
    return text;
}

void GenDefaultValueStr(std::FILE* file, Symbol* c, TypeRecord* valueType) {
    TypeRecord* t = c->type;
    if ((!t || t->form == kFormUntyped) && valueType) t = valueType;
    // Both replacements of t must come before the switch: first the parameter's type for an
    // untyped constant, then the resolved type for an instantiated generic.
    if (t && t->form == kFormInstantiated && t->inst.resolved) t = t->inst.resolved;
    if (!t) InternalError("DO", kDoValueForm);
    const std::uint8_t* block = DvBlock(c);
    char text[32];
    switch (t->form) {
        case kFormBoolean: OutString(file, c->value ? "True" : "False"); return;
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger:
            // Narrowing to 32 bits first matters where unsigned long has 64: -1 is written as
            // $FFFFFFFF on every platform. Characters are written in the same way, so 'A' gives
            // $41.
            std::snprintf(text, sizeof text, "$%lX", static_cast<unsigned long>(static_cast<std::uint32_t>(c->value)));
            OutString(file, text);
            return;
        case kFormEnum:
            if (Symbol* e = DvEnumConstant(t, static_cast<std::int32_t>(c->value))) OutString(file, e->name);
            return;
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormObject: {
            char pointer[24];
            OutString(file, PointerToText(pointer, DvPointerValue(c, t)));
            return;
        }
        case kFormInt64:
            std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(DvRead64(block)));
            OutString(file, text);
            return;
        case kFormReal: {
            double v = block ? ExtendedToDouble(block) : 0.0;
            // Each step of scale stands for a factor of 10000. A stored 12500 with scale 1 is
            // written as 1.25, and a negative scale multiplies instead.
            for (int i = 0; i < t->real.scale; ++i) v /= 10000.0;
            for (int i = 0; i > t->real.scale; --i) v *= 10000.0;
            OutString(file, RealText(v).c_str());
            return;
        }
        case kFormSet: OutString(file, DvSetText(t, block).c_str()); return;
        case kFormShortString:
            // The block starts with the length byte, and the characters follow it.
            if (block) DvAnsiText(file, reinterpret_cast<const char*>(block + 1), block[0], 0);
            return;
        case kFormAnsiString:
            if (const auto* v = reinterpret_cast<const AnsiStringVal*>(block))
                DvAnsiText(file, v->text, static_cast<std::int32_t>(v->length), AnsiStringCodePage(t));
            return;
        case kFormWideString:
            if (const auto* v = reinterpret_cast<const WideStringVal*>(block)) DvWideText(file, v->text, v->length);
            return;
        case kFormUnicodeString:
            if (const auto* v = reinterpret_cast<const UnicodeStringVal*>(block)) DvWideText(file, v->text, v->length);
            return;
        case kFormRecord:
            // GUIDs are the one kind of record constant with a text form. Any other record ends in
            // an internal error.
            if (!DvIsSystemGuid(t) || !block) InternalError("DO", kDoRecordValue);
            OutString(file, MakeGuidStr(block).c_str());
            return;
        default: InternalError("DO", kDoValueForm);
    }
}
