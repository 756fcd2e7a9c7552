// The Default value written into a destination: finalization of the old managed value through
// its helper, then a zero fill. A destination that is more than a symbol has its address kept on
// the stack across the helper call, so that it is computed once.

#include "default_into.h"

#include "assignments.h"
#include "attributes.h"
#include "block_operations.h"
#include "codegen_state.h"
#include "finalization.h"
#include "frame_temporaries.h"
#include "locations.h"
#include "managed_types.h"
#include "node_dispatch.h"
#include "register_allocator.h"
#include "routine_flags.h"
#include "stack_operations.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"

namespace x86 {

namespace {

bool DestinationFlag(Node* dest, std::uint32_t symbolBit, std::uint8_t nodeBit) {
    if (IsSymbolLeaf(dest)) return TestSymFlagsEx(NodeSym(dest), symbolBit) != 0;
    return (dest->nodeFlags & nodeBit) != 0;
}

// The routine's own result while its routine type marks the result as not reference-counted.
bool IsUnsafeResult(Node* dest) {
    if (!IsSymbolLeaf(dest) || dest->kind != kSymResult || !cg.routine || !cg.routine->type) return false;
    const TypeRecord* rt = cg.routine->type;
    return rt->form == kFormProcedure && (rt->proc.routineFlags & kProcFlagUnsafeResult) != 0;
}

}  // namespace

void GenDefaultInto(TypeRecord* type, Node* dest) {
    TypeRecord* t = type ? MakeTypeConcrete(type) : nullptr;
    if (!t) t = MakeTypeConcrete(NodeTypeOf(dest));
    if (!t || t->size < 0) CgInternal(kCgAsgSize);
    bool unsafeInterface =
        t->form == kFormInterface && (DestinationFlag(dest, kSymExUnsafe, kDestUnsafe) || IsUnsafeResult(dest));
    if (!MustDestroy(t) || unsafeInterface) {
        GenZeroFill(t->size, dest);
        return;
    }
    std::uint32_t weak = DestinationFlag(dest, kSymExWeak, kDestWeak) ? kFinalizeWeak : 0;
    int eax = GenAddrToReg(dest, RegBit(kEAX));
    if (IsSymbolLeaf(dest)) {
        // A symbol is addressed again for the fill without any code of its own worth keeping.
        FreeLoc(eax);
        GenFinalizeRun(t, 0, nullptr, weak, 1);
        GenZeroFill(t->size, dest);
        return;
    }
    PushReg(eax);
    GenFinalizeRun(t, 0, nullptr, weak, 1);
    int r = PopReg(cg.allRegs & ~RegBit(kEAX) & ~RegBit(kESP));
    Node* at = MakeOp(kNodeEmpty, t, nullptr, nullptr);
    SetLoc(at, kLocInd + r);
    SetDisp(at, 0);
    SetScale(at, 0);
    SetNeed(at, 0);
    GenZeroFill(t->size, at);
    FreeLoc(r);
}

}  // namespace x86
