// Interface method resolution of classes.

#include "interface_method_checks.h"

#include "diagnostics.h"
#include "display_names.h"
#include "instantiation_entry_points.h"
#include "interface_entries.h"
#include "managed_types.h"
#include "members.h"
#include "message_ids.h"
#include "method_resolutions.h"
#include "overload_sets.h"
#include "property_descriptor.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "vmt_members.h"

namespace {

constexpr std::uint16_t kImplLookupFlags = 130;
constexpr std::uint32_t kProcFlagMarkUsedByInterface = 0x800;
constexpr std::uint32_t kProcFlagInterfaceAgreement = 0x20000000;
constexpr std::int32_t kMsgMissingInterfaceMethod = ErrId(373);  // E2291

std::uint32_t RoutineFlags(const Symbol* s) {
    // A missing symbol, a missing type or a type that is not a procedure counts as having no flags
    // set.
    return s && s->type && s->type->form == kFormProcedure ? s->type->proc.routineFlags : 0;
}
bool AgreeOnFlag(const Symbol* a, const Symbol* b) {
    // The exclusive or leaves the bit set only when one side has it and the other does not; both
    // set or both clear is agreement.
    return ((RoutineFlags(a) ^ RoutineFlags(b)) & kProcFlagInterfaceAgreement) == 0;
}

// The overload of a found method whose parameters match the interface method's; null when none
// matches or the match may not implement it.
Symbol* MatchingOverload(Symbol* found, TypeReplaceList* foundList, Symbol* method, TypeReplaceList* list,
                         bool* refused) {
    if (!IsVmtMethodMember(found)) return nullptr;
    for (Symbol* s = found; s; s = NextOverloadG(&foundList, s)) {
        // Differing parameters just move the search to the next overload. NextOverloadG gets the
        // address of foundList, so the list can change along with the overload.
        if (!s->type || !MatchingParListsG(s->type, method->type, foundList, list)) continue;
        // Message methods never implement an interface method.
        if (s->flags >= 0xC0 || !AgreeOnFlag(s, method)) {
            *refused = true;
            // The first overload with matching parameters decides. Later ones are not tried, and
            // refused tells the caller that this was a rejection and not a plain mismatch.
            return nullptr;
        }
        return s;
    }
    return nullptr;
}

Symbol* LookUp(TypeRecord* in, std::uint8_t hash, const char* name, TypeRecord* context, TypeReplaceList* list) {
    // The lookup takes the list by address; handing it a local copy keeps the caller's pointer
    // unchanged.
    TypeReplaceList* copy = list;
    return ObjFldLookupEx2G(in, hash, name, symtabState.curUnit, context, &copy, kImplLookupFlags);
}

// Looks in the type itself first, then in the class or object that the entry's implements property
// delivers. On failure info keeps what was seen, which later selects the error message.
Symbol* FindImplMethodCore(TypeRecord* type, InterfaceEntry* entry, Symbol* method, TypeReplaceList* list,
                           TypeRecord* context, ImplMethodInfo* info) {
    const char* name = method->name;
    std::uint8_t hash = method->hash;
    for (MethodResolution* r = MethodResolutionsOf(entry); r; r = r->next)
        if (r->interfaceMethod == method && r->name) {
            name = r->name;
            hash = r->hash;
            info->resolutionName = name;
            break;
        }
    bool refused = false;
    if (Symbol* found = LookUp(type, hash, name, context, list)) {
        info->candidate = found;
        if (Symbol* s = MatchingOverload(found, list, method, list, &refused)) return s;
        // A method that matches but may not implement the interface method ends the search; the
        // implements property is not consulted.
        if (refused) return nullptr;
    }
    Symbol* property = ImplementsPropertyOf(entry);
    if (!property) return nullptr;
    // A property without a type of its own relies on the type stored in the entry by
    // ConsolidateImplementsPropType.
    TypeRecord* delegate = AncestorLevel(property->type ? property->type : ImplementsPropertyTypeOf(entry));
    if (!delegate || (delegate->form != kFormClass && delegate->form != kFormObject)) return nullptr;
    Symbol* found = LookUp(delegate, hash, name, context, list);
    if (!found) return nullptr;
    info->property = property;
    // A candidate from the type itself takes precedence in the error report over one from the
    // delegate.
    if (!info->candidate) info->candidate = found;
    return MatchingOverload(found, list, method, list, &refused);
}

bool DelegatedToInterface(TypeRecord* owner, InterfaceEntry* entry) {
    Symbol* property = ImplementsPropertyOf(entry);
    if (!property) return false;
    TypeRecord* t = property->type ? property->type : ImplementsPropertyTypeOf(entry);
    t = AncestorLevel(t);
    return t && t->form == kFormInterface;
}

}  // namespace

