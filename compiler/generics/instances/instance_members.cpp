// Members of instantiated aggregate types: the copy pass with the member table and overload
// chains, member types under the instantiation's map, the implemented interfaces and the layout
// that completes the concrete type.

#include "instance_members.h"

#include <cstring>
#include <string>

#include "generic_constants.h"
#include "generic_instance_symbols.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "member_correspondence.h"
#include "type_clones.h"
#include "type_instantiation.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"

#include "attributes.h"
#include "dependency_files.h"
#include "diagnostics.h"
#include "forward_lists.h"
#include "interface_entries.h"
#include "line_correspondence.h"
#include "line_translation.h"
#include "member_name_index.h"
#include "members.h"
#include "memory.h"
#include "method_resolutions.h"
#include "method_type_clones.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "property_descriptor.h"
#include "record_types.h"
#include "routine_flags.h"
#include "routine_values.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "type_compatibility.h"
#include "type_layout.h"
#include "type_records.h"
#include "unit_symbols.h"
#include "variant_parts.h"

namespace {

bool IsMethodMember(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }
bool InstanceHasVmt(std::uint8_t form) { return form == kFormClass || form == kFormHelper || form == kFormObject; }

Symbol* SymbolOfValue(std::uint64_t value) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(value)); }
std::uint64_t ValueOfSymbol(const Symbol* sym) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(sym));
}

// A routine signature of a property: a procedure type that takes no room.
bool IsPropertySignature(const TypeRecord* t) { return t && t->form == kFormProcedure && t->size == 0; }

// A property whose signature joins the member table only after the copy pass.
bool DeferredProperty(const Symbol* s) {
    return s->kind == kSymProperty && (s->flags & 0x20) && IsPropertySignature(s->type);
}

struct DeclLevelZero {
    std::int8_t saved = decLevel;
    DeclLevelZero() { decLevel = 0; }
    ~DeclLevelZero() { decLevel = saved; }
    DeclLevelZero(const DeclLevelZero&) = delete;
    DeclLevelZero& operator=(const DeclLevelZero&) = delete;
};

// The innermost instantiation's map as the method-type copier takes it.
class FrameMap {
public:
    FrameMap() {
        TRMapInitNoHash(&map);
        if (InstFrame* f = CurrentInstFrame()) map.outer = f->replaceMap;
    }
    ~FrameMap() { TRMapFinalize(&map); }
    FrameMap(const FrameMap&) = delete;
    FrameMap& operator=(const FrameMap&) = delete;
    TypeReplaceMap* operator&() { return &map; }

private:
    TypeReplaceMap map{};
};

bool SameMemberName(const Symbol* a, const Symbol* b) { return a->hash == b->hash && NameCmp(a->name, b->name) == 0; }

Symbol** BucketEnd(TypeRecord* t, std::uint8_t hash) {
    Symbol** link = &t->st.memberTable[hash & 31];
    while (*link) link = &(*link)->hashNext;
    return link;
}

// A storage symbol for the concrete type's class or thread variable, kept out of the unit's
// declaration list until the static members are generated.
Symbol* NewStorageOutsideDeclarations(TypeRecord* r, Symbol* member, const Symbol* genericStorage) {
    Scope* scope = symtabState.unitScope;
    Symbol** tail = scope ? scope->symTail : nullptr;
    Symbol* storage = member->kind == kSymThreadVar
                          ? NewClassThreadVarSym(r, member->name, member->type, member->memberFlags, member->flags)
                          : NewClassStaticVarSym(r, member->name, member->type, member->memberFlags, member->flags);
    if (scope) {
        *tail = nullptr;
        scope->symTail = tail;
    }
    storage->next = nullptr;
    storage->extraFlags |= kSymExShared;
    if (genericStorage && genericStorage->kind == kSymTypedConst) storage->kind = kSymTypedConst;
    return storage;
}

