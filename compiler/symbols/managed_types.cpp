// Finalisation needs of types, inherited property types and accessors, and accessor marks.

#include "managed_types.h"

#include <initializer_list>

#include "attributes.h"
#include "diagnostics.h"
#include "lookup_services.h"
#include "members.h"
#include "name_hash.h"
#include "property_descriptor.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"

namespace {

// Without the hook no instance counts as open, so callers treat every instantiated type as fully
// bound.
bool IsOpenInstance(TypeRecord* t) {
    return typeCheckServices.isOpenInstantiatedType && typeCheckServices.isOpenInstantiatedType(t);
}

// Gives a walk its own list to add mappings to. Without the hook the same list is shared, and a
// null list stays null.
TypeReplaceList* CloneList(TypeReplaceList* list) {
    if (!list || !typeCheckServices.cloneTypeReplaceList) return list;
    return typeCheckServices.cloneTypeReplaceList(list);
}

// Steps from an instance to its generic declaration. The mapping from parameters to arguments goes
// into the list first, because the declaration's fields still name the bare parameters and can be
// resolved only through it.
TypeRecord* EnterInstance(TypeRecord* t, TypeReplaceList** list) {
    if (lookupServices.enterGenInstToTypeReplaceList) lookupServices.enterGenInstToTypeReplaceList(list, t);
    return t->gen.genericType;
}

bool IsRecordOrObject(const TypeRecord* t) { return t->form == kFormRecord || t->form == kFormObject; }

bool IsManagedForm(std::uint8_t form) {
    return form == kFormDynArray || form == kFormAnsiString || form == kFormWideString || form == kFormUnicodeString ||
           form == kFormInterface || form == kFormVariant;
}

// State handed through the visitor's untyped user data to FindPropTypeCallBack. The accessors
// pointer may be null when the caller wants only the type.
struct PropSearch {
    std::uint8_t hash;
    const char* name;
    Symbol** accessors;
    TypeRecord* found;
    bool done;
};

}  // namespace

int MustDestroy(TypeRecord* type) { return MustDestroyEx(type, nullptr); }

// The list is a copy of the caller's pointer, so entering an instance here does not move the
// caller's own pointer.
int MustDestroyEx(TypeRecord* t, TypeReplaceList* list) {
    // Peels off wrappers until a form remains that can be judged. A static array of static arrays
    // of AnsiString takes two array steps, reaches the string and gives 1.
    while (t) {
        if (t->form == kFormTypeParam) {
            TypeRecord* r = ApplyReplace(&list, t);
            // A parameter that maps to itself has no replacement; without this exit the loop would
            // never end. Such a parameter then gives 0.
            if (r == t) break;
            t = r;
        } else if (t->form == kFormInstantiated) {
            t = EnterInstance(t, &list);
        } else if (t->form == kFormArray) {
            t = t->arr.elementType;
        } else {
            break;
        }
    }
    if (!t) return 0;
    if (IsManagedForm(t->form)) return 1;
    // This depends on the numbering of the forms: the managed forms have been answered already,
    // and lower ones cannot be records or objects.
    if (t->form < kFormAnsiString) return 0;
    // For ordinary records and objects the mark set by MarkMustDestroy is the whole answer, so it
    // must be set before this is asked; their fields are not walked here.
    if (t->form == kFormRecord && (t->st.typeFlags & kRecordMustDestroy)) return 1;
    if (t->form == kFormObject && (t->st.cls.classFlags & kObjectMustDestroy)) return 1;
    // With generic structures an unset mark does not settle the matter, as the answer may depend
    // on what the parameters stand for. The fields are therefore examined with the replacement
    // list.
    if (IsRecordOrObject(t) &&
        (t->gen.typeParams || (t->gen.typeArgs && IsOpenInstance(t)) || (t->st.typeFlags & kTypeGenericStruct)))
        return HasMustDestroyFields(t, list);
    return 0;
}

