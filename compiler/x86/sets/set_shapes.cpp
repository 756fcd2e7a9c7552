// The facts of set types and constant sets that the set code reads.

#include "codegen_state.h"
#include "locations.h"
#include "node_dispatch.h"
#include "sets.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

SetShape SetShapeOf(const TypeRecord* type) {
    const TypeRecord* t = MakeTypeConcrete(const_cast<TypeRecord*>(type));
    if (!t || t->form != kFormSet) CgInternal(kCgSetType);
    return {t->set.firstByte, t->set.lastByte - t->set.firstByte + 1};
}

const std::uint8_t* ConstSetBytes(Node* node) {
    if (IsSymbolLeaf(node)) {
        if (node->kind != kSymConst) return nullptr;
        const TypeRecord* t = NodeTypeOf(node);
        if (!t || t->form != kFormSet) return nullptr;
        return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(NodeSym(node)->value));
    }
    if (!IsConstNode(node) || node->kind != kNodeConst) return nullptr;
    const TypeRecord* t = NodeTypeOf(node);
    if (!t || t->form != kFormSet) return nullptr;
    return static_cast<const std::uint8_t*>(node->value);
}

int LoadSetElement(Node* elem) {
    std::uint32_t regs = NodeSize(elem) == 1 ? kByteRegs : cg.allRegs;
    return GenToReg(elem, (regs & cg.freeRegs) ? regs : cg.allRegs);
}

}  // namespace x86
