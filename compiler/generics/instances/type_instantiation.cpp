// Instantiation of generic types: the frame stack, the steps of InstantiateType form by form, and
// the enumeration, routine-type, array, result-variable and static-member helpers.

#include "type_instantiation.h"

#include <cstring>

#include "array_type_sizes.h"
#include "generic_identity.h"
#include "generic_instance_registry.h"
#include "generic_instance_symbols.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "generic_type_args.h"
#include "instance_arg_identity.h"
#include "local_class_refs.h"
#include "type_clones.h"
#include "type_replace_maps.h"
#include "type_replace_application.h"

#include "abstract_stubs.h"
#include "assignment_compatibility.h"
#include "attributes.h"
#include "diagnostics.h"
#include "forward_lists.h"
#include "helpers.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "method_type_clones.h"
#include "name_hash.h"
#include "options.h"
#include "routine_flags.h"
#include "self_and_result.h"
#include "symbol.h"
#include "symbol_table.h"
#include "type_compatibility.h"
#include "type_records.h"

TypeInstantiationHooks typeInstantiationHooks{};

namespace {

InstFrame* instFrameHead = nullptr;

// Set on an aggregate type while its members are being instantiated.
constexpr std::uint16_t kTypeInstantiating = 0x20;
// Abstract methods: a class or object gets stubs for them.
constexpr std::uint32_t kClassHasAbstractMethods = 0x04;

bool HasVmt(std::uint8_t form) { return form == kFormClass || form == kFormHelper || form == kFormObject; }

// The concrete type of an instance met while cloning, made through the entry points when they are
// installed.
TypeRecord* ConcreteOf(TypeRecord* instance) {
    if (typeInstantiationHooks.instantiateGenericTypeCore)
        return typeInstantiationHooks.instantiateGenericTypeCore(instance);
    if (instance->inst.resolved) return instance->inst.resolved;
    return InstantiateType(instance);
}

TypeRecord* CopyTypeRecordInUnit(const TypeRecord* t) {
    auto* copy = static_cast<TypeRecord*>(UnitAllocZ(typeSizeOfForm[t->form]));
    std::memcpy(static_cast<void*>(copy), t, static_cast<std::size_t>(typeSizeOfForm[t->form]));
    return copy;
}

// The first n arguments of a full argument list.
TypeList* FirstArgs(TypeList* args, std::int32_t n) {
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (; args && n > 0; args = args->next, --n) {
        *tail = NewTypeList(args->type);
        tail = &(*tail)->next;
    }
    return head;
}

bool CarriesTypeParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// A concrete type that got no symbol of its own gets an anonymous unit-level one when its values
// need finalization; one with parameters and no symbol at unit level is an anonymous generic type.
bool GiveSymbolWhenNeeded(TypeRecord* r, TypeRecord* g) {
    bool made = false;
    if (!r->typeSym && MustDestroy(r)) {
        std::int8_t saved = decLevel;
        decLevel = 0;
        GenericFakeTypeSymbol(r, g);
        decLevel = saved;
        made = r->typeSym != nullptr;
    }
    if (possibleGenericType[r->form] && r->gen.typeParams && (!r->typeSym || r->typeSym->level > 0))
        EnterAnonymousGenericType(r);
    return made;
}

void SetGenericInfoOfResult(TypeRecord* r, TypeRecord* g, TypeRecord* instance, TypeList* args) {
    if (!possibleGenericType[r->form]) return;
    Symbol* gs = g->typeSym;
    bool unitLevel = !gs || gs->level <= 0;
    if (unitLevel || IsOpenConstructedGenericTypeArgs(args)) {
        if (instance->gen.typeParams) {
            // A partly open instance: its parameters get copies owned by the concrete type.
            Symbol* own = CloneGenericParamListGM(instance->gen.typeParams, r, nullptr);
            TypeReplaceList* list = nullptr;
            EnterTypeSymbolsToTypeReplaceList(&list, instance->gen.typeParams, own);
            r->gen.typeParams = own;
            r->gen.genericType = g;
            r->gen.typeArgs = ReplaceTypesInTypeList(&list, args);
            return;
        }
        if (gs) {
            r->gen.typeParams = nullptr;
            r->gen.genericType = g;
            r->gen.typeArgs = CloneTypeList(args);
            return;
        }
    }
    r->gen.typeParams = nullptr;
    r->gen.genericType = nullptr;
    r->gen.typeArgs = nullptr;
}

void InstantiateEnumeration(TypeRecord* r, TypeRecord* g) {
    r->ord.declUnit = symtabState.curUnit;
    if (g->ord.baseType == g || (g->typeSym && g->ord.baseType == g->typeSym->type)) r->ord.baseType = r;
    BuildInstantiatedEnumMembers(r, g);
}

void CloneArrayParts(TypeRecord* array) {
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    array->arr.elementType = GenericCloneType(array->arr.elementType);
    array->arr.indexType = CloneIndexTypeIfNeeded(&ctx, array->arr.indexType);
}

void InstantiateAggregate(InstFrame* frame, TypeRecord* r, TypeRecord* g, TypeList* args) {
    std::uint8_t form = g->form;
    r->st.typeFlags |= kTypeInstantiating;
    r->st.declUnit = symtabState.curUnit;
    // Generated member names of the concrete type count from its own start.
    r->st.count = 0;
    if (form == kFormInterface) r->st.alignInfo = 0;
    if (form != kFormInterface) TRMapEnterNestedTypes(frame->replaceMap, g, r, args);
    if (HasVmt(form)) {
        r->st.cls.instanceSize = 0;
        r->st.cls.vmtOffset = -1;
    }
    if (r->st.ancestor) {
        TypeRecord* ancestor = GenericCloneType(r->st.ancestor);
        if (ancestor && ancestor->form == kFormInstantiated) ancestor = ConcreteOf(ancestor);
        r->st.ancestor = ancestor;
        if (HasVmt(form) && ancestor && HasVmt(ancestor->form)) {
            r->st.cls.instanceSize = ancestor->st.cls.instanceSize;
            r->st.cls.vmtOffset = ancestor->st.cls.vmtOffset;
        }
    }
    if (HasVmt(form)) {
        Symbol* vmt = NewVMTInUnitScope(r, g, args);
        r->st.cls.vmtSym = vmt;
        if (vmt->type) {
            vmt->type->gen.typeParams = nullptr;
            Symbol* genericVmt = g->st.cls.vmtSym;
            vmt->type->gen.genericType = genericVmt ? MakeLocalClassRefType(genericVmt->type) : nullptr;
            vmt->type->gen.typeArgs = CloneTypeList(args);
        }
    }
    if (typeInstantiationHooks.cloneMembers) typeInstantiationHooks.cloneMembers(r, g);
    TRMapEnterMethodTypeParams(frame->replaceMap, g, r);
    if (typeInstantiationHooks.instantiateMembers)
        typeInstantiationHooks.instantiateMembers(frame->replaceMap, r, g, args);
    if (typeInstantiationHooks.instantiateInterfaceList) typeInstantiationHooks.instantiateInterfaceList(r, g, args);
    if (form == kFormHelper) {
        r->st.cls.nextHelper = nullptr;
        r->st.cls.extendedType = nullptr;
        r->st.cls.helperReserved = nullptr;
    }
    if (form != kFormInterface && typeInstantiationHooks.finalizeAggregateType)
        typeInstantiationHooks.finalizeAggregateType(r, g);
    if (ShouldDestroy(frame->instance, nullptr)) MarkMustDestroy(r);
    if (form != kFormInterface && !IsOpenConstructedType(r)) UpdateResultVarAll(r, g);
    if ((form == kFormClass || form == kFormObject) && (r->st.cls.classFlags & kClassHasAbstractMethods))
        GenAbstractStubs(r);
    if (r->gen.typeParams && (!r->typeSym || r->typeSym->level > 0)) EnterAnonymousGenericType(r);
    r->st.typeFlags = static_cast<std::uint16_t>(r->st.typeFlags & ~kTypeInstantiating);
}

// Step 8 for every form; returns whether a symbol was made for a managed type.
bool InstantiateByForm(InstFrame* frame, TypeRecord*& r, TypeRecord* g, TypeList* args) {
    switch (g->form) {
        case kFormEnum: InstantiateEnumeration(r, g); return false;
        case kFormDynArray: {
            CloneArrayParts(r->dyn.arrayType);
            r->dyn.declUnit = symtabState.curUnit;
            return GiveSymbolWhenNeeded(r, g);
        }
        case kFormClass:
        case kFormInterface:
        case kFormRecord:
        case kFormObject:
        case kFormHelper: InstantiateAggregate(frame, r, g, args); return false;
        case kFormClassRef: {
            TypeRecord* cls = r->ref.classType;
            if (CarriesTypeParams(cls)) {
                TypeRecord* instance = MakeGenericInstType(cls, args, kGenInstMade);
                r->ref.classType = instance->inst.resolved ? instance->inst.resolved : InstantiateType(instance);
            } else {
                r->ref.classType = GenericCloneType(cls);
            }
            return false;
        }
        case kFormProcedure:
            r->proc.declUnit = symtabState.curUnit;
            r = InstantiateProcType(r, g);
            return false;
        case kFormArray:
            CloneArrayParts(r);
            CalcArraySize(r);
            return GiveSymbolWhenNeeded(r, g);
        case kFormUntyped:
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormInteger:
        case kFormInt64:
        case kFormReal:
        case kFormVariant: break;
        case kFormPointer:
            r->ptr.declUnit = symtabState.curUnit;
            r->ptr.baseType = GenericCloneType(r->ptr.baseType);
            break;
        case kFormFile:
        case kFormText: r->file.elementType = GenericCloneType(r->file.elementType); break;
        case kFormSet: r->set.elementType = GenericCloneType(r->set.elementType); break;
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
            r->arr.elementType = GenericCloneType(r->arr.elementType);
            r->arr.indexType = GenericCloneType(r->arr.indexType);
            break;
        case kFormTypeParam: {
            r->param.owner = GenericCloneType(r->param.owner);
            TypeList* head = nullptr;
            TypeList** tail = &head;
            for (TypeList* c = g->param.constraints; c; c = c->next) {
                *tail = NewTypeList(GenericCloneType(c->type));
                tail = &(*tail)->next;
            }
            r->param.constraints = head;
            break;
        }
        default: InternalError("G", kGInstantiateUnexpectedForm);
    }
    return GiveSymbolWhenNeeded(r, g);
}

// Forms whose instances look up the helper in scope for them.
bool TakesHelper(std::uint8_t form) {
    return (form >= kFormBoolean && form <= kFormClass) || (form >= kFormInt64 && form <= kFormUnicodeString) ||
           form == kFormRecord || (form >= kFormVariant && form <= kFormText);
}

// Enters the type arguments of a generic (enclosing types' first) through a map's enter slot.
// A copy of a parameter (the parameters in force given to a type written in generic code) stands for
// the parameter it was copied from, which the copied type's parts still name.
void EnterPairsOfList(TRMap* map, TypeReplaceList* list) {
    for (TypeReplaceList* r = list; r; r = r->next) {
        map->enter(map, r->oldType, TypeReplaceRecType(r));
        auto* original = const_cast<TypeRecord*>(OriginalTypeParam(r->oldType));
        if (original && original != r->oldType) map->enter(map, original, TypeReplaceRecType(r));
    }
}

// The generic's custom attributes, their types and symbols taken into the instantiation.
void CloneCustomAttributesOfGeneric(Symbol* concreteSym, Symbol* genericSym) {
    auto* attr = static_cast<SymbolAttr*>(GetAttr(genericSym, kAttrSymbol));
    if (!attr || !attr->customAttrs) return;
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    SetCustomAttr(concreteSym, CloneCustomAttr(&ctx, attr->customAttrs));
    FinalizeCloneTypeContext(&ctx);
}

void GenerateStaticMembersCallBack(void* userData, int flag) {
    if (flag == 0) GenerateStaticMembersCore(static_cast<TypeRecord*>(userData));
}

}  // namespace

