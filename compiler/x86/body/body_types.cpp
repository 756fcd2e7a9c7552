// The body's instances of generic types, instantiated before its code is generated.

#include "body_types.h"

#include "generic_instances.h"
#include "managed_types.h"
#include "standard_routine_queries.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "type_resolution.h"
#include "variable_table.h"

namespace x86 {

namespace {

constexpr std::uint8_t kNodeStructAssign = 38;
constexpr std::uint8_t kNodeStdCall = 172;
constexpr std::uint8_t kNodeCallKind = 173;
constexpr std::uint8_t kNodeCastKind = 174;
constexpr std::uint8_t kNodeConstructor = 201;
// The standard routine whose argument's operand is read as a whole value.
constexpr std::int32_t kStdRoutineWholeArgument = 80;
// An argument handed over through an operand of its own (an open-array or record copy).
constexpr std::uint8_t kArgThroughOperand = 0x80;

bool CarriesArguments(const TypeRecord* t) {
    return t && (t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs));
}

TypeRecord* Concrete(TypeRecord* t) { return CarriesArguments(t) ? MakeTypeConcrete(t) : t; }

// Symbol kinds whose leaves name no value type: routines' and methods' own kinds, labels, units,
// namespaces.
bool NamesNoValueType(std::uint8_t kind) {
    return (kind >= 10 && kind <= 13) || (kind >= 16 && kind <= 18) || kind == kSymLabel || kind == kSymUnit ||
           kind == kSymNamespace;
}

void StaticArrayElements(Node* n) {
    if (!n) return;
    TypeRecord* t = NodeTypeOf(n);
    if (t && t->form == kFormArray) MakeElemTypesConcrete(t);
}

// A constructed array's element types: a static array's own, a dynamic array's through the static
// array that describes its elements.
void ElementTypes(TypeRecord* t) {
    if (!t) return;
    if (t->form == kFormArray) MakeElemTypesConcrete(t);
    if (t->form == kFormDynArray && t->dyn.arrayType) MakeElemTypesConcrete(t->dyn.arrayType);
}

Node* Inner(Node* n) { return n && !IsSymbolLeaf(n) ? n : nullptr; }

}  // namespace

int InstantiateNodeTypes(IterateNodeContext*, Node* n, void*) {
    if (IsSymbolLeaf(n)) {
        if (!NamesNoValueType(n->kind)) Concrete(NodeSym(n)->type);
        return 1;
    }
    n->type = Concrete(n->type);
    switch (n->kind) {
        case kNodeStructAssign:
        case kNodeCastKind: StaticArrayElements(n->op1); break;
        case kNodeStdCall:
            if (StdCallRoutineId(n) == kStdRoutineWholeArgument) {
                Node* arg = Inner(n->op2);
                if (arg && arg->kind == kNodeArg) StaticArrayElements(Inner(arg->op1) ? arg->op1->op1 : nullptr);
            }
            break;
        case kNodeCallKind:
            for (Node* arg = Inner(n->op2); arg && arg->kind == kNodeArg; arg = Inner(arg->op2)) {
                Node* value = Inner(arg->op1);
                if ((arg->nodeFlags & kArgThroughOperand) && value && value->kind == kNodeArg)
                    StaticArrayElements(value->op1);
            }
            if (n->type && n->type->form == kFormArray && MustDestroy(n->type)) MakeElemTypesConcrete(n->type);
            break;
        case kNodeConstructor: ElementTypes(MakeTypeConcrete(n->type)); break;
        default: break;
    }
    return 1;
}

void MakeBlockTypesConcrete(Symbol* block) {
    for (Symbol* s = block; s; s = s->next) {
        if (s->kind == kSymLabel || s->kind == kSymUnit || s->kind == kSymNamespace) continue;
        TypeRecord* t = s->type;
        if (!t) continue;
        if (t->form == kFormArray) {
            MakeElemTypesConcrete(t);
        } else if (t->form == kFormInstantiated) {
            if (!IsOpenGenericInstType(t)) MakeTypeConcrete(t);
        } else if (possibleGenericType[t->form] && t->gen.typeArgs && !IsOpenInstantiatedType(t)) {
            MakeTypeConcrete(t);
        }
    }
}

void MakeBodyTypesConcrete(Node* tree, Symbol* block, Symbol* outerBlock) {
    if (tree) IterateNode(tree, InstantiateNodeTypes, nullptr);
    MakeBlockTypesConcrete(block);
    if (outerBlock && outerBlock != block) MakeBlockTypesConcrete(outerBlock);
}

void InstantiateVariableTableTypes() {
    for (int i = 0; i < tempcalc::varCnt && i < kVarTabSize; ++i) {
        Symbol* s = tempcalc::varTab[static_cast<std::size_t>(i)].sym;
        if (s && s->type && s->type->form == kFormInstantiated) MakeTypeConcrete(s->type);
    }
}

}  // namespace x86
