// The result buffer and the formatter's services.

#include "evaluator_output.h"

#include <cstring>
#include <vector>

#include "multibyte_text.h"

ValueTextServices valueTextServices{};

void OutInit(OutBuf* out, char* text, std::int32_t size) {
    *out = {text, text, size > 0 ? size - 1 : 0, size, 0, nullptr, 0};
    if (text && size > 0) text[0] = 0;
}

void OutChar(OutBuf* out, char byte) {
    if (!out->pos) return;
    if (out->remaining > 0) {
        *out->pos++ = byte;
        --out->remaining;
    } else {
        out->overflow = 1;
    }
    if (out->size > 0) *out->pos = 0;
}

void OutBytes(OutBuf* out, const char* bytes, std::int32_t count) {
    if (!out->pos || out->remaining <= 0 || count <= 0) {
        if (count > 0) out->overflow = 1;
        return;
    }
    std::int32_t n = count < out->remaining ? count : out->remaining;
    std::memcpy(out->pos, bytes, static_cast<std::size_t>(n));
    out->pos += n;
    out->remaining -= n;
    *out->pos = 0;
    if (n < count) out->overflow = 1;
}

void OutStr(OutBuf* out, const char* text) {
    if (text) OutBytes(out, text, static_cast<std::int32_t>(std::strlen(text)));
}

void OutStrACP(OutBuf* out, const char* text) {
    if (!text) return;
    std::int32_t length = static_cast<std::int32_t>(std::strlen(text));
    std::int32_t n = AnsiToUtf8String(nullptr, 0, text, length);
    std::vector<char> utf8(static_cast<std::size_t>(n) + 1);
    n = AnsiToUtf8String(utf8.data(), n, text, length);
    OutBytes(out, utf8.data(), n);
}

void OutWStr(OutBuf* out, const char16_t* wide, std::int32_t count) {
    if (!wide || count == 0) return;
    if (count < 0) {
        count = 0;
        while (wide[count]) ++count;
    }
    // Conversions of ordinary length stay on the stack.
    char local[1024];
    std::int32_t n = WideToUtf8String(nullptr, 0, wide, count);
    std::vector<char> heap;
    char* buffer = local;
    if (n >= static_cast<std::int32_t>(sizeof local)) {
        heap.resize(static_cast<std::size_t>(n) + 1);
        buffer = heap.data();
    }
    n = WideToUtf8String(buffer, n, wide, count);
    OutBytes(out, buffer, n);
}

void OutSetOvf(OutBuf* out) { out->overflow = 1; }

void OutCheckOvf(OutBuf* out) {
    if (!out->overflow || !out->text || out->size <= 0) return;
    std::int32_t n = out->size <= 3 ? out->size - 1 : 3;
    if (n <= 0) return;
    char* limit = out->pos - n;
    // The start of the last character that begins before the limit, so that no character is cut.
    char* cut = out->text;
    for (char* p = out->text; p < limit;) {
        cut = p;
        ++p;
        while (p < out->pos && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    }
    if (limit <= out->text) cut = out->text;
    std::memset(cut, '.', static_cast<std::size_t>(n));
    cut[n] = 0;
    out->pos = cut + n;
    out->remaining = 0;
}

void InitFormat(FormatSpec* format) { *format = {kFmtInitial, 0, kDefaultRealDigits}; }

void ExprValToOut(OutBuf* out, ExprValue* value, FormatSpec* format) {
    if (valueTextServices.exprValToOut) valueTextServices.exprValToOut(out, value, format);
}

void OutError(OutBuf* out, ExprValue* value) {
    if (valueTextServices.outError) valueTextServices.outError(out, value);
}

void OutType(OutBuf* out, TypeRecord* type) {
    if (valueTextServices.outType) valueTextServices.outType(out, type);
}
