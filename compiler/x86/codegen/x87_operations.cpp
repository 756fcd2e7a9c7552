// x87 operations.

#include "x87_operations.h"

#include <array>

#include "code_emitters.h"
#include "codegen_state.h"
#include "locations.h"
#include "operand_encoding.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

struct FpuForm {
    std::uint8_t load;  // 0: no form
    std::uint8_t loadReg;
    std::uint8_t store;
    std::uint8_t popReg;
    std::uint8_t arith;  // 0: no memory arithmetic form
};
// Indexed by RealKind. FormOf rejects the rows whose load is 0, and FpuOp loads the operand first
// for kinds without an arithmetic form.
constexpr std::array<FpuForm, 6> kForms = {{
    {0, 0, 0, 0, 0},
    {0xD9, 0x00, 0xD9, 0x18, 0xD8},
    {0xDD, 0x00, 0xDD, 0x18, 0xDC},
    {0xDB, 0x28, 0xDB, 0x38, 0},
    {0xDF, 0x28, 0xDF, 0x38, 0},
    {0, 0, 0, 0, 0},
}};
constexpr int kSingle = 1;
constexpr int kDouble = 2;

// A type that is not real, or a subtype outside 0 to 5, becomes 5, which keeps the table index in
// range and selects an empty row.
int RealKind(Node* node) {
    const TypeRecord* t = NodeTypeOf(node);
    int k = t && t->form == kFormReal ? t->real.subtype : 5;
    return k < 0 || k > 5 ? 5 : k;
}

const FpuForm& FormOf(Node* node) {
    const FpuForm& f = kForms[static_cast<std::size_t>(RealKind(node))];
    if (!f.load) CgInternal(kCgFpuOperand);
    return f;
}

bool IsFpuSlot(int c) { return c >= kLocFpuSlot && c < kLocCount; }
// The ST number of a variable's slot shifts with the depth: with depth 3 and 2 variable slots, the
// first slot is ST(1), and after another push ST(2).
int StIndex(int c) { return cg.fpuDepth - cg.fpuVarSlots + (c - kLocFpuSlot); }

void Push(Node* node) {
    cg.fpuDepth += 1;
    if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = node;
}

}  // namespace

void FpuLoad(Node* node) {
    int c = LocOf(node);
    if (c == kLocFpuTop || IsRegLoc(c) || IsPairLoc(c)) CgInternal(kCgFpuOperand);
    if (IsFpuSlot(c)) {
        // The index is taken before Push raises the depth, as the instruction counts from the
        // stack top before its own push.
        Gen2Bytes(0xD9, static_cast<std::uint8_t>(0xC0 + StIndex(c)));
    } else {
        const FpuForm& f = FormOf(node);
        GenByte(f.load);
        GenModRM(f.loadReg, node);
    }
    Push(node);
}

// With keep the value stays on the stack and the depth is unchanged; otherwise the store pops it.
void FpuStore(Node* node, bool keep) {
    int c = LocOf(node);
    if (c == kLocFpuTop || IsRegLoc(c) || IsPairLoc(c)) CgInternal(kCgFpuOperand);
    if (IsFpuSlot(c)) {
        int i = StIndex(c);
        if (cg.fpuDepth >= 1 && cg.fpuDepth <= 8) cg.fpuSlots[static_cast<std::size_t>(cg.fpuDepth)] = nullptr;
        Gen2Bytes(0xDD, static_cast<std::uint8_t>((keep ? 0xD0 : 0xD8) + i));
        if (!keep) cg.fpuDepth -= 1;
        return;
    }
    const FpuForm& f = FormOf(node);
    int kind = RealKind(node);
    if (keep && (kind == kSingle || kind == kDouble)) {
        GenByte(f.store);
        GenModRM(0x10, node);
    } else {
        // The other kinds are stored only by a popping form, so the top is duplicated first and
        // the pop removes the copy.
        if (keep) Gen2Bytes(0xD9, 0xC0);
        GenByte(f.store);
        GenModRM(f.popReg, node);
        if (!keep) cg.fpuDepth -= 1;
    }
    // FWAIT makes a pending unmasked x87 exception surface at this store, not at a later
    // instruction.
    GenByte(0x9B);
}

// Two digits are needed because the popping register forms swap subtraction and division with
// their reversed variants. Both are already shifted into the ModRM reg field.
void FpuOp(int memDigit, int popDigit, Node* node) {
    int c = LocOf(node);
    if (c == kLocFpuTop) {
        Gen2Bytes(0xDE, static_cast<std::uint8_t>(0xC1 + popDigit));
        cg.fpuDepth -= 1;
        return;
    }
    if (IsFpuSlot(c)) {
        Gen2Bytes(0xD8, static_cast<std::uint8_t>(0xC0 + memDigit + StIndex(c)));
        return;
    }
    int kind = RealKind(node);
    if (kind == kSingle || kind == kDouble) {
        GenByte(kForms[static_cast<std::size_t>(kind)].arith);
        GenModRM(memDigit, node);
        return;
    }
    // The load raises the depth and the popping operation lowers it again, so the result replaces
    // the old top.
    FpuLoad(node);
    Gen2Bytes(0xDE, static_cast<std::uint8_t>(0xC1 + popDigit));
    cg.fpuDepth -= 1;
}

void FpuOpST(int modrm) { Gen2Bytes(0xD8, static_cast<std::uint8_t>(modrm + 0xC0)); }