void ConsolidateImplementsPropType(TypeRecord* type) {
    for (InterfaceEntry* e = type->st.interfaces; e; e = e->next) {
        Symbol* property = ImplementsPropertyOf(e);
        if (!property) {
            SetImplementsPropertyType(e, nullptr);
            continue;
        }
        // Three cases: no property clears the stored type, a property with a type passes it on,
        // and one without gets the type ConsolidateProperty returns. The accessors that call
        // receives are not used afterwards.
        if (property->type) {
            SetImplementsPropertyType(e, property->type);
            continue;
        }
        Symbol* accessors[kPropAccessorPlaces] = {};
        SetImplementsPropertyType(e, ConsolidateProperty(type, property, accessors));
    }
}

void VerifyInterfaceMethods(TypeRecord* type) {
    if (!type || !type->st.interfaces) return;
    if (type->form != kFormClass && type->form != kFormHelper && type->form != kFormObject) return;
    // Must precede the loop, because the delegation test and the method lookup read the stored
    // property types.
    ConsolidateImplementsPropType(type);
    for (InterfaceEntry* e = type->st.interfaces; e; e = e->next) {
        // Entries delegated to an interface are not checked method by method: the delegate lookup
        // accepts only classes and objects, so their methods would be reported as missing.
        if (e->resolvedThrough || DelegatedToInterface(type, e)) continue;
        VerifyInterfaceMethodImpl(e, type);
    }
}

void VerifyInterfaceMethodImpl(InterfaceEntry* entry, TypeRecord* type) {
    ClearMultipleMessageSupressionCache();
    // Climbs from the listed interface through those it inherits from, so inherited methods must
    // be implemented too.
    for (TypeRecord* level = AncestorLevel(entry->interfaceType); level; level = AncestorLevel(level->st.ancestor)) {
        if (level->form != kFormInterface) break;
        for (Symbol* m = level->st.members; m; m = m->next) {
            if (m->kind != kSymMethod || !m->name[0]) continue;
            ImplMethodInfo info{};
            // Each method gets a fresh info, so an error describes this lookup alone.
            Symbol* found = FindImplMethod(type, entry, m, nullptr, &info);
            if (!found)
                ShowImplMethodError(type, entry, level, m, info);
            else if (RoutineFlags(found) & kProcFlagMarkUsedByInterface)
                MarkMethodUsed(found, scannerState.line);
        }
    }
}

Symbol* FindImplMethod(TypeRecord* type, InterfaceEntry* entry, Symbol* method, TypeReplaceList* list,
                       ImplMethodInfo* info) {
    *info = {};
    if (Symbol* found = FindImplMethodCore(type, entry, method, list, type, info)) return found;
    // A candidate that disagrees on the flag blocks the ancestor search and is left in info for
    // the mismatch report.
    if (info->candidate && !AgreeOnFlag(info->candidate, method)) return nullptr;
    for (TypeRecord* ancestor = AncestorLevel(type->st.ancestor); ancestor;
         ancestor = AncestorLevel(ancestor->st.ancestor))
        for (InterfaceEntry* e = ancestor->st.interfaces; e; e = e->next) {
            // Kept apart from the caller's info, so a failed search through ancestors does not
            // alter what is reported about the type itself.
            ImplMethodInfo seen{};
            if (Symbol* found = FindImplMethodCore(ancestor, e, method, list, type, &seen)) return found;
        }
    return nullptr;
}

void ShowImplMethodError(TypeRecord* type, InterfaceEntry* entry, TypeRecord* interfaceType, Symbol* method,
                         const ImplMethodInfo& info) {
    // The most specific finding wins: a symbol that did not fit is a mismatch, a resolution name
    // with no symbol behind it is undeclared, and otherwise the method is missing. A clause naming
    // Foo where no Foo is found reports Foo, not the interface method's name.
    if (info.candidate)
        IntfMismatchError(info.resolutionName ? info.resolutionName : method->name, interfaceType, method,
                          info.candidate, IsVmtMethodMember(info.candidate), type);
    else if (info.resolutionName)
        Error(kMsgUndeclared, info.resolutionName);
    else
        ErrorWithScopedTypeAndName(kMsgMissingInterfaceMethod, interfaceType, type, method->name);
    ClearMultipleMessageSupressionCache();
}