InstFrame* CurrentInstFrame() { return instFrameHead; }

void SetCurrentInstFrame(InstFrame* head) { instFrameHead = head; }

TypeRecord* InstantiatedTypeCallBack(CloneTypeContext*, TypeRecord* instance) {
    if (IsOpenGenericInstType(instance)) return instance;
    return ConcreteOf(instance);
}

void InitCloneTypeContextForGenericCloneType(CloneTypeContext* ctx) {
    InitCloneTypeContext(ctx);
    if (InstFrame* f = instFrameHead) {
        ctx->symbolOwner = f->generic ? f->generic->outerType : nullptr;
        ctx->replaceMap = f->replaceMap;
        ctx->instGeneric = f->generic;
        ctx->instArgs = f->args;
    }
    ctx->replaceType = GenericReplaceTypeCallBack;
    ctx->findReplaceRec = GenericFindTypeReplaceRecCallBack;
    ctx->instantiate = InstantiatedTypeCallBack;
    ctx->recordNewType = RecordNewTypeCallBack;
}

TypeRecord* GenericCloneType(TypeRecord* type) {
    if (!type) return type;
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    return CloneType(&ctx, type);
}

TypeRecord* GenericCloneTypeNoInstantiation(TypeRecord* type) {
    if (!type) return type;
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    ctx.instantiate = nullptr;
    return CloneType(&ctx, type);
}

