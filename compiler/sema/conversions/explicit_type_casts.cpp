// Explicit type casts: class, interface and identity casts first, then user-defined explicit
// conversions, then the rules by the forms of the two types; same-size values are reinterpreted,
// smaller ordinals narrowed, and whatever is left is an invalid typecast.

#include "explicit_type_casts.h"

#include "class_casts.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "field_access.h"
#include "options.h"
#include "real_types.h"
#include "scanner.h"
#include "string_conversions.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "symbol_names.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

constexpr std::int32_t kMsgInvalidTypecast = ErrId(171);  // E2089
constexpr int kWarnSuspiciousTypecast = 44;
constexpr std::uint32_t kTcMethodPointer = 0x10;
constexpr std::uint8_t kTcMethodRefInterface = 0x40;
constexpr std::uint8_t kTcInsightContext = 7;

Node* TcInvalid() {
    Error(kMsgInvalidTypecast);
    return ErrorNode();
}

TypeRecord* TcDecl(TypeRecord* t) { return GenericOfInstance(t); }

bool TcStructured(TypeRecord* t) {
    std::uint8_t f = TcDecl(t)->form;
    return f == kFormClass || f == kFormInterface || f == kFormRecord || f == kFormObject || f == kFormHelper;
}

bool TcRoutineValue(TypeRecord* t) {
    TypeRecord* d = TcDecl(t);
    return d->form == kFormProcedure || (d->form == kFormInterface && (d->st.intf.intfFlags & kTcMethodRefInterface));
}

bool TcMethodPointer(TypeRecord* t) { return t->form == kFormProcedure && (t->proc.routineFlags & kTcMethodPointer); }

bool TcRealIntegerPair(TypeRecord* a, TypeRecord* b) {
    auto integer = [](TypeRecord* t) { return t->form == kFormInteger || t->form == kFormInt64; };
    return (a->form == kFormReal && integer(b)) || (integer(a) && b->form == kFormReal);
}

Node* TcNarrow(Node* e, TypeRecord* t) {
    Node* r = compOptions.switches['Q' - 'A'] ? Cast(e, t) : NarrowOrd(e, t);
    if (!IsSymbolLeaf(r)) r->valueFlags &= static_cast<std::uint8_t>(~kValAssignable);
    return r;
}

// A cast that a type parameter's rating decides; null when the rating says nothing.
Node* TcTypeParamCast(TypeRecord* t, Node* e, int rating) {
    switch (rating) {
        case 1: return MakeFieldCast(e, t);
        case 2: return MakeGenericCast(t, e);
        case 3: {
            Node* n = MakeGenericCast(t, e);
            n->valueFlags |= static_cast<std::uint8_t>(NodeValueFlags(e) & kValAssignable);
            return n;
        }
        default: return nullptr;
    }
}

// Step f: values that are not constants and involve no type parameter.
Node* TcByForms(TypeRecord* t, TypeRecord* s, Node* e) {
    if (IsCharPointerOf(t, kFormAnsiChar) && s->form == kFormAnsiString) return Cast(e, t);
    if (IsCharPointerOf(t, kFormWideChar) && (s->form == kFormWideString || s->form == kFormUnicodeString))
        return Cast(e, t);
    if ((IsCharPointerOf(t, kFormAnsiChar) && (s->form == kFormWideString || s->form == kFormUnicodeString)) ||
        (IsCharPointerOf(t, kFormWideChar) && s->form == kFormAnsiString))
        Warn(kWarnSuspiciousTypecast, GetTypeName(s), GetTypeName(t));
    if (IsSymbolLeaf(e) && NodeSym(e)->kind >= kSymProc && NodeSym(e)->kind <= kSymExternalProc) return TcInvalid();
    if (t->size == s->size && !TcRealIntegerPair(t, s)) {
        bool variable = IsSymbolLeaf(e) && (NodeSym(e)->kind == kSymVar || NodeSym(e)->kind == kSymValParam);
        if (!dbugExprFlag && variable && t->form > kFormSet) MakeVarAddressable(NodeSym(e));
        return MakeFieldCast(e, t);
    }
    bool narrowable = t->form != kFormBoolean && t->form < kFormInt64;
    if (narrowable && t->size < s->size && s->form < kFormInt64) return TcNarrow(e, t);
    TypeRecord* declared = TcDecl(s);
    if (narrowable && s->form == kFormInstantiated && declared->form == kFormPointer &&
        t->size < StdType(kStdPointer)->size)
        return TcNarrow(e, t);
    return nullptr;
}

}  // namespace

Node* TypeCast(TypeRecord* t) {
    if (t->form == kFormInstantiated) InternalError("E", kETypeCastInstance);
    std::uint8_t f = t->form;
    bool procValue = f == kFormProcedure || f == kFormSet || f == kFormShortString || f == kFormArray ||
                     f == kFormRecord || f == kFormObject ||
                     (f == kFormInterface && (t->st.intf.intfFlags & kTcMethodRefInterface));
    Node* e = nullptr;
    {
        // Any value may be cast: code insight offers what a statement may begin with, whatever
        // the cast's own value is expected to be.
        TamblorContextFrame insight(kTcInsightContext, 0, nullptr, CodeInsightMode());
        e = Expr(procValue ? ctxProcValue : ctxExpr);
    }
    if (token.code != tRParen)
        Expected(tRParen);
    else
        Scan();
    return TypeCastOf(t, e);
}

