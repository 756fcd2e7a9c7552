// Address nodes, var-parameter operands and nil.

#include "variable_addresses.h"

#include <cstdint>

#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_services.h"
#include "expression_state.h"
#include "field_access.h"
#include "managed_types.h"
#include "memory.h"
#include "name_hash.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgVariableRequired = ErrId(118);  // E2036
constexpr std::uint32_t kAddressClassConstraint = 4;

TypeRecord* AddressUntypedPointer() { return StdType(kStdPointer); }

// Constants of ordinal, pointer-like, routine and real types have no address.
bool AddressScalarConstant(const Node* n) {
    TypeRecord* t = NodeTypeOf(const_cast<Node*>(n));
    return t && t->form >= kFormBoolean && t->form <= kFormReal;
}

bool IsTypeParamWithClassConstraint(TypeRecord* t) {
    if (!t || t->form != kFormTypeParam) return false;
    std::uint32_t flags = expressionServices.constraintFlags ? expressionServices.constraintFlags(t) : t->param.flags;
    return (flags & kAddressClassConstraint) != 0;
}

bool PointerSizedScalar(TypeRecord* t) {
    return t && t->form <= kFormInt64 && t->size == AddressUntypedPointer()->size;
}

// A generic cast between a class-constrained type parameter and a pointer-sized scalar is
// the same memory seen two ways.
bool AddressableGenericCast(Node* cast) {
    TypeRecord* to = cast->type;
    TypeRecord* from = NodeTypeOf(cast->op1);
    return (IsTypeParamWithClassConstraint(to) && PointerSizedScalar(from)) ||
           (IsTypeParamWithClassConstraint(from) && PointerSizedScalar(to));
}

Node* NewAddressNode(Node* operand) {
    Node* n = MakeOp(kNodeAddressOf, AddressUntypedPointer(), operand, nullptr);
    n->valueFlags = kValYields;
    return n;
}

// The pointer an indirection reads through, as the address of what it points to.
Node* PointerOfIndirection(Node* indirection) {
    Node* base = indirection->op2;
    Node* p = base;
    TypeRecord* bt = NodeTypeOf(base);
    if (IsSymbolLeaf(base) || bt != AddressUntypedPointer()) p = Cast(base, AddressUntypedPointer());
    if (!IsSymbolLeaf(p)) {
        p->valueFlags = static_cast<std::uint8_t>(kValYields | (p->valueFlags & kValConstant));
        p->nodeFlags &= kAccessTempAssign;
    }
    return p;
}

bool IsAddressRoutineSymbol(const Node* n) {
    return IsSymbolLeaf(n) && n->kind >= kSymProc && n->kind <= kSymExternalProc;
}

bool IsAddressProcedureType(const TypeRecord* t) {
    if (!t) return false;
    const TypeRecord* base = t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
    return base->form == kFormProcedure;
}

TypeRecord* AddressSystemPointerType() {
    Symbol* s = ImportFromSystem(HashName("Pointer"), "Pointer");
    return s && s->type ? s->type : AddressUntypedPointer();
}

}  // namespace

void MarkVarAddressTaken(Symbol* sym) {
    if (dbugExprFlag) return;
    if (sym->level == decLevel || (InAnonMethParsePath() && InGenericParsePath()))
        sym->flags |= kSymFlagAddressTaken;
    else
        MakeVarAddressable(sym);
}

Node* TakeVarAddress(Node* operand) {
    bool refused = false;
    Node* cur = operand;
    for (bool walking = true; walking && cur;) {
        walking = false;
        if (IsSymbolLeaf(cur)) {
            Symbol* sym = NodeSym(cur);
            switch (cur->kind) {
                case kSymValParam:
                    if (sym->type && sym->type->size < 0) break;
                    [[fallthrough]];
                case kSymVar:
                case kSymAbsolute:
                case kSymThreadVar:
                case kSymClassVarStorage:
                case kSymTypedConst:
                case kSymResString: MarkVarAddressTaken(sym); break;
                case kSymVarParam:
                case kSymResult:
                case kSymProc:
                case kSymForwardProc:
                case kSymExternalProc: break;
                case kSymConst: refused = AddressScalarConstant(cur); break;
                default: refused = true; break;
            }
            continue;
        }
        switch (cur->kind) {
            case kNodeListLiteral:
            case kNodeGenericMember: break;
            case kNodeConst: refused = AddressScalarConstant(cur); break;
            case kNodeField:
            case kNodeElement:
            case kNodeCommonSub:
            case kNodeSeq:
                cur = cur->op2;
                walking = true;
                break;
            case kNodeElementVarSize:
                cur = cur->op1;
                walking = true;
                break;
            case kNodeIndir: {
                if (expressionHooks.fixAssignmentIntoString)
                    if (Node* fixed = expressionHooks.fixAssignmentIntoString(cur)) {
                        if (cur == operand) operand = fixed;
                        cur = fixed;
                    }
                if (cur == operand && cur->kind == kNodeIndir && cur->ivalue == 0 && !MustDestroy(cur->type))
                    return PointerOfIndirection(cur);
                break;
            }
            case kNodeCall: refused = !dbugExprFlag; break;
            case kNodeGenericCast:
                if (AddressableGenericCast(cur)) {
                    cur = cur->op1;
                    walking = true;
                } else {
                    refused = true;
                }
                break;
            default: refused = true; break;
        }
    }
    if (refused) Error(kMsgVariableRequired);
    return NewAddressNode(operand);
}

