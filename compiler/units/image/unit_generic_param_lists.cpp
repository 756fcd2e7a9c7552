// Generic parameter lists in compiled-unit images.

#include "unit_generic_param_lists.h"

#include "diagnostics.h"
#include "generic_instance_registry.h"
#include "members.h"
#include "scribble_slots.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "unit.h"
#include "unit_image_indices.h"
#include "unit_image_stream.h"
#include "unit_image_tags.h"
#include "unit_member_lists.h"
#include "unit_symbol_entries.h"

void WrGenericParamList(const Symbol* params) {
    WrEntryRoom();
    WrByte(kTagGenericParams);
    if (WrSharedList(params)) return;
    for (const Symbol* p = params; p; p = p->next) {
        if (tagOfKind(p->kind) == kNoSymbolTag) InternalError("URW", kUrwKindNotInList);
        std::uint32_t index = WrSymbolPrefix(p, false, false);
        if (p == params) SetScribblePtr(const_cast<Symbol*>(p), wrIdx.symSharedFieldSlot, index);
        WrTypeIndex(p->type);
        WrSymAttributes(p);
    }
    WrByte(kTagEndList);
}

Symbol* RdGenericParamList() {
    std::uint8_t tag = RdByte();
    if (tag == kTagSharedList) return RdSharedList();
    Symbol* head = nullptr;
    Symbol** tail = &head;
    std::uint32_t position = 0;
    for (;; tag = RdByte()) {
        if (tag == kTagEndList) break;
        if (tag == kTagSymIndex) {
            RdExplicitSymIndex();
            continue;
        }
        std::uint8_t kind = kindOfTag(tag);
        if (kind >= kSymKindCount) InternalError("URW", kUrwListNotClosed);
        Symbol* p = RdSymbolPrefix(kind);
        if (position >= 0xFFFF) RdReject();
        p->memberNo = static_cast<std::uint16_t>(position++);
        *tail = p;
        tail = &p->next;
        RdTypeRef(&p->type);
        RdSymAttributes();
    }
    return head;
}

namespace {

constexpr std::uint32_t kImageInstantiatedDescriptors = 0x4000;

bool GenericDescriptorForm(const TypeRecord* type, std::uint32_t formatFlags) {
    switch (type->form) {
        case kFormEnum:
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormInterface:
        case kFormArray:
        case kFormRecord:
        case kFormObject: return true;
        case kFormInstantiated: return (formatFlags & kImageInstantiatedDescriptors) != 0;
        default: return false;
    }
}

// Generic methods and nested instantiated types of a type named by this symbol.
void WrGenericMemberParams(const TypeRecord* type) {
    for (const Symbol* m = type->st.members; m; m = m->next) {
        if (!m->type) continue;
        if (IsMethodMemberKind(m->kind) && m->type->form == kFormProcedure)
            WrGenericTypeParams(m->type);
        else if (m->kind == kSymType && m->type->form == kFormInstantiated)
            WrGenericTypeParams(m->type);
    }
}

void WrGenericTypeSymParams(Symbol* s) {
    const TypeRecord* type = s->type;
    if (!type) return;
    WrGenericTypeParams(type);
    // The class table symbol sits in the class tail, which records and objects do not have.
    if ((type->form == kFormClass || type->form == kFormHelper) && type->st.cls.vmtSym)
        WrGenericTypeParams(type->st.cls.vmtSym->type);
    if (IsStructuredType(type) && (type->typeSym == s || !IsAliasTypeSym(s))) WrGenericMemberParams(type);
}

bool RdGenericDescriptorForm(const TypeRecord* type) { return GenericDescriptorForm(type, imageReader.formatFlags); }

// The parameters of a list that are not those of the enclosing generic declaration's list get the
// owner.
void RdSetGenericParamOwner(TypeRecord* owner, Symbol* params) {
    const TypeRecord* outer = owner->outerType;
    const Symbol* inherited = outer && RdGenericDescriptorForm(outer) ? outer->gen.typeParams : nullptr;
    Symbol* p = params;
    for (; p && inherited && p->type == inherited->type; p = p->next) inherited = inherited->next;
    for (; p; p = p->next)
        if (p->type && p->type->form == kFormTypeParam) p->type->param.owner = owner;
}

void RdRestoreTypeParamOwner(TypeRecord* type) {
    if (type && RdGenericDescriptorForm(type) && type->gen.typeParams)
        RdSetGenericParamOwner(type, type->gen.typeParams);
}

void RdRestoreMemberParamOwners(const TypeRecord* type) {
    for (const Symbol* m = type->st.members; m; m = m->next) {
        if (!m->type) continue;
        if (IsMethodMemberKind(m->kind) && m->type->form == kFormProcedure)
            RdRestoreTypeParamOwner(m->type);
        else if (m->kind == kSymType && m->type->form == kFormInstantiated)
            RdRestoreTypeParamOwner(m->type);
    }
}

void RdRestoreOwnersInSymbols(Symbol* list, int depth) {
    for (Symbol* s = list; s; s = s->next) {
        TypeRecord* type = s->type;
        if (!type) continue;
        switch (s->kind) {
            case kSymProc:
            case kSymExternalProc:
            case kSymStdProc:
            case kSymStringPool:
                if (type->form != kFormProcedure) break;
                RdRestoreTypeParamOwner(type);
                if (depth < 128) RdRestoreOwnersInSymbols(type->proc.params, depth + 1);
                break;
            case kSymType:
                if (type->typeSym != s) break;
                RdRestoreTypeParamOwner(type);
                if ((type->form == kFormClass || type->form == kFormHelper) && type->st.cls.vmtSym)
                    RdRestoreTypeParamOwner(type->st.cls.vmtSym->type);
                if (IsStructuredType(type)) RdRestoreMemberParamOwners(type);
                break;
            default: break;
        }
    }
}

}  // namespace

void RestoreGenericParamOwners(UnitRecord* unit) {
    if (unit->unitScope) RdRestoreOwnersInSymbols(unit->unitScope->symList, 0);
    ForEachGenInstOfUnit(unit, [](TypeRecord* t) {
        if (!t->typeSym || t->typeSym->level > 0) RdRestoreTypeParamOwner(t);
    });
}

void WrGenericTypeParams(const TypeRecord* type) {
    if (type && GenericDescriptorForm(type, imageWriter.formatFlags) && type->gen.typeParams)
        WrGenericParamList(type->gen.typeParams);
}

void WrGenericTypeParamsInSymbols(const Symbol* list) {
    for (const Symbol* s = list; s; s = s->next) {
        switch (s->kind) {
            case kSymProc:
            case kSymExternalProc:
            case kSymStdProc:
                if (s->type && s->type->form == kFormProcedure) WrGenericTypeParamsInSymbols(s->type->proc.params);
                break;
            case kSymType: WrGenericTypeSymParams(const_cast<Symbol*>(s)); break;
            default: break;
        }
    }
}
