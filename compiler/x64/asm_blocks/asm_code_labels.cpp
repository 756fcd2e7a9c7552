// Code labels of asm bodies: a label knows its offset once bound; until then each field that
// refers to it waits in its list.

#include "asm_code_labels.h"

#include <cstring>

#include "code_emitters.h"
#include "diagnostics.h"
#include "emission_buffer.h"
#include "memory.h"
#include "symbol.h"

namespace {

constexpr std::int32_t kMsgLoopOutOfRange = ErrId(202);  // E2120
// A bound label can have offset 0, so the mark must be a value no code offset takes.
constexpr std::int32_t kUnbound = -1;

// The first two kinds hold a distance from the end of the field, the other two the label's offset
// from its routine's start.
enum class FieldKind : std::uint8_t { kRel32, kRel8, kRoutineOffset32, kRoutineOffset64 };

struct PendingField {
    PendingField* next;
    std::int32_t at;
    FieldKind kind;
};

}  // namespace

// The list is in use only while the label is unbound, and routineStart has meaning only once it is
// bound.
struct AsmCodeLabel {
    std::int32_t offset;        // code offset, kUnbound until bound
    std::int32_t routineStart;  // code offset of the routine the label is in
    PendingField* pending;
};

namespace {

std::uint8_t* CodeAt(std::int32_t offset) { return objOutState.tabs[kTabCode].base + offset; }

// Adds to what the field already holds, so an addend written there survives. A 4-byte value is
// widened with its sign: a field of -8 plus 24 gives 16. The copies by memcpy allow a field at any
// alignment.
void AddTo(std::int32_t at, std::int32_t width, std::int64_t amount) {
    std::int64_t v = 0;
    std::memcpy(&v, CodeAt(at), static_cast<std::size_t>(width));
    if (width == 4) v = static_cast<std::int32_t>(v);
    v += amount;
    std::memcpy(CodeAt(at), &v, static_cast<std::size_t>(width));
}

void Settle(const AsmCodeLabel* label, std::int32_t at, FieldKind kind) {
    switch (kind) {
        // The processor counts from the end of the field: with the label at 100 and the field at
        // 40, the distance is 100 - 44 = 56.
        case FieldKind::kRel32: AddTo(at, 4, label->offset - (at + 4)); break;
        case FieldKind::kRel8: {
            // This field is overwritten, not added to, and has no longer form to fall back on, so
            // a distance outside -128 to 127 is an error.
            std::int32_t distance = label->offset - (at + 1);
            if (distance < -128 || distance > 127) Error(kMsgLoopOutOfRange);
            *CodeAt(at) = static_cast<std::uint8_t>(distance);
            break;
        }
        case FieldKind::kRoutineOffset32: AddTo(at, 4, label->offset - label->routineStart); break;
        case FieldKind::kRoutineOffset64: AddTo(at, 8, label->offset - label->routineStart); break;
    }
}

// A backward reference is settled at once, a forward one waits for AsmSetLabel. The field's bytes
// must be in the buffer already, since settling changes them in place.
void Refer(AsmCodeLabel* label, std::int32_t at, FieldKind kind) {
    if (label->offset != kUnbound) {
        Settle(label, at, kind);
        return;
    }
    auto* field = static_cast<PendingField*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(PendingField))));
    field->at = at;
    field->kind = kind;
    field->next = label->pending;
    label->pending = field;
}

void Rel32To(AsmCodeLabel* label) {
    std::int32_t at = CodeOffset();
    GenLong(0);
    Refer(label, at, FieldKind::kRel32);
}

}  // namespace

AsmCodeLabel* AsmLabelOf(Symbol* label) {
    // A zero value means that no label was made yet, so the symbol must start with its value
    // cleared. Only the offset is set below; the pending list must come empty from the allocation.
    if (!label->value) {
        auto* l = static_cast<AsmCodeLabel*>(ExprAllocZ(static_cast<std::int32_t>(sizeof(AsmCodeLabel))));
        l->offset = kUnbound;
        label->value = reinterpret_cast<std::uintptr_t>(l);
    }
    return reinterpret_cast<AsmCodeLabel*>(static_cast<std::uintptr_t>(label->value));
}

void AsmSetLabel(AsmCodeLabel* label, std::int32_t routineStart) {
    // Offset and routine start are both set before the walk, because Settle computes from them.
    // Emptying the list afterwards keeps a field from being added to twice.
    label->offset = CodeOffset();
    label->routineStart = routineStart;
    for (PendingField* f = label->pending; f; f = f->next) Settle(label, f->at, f->kind);
    label->pending = nullptr;
}

void AsmGenBra(AsmCodeLabel* label) {
    GenByte(0xE9);
    Rel32To(label);
}

void AsmGenBcc(std::uint8_t condition, AsmCodeLabel* label) {
    Gen2Bytes(0x0F, static_cast<std::uint8_t>(0x80 + (condition & 15)));
    Rel32To(label);
}

void AsmGenJcx(std::uint8_t opcode, AsmCodeLabel* label) {
    GenByte(opcode);
    std::int32_t at = CodeOffset();
    GenByte(0);
    Refer(label, at, FieldKind::kRel8);
}

// Call this after the field is written: with a bound label the amount is added immediately, and a
// later write would wipe it out.
void AsmGenFixPC(AsmCodeLabel* label, std::int32_t fieldOffset, std::int32_t width) {
    Refer(label, fieldOffset, width == 8 ? FieldKind::kRoutineOffset64 : FieldKind::kRoutineOffset32);
}

void AsmGenAlign(std::int32_t n) {
    // This also keeps 0 from the division below. With n = 8 at offset 13, three bytes are added,
    // up to 16.
    if (n <= 1) return;
    while (CodeOffset() % n) GenByte(0x90);
}
