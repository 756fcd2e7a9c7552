// Generic parameter lists in compiled-unit images.

#include "unit_generic_param_lists.h"

#include <cstdint>
#include <string>

#include "diagnostics.h"
#include "generic_instance_registry.h"
#include "members.h"
#include "name_hash.h"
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

// Writes the parameter lists of generic types and methods, reads them back, and restores the
// owners of the parameters. On the way out, WrGenericTypeParamsInSymbols walks the symbols and
// WrGenericTypeParams passes on just the types that have a list; a list is written in full once
// and by reference after that. On the way in, RdGenericParamList rebuilds the chain, and
// RestoreGenericParamOwners later walks the finished unit. That second step needs the types and
// their names in place, and it shares the unit's symbol list with its helpers through
// rdUnitSymbols.
void WrGenericParamList(const Symbol* params) {
    WrEntryRoom();
    WrByte(kTagGenericParams);
    // The entry tag is already out, so a shared list starts with the same byte as a full one and
    // the reader tells them apart by the next byte.
    if (WrSharedList(params)) return;
    for (const Symbol* p = params; p; p = p->next) {
        if (tagOfKind(p->kind) == kNoSymbolTag) InternalError("URW", kUrwKindNotInList);
        std::uint32_t index = WrSymbolPrefix(p, false, false);
        // A list is known by its first parameter, so that is the one whose index is kept for later
        // references.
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
    // The first tag was read above to test for a shared list; later ones are read in the loop
    // step, which the continue below also runs.
    for (;; tag = RdByte()) {
        if (tag == kTagEndList) break;
        if (tag == kTagSymIndex) {
            RdExplicitSymIndex();
            continue;
        }
        std::uint8_t kind = kindOfTag(tag);
        if (kind >= kSymKindCount) InternalError("URW", kUrwListNotClosed);
        Symbol* p = RdSymbolPrefix(kind);
        // The member number has 16 bits. Positions 0 to 0xFFFE are accepted, so a list holds at
        // most 65535 parameters.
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
    // An alias of a structured type does not walk the members again; they are reached from the
    // symbol that declares the type.
    if (IsStructuredType(type) && (type->typeSym == s || !IsAliasTypeSym(s))) WrGenericMemberParams(type);
}

bool RdGenericDescriptorForm(const TypeRecord* type) { return GenericDescriptorForm(type, imageReader.formatFlags); }

// The type record a parameter stands for: a copy's symbol keeps its original in the value.
std::uintptr_t RdOriginalParam(const Symbol* p) {
    // When the match is itself a copy already linked, its original is handed on, so the new copy
    // points past it.
    if (p->kind == kSymType && p->value) return static_cast<std::uintptr_t>(p->value);
    return reinterpret_cast<std::uintptr_t>(p->type);
}

// The unit whose generic parameter owners are being restored.
const Symbol* rdUnitSymbols = nullptr;

const Symbol* RdFindNamed(const Symbol* list, const std::string& name) {
    for (const Symbol* s = list; s; s = s->next)
        if (s->kind == kSymType && s->type && s->type->typeSym == s && NameCmp(s->name, name.c_str()) == 0) return s;
    return nullptr;
}

// The declaration a type made inside generic code belongs to: the file keeps no link to it, but the
// type's name (":Container.:N") names it, and the container's name is its path from the unit.
const TypeRecord* RdAnonymousContainer(const TypeRecord* owner) {
    if (owner->outerType) return owner->outerType;
    // The leading colon is dropped and the last ".:" cuts off the number: ":Box.Inner.:3" becomes
    // "Box.Inner".
    std::string name = owner->typeSym->name + 1;
    std::size_t end = name.rfind(".:");
    if (end == std::string::npos) return nullptr;
    name.resize(end);
    // A symbol of the unit may carry the whole dotted name, so that is tried before the name is
    // taken apart.
    if (const Symbol* whole = RdFindNamed(rdUnitSymbols, name)) return whole->type;
    const TypeRecord* t = nullptr;
    // For "Box.Inner" the first pass finds Box among the unit's symbols, the second Inner among
    // Box's members. The last part sets dot to the name's size, so the next start lies beyond it
    // and the loop ends.
    for (std::size_t from = 0, dot = 0; from <= name.size(); from = dot + 1) {
        dot = name.find('.', from);
        if (dot == std::string::npos) dot = name.size();
        const Symbol* list = t ? (IsStructuredType(t) ? t->st.members : nullptr) : rdUnitSymbols;
        const Symbol* part = RdFindNamed(list, name.substr(from, dot - from));
        if (!part) return nullptr;
        t = part->type;
    }
    return t;
}

// A type made inside a generic declaration (its name starts with ':') has copies of the parameters
// in force; the file keeps no link from a copy to its original, so it is found again by name among
// the parameters of the enclosing declarations.
void RdLinkCopiesToOriginals(const TypeRecord* owner, Symbol* params) {
    const Symbol* s = owner->typeSym;
    if (!s || s->name[0] != ':' || s->type != owner) return;
    const TypeRecord* container = RdAnonymousContainer(owner);
    for (Symbol* p = params; p; p = p->next) {
        if (p->kind != kSymType || p->value || !p->type || p->type->form != kFormTypeParam) continue;
        // The search goes from the innermost declaration outwards and stops at the first match, so
        // an inner parameter hides an outer one of the same name.
        for (const TypeRecord* t = container; t && !p->value; t = t->outerType) {
            if (!RdGenericDescriptorForm(t)) continue;
            for (const Symbol* q = t->gen.typeParams; q; q = q->next)
                if (q->type != p->type && q->type && q->type->form == kFormTypeParam &&
                    NameCmp(p->name, q->name) == 0) {
                    p->value = RdOriginalParam(q);
                    break;
                }
        }
    }
}

// The parameters of a list that are not those of the enclosing generic declaration's list get the
// owner.
void RdSetGenericParamOwner(TypeRecord* owner, Symbol* params) {
    const TypeRecord* outer = owner->outerType;
    const Symbol* inherited = outer && RdGenericDescriptorForm(outer) ? outer->gen.typeParams : nullptr;
    RdLinkCopiesToOriginals(owner, params);
    Symbol* p = params;
    // Inherited parameters lead the list and share their type records with the outer list. With T
    // outside and T, U here, T is skipped and keeps its owner, while U gets this one.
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
                // Parameter lists can declare types and routines of their own; the depth limit
                // bounds the recursion.
                if (depth < 128) RdRestoreOwnersInSymbols(type->proc.params, depth + 1);
                break;
            case kSymType:
                // An alias is passed over, as the type is handled from its own symbol.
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
    // Set before either walk, because RdAnonymousContainer looks names up in it.
    rdUnitSymbols = unit->unitScope ? unit->unitScope->symList : nullptr;
    if (unit->unitScope) RdRestoreOwnersInSymbols(unit->unitScope->symList, 0);
    ForEachGenInstOfUnit(unit, [](TypeRecord* t) {
        // Instances whose symbol is at level 0 are left to the walk over the unit's symbol list.
        if (!t->typeSym || t->typeSym->level > 0) RdRestoreTypeParamOwner(t);
    });
    rdUnitSymbols = nullptr;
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
                // The form is tested first because proc.params is meaningful just for routine
                // types.
                if (s->type && s->type->form == kFormProcedure) WrGenericTypeParamsInSymbols(s->type->proc.params);
                break;
            case kSymType: WrGenericTypeSymParams(const_cast<Symbol*>(s)); break;
            default: break;
        }
    }
}
