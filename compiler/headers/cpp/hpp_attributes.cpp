// Alignment and deprecation attributes of the header's declarations.

#include "hpp_attributes.h"

#include <cstdio>
#include <cstring>

#include "attributes.h"
#include "cpp_literals.h"
#include "custom_attributes.h"
#include "hpp_text.h"
#include "memory.h"
#include "string_buffers.h"
#include "symbol.h"

namespace hpp {

namespace {

int AlignOf(Symbol* sym) { return sym ? GetAlignAttributeValue(sym) : 0; }

// The message of a deprecated symbol that goes into the header; null for none, and for a symbol
// that is not deprecated (then *skip).
const char* DeprecationMessage(Symbol* sym, bool* skip) {
    *skip = true;
    if (!sym || !TestSymFlagsEx(sym, kSymExDeprecated)) return nullptr;
    const char* message = GetSymMessage(sym);
    if (message && !*message) message = nullptr;
    if (message) {
        std::size_t length = std::strlen(message);
        // The compiler's own pointers to helper types mean nothing to C++ code.
        if (std::strncmp(message, "Use ", 4) == 0 && length >= 6 && std::strcmp(message + length - 6, "Helper") == 0)
            return nullptr;
    }
    *skip = false;
    return message;
}

const char* OpeningOf(bool enumerator) { return enumerator ? " _DEPRECATED_ATTRIBUTE3(" : " _DEPRECATED_ATTRIBUTE1("; }
const char* PlainOf(bool enumerator) { return enumerator ? " _DEPRECATED_ATTRIBUTE2 " : " _DEPRECATED_ATTRIBUTE0 "; }

}  // namespace

void AppendAlignedAttr(StrBuf* sb, Symbol* sym) {
    if (int align = AlignOf(sym); align > 0) StrBufPrintf(sb, " _ALIGN_ATTRIBUTE(%d)", align);
}

void printAlignedAttr(Symbol* sym) {
    if (int align = AlignOf(sym); align > 0) Format(" _ALIGN_ATTRIBUTE(%d)", align);
}

const char* GetAlignAsOfSym(char* text, Symbol* sym) {
    text[0] = '\0';
    if (int align = AlignOf(sym); align > 0) std::snprintf(text, 256, "_ALIGNAS(%d) ", align);
    return text;
}

const char* GetAlignAsOfSymSuffix(char* text, Symbol* sym) {
    text[0] = '\0';
    if (int align = AlignOf(sym); align > 0) std::snprintf(text, 256, " _ALIGNAS(%d)", align);
    return text;
}

void AppendDeprecatedAttr(StrBuf* sb, Symbol* sym, bool enumerator) {
    bool skip;
    const char* message = DeprecationMessage(sym, &skip);
    if (skip) return;
    if (!message) {
        StrBufAppend(sb, PlainOf(enumerator));
        return;
    }
    StrBufAppend(sb, OpeningOf(enumerator));
    auto length = static_cast<std::int32_t>(std::strlen(message));
    std::int32_t mark = HZSize(heapZone);
    std::int32_t count = 0;
    if (IsAsciiString(message, length)) {
        AppendStringConst(sb, message, length, nullptr);
    } else if (char* ansi = ConvertToAnsiFromUtf8(heapZone, message, length, &count)) {
        AppendStringConst(sb, ansi, count, nullptr);
    } else {
        char16_t* wide = ConvertToWideFromUtf8(heapZone, message, length, &count);
        AppendWideStringConst(sb, wide ? wide : u"", wide ? count : 0, nullptr);
    }
    HZShrink(heapZone, mark);
    StrBufAppend(sb, ") ");
}

void printDeprecatedAttr(Symbol* sym, bool enumerator) {
    bool skip;
    const char* message = DeprecationMessage(sym, &skip);
    if (skip) return;
    if (!message) {
        Format("%s", PlainOf(enumerator));
        return;
    }
    Format("%s", OpeningOf(enumerator));
    auto length = static_cast<std::int32_t>(std::strlen(message));
    std::int32_t mark = HZSize(heapZone);
    std::int32_t count = 0;
    if (IsAsciiString(message, length)) {
        printStringConst(message, length, false);
    } else if (char* ansi = ConvertToAnsiFromUtf8(heapZone, message, length, &count)) {
        printStringConst(ansi, count, false);
    } else {
        char16_t* wide = ConvertToWideFromUtf8(heapZone, message, length, &count);
        printWideStringConst("L", wide ? wide : u"", wide ? count : 0, false);
    }
    HZShrink(heapZone, mark);
    Format(") ");
}

}  // namespace hpp
