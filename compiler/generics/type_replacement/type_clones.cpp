// The type copier: replacements through the context, instances made again, member types found
// through their container's instance, generic types met while instantiating, and the copy of
// every other form with only what changes copied.

#include "type_clones.h"

#include <cstring>

#include "array_type_sizes.h"
#include "attributes.h"
#include "common_anonymous_types.h"
#include "constant_values.h"
#include "diagnostics.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "helpers.h"
#include "managed_types.h"
#include "member_correspondence.h"
#include "members.h"
#include "memory.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_replacement.h"
#include "symbol_table.h"
#include "temporaries.h"
#include "type_compatibility.h"
#include "type_imports.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"
#include "unit_symbols.h"

TypeCloneHooks typeCloneHooks{};

namespace {

// Bits 3 to 5 of a parameter's flags describe its use in one routine, not its declaration.
constexpr std::uint8_t kCloneParamUseFlags = 0x38;
// The flag byte of a re-made enumeration constant.
constexpr std::uint8_t kCloneEnumConstFlags = 0x05;
// Of-object bit of a routine type's flags.
constexpr std::uint32_t kCloneProcOfObject = 0x10;

bool CanBeGeneric(const TypeRecord* t) { return t && possibleGenericType[t->form]; }
bool HasGenericParams(const TypeRecord* t) { return CanBeGeneric(t) && t->gen.typeParams; }
bool HasTypeArgs(const TypeRecord* t) { return CanBeGeneric(t) && t->gen.typeArgs; }
bool IsOrdinalCloneForm(std::uint8_t f) {
    return f == kFormBoolean || f == kFormAnsiChar || f == kFormWideChar || f == kFormInteger || f == kFormInt64;
}

TypeRecord* CopyTypeRecordForClone(const TypeRecord* t) {
    auto* copy = static_cast<TypeRecord*>(UnitAllocZ(typeSizeOfForm[t->form]));
    std::memcpy(static_cast<void*>(copy), t, static_cast<std::size_t>(typeSizeOfForm[t->form]));
    return copy;
}

// Records source -> clone through the context, then finds the record of source again.
TypeReplaceRec* RecordAndFind(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone, TypeReplaceRec* rec) {
    if (!rec && ctx->recordNewType) ctx->recordNewType(ctx, source, clone);
    if (!rec && ctx->findReplaceRec) rec = ctx->findReplaceRec(ctx, source);
    return rec;
}

TypeRecord* Instantiated(CloneTypeContext* ctx, TypeRecord* instance) {
    return ctx && ctx->instantiate ? ctx->instantiate(ctx, instance) : instance;
}

// The type taken through its imported symbol, recorded as source's replacement.
TypeRecord* ImportedThroughSymbol(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* type, TypeReplaceRec* rec) {
    Symbol* s = ImportTypeSymbol(type);
    if (!s || !s->type) return type;
    rec = RecordAndFind(ctx, source, s->type, rec);
    if (rec) rec->newTypeSym = s;
    return s->type;
}

// Rule 2 with a record finder: the replacement, or null when the context does not decide.
TypeRecord* ReplacedByRecord(CloneTypeContext* ctx, TypeRecord* t) {
    TypeReplaceRec* rec = ctx->findReplaceRec(ctx, t);
    bool alias = t->typeSym && t->typeSym->type && t->typeSym->type != t;
    if (!rec && !alias) return nullptr;
    if (rec && rec->newTypeSym) return rec->newTypeSym->type;
    TypeRecord* r = rec ? rec->newType : t->typeSym->type;
    if (!r) return nullptr;
    if (r->form == kFormInstantiated) {
        r = InstantiateGenericType(ImportGenericInstType(r, kGenInstMade));
        rec = RecordAndFind(ctx, t, r, rec);
        if (rec && r->typeSym && r->typeSym->type == r) rec->newTypeSym = r->typeSym;
        return Instantiated(ctx, r);
    }
    if (HasTypeArgs(r) && IsExternalType(r)) {
        if (r->typeSym) return ImportedThroughSymbol(ctx, t, r, rec);
        return MakeGenericInstTypeImported(r->gen.genericType, ImportTypeList(r->gen.typeArgs), 1);
    }
    if (r->form != kFormTypeParam && ShouldImportTypeSymbol(r)) return ImportedThroughSymbol(ctx, t, r, rec);
    return r;
}

// Rule 2 with only a replace callback.
TypeRecord* ReplacedByCallback(CloneTypeContext* ctx, TypeRecord* t) {
    TypeRecord* r = ctx->replaceType(ctx, t);
    if (!r || r == t) return nullptr;
    if (r->form == kFormInstantiated) return Instantiated(ctx, ImportGenericInstType(r, kGenInstMade));
    if (r->form != kFormTypeParam && ShouldImportTypeSymbol(r))
        if (Symbol* s = ImportTypeSymbol(r)) return s->type;
    return r;
}

// The replacement the context knows for a generic type, when it is a generic type itself.
TypeRecord* ReplacedGenericOrigin(CloneTypeContext* ctx, TypeRecord* origin) {
    if (!ctx || !origin) return origin;
    TypeRecord* r = nullptr;
    if (ctx->findReplaceRec) {
        if (TypeReplaceRec* rec = ctx->findReplaceRec(ctx, origin))
            r = rec->newTypeSym ? rec->newTypeSym->type : rec->newType;
    } else if (ctx->replaceType) {
        r = ctx->replaceType(ctx, origin);
    }
    return HasGenericParams(r) ? r : origin;
}

// Rule 5: a named member type of an instance, found at its position in the re-made instance.
TypeRecord* MemberTypeThroughContainer(CloneTypeContext* ctx, TypeRecord* t) {
    TypeRecord* container = t->outerType;
    if (!t->typeSym || !HasTypeArgs(container)) return nullptr;
    Symbol* member = FindMemberTypeSym(t);
    if (!member) return nullptr;
    TypeList* args = CloneTypeListTypes(ctx, container->gen.typeArgs);
    TypeRecord* instance = Instantiated(ctx, MakeGenericInstTypeImported(container->gen.genericType, args, 1));
    if (instance && instance->form == kFormInstantiated && instance->inst.resolved) instance = instance->inst.resolved;
    if (!instance || !(typeDesc[instance->form] & kTdStructured) || !(typeDesc[container->form] & kTdStructured))
        return nullptr;
    Symbol* found = FindCorrespondingMemberTypeSymLevel(member, container->st.members, instance->st.members);
    if (!found || !found->type) return nullptr;
    if (found->type == t || !ctx) return found->type;
    TypeReplaceRec* rec = RecordAndFind(ctx, t, found->type, nullptr);
    if (rec) rec->newTypeSym = found;
    return found->type;
}

// Rule 6: the arguments a generic type gets while the context instantiates its generic type;
// found is false when none apply.
TypeList* ArgumentsWhileInstantiating(CloneTypeContext* ctx, TypeRecord* t, bool* found) {
    *found = false;
    if (!ctx || !ctx->instGeneric || !HasGenericParams(t)) return nullptr;
    if (t->form == kFormProcedure && !(t->proc.routineFlags & kCloneProcOfObject)) return nullptr;
    *found = true;
    if (IsContainedBy(t, ctx->instGeneric)) return CloneTypeListTypes(ctx, ctx->instArgs);
    if (IsContainedBy(ctx->instGeneric, t)) return CloneTypeListTypesN(ctx, ctx->instArgs, CountTotalGenericParams(t));
    Symbol* outerProc = t->typeSym ? GetOuterProcSym(t->typeSym) : nullptr;
    if (outerProc && outerProc->type && outerProc->type->form == kFormProcedure && outerProc->type->outerType)
        return CloneTypeListTypes(ctx, ctx->instArgs);
    *found = false;
    return nullptr;
}

// Rule 7: a generic instance made again over cloned arguments.
TypeRecord* CloneInstance(CloneTypeContext* ctx, TypeRecord* t) {
    TypeRecord* origin = ReplacedGenericOrigin(ctx, t->gen.genericType);
    TypeList* args = CloneTypeListTypes(ctx, t->gen.typeArgs);
    if (HasVisibleTypeSymbol(origin)) {
        if (Symbol* s = ImportTypeSymbol(origin)) origin = s->type;
    } else {
        origin = CloneType(nullptr, origin);
    }
    TypeRecord* instance = MakeGenericInstTypeImported(origin, args, 1);
    if (ctx && ctx->instantiate) return ctx->instantiate(ctx, instance);
    if (ctx && ctx->noSharing && !instance->typeSym) {
        Symbol* s = GenericFakeTypeSymbol(instance, t);
        if (typeCloneHooks.enterPendingGenTypeInfo) typeCloneHooks.enterPendingGenTypeInfo(s);
        return s->type;
    }
    return instance;
}

// A nested context over a map of its own whose outer map is the given one.
struct NestedCloneContext {
    CloneTypeContext ctx;
    TRMap map;
};

void InitNestedCloneContext(NestedCloneContext* nested, const CloneTypeContext* parent, TRMap* outer,
                            const AllocatorTable* allocator) {
    if (parent) {
        nested->ctx = *parent;
    } else {
        InitCloneTypeContext(&nested->ctx);
        nested->ctx.symbolOwner = symtabState.declType;
    }
    TRMapInitNoHash(&nested->map, allocator);
    nested->map.outer = outer;
    nested->ctx.replaceMap = &nested->map;
    nested->ctx.replaceType = GenericReplaceTypeCallBack;
    nested->ctx.findReplaceRec = GenericFindTypeReplaceRecCallBack;
    nested->ctx.recordNewType = RecordNewTypeCallBack;
}

// The state of one copy under way.
struct CloneState {
    CloneTypeContext* ctx;
    TypeRecord* source;
    TypeRecord* clone;
    bool changed;
    bool skipSymbol;  // an open array or open string cloned under a context
};

TypeRecord* CloneMarking(CloneState* st, TypeRecord* from) {
    TypeRecord* to = CloneType(st->ctx, from);
    if (to != from) st->changed = true;
    return to;
}

// The host of an ordinal: the clone itself when the source is its own host.
TypeRecord* CloneOrdinalHost(CloneState* st, TypeRecord* host) {
    if (host == st->source) return st->clone;
    return CloneMarking(st, host);
}

bool IsEnumConstantOf(const Symbol* s, const TypeRecord* t) {
    if (!s || s->kind != kSymConst || !s->type) return false;
    if (s->type == t) return true;
    return t->typeSym && s->type->typeSym && s->type->typeSym->type == t->typeSym->type;
}

void RemakeEnumConstants(TypeRecord* n, const TypeRecord* t) {
    std::int8_t saved = decLevel;
    decLevel = 0;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* s = t->ord.firstLiteral; IsEnumConstantOf(s, t); s = s->next) {
        Symbol* c = NewSymbol(kSymConst, n, s->name);
        c->value = s->value;
        c->flags = kCloneEnumConstFlags;
        c->hash = s->hash;
        SetContainerType(c, n->outerType);
        *tail = c;
        tail = &c->next;
    }
    n->ord.firstLiteral = head;
    // The unit scope takes the constants in order; linking keeps their chain.
    for (Symbol* c = head; c;) {
        Symbol* next = c->next;
        LinkSymbolToUnitScope(c);
        c->next = next;
        c = next;
    }
    decLevel = saved;
}

