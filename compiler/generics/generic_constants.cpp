// Generic constants: kept initialiser and value trees, and the data each closed instance of their
// owner's type writes from them, once.

#include "generic_constants.h"

#include <set>
#include <utility>
#include <vector>

#include "attributes.h"
#include "body_recording.h"
#include "constant_symbols.h"
#include "generic_instances.h"
#include "memory.h"
#include "section_services.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_replace_lists.h"
#include "type_replace_application.h"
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

Node* GetGenericConstExpr(const Symbol* constant) {
    for (const KeptConstant* k : keptConstants)
        if (k->constant == constant && k->unit == symtabState.curUnit) return k->tree;
    return nullptr;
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
    genericConstServices.emitInstantiatedTypedConstant = EmitInstantiatedTypedConstant;
    genericConstServices.appendUnitSymbol = [](Symbol* sym) {
        if (sectionServices.appendUnitRoutine) sectionServices.appendUnitRoutine(sym);
    };
}
