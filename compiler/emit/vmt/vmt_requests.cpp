// Requests for virtual method tables and their queue.

#include "vmt_requests.h"

#include "attributes.h"
#include "automation_entries.h"
#include "diagnostics.h"
#include "forward_lists.h"
#include "generic_instances.h"
#include "instantiation_entry_points.h"
#include "memory.h"
#include "method_binding_kinds.h"
#include "options.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "symbol.h"
#include "target_pointer.h"
#include "type_info_output.h"
#include "type_records.h"
#include "unit_type_entries.h"
#include "vmt_members.h"
#include "vmt_records.h"

namespace {

constexpr std::uint32_t kClassHasAbstract = 0x04;

bool IsGenericOrOpen(const TypeRecord* type) {
    return (possibleGenericType[type->form] && type->gen.typeParams) || IsOpenGenericInstType(type);
}

}  // namespace

void MakeAutomationEntries(TypeRecord* type, const AutomationInfo& info) {
    // The unit file keeps the class's dispatch identifiers with it, for descendants' automated
    // members to number on from.
    auto* desc = static_cast<DispIdDesc*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(DispIdDesc))));
    desc->first = info.maxDispId;
    desc->count = info.entryCount;
    desc->values = static_cast<std::int32_t*>(
        HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(std::int32_t)) * info.entryCount));
    std::int32_t i = 0;
    for (AutomationEntry* e = info.entries; e && i < info.entryCount; e = e->next) desc->values[i++] = e->dispId;
    type->st.cls.reserved = desc;
}

TypeRecord* AncestorLevel(TypeRecord* t) {
    if (!t || t->form != kFormInstantiated) return t;
    if (t->inst.resolved) return t->inst.resolved;
    if (IsOpenGenericInstType(t)) return t->gen.genericType;
    return GetInstantiatedType(t);
}

void MarkObjAbstractFlag(TypeRecord* type) {
    if (type->st.cls.classFlags & kClassHasAbstract) return;
    for (TypeRecord* t = type; t; t = AncestorLevel(t->st.ancestor)) {
        for (Symbol* m = t->st.members; m; m = m->next)
            if (IsVmtMethodMember(m) && (m->flags & kBindKinds) == kBindVirtual &&
                static_cast<unsigned char>(m->name[0]) > '@' && IsAbstractMethod(m)) {
                type->st.cls.classFlags |= kClassHasAbstract;
                return;
            }
    }
    for (Symbol* m = type->st.members; m; m = m->next)
        if (IsVmtMethodMember(m) && (m->flags & kBindDynamic) && IsAbstractMethod(m)) {
            type->st.cls.classFlags |= kClassHasAbstract;
            return;
        }
}

std::int32_t CalcVmtSize(const TypeRecord* type) {
    if (IsGenericOrOpen(type)) return 0;
    std::int32_t n = VirtualMethodCount(type);
    if (type->form == kFormObject) return kTargetPointerBytes * (n + 3);
    return kTargetPointerBytes * (n + 11 + kStandardVirtualSlots);
}

VmtRequest* EmitVMT(TypeRecord* type) {
    MarkObjAbstractFlag(type);
    auto* request = static_cast<VmtRequest*>(HZAllocAlignedZ(unitZone, static_cast<std::int32_t>(sizeof(VmtRequest))));
    request->type = type;
    request->line = scannerState.line;
    request->headerSize = CalcVmtSize(type);
    // A generic type's declaration ends on the line of its request.
    if (possibleGenericType[type->form] && type->gen.typeParams && type->typeSym)
        SetDeclLocAttrEndLocLineNum(type->typeSym, static_cast<std::uint32_t>(scannerState.line));
    if (type->form != kFormObject) {
        GetAutomationInfo(&request->automation);
        if (request->automation.entryCount > 0) MakeAutomationEntries(type, request->automation);
    }
    FinalizeAutomationList();
    EnterPendingGenSym(PendingEmitVMTCallBack, request);
    return request;
}

void PendingEmitVMTCallBack(void* request, int codeInsight) {
    if (codeInsight || compOptions.compileMode == kVmtCodeInsightMode) return;
    EmitVMTCore(static_cast<VmtRequest*>(request));
}