// The index type of a short string or an array.
TypeRecord* CloneArrayIndex(CloneState* st, TypeRecord* index) {
    CloneTypeContext* ctx = st->ctx;
    if (!ctx || st->source->size >= 0) {
        TypeRecord* to = CloneIndexTypeIfNeeded(ctx, index);
        if (to != index) st->changed = true;
        return to;
    }
    st->skipSymbol = true;
    if (ctx->openIndexSym) {
        TypeRecord* to = ctx->openIndexSym->type;
        ctx->openIndexSym = nullptr;
        st->changed = true;
        return to;
    }
    Symbol* high = index ? index->typeSym : nullptr;
    if (high && high->kind == kSymValParam) {
        TypeRecord* to = CopyTypeRecordForClone(index);
        to->ord.baseType = index->ord.baseType == index ? to : CloneType(ctx, index->ord.baseType);
        if (ctx->recordNewType) ctx->recordNewType(ctx, index, to);
        Symbol* param = CloneSymbol(high);
        param->flags &= static_cast<std::uint8_t>(~kCloneParamUseFlags);
        param->next = nullptr;
        param->type = to;
        to->typeSym = param;
        st->changed = true;
        return to;
    }
    TypeRecord* to = CloneIndexTypeIfNeeded(ctx, index);
    if (to != index) st->changed = true;
    return to;
}