PropDesc* CopyPropDesc(const PropDesc* source, TypeRecord* owner) {
    auto* copy = static_cast<PropDesc*>(NewAlloc(static_cast<std::int32_t>(sizeof(PropDesc))));
    *copy = *source;
    copy->declaringType = owner;
    return copy;
}

// A method of a generic type carries the parameters of its type; in a closed instance its copy is
// generic no more. A generic method's own parameters stay.
void DropContainerParams(TypeRecord* r, TypeRecord* methodType) {
    if (!IsClosedInstantiatedType(r) || !methodType->gen.typeParams) return;
    InstFrame* frame = CurrentInstFrame();
    for (TypeRecord* c = frame ? frame->generic : nullptr; c; c = c->outerType) {
        if (!possibleGenericType[c->form] || c->gen.typeParams != methodType->gen.typeParams) continue;
        methodType->gen.typeParams = nullptr;
        methodType->gen.typeArgs = nullptr;
        methodType->gen.genericType = nullptr;
        return;
    }
}

Symbol* CopyMember(TypeRecord* r, Symbol* s, TypeReplaceMap* map) {
    Symbol* c = CloneSymbol(s);
    c->memberFlags = static_cast<std::uint8_t>(c->memberFlags & ~0x20);
    c->next = nullptr;
    c->hashNext = nullptr;
    switch (s->kind) {
        case kSymThreadVar:
        case kSymClassVar:
            c->value = ValueOfSymbol(NewStorageOutsideDeclarations(r, c, SymbolOfValue(s->value)));
            break;
        case kSymConst:
        case kSymField:
        case kSymType: break;
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
            c->type = CloneMethodTypeGM(r, map, s->type, kCloneOwnSelf);
            DropContainerParams(r, c->type);
            c->value = 0;
            break;
        case kSymProperty:
            if (const PropDesc* desc = PropDescOf(s))
                c->value = ValueOfSymbol(reinterpret_cast<Symbol*>(CopyPropDesc(desc, r)));
            if (IsPropertySignature(s->type)) c->type = CloneMethodTypeGM(r, map, s->type, kCloneKeepLink);
            break;
        default: InternalError("G", kGCloneMemberKind);
    }
    return c;
}

// Enters method n of the concrete type under its name's bucket: the first method of the name
// keeps the bucket and heads the overload chain unless n ranks before it.
void EnterOverload(TypeRecord* r, Symbol* n) {
    Symbol** link = &r->st.memberTable[n->hash & 31];
    while (*link && !(IsMethodMember((*link)->kind) && SameMemberName(*link, n))) link = &(*link)->hashNext;
    Symbol* e = *link;
    if (!e) {
        n->hashNext = nullptr;
        *link = n;
        n->type->proc.nextOverload = nullptr;
        return;
    }
    std::uint8_t nv = n->memberFlags & 0x0F, ev = e->memberFlags & 0x0F;
    bool eFirst = (e->memberFlags & 0x01) != 0;
    bool ranksFirst = ((n->memberFlags & 0x01) && !eFirst) || (nv == kVisProtected && ev != kVisProtected && !eFirst) ||
                      (nv == kVisStrictProtected && ev != kVisStrictProtected && !eFirst);
    if (ranksFirst) {
        n->hashNext = e->hashNext;
        e->hashNext = nullptr;
        *link = n;
        n->type->proc.nextOverload = e;
        return;
    }
    n->type->proc.nextOverload = e->type->proc.nextOverload;
    e->type->proc.nextOverload = n;
    n->type->proc.routineFlags |= e->type->proc.routineFlags & kProcFlagAncestorOverloads;
}

// An abstract method's implementation: a forward routine at unit level standing for it.
void AbstractImplementation(TypeRecord* r, Symbol* copy, Symbol* genericMethod) {
    Attribute* attributes = copy->attributes;
    copy->attributes = nullptr;
    Symbol* proc = CreateForwardProcSymInUnitScope(copy, r->typeSym);
    copy->attributes = attributes;
    if (!proc) return;
    proc->extraFlags |= kSymExShared;
    if (Symbol* impl = SymbolOfValue(genericMethod->value)) proc->value = static_cast<std::uint32_t>(impl->value);
    copy->value = ValueOfSymbol(proc);
}