void GenericReplaceType(TypeRecord** type) {
    if (*type) *type = GenericCloneType(*type);
}

void GenericReplaceTypeNoInstantiation(TypeRecord** type) {
    if (*type) *type = GenericCloneTypeNoInstantiation(*type);
}

void GenericReplaceTypeInProc(TypeRecord** type, Symbol* highBound) {
    if (!*type) return;
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    ctx.openIndexSym = highBound;
    *type = CloneType(&ctx, *type);
}

TypeList* GenericReplaceTypeList(TypeList* list) {
    CloneTypeContext ctx;
    InitCloneTypeContextForGenericCloneType(&ctx);
    ctx.symbolOwner = symtabState.declType;
    return CloneTypeListTypes(&ctx, list);
}

void ReplaceInstantiatedTypeInProc(TypeRecord* instance, TypeRecord* procType, TypeRecord** type, Symbol* highBound) {
    if (!*type) return;
    TRMap map;
    TRMapInitNoHash(&map, &HeapAllocator);
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.symbolOwner = instance;
    ctx.replaceMap = &map;
    // A generic method's own parameters stay open: its instances are made where it is called.
    if (!procType || !procType->gen.typeParams) ctx.instantiate = InstantiatedTypeCallBack;
    ctx.openIndexSym = highBound;
    *type = CloneType(&ctx, *type);
    FinalizeCloneTypeContext(&ctx);
    TRMapFinalize(&map);
}

