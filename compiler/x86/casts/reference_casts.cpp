// Casts to interfaces, dynamic arrays and sets: an interface from a Variant, by its GUID through
// "@IntfCast" or by the class's interface entry through "@IntfOfsCast"; a dynamic array from a
// Variant with its type information; a set widened by "@setexpand" into a 32-byte temporary.

#include "casts.h"
#include "class_casts.h"
#include "code_emitters.h"
#include "codegen_state.h"
#include "frame_temporaries.h"
#include "helper_calls.h"
#include "interface_entries.h"
#include "interface_types.h"
#include "locations.h"
#include "node_dispatch.h"
#include "operand_encoding.h"
#include "register_allocator.h"
#include "register_moves.h"
#include "string_conversions.h"
#include "string_pointer_operators.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace x86 {

void CastToInterface(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    Node* dest = CastDestination(node, target);
    if (source->form == kFormVariant) {
        LoadDestinationAndSource(dest, operand);
        CallCastHelper(IsDerivedFromIDispatch(target) ? "@VarToDisp" : "@VarToIntf");
    } else if ((target->st.intf.intfFlags & kIntfHasGuid) &&
               (source->form == kFormInterface || source->form == kFormClass)) {
        LoadDestinationAndSource(dest, operand);
        Node* guid = MakeGuidConst(target->st.intf.guid);
        GenNode(guid, 0);
        ReserveEcx();
        LoadAddr(kECX, guid);
        if (LocOf(guid) == kLocImm) CgInternal(kCgCastInterfaceSource);
        CallCastHelper("@IntfCast");
    } else if (source->form == kFormClass) {
        InterfaceEntry* entry = nullptr;
        if (!CanCastClassToInterface(source, target, &entry) || !entry) CgInternal(kCgCastNoInterfaceEntry);
        LoadDestinationAndSource(dest, operand);
        ReserveEcx();
        GenByteLong(0xB9, static_cast<std::uint32_t>(InterfaceSlotOffsetOf(entry)));
        CallCastHelper("@IntfOfsCast");
    } else {
        CgInternal(kCgCastInterfaceSource);
    }
    FreeHelperArgRegs();
    FinishInDestination(node, dest);
}

void CastToDynArray(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    if (source->form != kFormVariant) CgInternal(kCgCastDynArraySource);
    Node* dest = CastDestination(node, target);
    LoadDestinationAndSource(dest, operand);
    ReserveEcx();
    LoadTypeInfo(kECX, target);
    CallCastHelper("@VarToDynArray");
    FreeHelperArgRegs();
    FinishInDestination(node, dest);
}

void CastToSet(Node* node, Node* operand, TypeRecord* target, TypeRecord* source) {
    if (source->form != kFormSet) CgInternal(kCgCastSetSource);
    std::int32_t temp = AllocTemp(32);
    GenAddrToReg(operand, RegBit(kEAX));
    AllocReg(RegBit(kEDX));
    GenModRMFrame(0x8D, RegField(kEDX), temp);
    ReserveEcx();
    auto range = static_cast<std::uint32_t>(source->set.firstByte + 256 * (source->set.lastByte + 1));
    GenByteLong(0xB9, range);
    CallHelper("@setexpand");
    FreeHelperArgRegs();
    // The expanded set holds all 32 bytes; the target's stored bytes begin at its first.
    node->kind = kNodeEmpty;
    SetDisp(node, temp + target->set.firstByte);
    SetLoc(node, cg.frameless ? kLocFrameless : kLocFrame);
    SetScale(node, 0);
}

}  // namespace x86
