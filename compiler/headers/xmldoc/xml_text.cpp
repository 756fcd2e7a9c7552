// Escaped text and the opening of the documentation file.

#include "xml_text.h"

#include <cstdarg>
#include <cstring>

#include "memory.h"
#include "multibyte_text.h"

namespace {

// What one byte of element content is written as, or null when it is written as it is. The
// percent sign is doubled: the file format has it so.
const char* XtContentEscape(unsigned char c) {
    switch (c) {
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '%': return "%%";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        case '\r': return "&#13;";
        default: return nullptr;
    }
}

// Differs from XtContentEscape in that the apostrophe is escaped, while the percent sign and line
// breaks are left as they are.
const char* XtAttributeEscape(unsigned char c) {
    switch (c) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        default: return nullptr;
    }
}

// Copies data into out with escape(c) in place of each byte it names and U+FFFD in place of
// whatever the file cannot carry; unchanged runs go as blocks.
template <typename Escape>
void XtAppendEscaped(std::string& out, const char* data, std::int32_t len, Escape escape) {
    const char* end = data + len;
    // run marks the start of the bytes not yet copied. For "a<b" the "a" is flushed when "<" is
    // met, the replacement is appended, and the "b" goes out after the loop.
    const char* run = data;
    for (const char* p = data; p < end;) {
        auto c = static_cast<unsigned char>(*p);
        const char* replacement = escape(c);
        std::int32_t step = 1;
        if (!replacement) {
            step = Utf8CharLength(p, end);
            // Only the one bad byte is replaced and scanning resumes at the next. For the bytes C3
            // 28, C3 becomes U+FFFD and the "(" after it is kept.
            if (step == 0 || IsForbiddenControl(c)) {
                replacement = kReplacementChar;
                step = 1;
            }
        }
        if (replacement == nullptr) {
            p += step;
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        out.append(replacement);
        p += step;
        run = p;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void XtWrite(std::FILE* file, const std::string& text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

// Reads p[0] at once, so p must be before end. The bytes E2 82 AC give 2, then 130, then 8364
// (U+20AC), which is at least 0x800, so the result is 3.
std::int32_t Utf8CharLength(const char* p, const char* end) {
    auto b0 = static_cast<unsigned char>(p[0]);
    // Control bytes also give 1 here; XtAppendEscaped tests them separately with
    // IsForbiddenControl.
    if (b0 < 0x80) return 1;
    std::int32_t length;
    std::uint32_t code;
    std::uint32_t least;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1Fu, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0Fu, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    // Has to precede the loop, which reads the continuation bytes without checking end.
    if (end - p < length) return 0;
    for (std::int32_t i = 1; i < length; ++i) {
        auto b = static_cast<unsigned char>(p[i]);
        if ((b & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b & 0x3Fu);
    }
    // least rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800, and gives 0.
    return code >= least && IsXmlChar(code) ? length : 0;
}

bool IsXmlChar(std::uint32_t code) {
    if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
    // The gaps between the ranges are the surrogates D800 to DFFF, and FFFE and FFFF.
    return code <= 0xD7FF || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

void AppendCarriedText(std::string& out, const char* data, std::int32_t len) {
    // With an escape that names no byte, only the check for characters the file cannot carry is
    // left, so markup characters pass through unchanged.
    XtAppendEscaped(out, data, len, [](unsigned char) -> const char* { return nullptr; });
}

void OutString(std::FILE* file, const char* text) { std::fputs(text, file); }

void OutBlock(std::FILE* file, const void* data, std::int32_t len) {
    if (len > 0) std::fwrite(data, 1, static_cast<std::size_t>(len), file);
}

void OutChunk(std::FILE* file, const void* data, std::int32_t len) { OutBlock(file, data, len); }

void OutEscapedChunk(std::FILE* file, const void* data, std::int32_t len, const char* replacement) {
    OutBlock(file, data, len);
    OutString(file, replacement);
}

void OutFormat(std::FILE* file, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}

void OutHTMLEscapedUTF8String(std::FILE* file, const char* data, std::int32_t len) {
    std::string text;
    XtAppendEscaped(text, data, len, XtContentEscape);
    XtWrite(file, text);
}

void OutHTMLEscapedWString(std::FILE* file, const char16_t* text, std::int32_t len) {
    // This first call only measures, and the second fills a buffer of that size. An empty or
    // failed conversion writes nothing.
    std::int32_t size = WideToUtf8String(nullptr, 0, text, len);
    if (size <= 0) return;
    char* utf8 = static_cast<char*>(MemAlloc(static_cast<std::size_t>(size)));
    std::int32_t written = WideToUtf8String(utf8, size, text, len);
    OutHTMLEscapedUTF8String(file, utf8, written);
    MemFree(utf8);
}

// Meant to be called twice, as XaBuild does: first with a null dst to learn the size, then with a
// buffer of at least that many bytes. The text is escaped anew each time, so src must not change
// in between.
void xmlEnc(const char* src, char* dst, std::int32_t* outLen) {
    std::string text;
    XtAppendEscaped(text, src, static_cast<std::int32_t>(std::strlen(src)), XtAttributeEscape);
    if (dst) std::memcpy(dst, text.c_str(), text.size() + 1);
    *outLen = static_cast<std::int32_t>(text.size()) + 1;
}

// Has to be the first output to the file, since a byte-order mark and an XML declaration are valid
// only at its very start.
void WriteXmlHeader(std::FILE* file) { OutString(file, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"); }