void CloneDynArrayFields(CloneState* st) {
    TypeRecord* open = st->source->dyn.arrayType;
    st->clone->dyn.declUnit = symtabState.curUnit;
    if (!open) return;
    TypeRecord* index = CloneIndexTypeIfNeeded(st->ctx, open->arr.indexType);
    TypeRecord* element = CloneType(st->ctx, open->arr.elementType);
    if (index == open->arr.indexType && element == open->arr.elementType) return;
    TypeRecord* copy = CopyTypeRecordForClone(open);
    copy->typeSym = nullptr;
    copy->arr.indexType = index;
    copy->arr.elementType = element;
    st->clone->dyn.arrayType = copy;
    st->changed = true;
}

bool IsKeptMember(const Symbol* m) {
    return m->kind == kSymField || m->kind == kSymMethod || m->kind == kSymConstructor || m->kind == kSymDestructor;
}

// A method's routine type under the member context; a generic method's own parameters become
// fresh ones under a map whose outer map is the one the copy was given.
TypeRecord* CloneMethodRoutineType(CloneState* st, CloneTypeContext* memberCtx, TypeRecord* source) {
    TypeRecord* copy = CopyTypeRecordForClone(source);
    copy->typeSym = nullptr;
    copy->outerType = source->outerType == st->source ? st->clone : CloneType(memberCtx, source->outerType);
    if (!HasGenericParams(source)) {
        CloneProcType(memberCtx, copy);
        return copy;
    }
    NestedCloneContext nested;
    InitNestedCloneContext(&nested, memberCtx, st->ctx ? st->ctx->replaceMap : nullptr, &UnitTempAllocator);
    nested.ctx.instGeneric = source;
    nested.ctx.instArgs = nullptr;
    CloneContainerGenericInfo(&nested.ctx, &copy->gen, copy);
    TRMapEnterTypeSymbols(&nested.map, source->gen.typeParams, copy->gen.typeParams);
    CloneProcType(&nested.ctx, copy);
    TRMapFinalize(&nested.map);
    return copy;
}