void ReplacePropertyReferences(TypeRecord* r, TypeRecord* g, Symbol* property) {
    PropDesc* desc = PropDescOf(property);
    if (!desc) return;
    for (int i = 0; i < kPropAccessorPlaces; ++i) {
        Symbol* ref = desc->accessors[i];
        if (!ref) continue;
        if (i != kPropStored) {
            if (Symbol* found = FindCorrespondingMemberSym(ref, g, r)) desc->accessors[i] = found;
            continue;
        }
        if (Symbol* found = FindCorrespondingMemberSymCore(ref, g, r)) {
            desc->accessors[i] = found;
            continue;
        }
        // A stored constant (True, False) is the System unit's.
        if (ref->kind != kSymConst) InternalError("G", kGPropertyConstantMissing);
        if (Symbol* constant = ImportFromSystem(ref->hash, ref->name)) desc->accessors[i] = constant;
    }
}

Symbol* Counterpart(Symbol* member, TypeRecord* g, TypeRecord* r) {
    return member ? FindCorrespondingMemberSymLevel(member, g->st.members, r->st.members) : nullptr;
}

VariantPart* CopyPart(const VariantPart* p) {
    auto* c = static_cast<VariantPart*>(NewAlloc(static_cast<std::int32_t>(sizeof(VariantPart))));
    *c = *p;
    return c;
}

// Copies a part list with its nested labels; each label of the copy points at the copied part.
VariantPart* ClonePartList(TypeRecord* r, TypeRecord* g, VariantPart* parts, VariantLabel* labels,
                           VariantLabel** labelsOut) {
    VariantPart* head = nullptr;
    VariantPart** tail = &head;
    struct Pair {
        VariantPart* from;
        VariantPart* to;
    };
    Pair local[16];
    Pair* pairs = local;
    int capacity = 16, count = 0;
    for (VariantPart* p = parts; p; p = p->next) {
        VariantPart* c = CopyPart(p);
        c->next = nullptr;
        if (count == capacity) {
            auto* grown = static_cast<Pair*>(HZAlloc(heapZone, static_cast<std::int32_t>(sizeof(Pair)) * capacity * 2));
            std::memcpy(static_cast<void*>(grown), pairs, sizeof(Pair) * static_cast<std::size_t>(count));
            pairs = grown;
            capacity *= 2;
        }
        pairs[count++] = {p, c};
        *tail = c;
        tail = &c->next;
    }
    for (int i = 0; i < count; ++i) {
        VariantPart* c = pairs[i].to;
        VariantLabel* nestedLabels = nullptr;
        c->nestedVariants =
            ClonePartList(r, g, pairs[i].from->nestedVariants, pairs[i].from->nestedLabels, &nestedLabels);
        c->nestedLabels = nestedLabels;
    }
    VariantLabel* labelHead = nullptr;
    VariantLabel** labelTail = &labelHead;
    for (VariantLabel* l = labels; l; l = l->next) {
        auto* c = static_cast<VariantLabel*>(NewAlloc(static_cast<std::int32_t>(sizeof(VariantLabel))));
        *c = *l;
        c->next = nullptr;
        if (l->variant) {
            int i = 0;
            while (i < count && pairs[i].from != l->variant) ++i;
            // A label's branch is one of the parts listed beside it.
            if (i == count) InternalError("G", kGVariantLabelOutOfStep);
            c->variant = pairs[i].to;
        }
        c->membersBefore = Counterpart(l->membersBefore, g, r);
        c->tagField = Counterpart(l->tagField, g, r);
        *labelTail = c;
        labelTail = &c->next;
    }
    *labelsOut = labelHead;
    return head;
}

