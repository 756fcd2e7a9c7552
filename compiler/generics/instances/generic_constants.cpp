// Generic constants: kept initialiser and value trees, and the data each closed instance of their
// owner's type writes from them, once; and the values and data of constants copied into instances,
// rebuilt from their recorded bodies.

#include "generic_constants.h"

#include <set>
#include <utility>
#include <vector>

#include "attributes.h"
#include "body_copies.h"
#include "body_recording.h"
#include "constant_entries.h"
#include "constant_symbols.h"
#include "data_emission_services.h"
#include "generic_instance_symbols.h"
#include "generic_instances.h"
#include "instantiated_code.h"
#include "member_correspondence.h"
#include "memory.h"
#include "portable_bodies.h"
#include "scanner_state.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_clones.h"
#include "type_instantiation.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
#include "type_replace_maps.h"
#include "unit_symbols.h"
#include "typed_constant_values.h"

GenericConstServices genericConstServices{};

namespace {

struct KeptConstant {
    UnitRecord* unit;
    Symbol* owner;
    Symbol* constant;
    Node* tree;  // in the unit zone
};

struct WrittenInstance {
    const KeptConstant* kept;
    TypeRecord* instance;
    Symbol* dataSym;
};

// Records live in the unit zones; only the current unit's entries are ever read. Kept constants are
// held by pointer so written entries stay valid while the list grows.
std::vector<KeptConstant*> keptConstants;
std::vector<WrittenInstance> writtenInstances;
// The closed instances seen in each unit, for constants kept after their instance was made, in the
// order they were made; the sets answer "seen" and "written" without a walk, as every use of an
// instance asks.
std::vector<std::pair<UnitRecord*, TypeRecord*>> closedInstances;
std::set<std::pair<UnitRecord*, TypeRecord*>> seenInstances;
std::set<std::pair<const KeptConstant*, const TypeRecord*>> writtenPairs;

// An array constructor's second operand is its element count, not a node.
Node* KeepArrayCount(CloneExprContext* context, Node* node) {
    if (IsSymbolLeaf(node) || node->kind != kNodeArrayConstructor) return node;
    Node* copy = CloneNodeMem(context->allocator, node);
    copy->op1 = node->op1 ? CloneExprEx(context, node->op1) : nullptr;
    return copy;
}

Node* CopyToUnitZone(Node* tree) {
    CloneExprContext context;
    InitCloneExprContext(&context, &UnitAllocator);
    context.replace = KeepArrayCount;
    Node* copy = CloneExprEx(&context, tree);
    FinalizeCloneExprContext(&context);
    return copy;
}

// The symbol that holds a typed constant's data: a class constant's storage, else the constant.
Symbol* DataSymbolOf(Symbol* constant) {
    if (constant->kind == kSymClassVar) return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(constant->value));
    return constant->kind == kSymTypedConst ? constant : nullptr;
}

// The generic type whose instances write the constant: for a constant local to a routine the type
// that contains the routine; else the owner type, or the type that declares the owner routine.
TypeRecord* GenericTypeOf(const KeptConstant& kept, Symbol* dataSym) {
    if (dataSym->level > 0 || GetOuterProcSym(dataSym)) return GetOuterProcContainerType(dataSym);
    if (!kept.owner) return nullptr;
    if (kept.owner->kind == kSymType) return kept.owner->type;
    return GetContainerType(kept.owner);
}

bool ConstSameGenericType(const TypeRecord* a, const TypeRecord* b) {
    return a && b && (a == b || (a->typeSym && a->typeSym == b->typeSym));
}

bool Written(const KeptConstant* kept, const TypeRecord* instance) { return writtenPairs.count({kept, instance}) != 0; }