int HasMustDestroyFields(TypeRecord* type, TypeReplaceList* list) {
    // Only objects ask their ancestor. One managed field anywhere up the chain is enough, and a
    // null ancestor ends the recursion.
    if (type->form == kFormObject && type->st.ancestor && MustDestroyEx(type->st.ancestor, list)) return 1;
    for (Symbol* m = type->st.members; m; m = m->next) {
        // Unnamed members that carry a field selector list are passed over, even if their kind is
        // a field.
        if (m->name[0] == 0 && GetFieldSelectorList(m)) continue;
        if (m->kind != kSymField) continue;
        // Each field gets its own clone of the list, so that mappings entered for one field's
        // instantiated type do not affect the next field. A managed field marked unsafe does not
        // count.
        if (MustDestroyEx(m->type, CloneList(list)) && !TestSymFlagsEx(m, kSymExUnsafe)) return 1;
    }
    return 0;
}

// Stricter than MustDestroyEx: open generic types give 0 because their arguments are not settled
// yet, and records and objects have their fields walked whatever their marks say.
int ShouldDestroy(TypeRecord* t, TypeReplaceList* list) {
    if (!t) return 0;
    if (t->form == kFormTypeParam) t = ApplyReplace(&list, t);
    if (!t) return 0;
    // Types declared at a nested level with a form up to the short string are refused early;
    // dynamic arrays are let through because they are managed.
    if (t->typeSym && t->typeSym->level > 0 && t->form <= kFormShortString && t->form != kFormDynArray) return 0;
    // Remembers that the type was reached through an instance. After EnterInstance the type is the
    // generic declaration, which no longer shows this.
    TypeList* noted = nullptr;
    if (t->form == kFormInstantiated) {
        if (IsOpenInstance(t)) return 0;
        noted = t->gen.typeArgs;
        t = EnterInstance(t, &list);
        if (!t) return 0;
    } else if (IsGenericShaped(t) && (t->gen.typeParams || (t->gen.typeArgs && IsOpenInstance(t)))) {
        return 0;
    }
    // A type nested in an open generic type is open as well, even if it has no parameters itself.
    // An outer type with parameters does not count as open when the inner type came from an
    // instance with arguments.
    if (TypeRecord* outer = t->outerType) {
        bool openOuter = false;
        if (outer->form == kFormInstantiated)
            openOuter = IsOpenInstance(outer);
        else if (IsGenericShaped(outer))
            openOuter = (outer->gen.typeParams && !noted) || (outer->gen.typeArgs && IsOpenInstance(outer));
        if (openOuter) return 0;
    }
    if (IsManagedForm(t->form)) return 1;
    // The element goes through this function again, so the checks for level and openness apply to
    // it too.
    if (t->form == kFormArray) return ShouldDestroy(t->arr.elementType, list);
    if (IsRecordOrObject(t)) return HasMustDestroyFields(t, list);
    return 0;
}

void MarkMustDestroy(TypeRecord* type) {
    if (type->form == kFormRecord) type->st.typeFlags |= kRecordMustDestroy;
    if (type->form == kFormObject) type->st.cls.classFlags |= kObjectMustDestroy;
}

// Fills empty places only, so the declaration nearest to the redeclaration wins. If the property
// names its own reader and no writer, an ancestor can supply the writer but cannot change the
// reader.
void FillInPropSlots(const Symbol* const* source, Symbol** accessors) {
    for (int i = 0; i < kPropAccessorPlaces; ++i)
        if (!accessors[i]) accessors[i] = const_cast<Symbol*>(source[i]);
}

// Returns 1 to stop the walk once a type is found and 0 to go on to the next ancestor. Accessors
// are collected from each matching declaration on the way, including those without a type.
int FindPropTypeCallBack(ObjTypeVisitor* visitor, TypeRecord* type) {
    auto* search = static_cast<PropSearch*>(visitor->userData);
    if (!IsStructuredType(type) || !type->st.memberTable) return 0;
    for (Symbol* s = type->st.memberTable[search->hash & 31]; s; s = s->hashNext) {
        // The full hash is compared as well as the bucket, since hashes 0x05 and 0x25 both land in
        // bucket 5. The name comparison then settles equal hashes.
        if (s->kind != kSymProperty || s->hash != search->hash || NameCmp(s->name, search->name) != 0) continue;
        if (search->accessors)
            if (PropDesc* d = PropDescOf(s)) FillInPropSlots(d->accessors, search->accessors);
        if (s->type) {
            search->found = s->type;
            return 1;
        }
        return 0;  // a redeclaration itself: go on to its ancestors
    }
    return 0;
}

