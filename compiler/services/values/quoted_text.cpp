// Quoting of byte and UTF-16 strings.

#include "quoted_text.h"

#include <cstring>
#include <vector>

#include "code_pages.h"
#include "evaluator_client.h"
#include "evaluator_output.h"
#include "multibyte_text.h"
#include "number_text.h"

namespace {

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

struct Quote {
    OutBuf* out;
    bool open = false;
    void Open() {
        if (!open) OutChar(out, '\'');
        open = true;
    }
    void Close() {
        if (open) OutChar(out, '\'');
        open = false;
    }
};

// "#%d" for 0 to 9, else "#$" and hexadecimal digits (at least minHex of them).
void OutCode(OutBuf* out, std::uint32_t code, int minHex) {
    char text[kNumberTextSize];
    OutChar(out, '#');
    if (code <= 9) {
        OutStr(out, UnsignedText(text, code));
        return;
    }
    OutChar(out, '$');
    OutStr(out, HexText(text, code, minHex));
}

}  // namespace

bool IsPrintableCodePoint(std::uint32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    // The replacement character stands for bytes that were no character.
    if (c == 0xFFFD || c == 0xFFFE || c == 0xFFFF) return false;
    return true;
}

std::int32_t IsPrintableAnsiChar(std::uint32_t codePage, std::uint8_t byte, char* out, std::int32_t outSize) {
    if (byte < 0x20) return 0;
    if (byte <= 0x7E) {
        if (outSize <= 0) return 0;
        out[0] = static_cast<char>(byte);
        return 1;
    }
    char16_t units[3];
    char b = static_cast<char>(byte);
    int n = CpToWide(codePage, &b, 1, units, 3);
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i)
        if (!IsPrintableCodePoint(units[i])) return 0;
    char utf8[12];
    std::int32_t length = WideToUtf8String(utf8, sizeof utf8, units, n);
    if (length <= 0 || length > outSize) return 0;
    std::memcpy(out, utf8, static_cast<std::size_t>(length));
    return length;
}

std::int32_t EvalNextCharBytes(std::uint32_t codePage, const char* text, std::int32_t remaining) {
    if (remaining <= 0) return 0;
    codePage = CpResolve(codePage);
    auto lead = static_cast<std::uint8_t>(text[0]);
    if (codePage != kCpUtf8) {
        std::uint8_t leadBytes[256];
        CpLeadByteMap(codePage, leadBytes);
        return leadBytes[lead] && remaining >= 2 && text[1] ? 2 : 1;
    }
    if (lead < 0x80 || (lead & 0xC0) == 0x80 || remaining < 2) return 1;
    std::int32_t announced;
    if ((lead & 0xE0) == 0xC0)
        announced = 1;
    else if ((lead & 0xF0) == 0xE0)
        announced = 2;
    else if ((lead & 0xF8) == 0xF0)
        announced = 3;
    else if ((lead & 0xFC) == 0xF8)
        announced = 4;
    else if ((lead & 0xFE) == 0xFC)
        announced = 5;
    else
        return 1;
    std::int32_t limit = remaining - 1 < announced ? remaining - 1 : announced;
    std::int32_t n = 0;
    while (n < limit && (static_cast<std::uint8_t>(text[1 + n]) & 0xC0) == 0x80) ++n;
    return 1 + n;
}

void FormatString(OutBuf* out, const char* bytes, std::int32_t length, std::uint32_t codePage) {
    if (length <= 0) {
        OutStr(out, "''");
        return;
    }
    Quote quote{out};
    for (std::int32_t i = 0; i < length;) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        std::int32_t n = (b & 0x80) ? EvalNextCharBytes(codePage, bytes + i, length - i) : 1;
        if (n > 1) {
            quote.Open();
            if (out->remaining < n) {
                OutSetOvf(out);
                return;
            }
            std::int32_t take = n < 7 ? n : 7;
            char16_t units[8];
            int units_n = CpToWide(codePage, bytes + i, take, units, 8);
            char utf8[32];
            std::int32_t k = WideToUtf8String(utf8, sizeof utf8, units, units_n);
            OutBytes(out, utf8, k);
            i += n;
        } else {
            char utf8[12];
            if (std::int32_t k = IsPrintableAnsiChar(codePage, b, utf8, sizeof utf8)) {
                quote.Open();
                if (b == '\'')
                    OutStr(out, "''");
                else
                    OutBytes(out, utf8, k);
            } else {
                quote.Close();
                OutCode(out, b, 1);
            }
            ++i;
        }
        if (out->remaining == 0) {
            OutSetOvf(out);
            return;
        }
    }
    quote.Close();
}