TypeRecord* InstantiateType(TypeRecord* instance) {
    TypeRecord* g = instance->gen.genericType;
    TypeList* args = instance->gen.typeArgs;
    // 1. An instantiation in progress of the same generic and arguments: its type under construction.
    for (InstFrame* f = instFrameHead; f; f = f->outerFrame)
        if (IdenticalTypes(f->generic, g) && IsIdenticalTypeArgs(f->generic, f->args, g, args)) return f->result;
    // 2. The copy, named, recorded as the instance's concrete type before anything is built.
    TypeRecord* r = CopyTypeRecordInUnit(g);
    bool symbolMade = false;
    if (r->typeSym) {
        r->typeSym = MakeInstantiatedGenericSymbol(nullptr, g, args);
        r->typeSym->type = r;
        symbolMade = true;
    }
    instance->inst.resolved = r;
    if (g->form == kFormDynArray && g->dyn.arrayType) r->dyn.arrayType = CopyTypeRecordInUnit(g->dyn.arrayType);
    // 3.
    GenInstRec* rec = FindGenInstRec(instance);
    if (!rec || rec->instance != instance) InternalError("G", kGInstanceNotRegistered);
    EnterGenInstConcreteType(instance, r);
    // 4.
    if (!instance->inst.replaceHash) AllocTRMapHash(&UnitTempAllocator, &instance->inst.replaceHash);
    InstFrame frame{instFrameHead, g, args, r, instance, instance->inst.replaceHash};
    instFrameHead = &frame;
    // 5.
    SetGenericInfoOfResult(r, g, instance, args);
    // 6.
    TRMap* map = frame.replaceMap;
    TRMapEnterTypeArgsThroughEnter(map, g, args);
    map->enter(map, g, r);
    map->enter(map, instance, r);
    if (typeDesc[g->form] & kTdStructured) TRMapEnterAncestorTypes(map, g, args);
    TRMapEnterOuterTypes(map, g, args);
    // 7.
    GenericReplaceTypeNoInstantiation(&r->outerType);
    // 8.
    symbolMade = InstantiateByForm(&frame, r, g, args) || symbolMade;
    // 9.
    if (r->outerType && r->outerType->form == kFormInstantiated) {
        r->outerType = ConcreteOf(r->outerType);
        if (r->form == kFormEnum) UpdateContainerTypeOfInstantiatedEnumMembers(r);
    }
    // 10. - 11.
    if (TakesHelper(g->form)) UpdateHelper(instance);
    SetTypeSizeAndAlignCode(instance, r->size, static_cast<std::uint8_t>(r->align & 0x0F));
    // 12.
    if (symbolMade && r->typeSym) {
        if (typeCloneHooks.enterPendingGenTypeInfo) {
            std::int8_t saved = decLevel;
            decLevel = 0;
            typeCloneHooks.enterPendingGenTypeInfo(r->typeSym);
            decLevel = saved;
        } else {
            // Without type information to queue, the symbol joins the unit's declarations now, so
            // that the unit's file can name it.
            LinkTypeSymbol(r->typeSym);
        }
        if (g->typeSym) CloneCustomAttributesOfGeneric(r->typeSym, g->typeSym);
    }
    // 13.
    if (r->form == kFormClass || r->form == kFormRecord || r->form == kFormObject) GenerateStaticMembers(r);
    // 14.
    TRMapFinalize(map);
    instFrameHead = frame.outerFrame;
    return r;
}