void WriteInstance(const KeptConstant* kept, TypeRecord* instance) {
    Symbol* generic = DataSymbolOf(kept->constant);
    if (!generic || Written(kept, instance)) return;
    if (!ConstSameGenericType(GenericTypeOf(*kept, generic), instance->gen.genericType)) return;
    TypeReplaceList* list = nullptr;
    EnterGenInstToTypeReplaceList(&list, instance);
    TypeRecord* type = list ? ApplyTypeReplaceInType(&list, generic->type) : generic->type;
    if (type && type->form == kFormInstantiated && !IsOpenGenericInstType(type)) InstantiateGenericType(type);
    Symbol* dataSym = NewSymbol(kSymTypedConst, type, generic->name);
    dataSym->flags = generic->flags;
    dataSym->memberFlags = generic->memberFlags;
    dataSym->hash = generic->hash;
    SetContainerType(dataSym, instance);
    writtenInstances.push_back({kept, instance, dataSym});
    writtenPairs.insert({kept, instance});
    if (genericConstServices.appendUnitSymbol) genericConstServices.appendUnitSymbol(dataSym);
    if (genericConstServices.emitInstantiatedTypedConstant)
        genericConstServices.emitInstantiatedTypedConstant(dataSym, kept->tree);
}

Node* KeptTreeOf(const Symbol* constant) {
    for (const KeptConstant* k : keptConstants)
        if (k->constant == constant && k->unit == symtabState.curUnit) return k->tree;
    return nullptr;
}

bool BodiesCanBeRebuilt() { return genericBodyDecoder.recallBody && genericBodyDecoder.inlineReplaceGenericTypes; }

constexpr std::uint32_t kRecordedGenericBody = kSymExInlineBody | kSymExGenericBody;

PortableBody* RecordedBodyOf(Symbol* constant) {
    if (!constant || (GetSymFlagsEx(constant) & kRecordedGenericBody) != kRecordedGenericBody) return nullptr;
    return static_cast<PortableBody*>(FetchSymAttr(constant)->inlineBody);
}

Symbol* StorageOf(const Symbol* sym) { return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(sym->value)); }

// Data of a type declared in the interface section, or already shared, may be defined by every
// unit that instantiates it.
bool MayShareData(const TypeRecord* declaringGeneric, const TypeList* typeArgs) {
    const Symbol* sym = declaringGeneric ? declaringGeneric->typeSym : nullptr;
    if (!sym) return false;
    bool candidate = (sym->extraFlags & kSymExShared) || (sym->flags & kSymFlagInterface) ||
                     TypeSymIsDeclaredInInterfaceSection(sym);
    return candidate && CanBeSharedSymbol(typeArgs);
}

// The concrete type whose members an instance holds.
TypeRecord* MembersHolder(TypeRecord* type) {
    if (type && type->form == kFormInstantiated && type->inst.resolved) return type->inst.resolved;
    return type;
}

// Without a decoder of recorded bodies, a constant declared in the unit being compiled is rebuilt
// from its kept tree, each type parameter replaced by its argument under map.
Node* RebuildKeptConstant(Symbol* generic, TRMap* map) {
    Node* kept = generic && generic->kind == kSymConst ? KeptTreeOf(generic) : nullptr;
    if (!kept) return nullptr;
    return analyser::RebuildGenericConstExpr(
        kept,
        [](TypeRecord* param, void* data) {
            TypeRecord* argument = ApplyTypeReplaceInTypeM(static_cast<TRMap*>(data), param);
            if (!argument || argument == param || argument->form == kFormTypeParam)
                return static_cast<Symbol*>(nullptr);
            return ImportTypeSymbol(argument);
        },
        map);
}

// The copy of a constant asks for its value only when the generic one was recorded as a body.
void InstantiateCopiedConst(Symbol* constant, Symbol* generic, TypeRecord* instance, TRMap* map) {
    if (!constant || !generic || !(GetSymFlagsEx(generic) & kSymExGenericBody)) return;
    GenerateInstantiatedConst(constant, generic, instance, map);
}

}  // namespace

