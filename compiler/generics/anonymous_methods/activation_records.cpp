// Activation-record classes: a class of the unit per routine block that captures or contains
// anonymous methods, derived from TInterfacedObject, with the interfaces of the block's anonymous
// children and their implementing methods, a field per captured symbol and the links to the
// enclosing block's record. It is declared in a type section of its own, so it is laid out,
// completed and described like any declared class.

#include "activation_records.h"

#include <vector>

#include "attributes.h"
#include "block_services.h"
#include "class_types.h"
#include "custom_attributes.h"
#include "declaration_messages.h"
#include "declaration_types.h"
#include "diagnostics.h"
#include "forward_lists.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_param_lists.h"
#include "managed_types.h"
#include "members.h"
#include "memory.h"
#include "method_resolutions.h"
#include "method_type_clones.h"
#include "name_hash.h"
#include "overload_sets.h"
#include "pending_instances.h"
#include "record_services.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "scanner_state.h"
#include "section_services.h"
#include "statement_parser.h"
#include "string_buffers.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_identifiers.h"
#include "type_imports.h"
#include "type_layout.h"
#include "type_records.h"
#include "type_replace_application.h"
#include "type_replace_lists.h"
#include "type_replace_maps.h"
#include "type_section_items.h"

namespace {

constexpr std::uint8_t kArSymFlagGeneric = 0x40;
constexpr std::uint8_t kArFieldSymFlags = 0x02;
constexpr std::uint32_t kArHppKindGenerated = 8;
constexpr std::int64_t kArMaxDataSize = 0x7FFFFFFF;
// The largest alignment a class's fields may ask for.
constexpr std::int32_t kArMaxClassAlign = 16;

TypeRecord* ArSystemType(const char* name) {
    Symbol* s = ImportFromSystem(HashName(name), name);
    return s && s->kind == kSymType ? s->type : nullptr;
}

// The procedure type of an anonymous block: the type of its value node.
TypeRecord* ArAnonProcType(const ProcBlock* anon) {
    Node* value = anon->anonRefs.slot ? *anon->anonRefs.slot : nullptr;
    if (!value || !value->type) InternalError("D", kDActRecMissingField);
    return value->type;
}

TypeRecord* ArActRecType(const ProcBlock* block) {
    if (!block->actRecSym || !block->actRecSym->type) InternalError("D", kDActRecMissingField);
    return block->actRecSym->type;
}

void ArRoundInstanceSize(TypeRecord* cls, std::int32_t alignment) {
    if (alignment <= 1) return;
    std::int64_t size = cls->st.cls.instanceSize;
    size = (size + alignment - 1) / alignment * alignment;
    cls->st.cls.instanceSize = static_cast<std::uint32_t>(size);
}

// The parameters after Self of a method's routine type (a routine type without Self: all).
Symbol** ArParamsAfterSelf(TypeRecord* procType) {
    Symbol** link = &procType->proc.params;
    if ((procType->proc.routineFlags & kProcFlagHasSelf) && *link) link = &(*link)->next;
    return link;
}

bool ArIsParamKind(const Symbol* s) { return s->kind == kSymValParam || s->kind == kSymVarParam; }

// An open array or open string parameter's type: its index type names the hidden high-bound
// parameter that follows it.
bool ArIsOpenParamType(const TypeRecord* t) {
    return t && (t->form == kFormArray || t->form == kFormShortString) && t->size < 0 && t->arr.indexType;
}

// The declaration level of what an implementing method's body declares (the method is at 0).
constexpr std::int8_t kArMethodBodyLevel = 1;

// A type declared in the body of a generic routine is generic over copies of the routine's type
// parameters, and names its instance over such copies; each copy records the parameter it was
// copied from. A copy stands for that parameter: it is entered in the list with the parameter's
// replacement.
void ArLinkParamCopy(TypeReplaceList** replace, TypeRecord* param) {
    if (!param || param->form != kFormTypeParam || FindTypeReplaceRec(*replace, param)) return;
    const TypeRecord* original = OriginalTypeParam(param);
    if (original == param) return;
    TypeReplaceRec* rec = FindTypeReplaceRec(*replace, const_cast<TypeRecord*>(original));
    if (TypeRecord* target = rec ? TypeReplaceRecType(rec) : nullptr) EnterTypeReplaceList(replace, param, target);
}

void ArLinkParamCopiesOf(TypeReplaceList** replace, TypeRecord* type) {
    if (!type || !possibleGenericType[type->form]) return;
    for (Symbol* p = type->gen.typeParams; p; p = p->next) ArLinkParamCopy(replace, p->type);
    for (TypeList* e = type->gen.typeArgs; e; e = e->next) ArLinkParamCopy(replace, e->type);
}

// The anonymous method's own declarations (from first on) take their types over the record's
// parameters. A type whose type changes keeps its symbol for the type it had, which other types
// still name, and gets a new symbol one level below the method, entered after the old one; each
// change is remembered, so that what is declared later and the body's rewrite meet the new types.
void ArMapLocalDeclarations(ProcBlock* anon, Symbol* first) {
    TypeReplaceList** replace = &anon->parent->replaceList;
    if (!*replace) return;
    for (Symbol* s = first; s; s = s->next) {
        if (!s->type) continue;
        ArLinkParamCopiesOf(replace, s->type);
        TypeRecord* old = s->type;
        if (s->kind != kSymType) {
            // A type declared above is taken as remade there, not instantiated anew.
            TypeReplaceRec* known = FindTypeReplaceRec(*replace, old);
            s->type = known ? TypeReplaceRecType(known) : CloneTypeWithTrl(old, *replace);
            continue;
        }
        TypeRecord* mapped = CloneTypeWithTrl(old, *replace);
        if (mapped == old) continue;
        EnterTypeReplaceList(replace, old, mapped);
        Symbol* made = CloneSymbol(s);
        made->type = mapped;
        made->level = kArMethodBodyLevel;
        if (!mapped->typeSym) mapped->typeSym = made;
        made->next = s->next;
        s->next = made;
        s = made;
    }
}

// A generic record's implementing method takes over the parameter symbols the anonymous body
// already uses, and those take the method's parameter types: the body then speaks of the
// record's type parameters, not of the routine's.
void ArExchangeParameters(ProcBlock* anon, TypeRecord* anonType, TypeRecord* methodType) {
    TypeReplaceList** replace = &anon->parent->replaceList;
    Symbol** anonLink = ArParamsAfterSelf(anonType);
    Symbol** methodLink = ArParamsAfterSelf(methodType);
    Symbol* moved = *anonLink;
    Symbol* copies = *methodLink;
    *anonLink = copies;
    *methodLink = moved;
    // Corresponding parameters (hidden high bounds included) exchange their types.
    Symbol* a = moved;
    Symbol* b = copies;
    for (; a && b && ArIsParamKind(a) && ArIsParamKind(b); a = a->next, b = b->next) {
        TypeRecord* t = a->type;
        a->type = b->type;
        b->type = t;
        // The high bound of an open array is reached through its index type: each list's array
        // must name the hidden parameter of its own list, which now sits on the other side.
        if (ArIsOpenParamType(a->type) && ArIsOpenParamType(b->type)) {
            Symbol* high = a->type->arr.indexType->typeSym;
            a->type->arr.indexType->typeSym = b->type->arr.indexType->typeSym;
            b->type->arr.indexType->typeSym = high;
        }
    }
    DefaultParam* defaults = anonType->proc.defaultParams;
    anonType->proc.defaultParams = methodType->proc.defaultParams;
    methodType->proc.defaultParams = defaults;
    // What follows the parameters (the body's own declarations) is re-expressed over the record's
    // parameters.
    ArMapLocalDeclarations(anon, a);
    // Where the types differ the pairs are remembered for the body's rewrite.
    for (Symbol *x = moved, *y = copies; x && y && ArIsParamKind(x) && ArIsParamKind(y); x = x->next, y = y->next)
        if (x->type != y->type) EnterTypeReplaceList(replace, y->type, x->type);
    if (anon->saved.scope) {
        anon->saved.scope->symList = methodType->proc.params;
        Symbol** tail = &anon->saved.scope->symList;
        while (*tail) tail = &(*tail)->next;
        anon->saved.scope->symTail = tail;
    }
}

}  // namespace

