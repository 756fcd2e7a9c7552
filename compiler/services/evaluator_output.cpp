// The result buffer and the formatter's services.

#include "evaluator_output.h"

#include <cstring>

// Appends text to a caller's fixed buffer and hands values, errors and types to installable
// formatter functions, which are null at first and then skipped. OutStart must prepare a buffer
// before OutStr appends to it.
ValueTextServices valueTextServices{};

void OutStart(OutBuf* out, char* text, std::uint32_t size) {
    *out = {text, size, 0, 0};
    if (text && size) text[0] = 0;
}

void OutStr(OutBuf* out, const char* text) {
    // Once overflowed, a buffer takes no more text, so the mark stays last.
    if (!out->text || !out->size || out->overflow) return;
    std::size_t n = std::strlen(text);
    std::size_t room = out->size - 1 - out->used;
    if (n <= room) {
        std::memcpy(out->text + out->used, text, n);
        out->used += static_cast<std::uint32_t>(n);
    } else {
        // What fits, then the mark in the last three places.
        std::size_t keep = out->size - 1 >= 3 ? out->size - 1 - 3 : 0;
        // With size 8, 2 characters used and 7 to add, keep is 4: two characters are copied, then
        // the dots and the final zero. If more than keep is already used, the dots overwrite its
        // end.
        if (keep > out->used) std::memcpy(out->text + out->used, text, keep - out->used);
        std::size_t mark = out->size - 1 - keep;
        std::memcpy(out->text + keep, "...", mark);
        out->used = out->size - 1;
        out->overflow = 1;
    }
    out->text[out->used] = 0;
}

void InitFormat(FormatSpec* format) { *format = {}; }

void ExprValToOut(OutBuf* out, ExprValue* value, FormatSpec* format) {
    if (valueTextServices.exprValToOut) valueTextServices.exprValToOut(out, value, format);
}

void OutError(OutBuf* out, ExprValue* value) {
    if (valueTextServices.outError) valueTextServices.outError(out, value);
}

void OutType(OutBuf* out, TypeRecord* type) {
    if (valueTextServices.outType) valueTextServices.outType(out, type);
}
