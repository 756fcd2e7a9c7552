// Pooling constants by the form of their type.

#include "constant_pool.h"

#include <cstring>
#include <vector>

#include "code_gen_context.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "message_ids.h"
#include "output_interface.h"
#include "real_formats.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "unit.h"

namespace {

struct PoolBytes {
    std::vector<std::uint8_t> data;
    std::int32_t alignment = 1;
    std::int32_t header = 0;
};

std::int32_t PoolAlignUp(std::int32_t v, std::int32_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A string's bytes as the run-time library finds them behind its pointer, with their header.
PoolBytes Bytes(Node* constant) {
    PoolBytes p;
    TypeRecord* type = constant->type;
    const auto* value = static_cast<const std::uint8_t*>(constant->value);
    // An ordinal of up to four bytes is held in the node's value slot itself, not behind it.
    if ((typeDesc[type->form] & kTdOrdinal) && type->size > 0 && type->size <= 4) {
        auto bits = static_cast<std::uint32_t>(constant->ivalue);
        for (std::int32_t i = 0; i < type->size; ++i) p.data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        p.alignment = type->size == 3 ? 1 : type->size;
        return p;
    }
    switch (type->form) {
        case kFormReal: {
            long double x = 0;
            std::memcpy(&x, value, 10);
            std::uint8_t out[16] = {};
            if (ConvertReal(type, x, out)) Error(kMsgConstOverflow);
            p.data.assign(out, out + type->size);
            std::int32_t size = type->size;
            p.alignment = size > 0 && (size & (size - 1)) == 0 ? size : 1;
            return p;
        }
        case kFormAnsiString: {
            const auto* s = reinterpret_cast<const AnsiStringVal*>(value);
            std::size_t n = kAnsiStringHeader + s->length;
            p.data.assign(value, value + n);
            p.data.push_back(0);
            p.alignment = 4;
            p.header = kAnsiStringHeader;
            return p;
        }
        case kFormUnicodeString: {
            const auto* s = reinterpret_cast<const UnicodeStringVal*>(value);
            std::size_t n = kAnsiStringHeader + 2 * static_cast<std::size_t>(s->length);
            p.data.assign(value, value + n);
            p.data.push_back(0);
            p.data.push_back(0);
            p.alignment = 4;
            p.header = kAnsiStringHeader;
            return p;
        }
        case kFormWideString: {
            // The pooled header counts bytes, where the constant counts characters.
            const auto* s = reinterpret_cast<const WideStringVal*>(value);
            std::size_t n = kWideStringHeader + 2 * static_cast<std::size_t>(s->length);
            p.data.assign(value, value + n);
            Put32(p.data, 0, 2 * s->length);
            p.data.push_back(0);
            p.data.push_back(0);
            p.alignment = 4;
            p.header = kWideStringHeader;
            return p;
        }
        case kFormArray:
            p.data.assign(value, value + type->size);
            p.alignment = 1 << (type->align & 0x0F);
            return p;
        default: p.data.assign(value, value + type->size); return p;
    }
}

// The cheap test first: the first 8, 4 or 1 bytes, by the length.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
    std::int32_t head = n >= 8 ? 8 : n >= 4 ? 4 : n >= 1 ? 1 : 0;
    if (std::memcmp(a, b, static_cast<std::size_t>(head)) != 0) return false;
    return std::memcmp(a, b, static_cast<std::size_t>(n)) == 0;
}

}  // namespace

void CvtInitConstList(CodeGenState* state) {
    state->maxAlign = 0;
    state->first = nullptr;
    state->link = &state->first;
    state->label = nullptr;
}

std::int32_t CvtBufferConst(CodeGenState* state, Node* constant) {
    PoolBytes p = Bytes(constant);
    auto length = static_cast<std::int32_t>(p.data.size());
    std::int32_t offset = 0;
    for (ConstEntry* e = state->first; e; e = e->next) {
        offset = PoolAlignUp(offset, e->alignment);
        if (e->length == length && e->alignment >= p.alignment && SameBytes(e->data, p.data.data(), length))
            return offset + p.header;
        offset += e->size;
    }
    offset = PoolAlignUp(offset, p.alignment);
    // The pool lives as long as the unit's code generation: an entry outlives every expression.
    auto* entry = static_cast<ConstEntry*>(IRMemAlloc(state->context, sizeof(ConstEntry)));
    auto* data = static_cast<std::uint8_t*>(IRMemAlloc(state->context, length > 0 ? length : 1));
    if (length > 0) std::memcpy(data, p.data.data(), static_cast<std::size_t>(length));
    *entry = ConstEntry{nullptr, data, length, length, p.alignment};
    *state->link = entry;
    state->link = &entry->next;
    if (p.alignment > state->maxAlign) state->maxAlign = p.alignment;
    return offset + p.header;
}

void CvtFlushConst(CodeGenState* state) {
    OstrelOutputIntf* out = NewOstrelOutputIntf(state->context, state);
    std::int32_t offset = 0;
    for (ConstEntry* e = state->first; e; e = e->next) {
        std::int32_t aligned = PoolAlignUp(offset, e->alignment);
        OutBlockZero(out, aligned - offset);
        out->ops->outBlock(out, e->data, e->length);
        OutBlockZero(out, e->size - e->length);
        offset = aligned + e->size;
    }
    FreeOstrelOutputIntf(out);
}

std::int32_t BufferConst(Node* constant) { return CvtBufferConst(UnitCodeGenState(symtabState.curUnit), constant); }

void FlushConst() {
    UnitRecord* unit = symtabState.curUnit;
    if (!unit || !unit->codeGenState) return;
    auto* state = static_cast<CodeGenState*>(unit->codeGenState);
    CvtFlushConst(state);
    CvtInitConstList(state);
}

std::uint8_t GetBufferedConstAlignCode() { return static_cast<std::uint8_t>(StdType(kStdPointer)->align & 0x0F); }
