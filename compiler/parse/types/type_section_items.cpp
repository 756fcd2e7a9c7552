// Type-section items: recording the types made in a type section and finishing them when the
// section ends.

#include "type_section_items.h"

#include <cstring>

#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "member_correspondence.h"
#include "memory.h"
#include "method_resolutions.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_records.h"
#include "type_layout.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"

// Keeps a list of the types made while a type section is parsed and works through it when the
// section ends. EnterTypeSectionItem appends during parsing; EndTypeSection then lays the types
// out and patches parameters, using a temporary index table. UpdateGenericTypesInTypeSection runs
// twice, mode 0 marking generic instances and mode 1 replacing references to them, and
// FinalizeAggregateTypeDeclInTypeSection then reserves class-variable storage from the updated
// types. BeginTypeSection must come first and FinalizeTypeSectionItems last. The passes share the
// list, its tail pointer and the scanner's current line.
TypeSectionItem* gTypeSectionItemList = nullptr;
// Non-null only while EndTypeSection runs, so FindTypeSectionItem finds nothing at other times.
TypeSectionItem** gTypeSectionItemListTable = nullptr;
std::int32_t gTypeSectionItemListCount = 0;
TypeSectionServices typeSectionServices = {};

namespace {

// Points at the link the next item goes into: the list head when empty, else the last item's next.
// Whoever empties the list must reset this too.
TypeSectionItem** itemTail = &gTypeSectionItemList;

bool Valid(const TypeSectionItem* item) { return !(item->flags & kItemIgnored); }
bool Aggregate(const TypeSectionItem* item) { return Valid(item) && (item->flags & kItemAggregate); }

bool HasTypeParams(const TypeRecord* t) { return possibleGenericType[t->form] && t->gen.typeParams; }

bool IsRecordLike(TypeRecord* t) {
    if (t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t->form == kFormRecord;
}

bool IsMethodKind(std::uint8_t kind) { return kind == kSymMethod || kind == kSymConstructor || kind == kSymDestructor; }

// A const record parameter larger than 8 bytes of a record declared in this section is passed by
// reference.
void PatchConstRecordParameters(TypeRecord* type) {
    if (HasTypeParams(type)) return;
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (!IsMethodKind(m->kind) || !m->type || m->type->form != kFormProcedure || HasTypeParams(m->type)) continue;
        for (Symbol* p = m->type->proc.params; p; p = p->next) {
            if (p->kind != kSymValParam || (p->flags & 0x02) || !p->type || !IsRecordLike(p->type)) continue;
            TypeSectionItem* item = FindTypeSectionItem(p->type);
            // Needs the finished size, so layout comes first. The limit is strict: an 8-byte
            // record keeps its kind, a 12-byte one becomes a var parameter.
            if (item && Valid(item) && p->type->size > 8) p->kind = kSymVarParam;
        }
    }
}

void FinalizeAggregateTypeDecl(TypeRecord* type) {
    if (HasTypeParams(type)) return;
    if (type->form == kFormInstantiated) return;
    if (!typeSectionServices.genLinkSym) return;
    for (Symbol* m = type->st.members; m; m = m->next) {
        if (m->kind != kSymClassVar && m->kind != kSymThreadVar) continue;
        // The member's value holds the address of its storage symbol as an integer; zero means it
        // has none.
        auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        if (!storage || !storage->type) continue;
        std::int32_t section = m->kind == kSymThreadVar ? typeSectionServices.threadLocalSection
                                                        : typeSectionServices.uninitializedDataSection;
        // The low four bits of align are a power-of-two code, so 3 stands for 8-byte alignment.
        typeSectionServices.genLinkSym(storage, section, storage->type->align & 0x0F, storage->type->size);
    }
}

// ---- bringing generic instances up to date ------------------------------------------------

// Through the installed services when there are, else through the generics engine.
TypeRecord* UpdateInstance(TypeRecord* instance, int mode) {
    // Mode 0 only marks, and hands back the same record so that callers can assign the result
    // unconditionally. Mode 1 may return a different record, which the caller must store in place
    // of the instance.
    if (mode == 0) {
        if (typeSectionServices.updateInstantiatedTypeFlag)
            typeSectionServices.updateInstantiatedTypeFlag(instance, 2);
        else
            UpdateInstantiatedTypeFlag(instance, kGenInstToInstantiate);
        return instance;
    }
    if (typeSectionServices.importGenericInstType) return typeSectionServices.importGenericInstType(instance, 2);
    TypeRecord* instantiated = InstantiateAtSectionEnd(instance, kGenInstToInstantiate);
    // An instantiated type without a symbol takes over the one of the instance; a symbol it
    // already has is kept.
    if (instantiated != instance && !instantiated->typeSym && instance->typeSym)
        instantiated->typeSym = instance->typeSym;
    return instantiated;
}

// A named type ends the walk in UpdateSimple. Without this stop, a type such as T = array of T
// would be followed forever.
bool NamedType(const TypeRecord* t) { return t->typeSym != nullptr && t->form != kFormInstantiated; }

TypeRecord* UpdateSimple(TypeRecord* t, int mode);

// Follows the pointer, dynamic-array, class-reference, set or array type's target.
void UpdateTargets(TypeRecord* t, int mode) {
    switch (t->form) {
        case kFormPointer: t->ptr.baseType = UpdateSimple(t->ptr.baseType, mode); break;
        // The element type sits in a separate inner array record, so that record is the one
        // updated.
        case kFormDynArray:
            if (t->dyn.arrayType)
                t->dyn.arrayType->arr.elementType = UpdateSimple(t->dyn.arrayType->arr.elementType, mode);
            break;
        case kFormClassRef: t->ref.classType = UpdateSimple(t->ref.classType, mode); break;
        case kFormSet: t->set.elementType = UpdateSimple(t->set.elementType, mode); break;
        case kFormArray: t->arr.elementType = UpdateSimple(t->arr.elementType, mode); break;
        default: break;
    }
}

// Follows pointer, dynamic-array, class-reference, set and array targets down to a named type or
// a generic instance; returns what the reference becomes.
TypeRecord* UpdateSimple(TypeRecord* t, int mode) {
    // Null is passed through, which lets UpdateRoutine hand over an absent result type unchecked.
    if (!t) return t;
    if (t->form == kFormInstantiated) return UpdateInstance(t, mode);
    if (NamedType(t)) return t;
    UpdateTargets(t, mode);
    // An unnamed type keeps its own record and only its target changes: for a pointer to a generic
    // instance, the pointer record stays and its baseType is replaced.
    return t;
}

void UpdateRoutine(TypeRecord* routine, int mode) {
    for (Symbol* p = routine->proc.params; p; p = p->next) p->type = UpdateSimple(p->type, mode);
    routine->proc.resultType = UpdateSimple(routine->proc.resultType, mode);
}

// Goes into the given type even when it is named, unlike UpdateSimple. That is how the targets of
// a named pointer or array get updated: through its own item, not through references to it.
void UpdateMembers(TypeRecord* t, int mode) {
    switch (t->form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormClassRef:
        case kFormSet:
        case kFormArray: UpdateTargets(t, mode); return;
        case kFormProcedure: UpdateRoutine(t, mode); return;
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: break;
        default: return;
    }
    for (Symbol* m = t->st.members; m; m = m->next) {
        if (!m->type) continue;
        switch (m->kind) {
            case kSymField:
            case kSymConst:
            case kSymType:
            case kSymProperty: m->type = UpdateSimple(m->type, mode); break;
            case kSymClassVar:
            case kSymThreadVar: {
                m->type = UpdateSimple(m->type, mode);
                auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
                // FinalizeAggregateTypeDecl takes size and alignment from the storage symbol's
                // type, so it has to follow the member to the instantiated type.
                if (mode == 1 && storage) storage->type = m->type;
                break;
            }
            case kSymMethod:
            case kSymConstructor:
            case kSymDestructor:
                if (m->type->form == kFormProcedure) UpdateRoutine(m->type, mode);
                break;
            default: break;
        }
    }
}

// A resolution clause naming a method of a generic interface: in mode 0 the instance its
// arguments name is marked; in mode 1 the method is the one of the instantiated interface and the
// clause's replace list is no longer needed.
void UpdateGenericMethodResolution(MethodResolution* r, TypeRecord* before, TypeRecord* after, int mode) {
    // The substitution takes the list by address; a clone leaves the clause's own list as it was
    // for the mode 1 pass.
    TypeReplaceList* list = CloneTypeReplaceList(r->replaceList);
    TypeRecord* generic = before->form == kFormInstantiated ? before->gen.genericType : before;
    if (!generic || !possibleGenericType[generic->form]) return;
    // When the interface is the generic type itself, its own parameters serve as the arguments.
    TypeList* args = before->form == kFormInstantiated ? before->gen.typeArgs
                                                       : MakeGenericTypeArgsFromGenericParams(generic->gen.typeParams);
    if (!args) return;
    // Appending at the tail keeps the arguments in the order of the parameters they belong to.
    TypeList* replaced = nullptr;
    TypeList** tail = &replaced;
    for (TypeList* a = args; a; a = a->next) {
        *tail = NewTypeList(ApplyTypeReplaceInType(&list, a->type));
        tail = &(*tail)->next;
    }
    if (mode == 0) {
        TypeRecord* instance = MakeGenericInstType(generic, replaced, 0);
        // An instance that is still open is not marked for instantiation.
        if (!IsOpenGenericInstType(instance)) UpdateInstance(instance, 0);
        return;
    }
    // Without a corresponding member the clause keeps the method it had.
    if (Symbol* m = FindCorrespondingMemberSym(r->interfaceMethod, generic, after)) r->interfaceMethod = m;
    r->replaceList = nullptr;
}

void UpdateItem(TypeSectionItem* item, int mode) {
    TypeRecord* t = item->type;
    // The flag alone is not enough: EnterTypeSectionMetaType sets it for whatever type it is
    // given, while the st fields need a structured form.
    if ((item->flags & kItemAggregate) && (typeDesc[t->form] & kTdStructured)) {
        if (t->st.ancestor) t->st.ancestor = UpdateSimple(t->st.ancestor, mode);
        for (InterfaceEntry* e = t->st.interfaces; e; e = e->next) {
            // Kept because the next line may overwrite the entry, and the resolutions need the
            // generic type and arguments from before the update.
            TypeRecord* before = e->interfaceType;
            e->interfaceType = UpdateSimple(e->interfaceType, mode);
            if (mode == 1 && e->interfaceType && e->interfaceType->typeSym) e->namedAs = e->interfaceType->typeSym;
            if (!before) continue;
            for (MethodResolution* r = MethodResolutionsOf(e); r; r = r->next)
                if (r->interfaceMethod) UpdateGenericMethodResolution(r, before, e->interfaceType, mode);
        }
        if (t->form == kFormHelper && t->st.cls.extendedType)
            t->st.cls.extendedType = UpdateSimple(t->st.cls.extendedType, mode);
    }
    // The members of a type with parameters of its own are left alone; only the constraints on
    // those parameters are updated.
    if (HasTypeParams(t)) {
        for (Symbol* p = t->gen.typeParams; p; p = p->next)
            if (p->type && p->type->form == kFormTypeParam)
                for (TypeList* c = p->type->param.constraints; c; c = c->next) c->type = UpdateSimple(c->type, mode);
        return;
    }
    // Mode 1 has nothing to do for an item that is itself an instance, since the references to it
    // are what get replaced.
    if (t->form == kFormInstantiated) {
        if (mode == 0) UpdateInstance(t, 0);
        return;
    }
    UpdateMembers(t, mode);
}

}  // namespace