void RecordGenericConstExpr(Symbol* owner, Symbol* constant, Node* tree) {
    if (!constant || !tree) return;
    // The portable body beside the kept tree, for units that rebuild the constant. A typed
    // constant's tree is its data's initialiser (array constructors carry counts, not operands):
    // instances write that data from the kept tree alone.
    if (constant->kind == kSymConst) RecordGenericConstBody(owner, constant, tree);
    auto* kept = static_cast<KeptConstant*>(HZAllocAlignedZ(unitZone, sizeof(KeptConstant)));
    *kept = {symtabState.curUnit, owner, constant, CopyToUnitZone(tree)};
    keptConstants.push_back(kept);
    SetSymFlagsEx(constant, kSymExInlineBody | kSymExGenericBody);
    // Writing may instantiate more types; walk by index.
    for (std::size_t i = 0; i < closedInstances.size(); ++i)
        if (closedInstances[i].first == kept->unit) WriteInstance(kept, closedInstances[i].second);
}

void InstantiateGenericTypedConstants(TypeRecord* instance) {
    if (!instance || instance->form != kFormInstantiated || IsOpenGenericInstType(instance)) return;
    UnitRecord* unit = symtabState.curUnit;
    if (seenInstances.insert({unit, instance}).second) closedInstances.emplace_back(unit, instance);
    // Writing may keep or instantiate more; walk by index.
    for (std::size_t i = 0; i < keptConstants.size(); ++i)
        if (keptConstants[i]->unit == unit) WriteInstance(keptConstants[i], instance);
}

Symbol* InstantiatedTypedConstantOf(const Symbol* constant, const TypeRecord* instance) {
    for (const WrittenInstance& w : writtenInstances)
        if (w.kept->constant == constant && w.instance == instance) return w.dataSym;
    return nullptr;
}

Node* InstantiateGenericConstBody(Symbol* target, Symbol* generic, TRMap* map) {
    PortableBody* body = RecordedBodyOf(generic);
    if (!body || !BodiesCanBeRebuilt()) return nullptr;
    CloneTypeContext ctx;
    InitCloneTypeContext(&ctx);
    ctx.replaceMap = map;
    ctx.replaceType = IPReplaceTypeCallBack;
    ctx.findReplaceRec = IPFindTypeReplaceRecCallBack;
    ctx.instantiate = IPInstantiateTypeCallBack;
    ctx.recordNewType = IPRecordNewTypeCallBack;
    genericBodyDecoder.inlineReplaceGenericTypes(target, body, map, GICReplaceTypeCallBack, GICReplaceSymbolCallBack,
                                                 &ctx);
    FinalizeCloneTypeContext(&ctx);
    // The expression is rebuilt outside any routine being compiled.
    CompiledRoutineState saved = SaveCompiledRoutineState();
    RestoreCompiledRoutineState({});
    std::int32_t line = scannerState.line;
    EnterScope();
    std::int32_t firstLine = 0;
    std::int32_t lastLine = 0;
    Node* tree = genericBodyDecoder.recallBody(target, target, &firstLine, &lastLine);
    ExitScope();
    SetSymFlagsEx(target, kSymExGenericBody);
    RestoreCompiledRoutineState(saved);
    scannerState.line = line;
    return tree;
}

Symbol* InstantiateGenericConst(Symbol* target, Symbol* generic, TypeRecord* container, TRMap* map) {
    if (!IsOpenInstantiatedType(container)) {
        Node* tree = InstantiateGenericConstBody(target, generic, map);
        if (!tree && !BodiesCanBeRebuilt()) tree = RebuildKeptConstant(generic, map);
        if (tree) {
            if (IsSymbolLeaf(tree) || !(tree->valueFlags & kValConstant)) tree = MakeDefaultValueNode(NodeTypeOf(tree));
            SetSymToConst(target, tree);
        }
    }
    target->extraFlags |= kSymExGenerated;
    return target;
}