// Returns the property's own type, or for a redeclaration without one the type of the nearest
// ancestor declaration that has it. The result is null when no ancestor gives a type.
TypeRecord* ConsolidateProperty(TypeRecord* type, Symbol* property, Symbol** accessorsOut) {
    TypeReplaceList* list = nullptr;
    // A resolved instance is used directly and needs no mapping. Otherwise the generic declaration
    // is used, and its arguments are entered in the list only while a unit is current.
    if (type->form == kFormInstantiated) {
        if (type->inst.resolved)
            type = type->inst.resolved;
        else if (symtabState.curUnit)
            type = EnterInstance(type, &list);
        else
            type = type->gen.genericType;
    }
    PropDesc* desc = PropDescOf(property);
    if (accessorsOut) {
        // Dispinterface properties report no accessors at all. For other types the property's own
        // places are copied first, so the ancestor search fills only the gaps.
        if (type->form == kFormInterface && (type->st.intf.intfFlags & kIntfDispinterface)) {
            for (int i = 0; i < kPropAccessorPlaces; ++i) accessorsOut[i] = nullptr;
            if (!property->type) InternalError("SY", kSyDispPropertyNoType);
        } else {
            for (int i = 0; i < kPropAccessorPlaces; ++i) accessorsOut[i] = desc ? desc->accessors[i] : nullptr;
        }
    }
    TypeRecord* result;
    if (property->type) {
        result = ApplyReplace(&list, property->type);
    } else {
        TypeRecord* start = type;
        // A type parameter has no ancestors to walk, so the search starts from the type recorded
        // in the descriptor.
        if (type->form == kFormTypeParam && desc && desc->declaringType) start = desc->declaringType;
        PropSearch search{property->hash, property->name, accessorsOut, nullptr, false};
        ObjTypeVisitor visitor{FindPropTypeCallBack, nullptr, &search};
        // The walk extends its own list pointer, adding the mapping of each instantiated ancestor
        // it passes. A type found there may name that ancestor's parameters, so this list is the
        // one applied to the result.
        TypeReplaceList* searchList = list;
        TypeRecord* t = IsStructuredType(start) ? start->st.ancestor : nullptr;
        while (t) {
            if (t->form == kFormInstantiated) t = ExpandInstantiatedType(t, &searchList);
            if (!t) break;
            visitor.replaceList = searchList;
            if (FindPropTypeCallBack(&visitor, t)) break;
            t = IsStructuredType(t) ? t->st.ancestor : nullptr;
        }
        result = search.found;
        if (result && !ReplaceListEmpty(searchList)) result = ApplyReplace(&searchList, result);
    }
    if (result && result->form == kFormInstantiated && result->inst.resolved) result = result->inst.resolved;
    return result;
}

namespace {
// The mark lives in the routine's type record, not in the property. Accessors that are fields, or
// routines without a procedure type, are skipped before the routine flags are touched. Clearing
// takes the mark off even when another property uses the same routine.
void MarkAccessors(TypeRecord* type, bool set) {
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (m->kind != kSymProperty) continue;
        PropDesc* d = PropDescOf(m);
        if (!d) continue;
        for (int i : {kPropRead, kPropWrite}) {
            Symbol* a = d->accessors[i];
            if (!a || (a->kind != kSymMethod && a->kind != kSymProc) || !a->type || a->type->form != kFormProcedure)
                continue;
            if (set)
                a->type->proc.routineFlags |= kRoutinePropAccessor;
            else
                a->type->proc.routineFlags &= ~kRoutinePropAccessor;
        }
    }
}
}  // namespace

void MarkGetSetPropMethods(TypeRecord* type) { MarkAccessors(type, true); }
void UnMarkGetSetPropMethods(TypeRecord* type) { MarkAccessors(type, false); }

// A property symbol keeps its descriptor's address as an integer in its value field. Other kinds
// are refused first, as their value must not be read as a pointer.
PropDesc* PropDescOf(const Symbol* property) {
    if (!property || property->kind != kSymProperty) return nullptr;
    return reinterpret_cast<PropDesc*>(static_cast<std::uintptr_t>(property->value));
}
