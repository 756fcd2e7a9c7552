// The bytes of each pooled constant by the form of its type.

#include "constant_pool_emission.h"

#include <cstring>

#include "code_emitters.h"
#include "codegen_state.h"
#include "constant_values.h"
#include "pooled_constants.h"
#include "real_formats.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

namespace {

// Walks the pooled entries from the head, writes each constant through the code emitters by the
// form of its type, fills its slot with zero bytes and then empties the pool. Order and slot sizes
// must stay those that BufferConst summed, because code already addresses the entries by these
// offsets. String layouts it cannot write end in an internal error.
constexpr std::int32_t kMaxFill = 15;

void EmitAnsiString(const Node* n) {
    const auto* s = static_cast<const AnsiStringVal*>(n->value);
    // The text is written as length bytes, so wider elements would be cut short.
    if (s->elementSize != 1) CgInternal(kCgPoolAnsiElement);
    GenWord(s->codePage);
    GenWord(s->elementSize);
    GenLong(static_cast<std::uint32_t>(s->refCount));
    GenLong(s->length);
    GenBlock(s->text, static_cast<std::int32_t>(s->length));
    // Header 12, text and terminator make up PooledSize's length + 13: "abc" takes 16 bytes.
    GenByte(0);
}

void EmitUnicodeString(const Node* n) {
    const auto* s = static_cast<const UnicodeStringVal*>(n->value);
    if (s->codePage != 1200 || s->elementSize != 2) CgInternal(kCgPoolUnicodeLayout);
    GenWord(s->codePage);
    GenWord(s->elementSize);
    GenLong(static_cast<std::uint32_t>(s->refCount));
    GenLong(s->length);
    GenBlock(s->text, 2 * static_cast<std::int32_t>(s->length));
    GenWord(0);
}

// The pooled header counts bytes, where the constant counts characters.
void EmitWideString(const Node* n) {
    const auto* s = static_cast<const WideStringVal*>(n->value);
    GenLong(2 * s->length);
    GenBlock(s->text, 2 * static_cast<std::int32_t>(s->length));
    GenWord(0);
}

void EmitReal(const Node* n) {
    long double x = 0;
    // A real constant's node points to a 10-byte extended whatever its type; the narrowing to the
    // type's format happens here.
    std::memcpy(&x, n->value, 10);
    std::uint8_t out[16] = {};
    ConvertReal(n->type, x, out);
    GenBlock(out, n->type->size);
}

void EmitConstant(const PooledConst* e) {
    const Node* n = e->node;
    if (!n) return;
    switch (n->type->form) {
        case kFormReal: return EmitReal(n);
        case kFormAnsiString: return EmitAnsiString(n);
        case kFormWideString: return EmitWideString(n);
        case kFormUnicodeString: return EmitUnicodeString(n);
        default:
            if (ValueInNode(n)) {
                auto word = static_cast<std::uint32_t>(n->ivalue);
                // Low byte first; ValueInNode admits at most 4 bytes, so the shift stays below 32.
                for (std::int32_t i = 0; i < n->type->size; ++i) GenByte(static_cast<std::uint8_t>(word >> (8 * i)));
                return;
            }
            GenBlock(n->value, n->type->size);
    }
}

}  // namespace

void FlushConst() {
    for (const PooledConst* e = constPool.head; e; e = e->next) {
        EmitConstant(e);
        std::int32_t fill = e->alignedSize - e->size;
        // A negative fill would mean that the constant overran its slot and shifted the entries
        // after it.
        if (fill > kMaxFill || fill < 0) CgInternal(kCgPoolFill);
        for (std::int32_t i = 0; i < fill; ++i) GenByte(0);
    }
    ResetConstPool();
}

std::uint8_t GetBufferedConstAlignCode() { return static_cast<std::uint8_t>(StdType(kStdPointer)->align & 0x0F); }

}  // namespace x86