TypeRecord* SimpleTypeReplace(CloneTypeContext* ctx, TypeRecord* type) {
    return TRMapReplaceType(ctx->replaceMap, type);
}

TypeReplaceRec* SimpleFindReplaceTypeRec(CloneTypeContext* ctx, TypeRecord* type) {
    return ctx->replaceMap->findRec(ctx->replaceMap, type);
}

TypeRecord* CloneTypeWithTrl(TypeRecord* type, TypeReplaceRec* list) {
    if (!list || !type) return type;
    TypeReplaceList* head = list;
    TRMap map;
    TRMapInitForList(&map, &UnitTempAllocator, &head);
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.replaceMap = &map;
    ctx.replaceType = SimpleTypeReplace;
    ctx.findReplaceRec = SimpleFindReplaceTypeRec;
    TypeRecord* clone = CloneType(&ctx, type);
    FinalizeCloneTypeContext(&ctx);
    TRMapFinalize(&map);
    return clone;
}

Symbol* AddActRecField(ProcBlock* block, std::uint8_t hash, const char* name, TypeRecord* type,
                       CustomAttribute* attrs) {
    TypeRecord* cls = ArActRecType(block);
    Symbol* field = MakeFieldOrMethodEx(hash, name, 0);
    field->kind = kSymField;
    field->flags = kArFieldSymFlags;
    field->slot = kActRecSlotMarker;
    field->type = type;
    if (attrs) SetCustomAttr(field, attrs);
    // A static array whose elements need finalization is described by type information, which
    // hangs on a type symbol of the class; such an array can only come from a declaration that
    // gave it none.
    if (type && type->form == kFormArray && type->rttiFlag == 0 && MustDestroy(type)) {
        if (type->typeSym) InternalError("D", kDActRecNamedFinalizedArray);
        Symbol* sym = MakeAnonTypeSymbol(cls, type, nullptr);
        if (sectionServices.genTypeInfo) sectionServices.genTypeInfo(sym);
        LinkTypeSymbol(sym);
    }
    const std::int32_t limit = AlignLimitOfInfo(cls->st.alignInfo);
    std::int32_t alignment = 1;
    std::int32_t size = GetTypeSizeAndAlign(type, nullptr, &alignment);
    if (std::int32_t given = GetAlignAttributeValue(field); given > 0) {
        alignment = given < kArMaxClassAlign ? given : kArMaxClassAlign;
    } else if (alignment > limit) {
        alignment = limit;
    }
    if (alignment < 1) alignment = 1;
    const std::int32_t offset = AlignOffs(static_cast<std::int32_t>(cls->st.cls.instanceSize), alignment, alignment);
    EnterField(cls, field, scannerState.line, 0);
    field->value = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
    const std::int64_t end = static_cast<std::int64_t>(offset) + size;
    if (end > kArMaxDataSize) Error(kMsgTypeTooLarge);
    cls->st.cls.instanceSize = static_cast<std::uint32_t>(end);
    return field;
}

