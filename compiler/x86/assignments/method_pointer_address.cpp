// The code half of a method pointer built from an instance and a method: a virtual method's
// address read from the instance's virtual-method table, a dynamic one's found by the run-time
// lookup, a statically bound one a link-time constant.

#include "assignments.h"
#include "calls.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "fixups.h"
#include "locations.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

constexpr std::uint8_t kMpBindingBits = 0xC0;
constexpr std::uint8_t kMpVirtual = 0x40;
constexpr std::uint8_t kMpDynamic = 0x80;
constexpr std::uint8_t kMpFixupAbs = 4;

// The instance's static type: a pointer to an old-style object stands for the object type.
TypeRecord* MethodInstanceType(Node* instance) {
    TypeRecord* t = NodeTypeOf(instance);
    if (t) t = MakeTypeConcrete(t);
    if (t && t->form == kFormPointer && t->ptr.baseType) {
        TypeRecord* b = MakeTypeConcrete(t->ptr.baseType);
        if (b && b->form == kFormObject) return b;
    }
    return t;
}

}  // namespace

MethodBinding BindingOf(const Node* method) {
    if (!IsSymbolLeaf(method)) return MethodBinding::kStatic;
    const Symbol* m = NodeSym(const_cast<Node*>(method));
    if (m->kind <= kSymExternalProc) return MethodBinding::kStatic;
    if ((m->flags & kMpBindingBits) == kMpDynamic) return MethodBinding::kDynamic;
    return (m->flags & kMpVirtual) ? MethodBinding::kVirtual : MethodBinding::kStatic;
}

int LoadMethodAddress(int instanceReg, Node* instance, Node* method) {
    Symbol* m = NodeSym(method);
    switch (BindingOf(method)) {
        case MethodBinding::kDynamic: return LoadDynamicMethod(instanceReg, m);
        case MethodBinding::kVirtual: return LoadVirtualMethod(instanceReg, m, MethodInstanceType(instance));
        case MethodBinding::kStatic: break;
    }
    int r = AllocReg(cg.freeRegs & ~RegBit(kESP) ? cg.freeRegs & ~RegBit(kESP) : cg.allRegs);
    GenByte(static_cast<std::uint8_t>(0xB8 + HardwareReg(r)));
    GenFixup(kMpFixupAbs, m);
    GenLong(0);
    return r;
}

}  // namespace x86
