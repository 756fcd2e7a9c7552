// The extended method lists of classes.

#include "type_method_lists.h"

#include <cstdio>
#include <unordered_map>

#include "diagnostics.h"
#include "instantiation_entry_points.h"
#include "managed_types.h"
#include "method_binding_kinds.h"
#include "property_descriptor.h"
#include "symbol.h"
#include "type_info_codes.h"
#include "type_info_output.h"
#include "type_records.h"
#include "vmt_members.h"
#include "vmt_errors.h"

namespace {

// Gathers the class's own methods that pass its visibility mask, then resolves the accessors of
// its array properties to positions in that same list, which may grow meanwhile. Lookups go
// through maps that live for one build: own methods are entered first, and ancestors only once an
// accessor is missing. Methods are only appended, so a position given out stays valid. Finished
// lists wait in this vector until ExtractTypeMethodList moves them out.
std::vector<std::unique_ptr<TypeMethodList>> typeMethodList;

// The members found under their code symbols, and virtual and dynamic ones of the ancestors also
// under their slot numbers; the positions given out in the list.
struct MethodMaps {
    // Also holds methods without a list position, so an accessor can be found here and still be
    // missing from index.
    std::unordered_map<const Symbol*, Symbol*> byCode;
    std::unordered_map<std::int32_t, Symbol*> bySlot;
    std::unordered_map<const Symbol*, std::int16_t> index;
    bool ancestorsAdded = false;
};

void AddAncestorProcToMeths(TypeRecord* type, MethodMaps& maps) {
    for (TypeRecord* t = AncestorLevel(type->st.ancestor); t; t = AncestorLevel(t->st.ancestor)) {
        for (Symbol* m : MembersInDeclarationOrder(t)) {
            if (!IsVmtMethodMember(m) || IsGenericMethod(m)) continue;
            // The walk starts at the nearest ancestor and emplace keeps an existing entry, so the
            // closest declaration wins: if parent and grandparent both have slot 3, the parent's
            // method stays.
            maps.byCode.emplace(CodeSymbolOf(m), m);
            if (m->flags & kBindKinds) maps.bySlot.emplace(m->slot, m);
        }
    }
}

Symbol* FindAccessor(Symbol* accessor, MethodMaps& maps) {
    // bySlot is empty until the ancestors are added, so the first lookup of such an accessor
    // misses and triggers that walk.
    if (!HasRegularName(accessor)) {
        auto found = maps.bySlot.find(accessor->slot);
        return found == maps.bySlot.end() ? nullptr : found->second;
    }
    auto found = maps.byCode.find(CodeSymbolOf(accessor));
    if (found == maps.byCode.end()) found = maps.byCode.find(accessor);
    return found == maps.byCode.end() ? nullptr : found->second;
}

// The list position of a property accessor, appending a method of an ancestor or one the mask
// leaves out; -1 when it is not found.
std::int32_t GetMethEntryForPropAccessor(TypeRecord* type, Symbol* accessor, MethodMaps& maps, TypeMethodList* list) {
    Symbol* member = FindAccessor(accessor, maps);
    if (!member && !maps.ancestorsAdded) {
        maps.ancestorsAdded = true;
        AddAncestorProcToMeths(type, maps);
        member = FindAccessor(accessor, maps);
    }
    if (!member) return -1;
    auto known = maps.index.find(member);
    // A getter shared by two properties, or one already listed by the mask, reuses its position.
    if (known != maps.index.end()) return known->second;
    auto next = static_cast<std::int16_t>(list->methods.size());
    maps.index.emplace(member, next);
    list->methods.push_back(member);
    return next;
}

std::int16_t AccessorIndex(TypeRecord* type, Symbol* typeSym, Symbol* property, Symbol* accessor, bool getter,
                           MethodMaps& maps, TypeMethodList* list) {
    // An absent accessor is legitimate and yields -1; one that is present but cannot be resolved
    // is an internal error.
    if (!accessor) return -1;
    std::int32_t index = GetMethEntryForPropAccessor(type, accessor, maps, list);
    if (index >= 0) return static_cast<std::int16_t>(index);
    std::printf("failed to find %s: %s s%p for %s.%s\n", getter ? "getter" : "setter", accessor->name,
                static_cast<void*>(accessor), typeSym->name, property->name);
    std::fflush(stdout);
    InternalError(kVmtTag, getter ? kVmtGetterNotFound : kVmtSetterNotFound);
}

bool IsArrayProperty(TypeRecord* type, Symbol* property) {
    TypeRecord* t = property->type;
    if (!t) {
        // These accessors are discarded; the call is made here only for the type, which the
        // property itself lacks.
        Symbol* accessors[kPropAccessorPlaces] = {};
        t = ConsolidateProperty(type, property, accessors);
    }
    return t && t->form == kFormProcedure && t->size == 0;
}

}  // namespace

TypeMethodList* BuildTypeMethodList(Symbol* typeSym) {
    TypeRecord* type = typeSym->type;
    typeMethodList.push_back(std::make_unique<TypeMethodList>());
    TypeMethodList* list = typeMethodList.back().get();
    list->typeSym = typeSym;
    std::uint32_t mask = type->st.rttiVisibility;
    MethodMaps maps;
    std::vector<Symbol*> properties;
    for (Symbol* m : MembersInDeclarationOrder(type)) {
        if (IsVmtMethodMember(m) && !IsGenericMethod(m)) {
            maps.byCode.emplace(CodeSymbolOf(m), m);
            // With methods A, B and C and a mask leaving out B, A gets 0 and C gets 1; if B is an
            // array property's getter, it is appended later as 2.
            if (HasRegularName(m) && IsRttiCandidate(mask, m) && !maps.index.count(m)) {
                maps.index.emplace(m, static_cast<std::int16_t>(list->methods.size()));
                list->methods.push_back(m);
            }
        } else if (m->kind == kSymProperty && IsRttiCandidate(mask, m) && IsArrayProperty(type, m)) {
            properties.push_back(m);
        }
    }
    // Runs after the member loop so that accessors declared after their property are found and
    // appended methods follow those the mask selected.
    for (Symbol* property : properties) {
        Symbol* accessors[kPropAccessorPlaces] = {};
        ConsolidateProperty(type, property, accessors);
        ArrayPropertyEntry entry{property, -1, -1};
        entry.readIndex = AccessorIndex(type, typeSym, property, accessors[kPropRead], true, maps, list);
        entry.writeIndex = AccessorIndex(type, typeSym, property, accessors[kPropWrite], false, maps, list);
        list->arrayProperties.push_back(entry);
    }
    // Points into the vector's storage, so it is set after the last push_back, which could
    // reallocate; later additions would leave it dangling.
    list->view = {list->arrayProperties.data(), static_cast<std::int32_t>(list->arrayProperties.size())};
    return list;
}

std::unique_ptr<TypeMethodList> ExtractTypeMethodList(const Symbol* typeSym) {
    for (auto it = typeMethodList.begin(); it != typeMethodList.end(); ++it) {
        if ((*it)->typeSym != typeSym) continue;
        // Ownership must leave the element before erase, which would otherwise destroy the list.
        std::unique_ptr<TypeMethodList> list = std::move(*it);
        typeMethodList.erase(it);
        return list;
    }
    return nullptr;
}