Symbol* AddActRecCapturedSym(ProcBlock* block, CapturedSymDef* def) {
    if (def->field) return def->field;
    Symbol* sym = def->symbol;
    const bool named = sym->name[0] != '\0';
    CustomAttribute* attrs = GetAttributeOfDeclSym(sym);
    ArLinkParamCopiesOf(&block->replaceList, sym->type);
    def->field = AddActRecField(block, named ? sym->hash : 0, named ? sym->name : ".",
                                CloneTypeWithTrl(sym->type, block->replaceList),
                                attrs ? CloneCustomAttr(nullptr, attrs) : nullptr);
    return def->field;
}

InterfaceEntry* AddAnonMethIntfToActRec(TypeRecord* actRec, ProcBlock* anon) {
    // Step 1.
    TypeRecord* intf = anon->methRefIntf;
    if (!intf) InternalError("D", kDActRecMissingField);
    TypeRecord* used = intf;
    Symbol* usedSym = intf->typeSym;
    if (actRec->gen.typeParams) {
        used = MakeGenericInstType(intf, MakeGenericTypeArgsFromGenericParams(actRec->gen.typeParams), kGenInstMade);
        EnterTypeSectionItem(used, intf->typeSym ? intf->typeSym->name : nullptr, scannerState.line, 0);
        usedSym = FakeGenInstTypeSymbol(used);
    }
    // Step 2.
    ArRoundInstanceSize(actRec, intf->size);
    InterfaceEntry* entry = NewInterface(used);
    entry->namedAs = usedSym;
    entry->next = actRec->st.interfaces;
    actRec->st.interfaces = entry;
    // Step 3.
    Symbol* intfMethod = intf->st.members;
    while (intfMethod && intfMethod->kind != kSymMethod) intfMethod = intfMethod->next;
    if (!intfMethod) InternalError("D", kDActRecMissingField);
    auto* mapping = static_cast<MethodResolution*>(NewAlloc(static_cast<std::int32_t>(sizeof(MethodResolution))));
    *mapping = MethodResolution{};
    mapping->interfaceMethod = intfMethod;
    if (actRec->gen.typeParams) ApplyAndUpdateTypeReplaceListByGenericInstArgs(&mapping->replaceList, used);
    // Step 4.
    TypeRecord* anonType = ArAnonProcType(anon);
    Symbol* method = MakeFieldOrMethodEx(intfMethod->hash, intfMethod->name, 0);
    method->kind = kSymMethod;
    method->slot = kActRecSlotMarker;
    TypeRecord* methodType =
        CloneMethodTypeG(actRec, anon->parent ? anon->parent->replaceList : nullptr, anonType, kCloneAddSelf);
    methodType->proc.routineFlags |= kProcFlagMethod;
    methodType->outerType = actRec;
    method->type = methodType;
    SetContainerType(method, actRec);
    // Step 5.
    if (actRec->gen.typeParams) ArExchangeParameters(anon, anonType, methodType);
    // Step 6.
    anon->routine = CreateForwardProcSymFromMethod(method, actRec->typeSym);
    if (Scope* scope = anon->saved.scope) {
        scope->owner = anon->routine;
        if (scope->resultVar) scope->resultVar->type = methodType->proc.resultType;
    }
    // Step 7.
    anon->implMethod = method;
    EnterMethod(actRec, method, scannerState.line);
    mapping->implementingMethod = method;
    mapping->hash = method->hash;
    mapping->name = method->name;
    AddMethodResolutionRecord(entry, mapping);
    return entry;
}