void CloneStructMembers(CloneState* st) {
    TypeRecord* t = st->source;
    TypeRecord* n = st->clone;
    n->st.declUnit = symtabState.curUnit;
    n->st.ancestor = t->st.ancestor ? CloneMarking(st, t->st.ancestor) : nullptr;
    NestedCloneContext member;
    InitNestedCloneContext(&member, st->ctx, st->ctx ? st->ctx->replaceMap : nullptr, &UnitTempAllocator);
    member.map.enter(&member.map, t, n);
    if (t->st.ancestor && n->st.ancestor != t->st.ancestor)
        member.map.enter(&member.map, t->st.ancestor, n->st.ancestor);
    if (HasGenericParams(t) && HasGenericParams(n))
        TRMapEnterTypeSymbols(&member.map, t->gen.typeParams, n->gen.typeParams);
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* m = t->st.members; m; m = m->next) {
        if (!IsKeptMember(m)) continue;
        Symbol* c = CloneSymbol(m);
        c->next = nullptr;
        c->hashNext = nullptr;
        CloneAttrs(&member.ctx, c, m);
        SetContainerType(c, n);
        if (m->kind == kSymField) {
            c->type = CloneType(&member.ctx, m->type);
            if (c->type != m->type) st->changed = true;
        } else {
            st->changed = true;
            if (m->type && m->type->form == kFormProcedure) c->type = CloneMethodRoutineType(st, &member.ctx, m->type);
        }
        *tail = c;
        tail = &c->next;
    }
    n->st.members = head;
    // The copy's members are reached through its list; the source's name table names the
    // source's symbols.
    n->st.memberTable = nullptr;
    TRMapFinalize(&member.map);
}

