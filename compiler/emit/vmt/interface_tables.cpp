// Interface-table symbols and adjustors.

#include "interface_tables.h"

#include "diagnostics.h"
#include "emission_buffer.h"
#include "interface_entries.h"
#include "interface_method_checks.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_records.h"
#include "vmt_errors.h"
#include "vmt_members.h"

// Gives out the nameless symbol for an interface table and walks an interface and its ancestors to
// place one adjustor per named method. MakeAdjustors notes where an adjustor starts, asks
// FindImplMethod for its target, and then reports the failure or hands the target to the
// genIntfAdjustor hook kept here. The hooks start out null; without genIntfAdjustor the lookup and
// its error reports still run, but no code is written.
InterfaceTableServices interfaceTableServices{};

namespace {

// The kind of the compiler's anonymous data blocks.
constexpr std::uint8_t kInterfaceTableSymKind = kSymStringPool;

}  // namespace

Symbol* NewInterfaceTableSym() {
    TypeRecord* type = NewVoidType(0);
    // The alignment code sits in the low four bits, so the high four bits of the new type are
    // kept.
    type->align = static_cast<std::uint8_t>((type->align & 0xF0) | EncodeAlignCode_Func(kTargetPointerBytes));
    return NewSymbol(kInterfaceTableSymKind, type, "");
}

void MakeAdjustors(const AdjustorStream& stream, InterfaceEntry* entry, TypeRecord* classType,
                   std::int32_t* slotOffsets, std::int32_t count) {
    ClearMultipleMessageSupressionCache();
    for (TypeRecord* level = AncestorLevel(entry->interfaceType); level; level = AncestorLevel(level->st.ancestor)) {
        if (level->form != kFormInterface) break;
        for (Symbol* m = level->st.members; m; m = m->next) {
            if (m->kind != kSymMethod || !m->name[0]) continue;
            // Each slot gets one adjustor; a slot outside the table is as wrong as a taken one.
            if (m->slot < 0 || m->slot >= count || slotOffsets[m->slot] != 0)
                InternalError(kVmtTag, kVmtAdjustorSlotTaken);
            // Taken before the adjustor is written, so it marks its start. Since 0 means a free
            // slot, the block must already hold something before the first adjustor.
            slotOffsets[m->slot] = CodeOffset() - stream.blockStart;
            ImplMethodInfo info{};
            Symbol* found = FindImplMethod(classType, entry, m, nullptr, &info);
            if (!found)
                ShowImplMethodError(classType, entry, level, m, info);
            else if (interfaceTableServices.genIntfAdjustor)
                interfaceTableServices.genIntfAdjustor(&stream, classType, level, InterfaceSlotOffsetOf(entry), found,
                                                       info.property);
        }
    }
}