void CreateActivationRecord(ProcBlock* block) {
    const std::int32_t savedSectionState = symtabState.typeSectionState;
    const std::int32_t savedLine = scannerState.line;
    TypeRecord* savedBody = symtabState.bodyType;
    TypeRecord* savedContext = symtabState.contextType;
    TypeRecord* savedDecl = symtabState.declType;
    symtabState.typeSectionState = 1;
    BeginTypeSection();
    if (rootBlock) scannerState.line = rootBlock->line;
    const int generic = IsGenericRootBlock();
    // Step 1: the container first, so that a nested record shares its container's parameters.
    Symbol* params = nullptr;
    TypeRecord* container = symtabState.bodyType;
    if (generic && rootBlock != block && rootBlock->actRecSym) container = rootBlock->actRecSym->type;
    // Step 2.
    char nameStore[256];
    StrBuf name;
    StrBufInitTemp(&name, &HeapAllocator, nameStore, sizeof nameStore);
    AppendActRecName(&name, block);
    std::uint8_t hash = HashName(name.data);
    Symbol* sym = SymEnterHash(hash, name.data, CurrentBucket(hash), 0);
    sym->kind = kSymType;
    sym->flags = generic ? kArSymFlagGeneric : 0;
    sym->value = 0;
    StrBufReset(&name);
    AppendBlockLocalName(&name, block);
    SetLocalName(sym, name.data);
    StrBufFree(&name);
    TypeRecord* cls = MakeObjectType(sym, kFormClass);
    SetOrigAlignInfo(cls, GetCurAlignInfo(), false);
    sym->type = cls;
    EnterTypeSectionItem(cls, sym->name, scannerState.line, kItemAggregate);
    // Step 3.
    cls->outerType = container;
    if (container && container->typeSym) SetContainerType(sym, container);
    if (generic) params = MakeNewGenericParamListFromTypeArgs(cls, rootBlock->rootTypeArgs);
    if (params) {
        cls->gen.typeParams = params;
        SetGenericTypeToGenericParamList(params, cls);
        if (Symbol* vmt = cls->st.cls.vmtSym; vmt && vmt->type) vmt->type->gen.typeParams = params;
        TRMap map;
        TRMapInitForList(&map, &UnitTempAllocator, &block->replaceList);
        TRMapEnterTypeArgsAndTypeParams(&map, rootBlock->rootTypeArgs, params);
        TRMapFinalize(&map);
    }
    // Step 4.
    block->actRecSym = sym;
    cls->size = StdType(kStdPointer)->size;
    if (TypeRecord* base = ArSystemType("TInterfacedObject")) {
        SetAncestor(cls, base);
        cls->st.cls.instanceSize = GenericOfInstance(base)->st.cls.instanceSize;
    }
    // Step 5.
    symtabState.bodyType = cls;
    symtabState.contextType = cls;
    symtabState.declType = cls;
    const std::int32_t scope = statementHooks.openScope ? statementHooks.openScope(cls, sym, 0, scannerState.line) : -1;
    for (ProcBlock* child = block->firstChild; child; child = child->next)
        if (child->flags & kBlockAnonMethod) AddAnonMethIntfToActRec(cls, child);
    for (CapturedSymDef* def = block->symDefs; def; def = def->next) AddActRecCapturedSym(block, def);
    if (block->parent && (block->parent->flags & kBlockNeedsActRec)) {
        TypeRecord* parentType = ArActRecType(block->parent);
        if (parentType->gen.typeParams && params)
            parentType = MakeGenericInstType(parentType, MakeGenericTypeArgsFromGenericParams(params), kGenInstMade);
        block->parentField =
            AddActRecField(block, HashName(kActRecParentField), kActRecParentField, parentType, nullptr);
        block->parentLifeField = AddActRecField(block, HashName(kActRecParentLifeField), kActRecParentLifeField,
                                                ArSystemType("IInterface"), nullptr);
    }
    // Step 6.
    cls->st.cls.classFlags |= kClassFlagActRec;
    cls->st.members = ReverseSymList(cls->st.members);
    if (scope >= 0 && statementHooks.closeScope) statementHooks.closeScope(scope, scannerState.line);
    std::int32_t pointerAlign = 1 << (StdType(kStdPointer)->align & 0x0F);
    std::int32_t limit = AlignLimitOfInfo(cls->st.alignInfo);
    ArRoundInstanceSize(cls, pointerAlign < limit ? pointerAlign : limit);
    cls->st.typeFlags &= static_cast<std::uint16_t>(~kTypeOpen);
    if (generic && cls->st.cls.vmtSym) cls->st.cls.vmtSym->flags |= kArSymFlagGeneric;
    if (sectionServices.emitVmt) sectionServices.emitVmt(cls);
    AlignClassSize(cls);
    if (sectionServices.genTypeInfo) sectionServices.genTypeInfo(sym);
    SetTypeSizeAndAlignCode(cls, StdType(kStdPointer)->size, StdType(kStdPointer)->align & 0x0F);
    LinkTypeSymbol(sym);
    if (decLevel == 0) SetHppTypeName(sym, kArHppKindGenerated, nullptr, nullptr);
    symtabState.bodyType = savedBody;
    symtabState.contextType = savedContext;
    symtabState.declType = savedDecl;
    // Step 7.
    EndTypeSection();
    UpdateGenericTypesInTypeSection(0);
    FlushPendingGenInstTypes();
    UpdateGenericTypesInTypeSection(1);
    FinalizeAggregateTypeDeclInTypeSection();
    FinalizeTypeSectionItems();
    if (decLevel == 0) FlushPendingGenSym();
    symtabState.typeSectionState = savedSectionState;
    scannerState.line = savedLine;
}

