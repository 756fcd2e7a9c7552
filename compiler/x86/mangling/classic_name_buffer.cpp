// The name buffer of the classic link names and its appends.

#include "classic_name_buffer.h"

#include <cstring>

#include "classic_mangling_errors.h"
#include "cpp_keywords.h"
#include "diagnostics.h"

namespace classic {

// Builds one link name at a time by appending to a static buffer. MangleName resets it, the other
// name parts append text and numbers, and the fill count marks where the next byte goes. A length
// prefix is opened before its text and closed after it, since the length is known only then.
NameBuffer nameBuffer;

void ResetNameBuffer(std::uint8_t flags) {
    // The appends write no terminator, so this clearing is what ends the text for callers such as
    // Utf8StrUpper that read it in mid-build.
    std::memset(nameBuffer.text, 0, sizeof nameBuffer.text);
    nameBuffer.count = 0;
    nameBuffer.flags = flags;
}

void PutChar(char c) {
    if (nameBuffer.count > kNameBufferSize - 1) InternalError("MA", kMaClassicBufferFull);
    nameBuffer.text[nameBuffer.count++] = c;
}

void PutBytes(const char* bytes, std::int32_t n) {
    // Stopping here leaves count at kNameBufferSize, which MangleName then reports as an internal
    // error.
    for (std::int32_t i = 0; i < n && nameBuffer.count < kNameBufferSize; ++i)
        nameBuffer.text[nameBuffer.count++] = bytes[i];
}

void PutText(const char* text) { PutBytes(text, static_cast<std::int32_t>(std::strlen(text))); }

void PutNumber(std::uint64_t value) {
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are written in reverse; the do loop makes 0 give "0".
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (n > 0) PutBytes(&digits[--n], 1);
}

void PutSourceName(const char* name, std::int32_t keywordStart) {
    for (const char* p = name; *p; ++p) {
        switch (*p) {
            case '$':
            case '&':
            case ':':
            case '[':
            case ']': PutBytes("_", 1); break;
            case '.': PutBytes("@", 1); break;
            case '`': PutBytes("__", 2); break;
            default: PutBytes(p, 1); break;
        }
    }
    // Tested after the substitutions, on the text as written; a resource string's range also
    // includes its leading underscore.
    std::int32_t length = nameBuffer.count - keywordStart;
    if (length > 0 && IsCppKeyword(nameBuffer.text + keywordStart, length))
        MakeCppIdent(nullptr, nameBuffer.text + keywordStart, length);
}

void PutSourceName(const char* name) { PutSourceName(name, nameBuffer.count); }

std::int32_t OpenLengthSlot() {
    std::int32_t slot = nameBuffer.count;
    PutText("10");
    return slot;
}

void CloseLengthSlot(std::int32_t slot) {
    std::int32_t textStart = slot + 2;
    std::int32_t length = nameBuffer.count - textStart;
    char* text = nameBuffer.text;
    // With slot 0, "10abc" has length 3 and becomes "3abc", count dropping from 5 to 4.
    if (length < 10) {
        std::memmove(text + slot + 1, text + textStart, static_cast<std::size_t>(length));
        text[slot] = static_cast<char>('0' + length);
        --nameBuffer.count;
        text[nameBuffer.count] = '\0';
    } else if (length < 100) {
        text[slot] = static_cast<char>('0' + length / 10);
        text[slot + 1] = static_cast<char>('0' + length % 10);
    } else if (length < 1000) {
        // One byte more: the text moves right, which a full buffer cannot take.
        PutChar('\0');
        std::memmove(text + textStart + 1, text + textStart, static_cast<std::size_t>(length));
        text[slot] = static_cast<char>('0' + length / 100);
        text[slot + 1] = static_cast<char>('0' + length / 10 % 10);
        text[slot + 2] = static_cast<char>('0' + length % 10);
    } else {
        InternalError("MA", kMaClassicLengthSlot);
    }
}

void ReplaceTail(std::int32_t start, const char* text, std::int32_t n) {
    // The tail is zeroed before the copy, so text must not point into it, and start must not
    // exceed count.
    std::memset(nameBuffer.text + start, 0, static_cast<std::size_t>(nameBuffer.count - start));
    nameBuffer.count = start;
    PutBytes(text, n);
}

}  // namespace classic