void InstantiateGenericStructConst(Symbol* target, Symbol* generic, TypeRecord* container, TypeRecord* declaringGeneric,
                                   TypeList* typeArgs, TRMap* map) {
    // 1.
    bool open = IsOpenInstantiatedType(container) != 0;
    Node* tree = nullptr;
    if (!open) {
        tree = InstantiateGenericConstBody(target, generic, map);
        if (!tree) return;
    }
    // 2.
    target->extraFlags |= kSymExGenerated;
    // 3.
    if (MayShareData(declaringGeneric, typeArgs)) {
        target->extraFlags |= kSymExShared;
        if (target->kind == kSymClassVar)
            if (Symbol* storage = StorageOf(target)) storage->extraFlags |= kSymExShared;
    }
    // 4.
    Symbol* dataSym = target->kind == kSymTypedConst ? target : StorageOf(target);
    if (!dataSym) return;
    if (genericConstServices.appendUnitSymbol) genericConstServices.appendUnitSymbol(dataSym);
    // 5. An open instance has no data of its own, only an empty block.
    if (open) {
        if (dataEmission.genFixStart) dataEmission.genFixStart(dataSym);
        if (dataEmission.genFixEnd) dataEmission.genFixEnd();
    } else if (genericConstServices.emitInstantiatedTypedConstant) {
        genericConstServices.emitInstantiatedTypedConstant(dataSym, tree);
    }
}

void GenerateInstantiatedConst(Symbol* target, Symbol* generic, TypeRecord* instance, TRMap* map) {
    TypeRecord* container = nullptr;
    TypeRecord* declaringGeneric = nullptr;
    if (target->kind == kSymTypedConst && target->level > 0) {
        container = GetOuterProcContainerType(target);
        declaringGeneric = container;
    } else {
        container = GetContainerType(target);
        declaringGeneric = instance ? instance->gen.genericType : nullptr;
    }
    if (target->kind == kSymConst) {
        InstantiateGenericConst(target, generic, container, map);
        return;
    }
    InstantiateGenericStructConst(target, generic, container, declaringGeneric,
                                  instance ? instance->gen.typeArgs : nullptr, map);
}

Node* GetGenericConstExpr(Symbol* constant) {
    if (!constant) return nullptr;
    // Without a body decoder only the kept tree of a generic constant itself is there.
    if (!BodiesCanBeRebuilt()) return KeptTreeOf(constant);
    if (constant->kind != kSymConst || !(GetSymFlagsEx(constant) & kSymExGenericBody)) return nullptr;
    TRMap map;
    TRMapInitNoHash(&map, &UnitTempAllocator);
    Symbol* generic = constant;
    TypeRecord* container = MembersHolder(GetContainerType(constant));
    TypeRecord* genericType = container && possibleGenericType[container->form] ? container->gen.genericType : nullptr;
    if (genericType && (typeDesc[container->form] & kTdStructured) && (typeDesc[genericType->form] & kTdStructured)) {
        // A constant is its own member entry.
        if (Symbol* counterpart =
                FindCorrespondingMemberSymLevel(constant, container->st.members, genericType->st.members))
            generic = counterpart;
        TRMapEnterTypeArgs(&map, genericType, container->gen.typeArgs);
    }
    Node* tree = InstantiateGenericConstBody(constant, generic, &map);
    TRMapFinalize(&map);
    return tree;
}

void ResetGenericConstants() {
    keptConstants.clear();
    writtenInstances.clear();
    writtenPairs.clear();
    closedInstances.clear();
    seenInstances.clear();
}

void InstallGenericConstants() {
    ResetGenericConstants();
    recordGenericConstExpr = RecordGenericConstExpr;
    typeCloneHooks.instantiateGenericConst = InstantiateCopiedConst;
    // A copied body's constant belongs to no instance type; its map is the copy's clone context's.
    bodyCopyServices.generateInstantiatedConst = [](Symbol* constant, Symbol* generic, CloneBodyOps* ops) {
        GenerateInstantiatedConst(constant, generic, nullptr, ops && ops->attrCtx ? ops->attrCtx->replaceMap : nullptr);
    };
    genericConstServices.emitInstantiatedTypedConstant = EmitInstantiatedTypedConstant;
    genericConstServices.appendUnitSymbol = [](Symbol* sym) {
        if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(sym);
    };
}