void TRMapEnterTypeArgsThroughEnter(TRMap* map, TypeRecord* generic, TypeList* args) {
    TypeReplaceList* list = nullptr;
    EnterTypeArgsToTypeReplaceList(&list, generic, args);
    EnterPairsOfList(map, list);
}

void TRMapEnterAncestorTypes(TRMap* map, TypeRecord* generic, TypeList* args) {
    for (TypeRecord* a = generic->st.ancestor; CarriesTypeParams(a); a = a->st.ancestor)
        map->enter(map, a, MakeGenericInstType(a, FirstArgs(args, CountTotalGenericParams(a)), kGenInstMade));
}

void TRMapEnterOuterTypes(TRMap* map, TypeRecord* generic, TypeList* args) {
    for (TypeRecord* c = generic->outerType; CarriesTypeParams(c); c = c->outerType)
        map->enter(map, c, MakeGenericInstType(c, FirstArgs(args, CountTotalGenericParams(c)), kGenInstMade));
}

void TRMapEnterNestedTypes(TRMap* map, TypeRecord* generic, TypeRecord*, TypeList* args) {
    std::int32_t count = CountTotalGenericParams(generic);
    for (Symbol* m = generic->st.members; m; m = m->next) {
        if (m->kind != kSymType || !m->type || IsNestedAliasTypeSym(m, m->type)) continue;
        TypeRecord* t = m->type;
        if (t->form == kFormTypeParam || t->form == kFormInstantiated) continue;
        if (possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs)) continue;
        if (IsOpenInstantiatedType(t)) continue;
        map->enter(map, t, MakeGenericInstType(t, FirstArgs(args, count), kGenInstMade));
    }
}

void TRMapEnterMethodTypeParams(TRMap* map, TypeRecord* generic, TypeRecord* concrete) {
    if (concrete->st.members == generic->st.members) return;  // the members are not copied yet
    for (Symbol *g = generic->st.members, *c = concrete->st.members; g && c; g = g->next, c = c->next) {
        if (g->kind < kSymMethod || g->kind > kSymDestructor || !g->type || !c->type) continue;
        if (g->type->form != kFormProcedure || c->type->form != kFormProcedure) continue;
        TRMapEnterTypeSymbols(map, g->type->gen.typeParams, c->type->gen.typeParams);
        TRMapEnterTypeLists(map, g->type->gen.typeArgs, c->type->gen.typeArgs);
    }
}

void BuildInstantiatedEnumMembers(TypeRecord* concrete, TypeRecord* generic) {
    std::int8_t saved = decLevel;
    decLevel = 0;
    TypeRecord* base = generic->typeSym && generic->typeSym->type ? generic->typeSym->type : generic;
    Symbol* head = nullptr;
    Symbol** tail = &head;
    Symbol* last = nullptr;
    for (Symbol* s = concrete->ord.firstLiteral; s && s->kind == kSymConst && (s->type == concrete || s->type == base);
         s = s->next) {
        Symbol* c = NewSymbol(kSymConst, concrete, s->name);
        c->hash = s->hash;
        c->value = s->value;
        c->flags = 5;
        c->level = 0;
        if (concrete->outerType) SetContainerType(c, concrete->outerType);
        *tail = c;
        tail = &c->next;
        last = c;
    }
    concrete->ord.firstLiteral = head;
    decLevel = saved;
    if (!head) return;
    Scope* scope = symtabState.unitScope;
    if (!scope) return;
    Symbol* own = concrete->typeSym;
    Symbol** link = &scope->symList;
    while (*link && *link != own) link = &(*link)->next;
    if (*link) {
        last->next = own;
        *link = head;
        return;
    }
    last->next = nullptr;
    *scope->symTail = head;
    scope->symTail = &last->next;
}

