// The value of target := value: parsed in the context the target's form asks (a list literal, a
// procedural value, a class type), converted to the target's type, and the assignment's kind
// chosen so that code emission knows the store it needs (scalar, real, block copy, reference
// counted string, interface or dynamic array).

#include "assignment_typing.h"

#include <climits>

#include "assignment_compatibility.h"
#include "attributes.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "field_access.h"
#include "message_ids.h"
#include "options.h"
#include "scanner.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgClassRefOfParameterized = ErrId(630);  // E2548

bool AtInt32Range(const TypeRecord* t) { return t->ord.low == INT32_MIN && t->ord.high == INT32_MAX; }

Node* AtBoolean(TypeRecord* d, Node* e) {
    TypeRecord* s = NodeTypeOf(e);
    if (s->form != kFormBoolean) return AssCompat(d, e);
    // ByteBool, WordBool and LongBool keep any nonzero value as true: a change of size or of
    // the 32-bit representation needs a real conversion.
    if (d->ord.rangeMask != s->ord.rangeMask || AtInt32Range(d) != AtInt32Range(s)) e = Cast(e, d);
    if (!IsNarrowingOrdType(d, s)) e = CheckBounds(e, d);
    return e;
}

Node* AtCharacter(TypeRecord* d, Node* e) {
    TypeRecord* s = NodeTypeOf(e);
    if (s->form != d->form) {
        bool otherChar = s->form == kFormAnsiChar || s->form == kFormWideChar;
        e = otherChar && IsConstantNode(e) ? Cast(e, d) : ImplicitConvert(d, e);
    }
    if (!(typeDesc[s->form] & kTdOrdinal) || !IsNarrowingOrdType(d, s)) e = CheckBounds(e, d);
    return e;
}

Node* AtInteger(TypeRecord* d, Node* e) {
    TypeRecord* s = NodeTypeOf(e);
    if (s->form != kFormInteger) return AssCompat(d, e);
    if (!IsNarrowingOrdType(d, s)) e = CheckBounds(e, d);
    TypeRecord* now = NodeTypeOf(e);
    if (now->size == d->size) return e;
    // Without overflow checking the high bytes are dropped; with it the conversion checks them.
    if (d->size < now->size && !compOptions.switches['Q' - 'A']) return NarrowOrd(e, d);
    return Cast(e, d);
}

bool AtTypeOfClassRefOfOther(TypeRecord* d) {
    if (static_cast<std::int32_t>(d->ref.word) >= 0) return false;
    TypeRecord* c = d->ref.classType;
    return !c || (c->form != kFormClass && c->form != kFormInterface);
}

Node* AtClassRef(TypeRecord* d) {
    if (!AtTypeOfClassRefOfOther(d)) return AssCompat(d, Expr(ctxExpr));
    Node* e = Expr(ctxTypeRef);
    TypeRecord* s = NodeTypeOf(e);
    if (s && possibleGenericType[s->form] && s->gen.typeParams) Error(kMsgClassRefOfParameterized);
    return AssCompat(d, e);
}

bool AtMethodRefInterface(TypeRecord* t) {
    return t->form == kFormInterface && expressionServices.isMethodRefInterface &&
           expressionServices.isMethodRefInterface(t);
}

// The routine whose result variable a plain interface store may skip reference counting for.
Symbol* AtUnsafeResultVar() {
    Scope* scope = symtabState.curScope;
    if (!scope || !scope->resultVar) return nullptr;
    Symbol* routine = scope->owner ? scope->owner : GetTopScopeProcSym();
    TypeRecord* t = routine ? routine->type : nullptr;
    if (!t || t->form != kFormProcedure || !(t->proc.routineFlags & kRoutineUnsafeResult)) return nullptr;
    return scope->resultVar;
}

// Accesses, symbols and the result variable an interface store leaves uncounted.
bool AtUncounted(Node* n) {
    if (IsSymbolLeaf(n)) {
        Symbol* s = NodeSym(n);
        return TestSymFlagsEx(s, kSymExUnsafe) || s == AtUnsafeResultVar();
    }
    return n->kind >= kNodeField && n->kind <= kNodeElement && (n->nodeFlags & kAccessVolatile);
}