void BeginTypeSection() {
    gTypeSectionItemList = nullptr;
    itemTail = &gTypeSectionItemList;
    gTypeSectionItemListTable = nullptr;
    gTypeSectionItemListCount = 0;
}

TypeSectionItem* EnterTypeSectionItem(TypeRecord* type, const char* name, std::int32_t line, std::uint8_t flags) {
    // Outside a type section nothing is recorded and the result is null.
    if (!symtabState.typeSectionState || !type) return nullptr;
    // A type already entered keeps its first item, and the new name, line and flags are dropped.
    // An ignored item does not count, so its type can be entered again.
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next)
        if (item->type == type && Valid(item)) return item;
    std::int32_t length = name ? static_cast<std::int32_t>(std::strlen(name)) : 0;
    // The name is stored in the item's tail: "TFoo" takes offsetof(name) + 4 + 1 bytes. The block
    // must arrive zeroed, since neither next nor the name's terminator is written here.
    auto* item = static_cast<TypeSectionItem*>(
        HZAllocAlignedZ(heapZone, static_cast<std::int32_t>(offsetof(TypeSectionItem, name)) + length + 1));
    item->flags = flags;
    item->type = type;
    item->line = line;
    if (length) std::memcpy(item->name, name, static_cast<std::size_t>(length));
    *itemTail = item;
    itemTail = &item->next;
    return item;
}