void CloneFormFields(CloneState* st) {
    TypeRecord* t = st->source;
    TypeRecord* n = st->clone;
    std::uint8_t form = t->form;
    if (IsOrdinalCloneForm(form)) {
        n->ord.baseType = CloneOrdinalHost(st, t->ord.baseType);
        return;
    }
    switch (form) {
        case kFormEnum:
            n->ord.declUnit = symtabState.curUnit;
            n->ord.baseType = CloneOrdinalHost(st, t->ord.baseType);
            if (n->ord.firstLiteral) RemakeEnumConstants(n, t);
            return;
        case kFormPointer:
            n->ptr.declUnit = symtabState.curUnit;
            n->ptr.baseType = CloneMarking(st, t->ptr.baseType);
            return;
        case kFormClassRef: n->ref.classType = CloneMarking(st, t->ref.classType); return;
        case kFormDynArray: CloneDynArrayFields(st); return;
        case kFormProcedure:
            if (HasGenericParams(t) && st->ctx) {
                CloneTypeContext nested = *st->ctx;
                nested.instGeneric = t;
                nested.instArgs = nullptr;
                CloneProcType(&nested, n);
            } else {
                CloneProcType(st->ctx, n);
            }
            if (!ProcTypeUnchanged(n, t)) st->changed = true;
            return;
        case kFormSet: n->set.elementType = CloneMarking(st, t->set.elementType); return;
        case kFormShortString:
        case kFormArray:
            n->arr.indexType = CloneArrayIndex(st, t->arr.indexType);
            n->arr.elementType = CloneMarking(st, t->arr.elementType);
            // An open array keeps the negative size that marks it.
            if (form == kFormArray && t->size >= 0 && n->arr.indexType && n->arr.elementType)
                UpdateArrayTypeSizeAndAlign(n);
            return;
        case kFormInterface:
        case kFormRecord:
        case kFormObject: CloneStructMembers(st); return;
        case kFormFile:
        case kFormText: n->file.elementType = CloneMarking(st, t->file.elementType); return;
        case kFormHelper: n->st.declUnit = symtabState.curUnit; return;
        case kFormClass:
        case kFormReal: return;
        default: InternalError("G", kGCloneUnexpectedForm);
    }
}

// Rule 9: the copy of a type of a form that is copied.
TypeRecord* CopyForm(CloneTypeContext* ctx, TypeRecord* t, TypeList* instArgs, bool argsFound) {
    if (!(ctx && ctx->noSharing))
        if (TypeRecord* shared = FindCommonAnonymousType(t, 1)) return shared;
    CloneState st{ctx, t, nullptr, ctx && ctx->forceCopy, false};
    if (t->typeSym && t->typeSym->level > 0) {
        if (!IsOpenConstructedType(t) && TypeIsDefinedInThisUnit(t)) return t;
        st.changed = true;
    }
    TypeRecord* n = CopyTypeRecordForClone(t);
    n->typeSym = nullptr;
    st.clone = n;
    n->outerType = nullptr;
    if (t->outerType && HasVisibleTypeSymbol(t->outerType)) {
        TypeRecord* container = CloneType(ctx, t->outerType);
        if (container && container->form == kFormInstantiated && container->inst.resolved)
            container = container->inst.resolved;
        n->outerType = container;
        if (!CTIdenticalTypes(container, t->outerType)) st.changed = true;
    }
    bool hadParams = HasGenericParams(t);
    CloneTypeContext* walkCtx = ctx;
    NestedCloneContext nested;
    bool nestedMade = false;
    if (hadParams) {
        CloneContainerGenericInfo(ctx, &n->gen, n);
        bool anyOpen = false;
        for (TypeList* a = instArgs; a; a = a->next) anyOpen = anyOpen || IsOpenConstructedType(a->type);
        if (argsFound && instArgs && !anyOpen) InitGenericInfo(&n->gen);
        if (n->gen.typeParams) {
            InitNestedCloneContext(&nested, ctx, ctx ? ctx->replaceMap : nullptr, &HeapAllocator);
            TRMapEnterTypeSymbols(&nested.map, t->gen.typeParams, n->gen.typeParams);
            walkCtx = &nested.ctx;
            nestedMade = true;
            st.ctx = walkCtx;
        }
    }
    CloneFormFields(&st);
    if (nestedMade) {
        // The open index symbol is used up in the nested context as in the caller's.
        if (ctx) ctx->openIndexSym = nested.ctx.openIndexSym;
        TRMapFinalize(&nested.map);
    }
    if (!st.changed) return t;
    if (ctx && ctx->recordNewType) ctx->recordNewType(ctx, t, n);
    if (!(st.skipSymbol && ctx)) {
        bool mustCreate = hadParams && t->typeSym && t->typeSym->level > 0;
        Symbol* made = CreateSymbolForCloneType(ctx, n, t, mustCreate ? 1 : 0);
        if (made && made == n->typeSym && typeCloneHooks.enterPendingGenTypeInfo) {
            std::int8_t saved = decLevel;
            decLevel = 0;
            typeCloneHooks.enterPendingGenTypeInfo(made);
            decLevel = saved;
        }
        if (!n->typeSym) {
            if (TypeRecord* shared = FindCommonAnonymousType(n, 0)) return shared;
            EnterCommonAnonymousType(n);
            if (hadParams) EnterAnonymousGenericType(n);
        }
    }
    if (ctx && ctx->typeCreated) ctx->typeCreated(ctx, n);
    return n;
}

}  // namespace

