// Interface-table slots of classes, helpers and objects: one pointer-sized slot per implemented
// interface, shared with an entry of an interface derived from it, none for an interface
// delegated to an interface-typed property.

#include <vector>

#include "declaration_messages.h"
#include "diagnostics.h"
#include "display_names.h"
#include "generic_instances.h"
#include "interface_entries.h"
#include "method_resolutions.h"
#include "type_layout.h"
#include "type_layout_internals.h"
#include "type_records.h"

namespace {

// Hands out interface-table offsets and returns the first offset after them. CalcInterfaceSlots
// first merges the implements types, then finds for each entry a derived interface whose slot it
// can share, gives slots to the entries left over, and finally copies offsets to the sharing
// entries. Offsets are written in final mode only, but the returned size is computed in every
// mode.
constexpr std::int32_t kMsgResolutionsForDelegated = ErrId(346);  // E2264

// Two instantiations may be separate records, so they are compared by generic and arguments; the
// same generic with different arguments is a different interface.
bool SameInterface(const TypeRecord* a, const TypeRecord* b) {
    if (a == b) return true;
    return a && b && a->form == kFormInstantiated && b->form == kFormInstantiated &&
           a->gen.genericType == b->gen.genericType && IdenticalGenericTypeArgs(a->gen.typeArgs, b->gen.typeArgs);
}

// Whether derived names base among its ancestors.
bool DerivesFrom(TypeRecord* derived, TypeRecord* base) {
    for (TypeRecord* t = GenericOfInstance(derived); t && (typeDesc[t->form] & kTdStructured);) {
        TypeRecord* ancestor = t->st.ancestor;
        if (SameInterface(ancestor, base)) return true;
        t = GenericOfInstance(ancestor);
    }
    return false;
}

bool DelegatesToInterface(const InterfaceEntry* entry) {
    TypeRecord* type = GenericOfInstance(ImplementsPropertyTypeOf(entry));
    return type && type->form == kFormInterface;
}

InterfaceEntry* FindDerivedInterface(TypeRecord* type, InterfaceEntry* entry) {
    for (InterfaceEntry* other = type->st.interfaces; other; other = other->next) {
        // An entry with method resolutions or an implements property does not lend its slot, since
        // its methods are bound in its own way.
        if (other == entry || MethodResolutionsOf(other) || ImplementsPropertyOf(other)) continue;
        // Two entries for the same interface must not share with each other, or neither would get
        // a slot.
        if (SameInterface(other->interfaceType, entry->interfaceType)) continue;
        if (DerivesFrom(other->interfaceType, entry->interfaceType)) return other;
    }
    return nullptr;
}

}  // namespace

std::int32_t CalcInterfaceSlots(TypeRecord* type, std::int32_t offset, int mode) {
    // Must run first: DelegatesToInterface below reads the merged property types.
    if (typeLayoutServices.consolidateImplementsPropType) typeLayoutServices.consolidateImplementsPropType(type);
    std::vector<InterfaceEntry*> entries;
    for (InterfaceEntry* e = type->st.interfaces; e; e = e->next) entries.push_back(e);
    std::vector<InterfaceEntry*> sharing(entries.size(), nullptr);

    for (InterfaceEntry* e : entries)
        if (DelegatesToInterface(e) && MethodResolutionsOf(e))
            ErrorWithType(kMsgResolutionsForDelegated, e->interfaceType);

    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!DelegatesToInterface(entries[i]) && !MethodResolutionsOf(entries[i]))
            sharing[i] = FindDerivedInterface(type, entries[i]);

    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (DelegatesToInterface(entries[i]) || sharing[i]) continue;
        // The sum is made in 64 bits so that it cannot overflow before the comparison.
        if (static_cast<std::int64_t>(offset) + PointerSize() > kMaxDataSize) {
            ErrorTypeTooLarge();
            break;
        }
        if (mode == kLayoutFinal) SetInterfaceSlotOffset(entries[i], offset);
        // With 4-byte pointers and offset 12, a class listing IA and an IB derived from it gives
        // IB slot 12, lets IA share it, and returns 16.
        offset += PointerSize();
    }

    auto indexOf = [&](InterfaceEntry* e) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == e) return i;
        return entries.size();
    };
    // Runs after all slots are given out, because the lending entry may stand later in the list.
    // If IA shares with IB and IB with IC, the chain is followed to IC, which has a slot of its
    // own.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!sharing[i]) continue;
        InterfaceEntry* end = sharing[i];
        // Derivation is strict, so the chain ends; the bound guards against a malformed list.
        for (std::size_t steps = 0; steps < entries.size(); ++steps) {
            std::size_t j = indexOf(end);
            if (j >= entries.size() || !sharing[j]) break;
            end = sharing[j];
        }
        if (mode == kLayoutFinal) SetInterfaceSlotOffset(entries[i], InterfaceSlotOffsetOf(end));
    }
    return offset;
}