// Gives the concrete type's routine signature the instantiated types of a closed instance.
void InstantiateSignature(TypeRecord* r, TypeRecord* proc) {
    ReplaceInstantiatedTypeInProc(r, proc, &proc->proc.resultType, nullptr);
    for (Symbol* p = proc->proc.params; p; p = p->next) {
        if (p->kind < kSymValParam || p->kind > kSymResult || !p->type) continue;
        bool open = p->type->size < 0 && p->next && p->next->kind == kSymValParam;
        ReplaceInstantiatedTypeInProc(r, proc, &p->type, open ? p->next : nullptr);
        if (open) p = p->next;  // the high bound travels with its array
    }
    for (DefaultParam* d = proc->proc.defaultParams; d; d = d->next)
        if (d->constant) ReplaceInstantiatedTypeInProc(r, proc, &d->constant->type, nullptr);
}

// Of two overloads made identical by the instantiation, the one that depended more on the type
// parameters is hidden; the earlier one when both depend alike. Lists that were already alike in
// the generic are its declaration's concern.
void HideIdenticalOverload(TypeRecord* r, TypeRecord* g, Symbol* m, Symbol* gm) {
    for (Symbol *d = r->st.members, *gd = g->st.members; d && gd && d != m; d = d->next, gd = gd->next) {
        if (!IsMethodMember(d->kind) || !SameMemberName(d, m) || !d->type || d->type->form != kFormProcedure) continue;
        if (d->type->proc.routineFlags & kProcFlagHiddenOverload) continue;
        if (!IdenticalParLists(d->type, m->type)) continue;
        if (gd->type && gm->type && gd->type->form == kFormProcedure && gm->type->form == kFormProcedure &&
            MatchingParLists(gd->type, gm->type))
            return;
        Symbol* hidden = GenericProcKind(m) > GenericProcKind(d) ? m : d;
        hidden->type->proc.routineFlags |= kProcFlagHiddenOverload;
        return;
    }
}

bool SharedStorage(TypeRecord* g, TypeList* args) {
    return g->typeSym && GenericSymbolCanBeShared(g->typeSym) && CanBeSharedSymbol(args);
}

struct NestedTypeData {
    TypeRecord* concrete;
    Symbol* member;
};

void InstantiateNestedType(TRMap* map, TypeRecord* r, Symbol* m, Symbol* gm, TypeList* args) {
    TypeRecord* t = m->type;
    if (IsNestedAliasTypeSym(gm, gm->type)) {
        GenericReplaceType(&m->type);
        return;
    }
    if (t->form == kFormInstantiated) {
        m->type = MakeGenericInstType(t->gen.genericType, GenericReplaceTypeList(t->gen.typeArgs), kGenInstMade);
        return;
    }
    if (possibleGenericType[t->form] && t->gen.typeArgs) {
        TypeRecord* origin = IsOpenInstantiatedType(t) && t->gen.genericType ? t->gen.genericType : t;
        m->type = MakeGenericInstType(origin, GenericReplaceTypeList(t->gen.typeArgs), kGenInstMade);
        return;
    }
    if (possibleGenericType[t->form] && t->gen.typeParams) {
        // A generic nested in the generic: its instance over the enclosing arguments and its own
        // parameters, copied.
        Symbol* own = nullptr;
        if (CountPartialGenericParams(t) > 0) own = CloneGenericParamListGM(t->gen.typeParams, nullptr, map);
        TypeList* full = MakeFullTypeArgsWithParamList(own, t, args);
        TypeRecord* instance = MakeGenericInstTypeEx(t, own, full, kGenInstMade);
        if (own) SetGenericTypeToGenericParamList(own, instance);
        map->enter(map, t, instance);
        m->type = instance;
        if (t->form == kFormDynArray || t->form == kFormArray || t->form == kFormProcedure)
            m->type = InstantiateGenericTypeCore(instance);
        return;
    }
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    ctx.noSharing = 1;
    ctx.forceCopy = 1;
    ctx.createSymbol = CreateGlobalTypeSym;
    NestedTypeData data{r, m};
    ctx.callbackData = &data;
    m->type = CloneType(&ctx, t);
    FinalizeCloneTypeContext(&ctx);
}