void InitCloneTypeContext(CloneTypeContext* ctx) { *ctx = CloneTypeContext{}; }

void FinalizeCloneTypeContext(CloneTypeContext*) {}

int HasVisibleTypeSymbol(TypeRecord* type) {
    Symbol* s = type ? type->typeSym : nullptr;
    if (!s) return 0;
    if (s->level < 0 || !IsExternalType(type)) return 1;
    return s->level == 0 && (s->flags & kSymFlagInterface) ? 1 : 0;
}

TypeRecord* CloneType(CloneTypeContext* ctx, TypeRecord* t) {
    if (!t || t == errorType) return t;
    if (ctx && ctx->findReplaceRec) {
        if (TypeRecord* r = ReplacedByRecord(ctx, t)) return r;
    } else if (ctx && ctx->replaceType) {
        if (TypeRecord* r = ReplacedByCallback(ctx, t)) return r;
    }
    if (t->form == kFormTypeParam) return t;
    if (HasTypeArgs(t)) {
        TypeRecord* origin = ReplacedGenericOrigin(ctx, t->gen.genericType);
        return Instantiated(ctx, MakeGenericInstTypeImported(origin, CloneTypeListTypes(ctx, t->gen.typeArgs), 1));
    }
    if (TypeRecord* member = MemberTypeThroughContainer(ctx, t)) return member;
    bool argsFound = false;
    TypeList* args = ArgumentsWhileInstantiating(ctx, t, &argsFound);
    if (argsFound && args && HasVisibleTypeSymbol(t)) return Instantiated(ctx, MakeGenericInstTypeImported(t, args, 1));
    if (t->form == kFormInstantiated) return CloneInstance(ctx, t);
    if (ShouldImportTypeSymbol(t) && !IsOpenConstructedType(t))
        if (Symbol* s = ImportTypeSymbol(t)) return s->type;
    switch (t->form) {
        case kFormUntyped: return StdType(kStdUntyped);
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return unitSymServices.stringType ? unitSymServices.stringType(t->form) : t;
        case kFormVariant:
        case kFormTypeParam:
        case kFormInstantiated: InternalError("G", kGCloneStandardCase);
        default: return CopyForm(ctx, t, args, argsFound);
    }
}

TypeList* CloneTypeListTypes(CloneTypeContext* ctx, TypeList* list) {
    TypeList* copy = CloneTypeList(list);
    for (TypeList* e = copy; e; e = e->next)
        if (e->type) e->type = CloneType(ctx, e->type);
    return copy;
}

