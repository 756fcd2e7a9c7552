// Packing and inline-warning pragmas of the header.

#include "hpp_pragmas.h"

#include "hpp_state.h"
#include "hpp_text.h"
#include "type_records.h"

namespace hpp {

namespace {

std::int32_t& PackInForce(int kind) { return kind == 2 ? gen.currentFieldPackSize : gen.currentTypePackSize; }

}  // namespace

std::int32_t printPackPush(std::int32_t alignment, int kind) {
    if (alignment == 0) alignment = 8;
    std::int32_t& current = PackInForce(kind);
    if (alignment == current) return 0;
    Format("#pragma pack(push,%d)", static_cast<int>(alignment));
    NL();
    std::int32_t previous = current;
    current = alignment;
    return previous;
}

std::int32_t printPackPushRec(const TypeRecord* type, int kind) {
    int code = type->form == kFormClass ? (type->align >> 4) & 0x0F : GetAlignInfo(type) & 0x0F;
    return printPackPush(1 << code, kind);
}

void printPackPop(int before, int after, std::int32_t previous, int kind) {
    if (previous == 0) return;
    DoNL(before);
    Format("#pragma pack(pop)");
    DoNL(after);
    PackInForce(kind) = previous;
}

void printInlineWarning(const char* line) {
    Format("%s", line);
    NL();
}

void printInlinePush() { printInlineWarning("#pragma option push -w-inl"); }

void printInlinePop() { printInlineWarning("#pragma option pop"); }

}  // namespace hpp