void FormatWideString(OutBuf* out, const char16_t* units, std::int32_t count) {
    if (count <= 0 || !units) {
        OutStr(out, "''");
        return;
    }
    Quote quote{out};
    std::int32_t runStart = 0;
    auto flush = [&](std::int32_t end) {
        if (end > runStart) OutWStr(out, units + runStart, end - runStart);
    };
    for (std::int32_t i = 0; i < count;) {
        char16_t u = units[i];
        std::int32_t width = 1;
        bool printable;
        if (IsHighSurrogate(u)) {
            printable = i + 1 < count && IsLowSurrogate(units[i + 1]);
            width = printable ? 2 : 1;
        } else {
            printable = IsPrintableCodePoint(u);
        }
        if (printable && u != u'\'') {
            if (i == runStart) quote.Open();
            i += width;
        } else {
            flush(i);
            if (printable) {
                quote.Open();
                OutStr(out, "''");
            } else {
                quote.Close();
                OutCode(out, u, u >= 0x80 ? 4 : 1);
            }
            i += width;
            runStart = i;
        }
        if (runStart == i && out->remaining == 0) {
            OutSetOvf(out);
            return;
        }
    }
    flush(count);
    if (out->remaining == 0) {
        OutSetOvf(out);
        return;
    }
    quote.Close();
}

std::int32_t UserMemGetStr(char* buffer, std::uint64_t address, std::int32_t count) {
    if (count <= 0) return 0;
    if (UserMemGet(buffer, address, count) == 0) return count;
    std::int32_t n = 0;
    while (n < count && UserMemGet(buffer + n, address + static_cast<std::uint64_t>(n), 1) == 0) {
        if (buffer[n++] == 0) break;
    }
    return n;
}

void OutUserString(OutBuf* out, std::uint64_t address) {
    std::int32_t room = out->remaining;
    std::vector<char> heap;
    char local[1024];
    char* buffer = local;
    if (room > static_cast<std::int32_t>(sizeof local)) {
        heap.resize(static_cast<std::size_t>(room));
        buffer = heap.data();
    }
    std::int32_t n = address ? UserMemGetStr(buffer, address, room) : 0;
    std::int32_t length = 0;
    while (length < n && buffer[length]) ++length;
    FormatString(out, buffer, length, 0);
}

void OutUserWideString(OutBuf* out, std::uint64_t address) {
    std::int32_t room = out->remaining + 2;
    std::vector<char> bytes(static_cast<std::size_t>(room) + 2);
    std::int32_t n = 0;
    if (address) {
        if (UserMemGet(bytes.data(), address, room) == 0) {
            n = room;
        } else {
            // Byte by byte, stopping at an unreadable byte or after a whole zero unit.
            while (n < room &&
                   UserMemGet(&bytes[static_cast<std::size_t>(n)], address + static_cast<std::uint64_t>(n), 1) == 0) {
                ++n;
                if ((n & 1) == 0 && bytes[static_cast<std::size_t>(n) - 1] == 0 &&
                    bytes[static_cast<std::size_t>(n) - 2] == 0)
                    break;
            }
        }
    }
    bytes[static_cast<std::size_t>(n)] = 0;
    bytes[static_cast<std::size_t>(n) + 1] = 0;
    std::int32_t units = n / 2;
    std::vector<char16_t> wide(static_cast<std::size_t>(units) + 1);
    std::memcpy(wide.data(), bytes.data(), static_cast<std::size_t>(units) * 2);
    std::int32_t length = 0;
    while (length < units && wide[static_cast<std::size_t>(length)]) ++length;
    FormatWideString(out, wide.data(), length);
}