void UpdateContainerTypeOfInstantiatedEnumMembers(TypeRecord* concrete) {
    for (Symbol* s = concrete->ord.firstLiteral; s && s->kind == kSymConst && s->type == concrete; s = s->next)
        SetContainerType(s, concrete->outerType);
}

TypeRecord* InstantiateProcType(TypeRecord* copied, TypeRecord* generic) {
    Symbol* ownSym = copied->typeSym;
    std::int32_t size = copied->size;
    TypeRecord* p = CloneMethodTypePtr(copied, copied->outerType, generic, 0);
    p->typeSym = ownSym;
    p->size = size;
    GenericReplaceTypeInProc(&p->proc.resultType, nullptr);
    for (Symbol* par = p->proc.params; par; par = par->next) {
        if (!par->type) continue;
        bool open = par->type->size < 0 && par->next && par->next->kind == kSymValParam;
        GenericReplaceTypeInProc(&par->type, open ? par->next : nullptr);
        if (open) par = par->next;  // the high bound travels with its array
    }
    for (Symbol *n = p->proc.params, *o = generic->proc.params; n && o; n = n->next, o = o->next)
        if (o->kind == kSymValParam && !(o->flags & 0x02) && n->type && NeedToUpdateConstParToVarPar(n->type, nullptr))
            n->kind = kSymVarParam;
    return p;
}

void CalcArraySize(TypeRecord* array) { UpdateArrayTypeSizeAndAlign(array); }

Symbol* FindGenericResultVar(TypeRecord* procType) {
    TypeRecord* result = procType->proc.resultType;
    if (!result || result->form == kFormUntyped) return nullptr;
    for (Symbol* s = procType->proc.params; s; s = s->next)
        if (s->kind == kSymVar || s->kind == kSymResult) return s;
    return nullptr;
}

void AppendToSymList(Symbol** head, Symbol* sym) {
    while (*head) head = &(*head)->next;
    sym->next = nullptr;
    *head = sym;
}

Symbol* UpdateResultVar(std::int8_t level, TypeRecord* procType, TypeRecord* genericProcType) {
    Symbol* var = FindGenericResultVar(procType);
    TypeRecord* result = procType->proc.resultType;
    if (!result || result->form == kFormUntyped) return var;
    bool byParameter = HasResultParameter(procType) != 0;
    if (var) {
        var->type = result;
        if (var->kind == kSymVar && byParameter) var->kind = kSymResult;
    } else {
        Symbol* genericVar = genericProcType ? FindGenericResultVar(genericProcType) : nullptr;
        // Without a result variable to copy, one no source can name when the extended syntax is off.
        const char* name = genericVar ? genericVar->name : compOptions.switches['X' - 'A'] ? "Result" : ".";
        var = NewSymbol(byParameter ? kSymResult : kSymVar, result, name);
        var->hash = HashName(name);
        var->flags |= 0x03;
        var->level = level;
        AppendToSymList(&procType->proc.params, var);
    }
    if (var->kind == kSymResult && procType->proc.callConv == kCallSafecall) var->flags |= 0x80;
    return var;
}

void UpdateResultVarAll(TypeRecord* concrete, TypeRecord* generic) {
    for (Symbol *c = concrete->st.members, *g = generic->st.members; c && g; c = c->next, g = g->next) {
        if (g->kind < kSymMethod || g->kind > kSymDestructor || !g->type || !c->type) continue;
        TypeRecord* result = g->type->proc.resultType;
        if (!result) continue;
        bool generic1 = result->form == kFormTypeParam || result->form == kFormInstantiated ||
                        (possibleGenericType[result->form] && result->gen.typeArgs);
        if (!generic1) continue;
        auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(c->value));
        std::int8_t level = concrete->typeSym ? concrete->typeSym->level : 0;
        if (concrete->form != kFormInterface && impl) level = impl->level;
        UpdateResultVar(static_cast<std::int8_t>(level + 1), c->type, g->type);
    }
}

void GenerateStaticMembers(TypeRecord* concrete) { EnterPendingGenSym(GenerateStaticMembersCallBack, concrete); }

void GenerateStaticMembersCore(TypeRecord* concrete) {
    for (Symbol* m = concrete->st.members; m; m = m->next) {
        if (m->kind != kSymThreadVar && m->kind != kSymClassVar) continue;
        auto* storage = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
        if (storage && (storage->kind == kSymThreadVar || storage->kind == kSymClassVarStorage))
            LinkSymbolToUnitScope(storage);
    }
}