TypeSectionItem* EnterTypeSectionMetaType(TypeRecord* type) {
    return EnterTypeSectionItem(type, nullptr, scannerState.line, kItemAggregate);
}

void InvalidateTypeSectionItem(TypeRecord*) {}

TypeSectionItem* FindTypeSectionItem(TypeRecord* type) {
    if (!type || !gTypeSectionItemListTable) return nullptr;
    std::int32_t index = type->sectionIndex;
    if (index < 0 || index >= gTypeSectionItemListCount) return nullptr;
    TypeSectionItem* item = gTypeSectionItemListTable[index];
    // Index 0 is also what types outside the section carry after a reset, so the slot's type must
    // be compared. Such a type lands on the first item, differs from it and yields null.
    return item->type == type ? item : nullptr;
}

void EndTypeSection() {
    // Taken before the table is allocated, so the shrink at the end releases the table and
    // whatever else was put in this zone meanwhile. Nothing that must last may be allocated there
    // during layout.
    std::int32_t mark = HZSize(heapZone);
    std::int32_t count = 0;
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next) ++count;
    // An empty section still asks for room for one pointer.
    gTypeSectionItemListTable = static_cast<TypeSectionItem**>(
        HZAllocAlignedZ(heapZone, static_cast<std::int32_t>(sizeof(TypeSectionItem*)) * (count ? count : 1)));
    gTypeSectionItemListCount = count;
    std::int32_t index = 0;
    // Every item gets its index before any layout starts, so lookups work for types declared later
    // too. If a type has an ignored item and a newer one, the newer index wins.
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next) {
        gTypeSectionItemListTable[index] = item;
        item->type->sectionIndex = index++;
        std::memset(item->instanceInfo, 0, sizeof item->instanceInfo);
        // Clears the three layout bits and keeps the rest: 0x17 becomes 0x10.
        item->flags &= static_cast<std::uint8_t>(~(kItemLayoutInProgress | kItemLayoutDone | kItemLayoutCached));
    }

    std::int32_t savedLine = scannerState.line;
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next) {
        if (!Valid(item)) continue;
        // Messages raised during the layout then refer to the item's declaration; the scanner's
        // own line is put back after the loop.
        scannerState.line = item->line;
        if (typeSectionServices.calcInstanceSize)
            typeSectionServices.calcInstanceSize(item->type, 1);
        else
            CalcTypeSectionItemLayout(item->type, 1);
        item->flags |= kItemLayoutDone;
    }
    scannerState.line = savedLine;

    // A separate pass, because a method may take a record declared further down, whose size is
    // known only once all layouts are done. It must also run before the table is dropped.
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next)
        if (Aggregate(item) && (typeDesc[item->type->form] & kTdStructured)) PatchConstRecordParameters(item->type);

    // The indexes mean nothing without this table, so they are cleared before it goes.
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next) item->type->sectionIndex = 0;
    HZShrink(heapZone, mark);
    gTypeSectionItemListTable = nullptr;
    gTypeSectionItemListCount = 0;
}