void InstantiateMember(TRMap* map, TypeRecord* r, TypeRecord* g, TypeList* args, Symbol* m, Symbol* gm) {
    switch (m->kind) {
        case kSymThreadVar:
        case kSymClassVar: {
            GenericReplaceType(&m->type);
            Symbol* storage = SymbolOfValue(m->value);
            if (!storage) break;
            storage->type = m->type;
            if (storage->kind == kSymTypedConst) {
                Symbol* genericStorage = SymbolOfValue(gm->value);
                InstFrame* frame = CurrentInstFrame();
                if (genericStorage && (GetSymFlagsEx(genericStorage) & kSymExGenericBody))
                    GenerateInstantiatedConst(storage, genericStorage, frame ? frame->instance : nullptr, map);
            } else if (SharedStorage(g, args)) {
                storage->extraFlags |= kSymExShared;
                m->extraFlags |= kSymExShared;
            }
            break;
        }
        case kSymConst:
            GenericReplaceType(&m->type);
            if (GetSymFlagsEx(gm) & kSymExGenericBody) InstantiateGenericConst(m, gm, r, map);
            break;
        case kSymField: GenericReplaceType(&m->type); break;
        case kSymMethod:
        case kSymConstructor:
        case kSymDestructor:
            if (!m->type || m->type->form != kFormProcedure || !IsClosedInstantiatedType(r)) break;
            InstantiateSignature(r, m->type);
            HideIdenticalOverload(r, g, m, gm);
            break;
        case kSymProperty:
            if (!m->type) break;
            GenericReplaceType(&m->type);
            if (IsPropertySignature(m->type)) m->type->outerType = r;
            break;
        case kSymType:
            if (m->type) InstantiateNestedType(map, r, m, gm, args);
            break;
        default: InternalError("G", kGInstantiateMemberKind);
    }
}

TypeRecord* ConcreteInterface(TypeRecord* t) {
    if (t && t->form == kFormInstantiated) return InstantiateGenericTypeCore(t);
    if (t && possibleGenericType[t->form] && t->gen.typeArgs && t->gen.genericType) {
        TypeRecord* instance =
            MakeGenericInstType(t->gen.genericType, GenericReplaceTypeList(t->gen.typeArgs), kGenInstMade);
        return InstantiateGenericTypeCore(instance);
    }
    return t;
}

MethodResolution* CopyResolutions(TypeRecord* r, TypeRecord* g, TypeList* args, const MethodResolution* list,
                                  TypeRecord* sourceInterface, TypeRecord* newInterface) {
    MethodResolution* head = nullptr;
    MethodResolution** tail = &head;
    for (const MethodResolution* s = list; s; s = s->next) {
        auto* c = static_cast<MethodResolution*>(NewAlloc(static_cast<std::int32_t>(sizeof(MethodResolution))));
        *c = *s;
        c->next = nullptr;
        if (s->interfaceMethod) {
            TypeRecord* from = sourceInterface;
            if (s->replaceList) {
                // The clause named a method of a generic interface over the generic's parameters.
                TypeReplaceList* bound = nullptr;
                EnterTypeArgsToTypeReplaceList(&bound, g, args);
                c->replaceList = CloneTypeReplaceList(s->replaceList);
                ApplyTypeReplaceList(&c->replaceList, &bound);
                if (from && from->form == kFormInstantiated) from = from->gen.genericType;
            } else if (from && from->form == kFormInstantiated) {
                from = ConcreteInterface(from);
            }
            if (Symbol* found =
                    from && newInterface ? FindCorrespondingMemberSym(s->interfaceMethod, from, newInterface) : nullptr)
                c->interfaceMethod = found;
        }
        if (s->implementingMethod)
            if (Symbol* found = FindCorrespondingMemberSym(s->implementingMethod, g, r)) c->implementingMethod = found;
        *tail = c;
        tail = &c->next;
    }
    return head;
}