Node* BuiltinTypeCast1(TypeRecord* t, Node* e) {
    TypeRecord* s = NodeTypeOf(e);
    if (t == s || HookIdenticalTypes(t, s)) return e;
    if (IsDerived(s, t) || IsDerived(t, s)) return MakeFieldCast(e, t);
    if (!TcStructured(t) || !TcStructured(s)) return nullptr;
    std::uint8_t tf = TcDecl(t)->form, sf = TcDecl(s)->form;
    if (tf == kFormInterface && (sf == kFormClass || sf == kFormInterface) && SupportsInterface(s, t))
        return sf == kFormClass ? CastClassToInterface(e, t) : Cast(e, t);
    if (tf == kFormClass && sf == kFormInterface) {
        TypeRecord* target = HookInstantiate(t);
        Symbol* vmt = target->st.cls.vmtSym ? target->st.cls.vmtSym : t->typeSym;
        Node* n = MakeOp(kNodeInterfaceToClass, t, vmt ? SymNode(vmt) : nullptr, e);
        n->valueFlags = kValYields;
        return n;
    }
    return nullptr;
}

Node* TypeCastOf(TypeRecord* t, Node* e) {
    TypeRecord* s = NodeTypeOf(e);
    if (e == ErrorNode() || !s || s == errorType || t == errorType) return ErrorNode();
    if (t->form == kFormHelper) return TcInvalid();
    if (Node* r = BuiltinTypeCast1(t, e)) return r;
    if (exprParserHooks.tryConversion)
        if (Node* r = exprParserHooks.tryConversion(t, s, e, 1)) return r;
    bool constant = IsConstantNode(e);
    if (t->form >= kFormShortString && t->form <= kFormUnicodeString && StringLike(s)) {
        StringCastWarning(e, s, t, 1);
        return Cast(e, t);
    }
    if ((t->form == kFormVariant && CanCastToVariant(s)) || (s->form == kFormVariant && CanCastFromVariant(t))) {
        StringCastWarning(e, s, t, 1);
        return Cast(e, t);
    }
    if (!IsSymbolLeaf(e) && e->kind == kNodeArg) return TcInvalid();
    if (t->form == kFormInterface && TcDecl(s)->form == kFormClass) return CastClassToInterface(e, t);
    if (t->form == kFormReal && (s->form == kFormReal || s->form == kFormInteger || s->form == kFormInt64)) {
        bool sameReal = s->form == kFormReal && s->real.subtype == t->real.subtype && s->real.scale == t->real.scale;
        return sameReal && !constant ? MakeFieldCast(e, t) : CastReal(e, t);
    }
    TypeRecord* sx = s->form == kFormInstantiated ? HookInstantiate(s) : s;
    if (!constant && t->form != kFormTypeParam && sx->form != kFormTypeParam)
        if (Node* r = TcByForms(t, sx, e)) return r;
    if (sx->form == kFormUntyped) {
        bool reference = IsSymbolLeaf(e) ? NodeSym(e)->kind == kSymVarParam : e->kind == kNodeIndir;
        return reference ? Cast(e, t) : TcInvalid();
    }
    if (constant && sx->form >= kFormShortString && sx->form <= kFormUnicodeString) {
        if (IsCharPointerOf(t, kFormAnsiChar)) return CastToPChar(e);
        if (IsCharPointerOf(t, kFormWideChar)) return CastToPWChar(e);
    }
    if (TcMethodPointer(sx) || (TcMethodPointer(t) && !IsNil(e))) return TcInvalid();
    if (t->form == kFormTypeParam) {
        if (IsNil(e)) {
            if (expressionHooks.defaultValue) return expressionHooks.defaultValue(t, t->typeSym);
            return MakeGenericCast(t, e);
        }
        if (Node* r = TcTypeParamCast(t, e, IsGenericParamCastable(t, sx))) return r;
        return TcInvalid();
    }
    if (sx->form == kFormTypeParam) {
        if (Node* r = TcTypeParamCast(t, e, IsGenericParamCastable(sx, t))) return r;
        return TcInvalid();
    }
    if (t->form < kFormReal && sx->form < kFormReal) return Cast(e, t);
    if (IsNil(e) && t->form == kFormInterface) return Cast(e, t);
    return TcInvalid();
}

Node* ExpandGenericCast(TypeRecord* t, Node* e) {
    Node* r = BuiltinTypeCast1(t, e);
    TypeRecord* s = NodeTypeOf(e);
    if (r || t->form > kFormInt64 || s->form > kFormInt64) return r;
    if (t->size != s->size) return Cast(e, t);
    Node* view = MakeField(e, 0, t);
    if (TcRoutineValue(t))
        view->valueFlags &= static_cast<std::uint8_t>(~kValYields);
    else
        view->valueFlags |= kValYields;
    return view;
}