// Storage is reserved for all aggregates before the first interface check. Both steps rely on the
// mode 1 update having put the final types and interface methods in place.
void FinalizeAggregateTypeDeclInTypeSection() {
    std::int32_t savedLine = scannerState.line;
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next) {
        if (!Aggregate(item) || !(typeDesc[item->type->form] & kTdStructured)) continue;
        scannerState.line = item->line;
        FinalizeAggregateTypeDecl(item->type);
    }
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next) {
        if (!Aggregate(item)) continue;
        scannerState.line = item->line;
        if (typeSectionServices.verifyInterfaceMethods) typeSectionServices.verifyInterfaceMethods(item->type);
    }
    scannerState.line = savedLine;
}

// The caller flushes pending instances between mode 0 and mode 1, so every instance has to be
// marked by the first pass before the second asks for its instantiated type.
void UpdateGenericTypesInTypeSection(int mode) {
    for (TypeSectionItem* item = gTypeSectionItemList; item; item = item->next)
        if (Valid(item)) UpdateItem(item, mode);
}

// Has to run before the caller shrinks the heap zone holding the items; otherwise the head and
// tail would point into released memory.
void FinalizeTypeSectionItems() {
    gTypeSectionItemList = nullptr;
    itemTail = &gTypeSectionItemList;
}