// The VMT emitted where the generic was declared, so that its line entry names that place.
void EmitVmtAtGenericDeclaration(TypeRecord* r, TypeRecord* g) {
    if (!sectionServices.emitVmt) return;
    std::uint32_t line = g->typeSym ? GetDeclLocAttrEndLocLineNum(g->typeSym) : 0;
    UnitRecord* unit = GetTypeUnit(g);
    if (!line || !unit || !symtabState.curUnit) {
        sectionServices.emitVmt(r);
        return;
    }
    SourcePos saved{};
    GetSourceLine(&saved);
    std::int32_t file = 0;
    std::int32_t sourceLine = TranslateLineWithIndex(unit, static_cast<std::int32_t>(line), &file);
    if (sourceLine >= 0) {
        std::int32_t index = EnsureAttachSourceFile(6, 0, FileNameOfIndex(unit, file));
        SetSourceLine(sourceLine, index);
    }
    sectionServices.emitVmt(r);
    RestoreSourceLine(&saved);
}

}  // namespace

void GenericCloneMembers(TypeRecord* r, TypeRecord* g) {
    DeclLevelZero level;
    FrameMap map;
    // 1.
    r->st.memberTable = NewFieldScope(32);
    ForgetMemberIndex(r->st.memberTable);
    // 2. Copies in the generic's order; methods and deferred properties join the table later.
    Symbol* head = nullptr;
    Symbol** tail = &head;
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    for (Symbol* s = g->st.members; s; s = s->next) {
        Symbol* c = CopyMember(r, s, &map);
        // The copy starts out sharing the generic member's attribute list: it gets its own, naming
        // the instance as the type that declares it.
        CloneAttrs(&ctx, c, s);
        SetContainerType(c, r);
        *tail = c;
        tail = &c->next;
        if (!IsMethodMember(c->kind) && !DeferredProperty(c)) *BucketEnd(r, c->hash) = c;
    }
    FinalizeCloneTypeContext(&ctx);
    r->st.members = head;
    // 3.
    if (g->st.defaultProp) r->st.defaultProp = Counterpart(g->st.defaultProp, g, r);
    // 4.
    for (Symbol *n = r->st.members, *gn = g->st.members; n && gn; n = n->next, gn = gn->next) {
        if (IsMethodMember(n->kind) && n->type && n->type->form == kFormProcedure) {
            EnterOverload(r, n);
        } else if (DeferredProperty(n)) {
            if (n == r->st.defaultProp) {
                n->hashNext = r->st.memberTable[n->hash & 31];
                r->st.memberTable[n->hash & 31] = n;
            }
            n->type->proc.nextOverload = Counterpart(gn->type->proc.nextOverload, g, r);
        }
    }
    // 5. Implementations: interfaces and methods without one have none; abstract methods get a
    // forward routine; the others wait for the instantiated routines of the generic's bodies.
    if (r->form != kFormInterface) {
        for (Symbol *n = r->st.members, *gn = g->st.members; n && gn; n = n->next, gn = gn->next) {
            if (!IsMethodMember(n->kind) || !gn->value || !n->type || n->type->form != kFormProcedure) continue;
            if (n->type->proc.routineFlags & kProcFlagAbstract) AbstractImplementation(r, n, gn);
        }
    }
    // 6.
    for (Symbol* n = r->st.members; n; n = n->next)
        if (n->kind == kSymProperty) ReplacePropertyReferences(r, g, n);
    // 7.
    if (r->form == kFormRecord) CloneVarRecParts(r, g);
    ForgetMemberIndex(r->st.memberTable);
}

void CloneVarRecParts(TypeRecord* r, TypeRecord* g) {
    if (!RecordLabels(g) && !RecordVariants(g)) return;
    VariantLabel* labels = nullptr;
    r->st.rec.variantParts = ClonePartList(r, g, RecordVariants(g), RecordLabels(g), &labels);
    r->st.rec.variantTags = labels;
}