Node* TakeVarAddressWithType(Node* operand, TypeRecord* type) {
    Node* r = TakeVarAddress(operand);
    if (!IsSymbolLeaf(r) && r->kind == kNodeAddressOf && r->op1 == operand) {
        r->type = type;
        return r;
    }
    return NodeTypeOf(r) == type ? r : Cast(r, type);
}

Node* TakeAddress(Node* operand) {
    if (!IsSymbolLeaf(operand) && operand->kind == kNodeArg && operand->op2) {
        Node* second = operand->op2;
        if (IsSymbolLeaf(second) && second->kind == kSymClassVmt) {
            operand = operand->op1;
        } else if (!IsSymbolLeaf(second) && second->kind == kNodeGenericTypeRef) {
            Node* ref = MakeGenericProcRef(second->op1, NodeSym(operand->op1));
            return MakeFieldCast(ref, AddressSystemPointerType());
        }
    }
    if ((!IsSymbolLeaf(operand) && operand->kind == kNodeArg) || (NodeValueFlags(operand) & kValConstant)) {
        Error(kMsgVariableRequired);
        return NewAddressNode(ErrorNode());
    }
    if (!IsAddressRoutineSymbol(operand) && IsAddressProcedureType(NodeTypeOf(operand)))
        return MakeFieldCast(operand, AddressSystemPointerType());
    return TakeVarAddress(operand);
}

Node* FindBaseVariableAsTakeVarAddress(Node* node) {
    while (node && !IsSymbolLeaf(node)) {
        switch (node->kind) {
            case kNodeField:
            case kNodeIndir:
            case kNodeFieldLike:
            case kNodeElement:
            case kNodeCommonSub:
            case kNodeSeq: node = node->op2; break;
            case kNodeElementVarSize: node = node->op1; break;
            default: return node;
        }
    }
    return node;
}

int CanPassAsVarParameter(Node* operand) {
    for (Node* cur = operand; cur;) {
        if (IsSymbolLeaf(cur)) {
            std::uint8_t k = cur->kind;
            if (k <= kSymClassVarStorage || (k >= kSymTypedConst && k <= kSymExternalProc) || k == kSymResString)
                return 1;
            if (k != kSymConst) return 0;
        }
        switch (cur->kind) {
            case kNodeIndir:
            case kNodeListLiteral: return 1;
            case kSymConst:
            case kNodeConst: {
                TypeRecord* t = NodeTypeOf(cur);
                std::uint8_t f = t ? t->form : static_cast<std::uint8_t>(kFormUntyped);
                bool scalar =
                    (f >= kFormBoolean && f <= kFormReal) || (f >= kFormAnsiString && f <= kFormUnicodeString);
                return scalar ? 0 : 1;
            }
            case kNodeField:
            case kNodeElement:
            case kNodeCommonSub:
            case kNodeSeq: cur = cur->op2; break;
            case kNodeCall: return dbugExprFlag ? 1 : 0;
            case kNodeGenericMember: {
                Node* member = cur->op2;
                if (member && !IsSymbolLeaf(member) && member->kind == kNodeAddressOf) member = member->op1;
                cur = member;
                break;
            }
            case kNodeElementVarSize: cur = cur->op1; break;
            default: return 0;
        }
    }
    return 0;
}

TypeRecord* NewExprPointerType(TypeRecord* target, Symbol* typeSym) {
    auto* t = static_cast<TypeRecord*>(ExprAllocAlignedZ(typeSizeOfForm[kFormPointer]));
    InitPointerType(t, target);
    t->typeSym = typeSym;
    return t;
}

TypeRecord* MakePointerType(TypeRecord* target, Symbol* typeSym) {
    return dbugExprFlag ? NewExprPointerType(target, typeSym) : NewPointerType(target, typeSym);
}

int IsNilValue(const Node* node) {
    if (!node || !(NodeValueFlags(node) & kValConstant) || IsSymbolLeaf(node)) return 0;
    const TypeRecord* t = node->type;
    if (!t) return 0;
    if (t->size < 5) return static_cast<std::uint32_t>(node->ivalue) == 0 ? 1 : 0;
    return !node->value || *static_cast<const std::int64_t*>(node->value) == 0 ? 1 : 0;
}

int IsNil(const Node* node) {
    if (!node || IsSymbolLeaf(node) || !(node->valueFlags & kValConstant)) return 0;
    const TypeRecord* t = node->type;
    if (!t || t->form != kFormPointer || !t->ptr.baseType || t->ptr.baseType->form != kFormUntyped) return 0;
    return IsNilValue(node);
}