TypeList* CloneTypeListTypesN(CloneTypeContext* ctx, TypeList* list, std::int32_t n) {
    TypeList* copy = CloneTypeListN(list, n);
    for (TypeList* e = copy; e; e = e->next)
        if (e->type) e->type = CloneType(ctx, e->type);
    return copy;
}

namespace {

bool IsProcListEntry(const Symbol* s) {
    return s && (s->kind == kSymValParam || s->kind == kSymVarParam || s->kind == kSymResult || s->kind == kSymConst);
}

Symbol* CloneProcEntry(CloneTypeContext* ctx, Symbol* source) {
    Symbol* c = CloneSymbol(source);
    c->next = nullptr;
    c->hashNext = nullptr;
    c->flags &= static_cast<std::uint8_t>(~kCloneParamUseFlags);
    CloneAttrs(ctx, c, source);
    c->type = CloneType(ctx, source->type);
    if (source->kind == kSymConst) {
        CloneConstSymbolValue(c, source);
        if (typeCloneHooks.instantiateGenericConst)
            typeCloneHooks.instantiateGenericConst(c, source, nullptr, ctx ? ctx->replaceMap : nullptr);
    } else if (c->kind == kSymValParam && !(c->flags & kParamNotConst) &&
               NeedToUpdateConstParToVarPar(c->type, nullptr)) {
        c->kind = kSymVarParam;
    }
    return c;
}

}  // namespace

void CloneProcType(CloneTypeContext* ctx, TypeRecord* p) {
    p->proc.declUnit = symtabState.curUnit;
    p->proc.resultType = CloneType(ctx, p->proc.resultType);
    Symbol* sourceParams = p->proc.params;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    for (Symbol* s = sourceParams; IsProcListEntry(s); s = s->next) {
        Symbol* c = CloneProcEntry(ctx, s);
        *tail = c;
        tail = &c->next;
        bool open = s->type && s->type->size < 0 && (s->type->form == kFormArray || s->type->form == kFormShortString);
        if (open && c->type && c->type->arr.indexType && c->type->arr.indexType->typeSym) {
            // The hidden high bound follows its open array as the symbol of the new index type.
            Symbol* high = c->type->arr.indexType->typeSym;
            if (high != s->next && high->kind == kSymValParam) {
                high->next = nullptr;
                *tail = high;
                tail = &high->next;
                if (s->next && s->type->arr.indexType && s->next == s->type->arr.indexType->typeSym) s = s->next;
            }
        }
    }
    p->proc.params = head;
    p->proc.defaultParams = CorrespondingDefaultParams(p->proc.defaultParams, sourceParams, head, true);
}

void CloneContainerGenericInfo(CloneTypeContext* ctx, GenericInfo* info, TypeRecord* owner) {
    TypeRecord* origin = info->genericType;
    if (origin && ShouldImportTypeSymbol(origin))
        if (Symbol* s = ImportTypeSymbol(origin)) info->genericType = s->type;
    Symbol* copies = CloneContainerGenericParamList(ctx, info->typeParams);
    for (Symbol* c = copies; c; c = c->next) {
        TypeRecord* source = c->type && c->type->form == kFormTypeParam ? c->type : nullptr;
        c->type = NewGenericParamType(c, owner, source ? ImportTypeList(source->param.constraints) : nullptr);
        if (source) c->type->param.flags = source->param.flags;
        c->value = 0;
    }
    info->typeParams = copies;
    info->typeArgs = CloneTypeListTypes(ctx, info->typeArgs);
}

TypeRecord* CloneIndexTypeIfNeeded(CloneTypeContext* ctx, TypeRecord* index) {
    if (!index) return index;
    if (HasVisibleTypeSymbol(index))
        if (Symbol* s = ImportTypeSymbol(index)) return s->type;
    if (HasGenericParams(index)) {
        TypeRecord* copy = CopyTypeRecordForClone(index);
        copy->typeSym = nullptr;
        copy->outerType = nullptr;
        InitGenericInfo(&copy->gen);
        copy->ord.firstLiteral = nullptr;
        copy->ord.declUnit = symtabState.curUnit;
        copy->ord.baseType = index->ord.baseType == index ? copy : CloneType(ctx, index->ord.baseType);
        return copy;
    }
    return CloneType(ctx, index);
}