void AttachAnonMethImpl(ProcBlock* anon) {
    ProcBlock current{};
    SwapProcBlockState(&current, anon);
    TypeRecord* actRec = anon->parent ? ArActRecType(anon->parent) : nullptr;
    symtabState.bodyType = actRec;
    Symbol* routine = anon->routine;
    Scope* scope = anon->saved.scope;
    if (!routine || !routine->type || !scope) InternalError("D", kDActRecMissingField);
    // Step 1.
    routine->kind = kSymProc;
    if (IsGenericRootBlock()) routine->flags |= kArSymFlagGeneric;
    TypeRecord* type = routine->type;
    // Step 2.
    Symbol* self = type->proc.params;
    if (!(rootBlock && rootBlock->rootTypeArgs) && self) {
        Symbol* own = self->next;
        Symbol* actual = scope->symList;
        for (; own && actual && ArIsParamKind(own); own = own->next, actual = actual->next)
            for (DefaultParam* d = type->proc.defaultParams; d; d = d->next)
                if (d->param == own) d->param = actual;
        self->next = scope->symList;
        scope->symList = self;
        if (!self->next) scope->symTail = &self->next;
    }
    // Step 3.
    if (actRec && !actRec->gen.typeParams && blockServices.allocParms) {
        std::vector<Symbol*> taken;
        for (Symbol* s = scope->symList; s; s = s->next) {
            bool param = s->kind == kSymValParam || s->kind == kSymVarParam || s->kind == kSymResult;
            if (param && (s->flags & kSymFlagAddressTaken)) {
                taken.push_back(s);
                s->flags &= static_cast<std::uint8_t>(~kSymFlagAddressTaken);
            }
        }
        blockServices.allocParms(scope);
        for (Symbol* s : taken) s->flags |= kSymFlagAddressTaken;
    }
    // Step 4.
    SwapProcBlockState(nullptr, &current);
    symtabState.curMethod = nullptr;
    symtabState.selfParam = nullptr;
}