void InstantiateMembers(TRMap* map, TypeRecord* r, TypeRecord* g, TypeList* args) {
    DeclLevelZero level;
    for (Symbol *m = r->st.members, *gm = g->st.members; m && gm; m = m->next, gm = gm->next)
        InstantiateMember(map, r, g, args, m, gm);
}

Symbol* CreateGlobalTypeSym(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone) {
    auto* data = static_cast<NestedTypeData*>(ctx->callbackData);
    if (!data || source != data->member->type) return nullptr;
    TypeRecord* r = data->concrete;
    Symbol* m = data->member;
    std::string name = r->typeSym ? r->typeSym->name : "";
    name += '.';
    name += m->name;
    std::uint8_t hash = HashName(name.c_str());
    Symbol* s = SymEnterHash(hash, name.c_str(), nullptr, 0);
    SetContainerType(s, r);
    s->kind = kSymType;
    s->flags = m->flags;
    s->extraFlags = static_cast<std::uint8_t>(m->extraFlags | kSymExGenerated);
    s->memberFlags = m->memberFlags;
    s->type = clone;
    clone->typeSym = s;
    if (typeCloneHooks.enterPendingGenTypeInfo) {
        DeclLevelZero level;
        typeCloneHooks.enterPendingGenTypeInfo(s);
    } else {
        LinkTypeSymbol(s);
    }
    return s;
}

void InstantiateInterfaceList(TypeRecord* r, TypeRecord* g, TypeList* args) {
    InterfaceEntry* head = nullptr;
    InterfaceEntry** tail = &head;
    for (InterfaceEntry* e = g->st.interfaces; e; e = e->next) {
        auto* c = static_cast<InterfaceEntry*>(NewAlloc(static_cast<std::int32_t>(sizeof(InterfaceEntry))));
        *c = *e;
        c->next = nullptr;
        c->resolvedThrough = nullptr;
        c->interfaceType = ConcreteInterface(GenericCloneType(e->interfaceType));
        c->reserved[0] = nullptr;
        MethodResolution* copies =
            CopyResolutions(r, g, args, MethodResolutionsOf(e), e->interfaceType, c->interfaceType);
        // Added newest last so that the entry lists them as the generic's does.
        MethodResolution* reversed = nullptr;
        while (copies) {
            MethodResolution* next = copies->next;
            copies->next = reversed;
            reversed = copies;
            copies = next;
        }
        while (reversed) {
            MethodResolution* next = reversed->next;
            AddMethodResolutionRecord(c, reversed);
            reversed = next;
        }
        if (Symbol* property = ImplementsPropertyOf(e)) {
            Symbol* found = FindCorrespondingMemberSym(property, g, r);
            SetImplementsProperty(c, found ? found : property);
            if (found) SetImplementsPropertyType(c, found->type);
        }
        if (e->namedAs && c->interfaceType && c->interfaceType->typeSym) c->namedAs = c->interfaceType->typeSym;
        *tail = c;
        tail = &c->next;
    }
    r->st.interfaces = head;
}

void FinalizeAggregateType(TypeRecord* r, TypeRecord* g) {
    LayOutInstantiatedType(r);
    if (r->form == kFormRecord && !IsOpenInstantiatedType(r)) PatchConstRecordParameter(r, r);
    if (InstanceHasVmt(r->form)) EmitVmtAtGenericDeclaration(r, g);
    if (r->form == kFormClass || r->form == kFormHelper) {
        TypeRecord* pointer = StdType(kStdPointer);
        SetTypeSizeAndAlignCode(r, pointer->size, static_cast<std::uint8_t>(pointer->align & 0x0F));
    }
}

void InstallInstanceMembers() {
    typeInstantiationHooks.cloneMembers = GenericCloneMembers;
    typeInstantiationHooks.instantiateMembers = InstantiateMembers;
    typeInstantiationHooks.instantiateInterfaceList = InstantiateInterfaceList;
    typeInstantiationHooks.finalizeAggregateType = FinalizeAggregateType;
}