bool AtUnsafeResultCall(Node* n) {
    if (n->kind != kNodeCall || !n->op1 || !IsSymbolLeaf(n->op1)) return false;
    TypeRecord* t = NodeSym(n->op1)->type;
    if (t && t->form == kFormInstantiated) t = HookInstantiate(t);
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kRoutineUnsafeResult);
}

bool AtIsTypeReference(Node* e) {
    if (IsSymbolLeaf(e)) return NodeSym(e)->kind == kSymType;
    return e->kind == kNodeGenericTypeRef;
}

Node* AtInterface(Node* a, TypeRecord* d) {
    Node* e = Expr(AtMethodRefInterface(d) ? ctxProcValue : ctxExpr);
    TypeRecord* s = NodeTypeOf(e);
    if (s && s->form == kFormTypeParam && AtIsTypeReference(e)) {
        Skip(tLParen, cDeclStart | cExprStart | cStatStart);
        e = ErrorNode();
    }
    a->kind = AtUncounted(a->op1) ? std::uint8_t{kNodeAssignOrd} : std::uint8_t{kNodeAssignInterface};
    if (AtUncounted(e) || AtUnsafeResultCall(e)) e = MakeFieldCast(MakeFieldCast(e, StdType(kStdPointer)), d);
    return AssCompat(d, e);
}

Node* AtProcedure(Node* a, TypeRecord* d) {
    Node* e = AssCompat(d, Expr(ctxProcValue));
    std::int32_t pointerSize = StdType(kStdPointer)->size;
    if (d->size != pointerSize) {
        // A method pointer is the code address and the instance: two pointers.
        if (d->size != 2 * pointerSize) InternalError("E", kEAssignProcSize);
        a->kind = kNodeAssignBlock;
    }
    return e;
}

// The converted value for the target's form; the kind is set on the node. Null for a form no
// assignment takes.
Node* AtValueByForm(Node* a, TypeRecord* d) {
    switch (d->form) {
        case kFormBoolean: return AtBoolean(d, Expr(ctxExpr));
        case kFormAnsiChar:
        case kFormWideChar: {
            Node* target = a->op1;
            if ((target->kind == kNodeIndir || target->kind == kNodeElement) && expressionHooks.fixAssignmentIntoString)
                if (Node* fixed = expressionHooks.fixAssignmentIntoString(target)) a->op1 = fixed;
            return AtCharacter(d, Expr(ctxExpr));
        }
        case kFormEnum:
        case kFormPointer:
        case kFormClass: return AssCompat(d, Expr(ctxExpr));
        case kFormInteger: return AtInteger(d, Expr(ctxExpr));
        case kFormDynArray: {
            Node* e = AssCompat(d, Expr(ctxListExpr | ctxKeepList));
            TakeVarAddress(a->op1);
            a->kind = kNodeAssignDynArray;
            return e;
        }
        case kFormClassRef: return AtClassRef(d);
        case kFormProcedure: return AtProcedure(a, d);
        case kFormInt64: a->kind = kNodeAssignInt64; break;
        case kFormReal: a->kind = kNodeAssignReal; break;
        case kFormShortString: a->kind = kNodeAssignShortString; break;
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: a->kind = kNodeAssignLongString; break;
        case kFormInterface: return AtInterface(a, d);
        case kFormSet:
        case kFormArray:
        case kFormVariant: a->kind = kNodeAssignBlock; break;
        case kFormRecord:
        case kFormObject: a->kind = kNodeAssignBlock; return AssCompat(d, Expr(ctxListExpr | ctxKeepList));
        case kFormTypeParam: a->kind = kNodeGenericAssign; break;
        default: return nullptr;
    }
    return AssCompat(d, Expr(ctxExpr));
}

}  // namespace

Node* TypeAssignmentValue(Node* a) {
    TypeRecord* d = NodeTypeOf(a->op1);
    if (d && d->form == kFormInstantiated) d = HookInstantiate(d);
    TamblorValueContext expected(d);
    if (token.code == tTamblorPoint) TamblorExpr();
    Node* value = d ? AtValueByForm(a, d) : nullptr;
    if (!value) {
        // Nothing is parsed: the operator loop meets the value's tokens.
        Error(kMsgNotApplicable);
        value = ErrorNode();
    }
    if (token.code == tTamblorPoint) TamblorExpr();
    a->op2 = value;
    return a;
}