Symbol* GenericFakeTypeSymbol(TypeRecord* type, TypeRecord*) {
    return MakeAnonTypeSymbolInUnitScope(nullptr, type, nullptr);
}

Symbol* CreateSymbolForCloneType(CloneTypeContext* ctx, TypeRecord* n, TypeRecord* t, int mustCreate) {
    if (ctx && ctx->createSymbol && ctx->createSymbol(ctx, t, n)) return nullptr;
    if (!mustCreate && !(ctx && ctx->noSharing) && !MustDestroy(n)) return nullptr;
    TypeRecord* owner = ctx ? ctx->symbolOwner : nullptr;
    TypeRecord* symOwner = nullptr;
    if (owner && owner->form != kFormInterface)
        symOwner = owner;
    else if (n->outerType && !CTIdenticalTypes(n->outerType, t->outerType) && n->outerType->form != kFormInstantiated)
        symOwner = n->outerType;
    return MakeAnonTypeSymbolInUnitScope(symOwner, n, nullptr);
}

int CTIdenticalTypes(TypeRecord* a, TypeRecord* b) {
    if (a && a->form == kFormInstantiated && a->inst.resolved) a = a->inst.resolved;
    if (b && b->form == kFormInstantiated && b->inst.resolved) b = b->inst.resolved;
    return a == b ? 1 : 0;
}

int ProcTypeUnchanged(const TypeRecord* a, const TypeRecord* b) {
    if (!CTIdenticalTypes(a->proc.resultType, b->proc.resultType)) return 0;
    const Symbol* p = a->proc.params;
    const Symbol* q = b->proc.params;
    for (; IsProcListEntry(p) && IsProcListEntry(q); p = p->next, q = q->next)
        if (!CTIdenticalTypes(p->type, q->type)) return 0;
    return 1;
}

int GenericInfoUnchanged(const GenericInfo* a, const GenericInfo* b) {
    if (!CTIdenticalTypes(a->genericType, b->genericType)) return 0;
    const Symbol* p = a->typeParams;
    const Symbol* q = b->typeParams;
    for (; p && q; p = p->next, q = q->next)
        if (!CTIdenticalTypes(p->type, q->type)) return 0;
    const TypeList* x = a->typeArgs;
    const TypeList* y = b->typeArgs;
    for (; x && y; x = x->next, y = y->next)
        if (!CTIdenticalTypes(x->type, y->type)) return 0;
    return 1;
}

TypeRecord* GenericReplaceTypeCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    return ctx->replaceMap ? TRMapReplaceType(ctx->replaceMap, type) : type;
}

TypeReplaceRec* GenericFindTypeReplaceRecCallBack(CloneTypeContext* ctx, TypeRecord* type) {
    if (!ctx->replaceMap) return nullptr;
    if (TypeReplaceRec* rec = ctx->replaceMap->findRec(ctx->replaceMap, type)) return rec;
    const TypeRecord* original = type && type->form == kFormTypeParam ? OriginalTypeParam(type) : type;
    return original != type ? ctx->replaceMap->findRec(ctx->replaceMap, const_cast<TypeRecord*>(original)) : nullptr;
}

void RecordNewTypeCallBack(CloneTypeContext* ctx, TypeRecord* source, TypeRecord* clone) {
    if (ctx->replaceMap) ctx->replaceMap->enter(ctx->replaceMap, source, clone);
}

void GICReplaceTypeCallBack(TypeRecord** type, CloneTypeContext* ctx) {
    if (*type) *type = CloneType(ctx, *type);
}

void GICReplaceSymbolCallBack(Symbol** sym, CloneTypeContext* ctx) { *sym = ReplaceSymbol(ctx, *sym); }

TypeReplaceRec* TRMapFindReplaceRec(TypeReplaceMap* map, const TypeRecord* param) {
    return map ? TRMapFindParamRec(map, param) : nullptr;
}

void InstallTypeCloning() {
    attrServices.cloneType = CloneType;
    attrServices.replaceSymbol = [](CloneTypeContext* ctx, Symbol* sym) { return ReplaceSymbol(ctx, sym); };
}
