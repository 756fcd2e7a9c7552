// Pooling a routine's constants, equal ones shared by the rules of their forms.

#include "pooled_constants.h"

#include <cstring>

#include "codegen_state.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "memory.h"
#include "operand_encoding.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

// Keeps the constants in a singly linked list and answers offsets from the pool label. BufferConst
// walks the list, summing slot sizes, until SameConstant finds an equal entry, and appends one
// otherwise. Entries are neither moved nor removed singly, so an offset given out holds until the
// pool is reset. The tail points at the link to fill next, at first head itself, so that appending
// needs no case for an empty list.
ConstPool constPool{nullptr, &constPool.head};

namespace {

constexpr std::int32_t kPoolOffsetLimit = 0x1000000;
constexpr std::int32_t kMsgTooManyLocalConstants = ErrId(365);  // E2283

std::int32_t AlignedSize(std::int32_t size) { return (size + 3) & ~3; }

std::uint8_t FormOf(const Node* n) { return n && n->type ? n->type->form : static_cast<std::uint8_t>(kFormUntyped); }

// The length stands behind the code page (2 bytes), the element size (2) and the reference count
// (4).
std::uint32_t LengthAt8(const Node* n) {
    std::uint32_t length = 0;
    std::memcpy(&length, static_cast<const std::uint8_t*>(n->value) + 8, 4);
    return length;
}

std::uint32_t LengthAt0(const Node* n) {
    std::uint32_t length = 0;
    std::memcpy(&length, n->value, 4);
    return length;
}

bool IsStringForm(std::uint8_t form) {
    return form == kFormAnsiString || form == kFormUnicodeString || form == kFormWideString;
}

// The bytes of a string's value record that its pooled copy repeats: all but the terminator the
// pool adds.
std::int32_t StringRecordBytes(const Node* n) {
    switch (FormOf(n)) {
        case kFormAnsiString: return PooledSize(n) - 1;
        default: return PooledSize(n) - 2;
    }
}

// Size is compared first, so a Single and a Double 1.5 (4 and 8 bytes) stay apart although their
// nodes hold the same 10 bytes.
bool SameConstant(const PooledConst* e, const Node* n, std::int32_t size) {
    if (e->size != size || !e->node) return false;
    std::uint8_t form = FormOf(n);
    std::uint8_t entryForm = FormOf(e->node);
    if (form == kFormReal) return entryForm == kFormReal && std::memcmp(e->node->value, n->value, 10) == 0;
    // Where the record has a code page it is among the compared bytes, so equal text under another
    // code page gets its own entry.
    if (IsStringForm(form))
        return entryForm == form &&
               std::memcmp(e->node->value, n->value, static_cast<std::size_t>(StringRecordBytes(n))) == 0;
    if (form == kFormInt64) return entryForm == form && std::memcmp(e->node->value, n->value, 8) == 0;
    if (ValueInNode(n)) {
        if (entryForm != form) return false;
        // Only the constant's own bytes count: at size 1 the mask is 0xFF. Shifting by the full
        // word width would be undefined, hence the separate all-ones case.
        std::uintptr_t mask = size >= static_cast<std::int32_t>(sizeof(std::uintptr_t))
                                  ? ~std::uintptr_t{0}
                                  : (std::uintptr_t{1} << (8 * size)) - 1;
        return ((static_cast<std::uintptr_t>(e->node->ivalue) ^ static_cast<std::uintptr_t>(n->ivalue)) & mask) == 0;
    }
    // The entry's data is compared only where it is data the node points to.
    if (entryForm == kFormReal || entryForm == kFormWideString || ValueInNode(e->node)) return false;
    return std::memcmp(e->node->value, n->value, static_cast<std::size_t>(size)) == 0;
}

}  // namespace

bool ValueInNode(const Node* constant) {
    switch (FormOf(constant)) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure: return constant->type->size <= 4;
        default: return false;
    }
}

// Header, characters and terminator: 12 + n + 1, 12 + 2n + 2 and 4 + 2n + 2, so a WideString "hi"
// takes 10 bytes.
std::int32_t PooledSize(const Node* constant) {
    switch (FormOf(constant)) {
        case kFormAnsiString: return static_cast<std::int32_t>(LengthAt8(constant)) + 13;
        case kFormUnicodeString: return 2 * static_cast<std::int32_t>(LengthAt8(constant)) + 14;
        case kFormWideString: return 2 * static_cast<std::int32_t>(LengthAt0(constant)) + 6;
        default: return constant->type->size;
    }
}

std::int32_t PooledAddressOffset(const Node* constant) {
    switch (FormOf(constant)) {
        case kFormAnsiString:
        case kFormUnicodeString: return kAnsiStringHeader;
        case kFormWideString: return kWideStringHeader;
        default: return 0;
    }
}

std::int32_t BufferConst(Node* constant) {
    ConstPoolLabel();
    std::int32_t size = PooledSize(constant);
    std::int32_t offset = 0;
    for (PooledConst* e = constPool.head; e; e = e->next) {
        if (SameConstant(e, constant, size)) return offset + PooledAddressOffset(constant);
        offset += e->alignedSize;
    }
    auto* entry = static_cast<PooledConst*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(PooledConst))));
    // The node is referenced, not copied: it and its data must stay unchanged until FlushConst has
    // written them.
    entry->node = constant;
    entry->size = size;
    entry->alignedSize = AlignedSize(size);
    *constPool.tail = entry;
    // The entry's next is not set here, so the end of the list relies on ExprAllocZ returning
    // zeroed memory.
    constPool.tail = &entry->next;
    return offset + PooledAddressOffset(constant);
}

std::int32_t BufferConstChecked(Node* constant) {
    std::int32_t offset = x86::BufferConst(constant);
    if (offset < kPoolOffsetLimit) return offset;
    Error(kMsgTooManyLocalConstants);
    return 0;
}

void ResetConstPool() {
    constPool.head = nullptr;
    // Without this the next append would write into a forgotten entry and head would stay null.
    constPool.tail = &constPool.head;
}

}  // namespace x86
