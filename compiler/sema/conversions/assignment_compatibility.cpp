// Assignment compatibility: every value that flows into a typed place is converted by the rules
// of the destination's form, in their order; a destination without rules, and a rule list that
// ends without a match, falls back to the general type compatibility and then to an implicit
// conversion operator. The yes-or-no family answers the same question without reports or nodes.

#include "assignment_compatibility.h"

#include <cstdint>

#include "class_casts.h"
#include "constant_expressions.h"
#include "designators.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "list_literals.h"
#include "lookup_services.h"
#include "options.h"
#include "real_types.h"
#include "string_conversions.h"
#include "string_pointer_operators.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// Each warning number is the reported number less 1000, so 13 is shown as x1013. The error numbers
// go through ErrId instead, which is given 176 for E2094.
constexpr int kAcWarnZeroToNil = 13;                         // x1013
constexpr int kAcWarnStringTruncated = 14;                   // x1014
constexpr int kAcWarnForVarPassed = 15;                      // x1015
constexpr int kAcWarnUntypedPointerIntf = 70;                // x1070
constexpr std::int32_t kAcMsgLocalRoutine = ErrId(176);      // E2094
constexpr std::int32_t kAcMsgLeftSide = ErrId(146);          // E2064
constexpr std::int32_t kAcMsgForVarAssigned = ErrId(163);    // E2081
constexpr std::int32_t kAcMsgConstantVarParam = ErrId(279);  // E2197

// These bits belong to different words: kAcOfObject and kAcAnonMethod are tested in a routine
// type's proc.routineFlags, kAcConstraintClass in a type parameter's param.flags.
constexpr std::uint32_t kAcOfObject = 0x10;
constexpr std::uint32_t kAcOverloadPending = 0x800;
constexpr std::uint32_t kAcAnonMethod = 0x8000000;
constexpr std::uint8_t kAcMethodRefInterface = 0x40;
constexpr std::uint32_t kAcConstraintClass = 4;

// The rules read a type's form and its form-specific fields through this record, but hand the type
// they were given to Cast and the compatibility calls, so the resulting node carries the type that
// was asked for.
TypeRecord* AcBase(TypeRecord* t) { return GenericOfInstance(t); }
std::uint8_t AcForm(TypeRecord* t) { return AcBase(t)->form; }

// The leaf test has to come first, because a leaf is judged by its symbol's kind and any other
// node by its own kind. e must not be null here; AcIsNilConst adds that test for callers that may
// have no expression.
bool AcIsConstant(Node* e) {
    if (IsSymbolLeaf(e)) return NodeSym(e)->kind == kSymConst;
    return e->kind == kNodeConst;
}

// A constant node holding 0 of form Integer, or of form Int64 where pointers exceed 4 bytes.
bool AcIsZeroConst(Node* e) {
    // Symbol leaves are turned away before the node's kind and type are read; AcIsZeroConstSym is
    // the variant that looks into the symbol.
    if (IsSymbolLeaf(e) || e->kind != kNodeConst || !e->type) return false;
    std::uint8_t f = e->type->form;
    if (f == kFormInteger) return e->ivalue == 0 || GetInt64Value(e) == 0;
    return f == kFormInt64 && StdType(kStdPointer)->size > 4 && GetInt64Value(e) == 0;
}

// The same test for a constant symbol, which is what overload resolution sees.
bool AcIsZeroConstSym(Node* e) {
    if (!e || !IsSymbolLeaf(e) || NodeSym(e)->kind != kSymConst) return AcIsZeroConst(e);
    Symbol* s = NodeSym(e);
    // A constant symbol without a type counts as untyped and therefore never as zero.
    std::uint8_t f = s->type ? s->type->form : static_cast<std::uint8_t>(kFormUntyped);
    if (f == kFormInteger) return static_cast<std::int32_t>(s->value) == 0;
    return f == kFormInt64 && StdType(kStdPointer)->size > 4 && s->value == 0;
}

// A null e answers false, so the yes-or-no rules can ask this when they were given types only.
bool AcIsNilConst(Node* e) { return e && AcIsConstant(e) && IsNil(e); }

// A pointer counts as untyped both when it has no base type and when its base type has the untyped
// form, so callers need not tell the two apart.
bool AcUntypedPointer(TypeRecord* t) {
    TypeRecord* p = AcBase(t);
    return p->form == kFormPointer && (!p->ptr.baseType || p->ptr.baseType->form == kFormUntyped);
}

// These are the forms AcPointer lets into an untyped pointer by a plain cast. Strings are not
// among them and take the general path through AcDefault.
bool AcIsReferenceForm(std::uint8_t f) {
    return f == kFormDynArray || f == kFormClass || f == kFormInterface || f == kFormClassRef;
}

bool AcIsStringLikeForm(std::uint8_t f) {
    return f == kFormAnsiChar || f == kFormWideChar || f == kFormShortString || f == kFormAnsiString ||
           f == kFormWideString || f == kFormUnicodeString;
}

// A type used as a value: a type symbol, a method-table symbol or a generic type reference.
bool AcIsTypeValue(Node* e) {
    // This separates the name T from a value of type T. Both can have the type parameter as their
    // type, but only the value may be cast to the parameter's class, and only the value may be
    // assigned to a place of type T.
    if (!e) return false;
    if (IsSymbolLeaf(e)) return NodeSym(e)->kind == kSymType || NodeSym(e)->kind == kSymClassVmt;
    return e->kind == kNodeGenericTypeRef;
}

// Every value of s lies within d's range.
bool AcWithin(TypeRecord* d, TypeRecord* s) { return IsNarrowingOrdType(d, s) != 0; }

// Null, whether from an absent hook or from the hook itself, means that no conversion operator
// applies. Nothing is reported here, so the caller is free to try its next rule.
Node* AcTryConversion(TypeRecord* d, Node* e) {
    if (!exprParserHooks.tryConversion) return nullptr;
    return exprParserHooks.tryConversion(d, HookInstantiate(NodeTypeOf(e)), e, 0);
}

// A compatible value comes back as the same node without a cast. Otherwise ImplicitConvert has the
// last word, and it also makes the report.
Node* AcDefault(TypeRecord* d, Node* e) {
    if (CompTypesNoError(d, NodeTypeOf(e))) return e;
    return ImplicitConvert(d, e);
}

Node* AcBoolean(TypeRecord* d, Node* e, TypeRecord* s) {
    if (AcForm(s) == kFormVariant) return Cast(e, d);
    if (AcForm(s) != kFormBoolean) return ImplicitConvert(d, e);
    // The cast comes before the range test, yet the test still uses s, the type before the cast.
    // Asking for the type of e at that point would look at the cast node and lose the source
    // range.
    if (d->ord.rangeMask != s->ord.rangeMask) e = Cast(e, d);
    if (!AcWithin(d, s)) return CheckBounds(e, d);
    return e;
}

Node* AcChar(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t sf = AcForm(s);
    if (sf == d->form) return AcWithin(d, s) ? e : CheckBounds(e, d);
    // Between the two character forms only a constant is cast; a variable of the other form needs
    // a conversion operator. The yes-or-no rule draws the same line.
    if ((sf == kFormAnsiChar || sf == kFormWideChar) && AcIsConstant(e)) return Cast(e, d);
    return ImplicitConvert(d, e);
}

// Climbs from a subrange to the enumeration it was cut from, so that two subranges of one
// enumeration compare equal. The walk stops at a type without a base or one that is its own base,
// which would otherwise loop forever.
TypeRecord* AcEnumBase(TypeRecord* t) {
    while (t->ord.baseType && t->ord.baseType != t) t = t->ord.baseType;
    return t;
}

Node* AcEnum(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t sf = AcForm(s);
    if (sf == kFormVariant) return Cast(e, d);
    if (sf != kFormEnum || AcEnumBase(s) != AcEnumBase(d)) return ImplicitConvert(d, e);
    if (AcWithin(d, s)) return Cast(e, d);
    // The bounds are checked while the value still has its source width. The size is then read
    // from the checked node, not from s, because CheckBounds may have returned a node of another
    // type.
    e = CheckBounds(e, d);
    return d->size == NodeTypeOf(e)->size ? e : Cast(e, d);
}

Node* AcInteger(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t sf = AcForm(s);
    if (sf == kFormInteger || sf == kFormInt64) {
        // For a 4-byte source and a destination of 0..255 in 1 byte, the range does not fit, so
        // the value is checked first and narrowed afterwards. In the reverse order the lost high
        // bytes could no longer be noticed.
        if (!AcWithin(d, s)) e = CheckBounds(e, d);
        TypeRecord* now = NodeTypeOf(e);
        if (d->size == now->size) return e;
        // Widening is always a Cast. Narrowing is a Cast only while the Q switch is on, and goes
        // through NarrowOrd otherwise.
        if (d->size >= now->size || compOptions.switches['Q' - 'A']) return Cast(e, d);
        return NarrowOrd(e, d);
    }
    if (sf == kFormVariant) {
        // A 32-bit unsigned destination goes through Int64, so no value is read as negative.
        if (d->ord.rangeMask == 0xE0 || d->ord.rangeMask == 0x2E0) e = Cast(e, StdType(kStdInt64));
        return Cast(e, d);
    }
    return ImplicitConvert(d, e);
}

Node* AcInt64(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t sf = AcForm(s);
    if (sf == kFormInteger || sf == kFormInt64) {
        if (!AcWithin(d, s)) e = CheckBounds(e, d);
        // Unlike AcInteger there is no narrowing branch: equal sizes pass as they are, after any
        // range check, and every other size is cast.
        return d->size == NodeTypeOf(e)->size ? e : Cast(e, d);
    }
    if (sf == kFormVariant) return Cast(e, d);
    return ImplicitConvert(d, e);
}

// PAnsiChar and PWideChar: string and character constants become the address of a
// zero-terminated array; zero-based character arrays their own address.
Node* AcCharPointer(TypeRecord* d, Node* e, TypeRecord* s, bool wide) {
    // Constants are handled before arrays because they have no variable whose address could be
    // taken; the cast functions supply the pointer.
    if (AcIsConstant(e) && AcIsStringLikeForm(AcForm(s))) return wide ? CastToPWChar(e) : CastToPChar(e);
    bool array = wide ? IsZeroBasedWCharArray(s) || IsCharPointerOf(s, kFormWideChar) : IsZeroBasedCharArray(s);
    // On the wide side IsCharPointerOf can set the flag for a source that is already a pointer.
    // The form test keeps the address of that pointer variable from being taken and sends it to
    // AcDefault instead.
    if (array && AcForm(s) != kFormPointer) return TakeVarAddressWithType(e, d);
    return AcDefault(d, e);
}

Node* AcPointer(TypeRecord* d, Node* e, TypeRecord* s) {
    // The literal 0 is accepted as nil with a warning. This precedes the rules on pointer types
    // because an integer source would match none of them.
    if (AcIsZeroConst(e)) {
        Warn(kAcWarnZeroToNil);
        return MakeNil();
    }
    TypeRecord* dp = AcBase(d);
    TypeRecord* sp = AcBase(s);
    TypeRecord* dt = dp->ptr.baseType;
    // Pointers to objects follow the inheritance of the objects they point to. A failed check
    // yields the error node with no further message from here.
    if (sp->form == kFormPointer && sp->ptr.baseType && dt && AcForm(sp->ptr.baseType) == kFormObject &&
        AcForm(dt) == kFormObject)
        return CheckIsDerived(sp->ptr.baseType, dt) ? e : ErrorNode();
    // Both character pointer branches return, so none of the rules below sees such a destination.
    if (IsCharPointerOf(dp, kFormAnsiChar)) return AcCharPointer(d, e, s, false);
    if (IsCharPointerOf(dp, kFormWideChar)) return AcCharPointer(d, e, s, true);
    if (sp->form == kFormVariant && CanCastFromVariant(d)) return Cast(e, d);
    if (!AcUntypedPointer(d) || !AcIsReferenceForm(sp->form)) return AcDefault(d, e);
    // A conversion operator takes precedence over the plain cast, so a class that defines its own
    // conversion to Pointer gets that one. The interface warning is therefore given only when no
    // operator applied.
    if (Node* r = AcTryConversion(d, e)) return r;
    if (sp->form == kFormInterface) Warn(kAcWarnUntypedPointerIntf);
    return Cast(e, d);
}

Node* AcDynArray(TypeRecord* d, Node* e, TypeRecord* s) {
    // A list literal without a type must be caught first, since only the destination can say what
    // its elements are.
    if (IsUntypedListLiteral(e)) return AssCompatDynArrayListLiteral(d, e);
    bool zero = AcIsZeroConst(e);
    // Zero and nil both become a null constant of the array's own type, but only zero earns the
    // warning.
    if (zero || AcIsNilConst(e)) {
        if (zero) Warn(kAcWarnZeroToNil);
        return MakeNull(d);
    }
    if (AcForm(s) == kFormVariant && CanCastFromVariant(d)) return Cast(e, d);
    return AcDefault(d, e);
}

bool AcTypeParamWithConstraint(TypeRecord* s, std::uint32_t constraint) {
    // The form has to be tested first, because the param fields are meaningful only for a type
    // parameter.
    return s->form == kFormTypeParam && (s->param.flags & constraint);
}

Node* AcClassOrObject(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t df = AcForm(d);
    std::uint8_t sf = AcForm(s);
    // A value whose type is a type parameter constrained to d or a descendant is cast to d. The
    // type parameter's name itself is excluded, as it is not an instance.
    if (sf == kFormTypeParam && !AcIsTypeValue(e) && IsDerived(s, d)) return Cast(e, d);
    // A class value is a reference and passes to an ancestor unchanged. An object is stored in
    // place, so the ancestor part is picked out with a field cast.
    if (sf == df && IsDerived(s, d)) return df == kFormObject ? MakeFieldCast(e, d) : e;
    if (df == kFormClass && AcIsNilConst(e)) return MakeNull(d);
    // As in AcPointer, an operator is tried before the untyped pointer is reinterpreted as a class
    // reference.
    if (df == kFormClass && AcUntypedPointer(s)) {
        if (Node* r = AcTryConversion(d, e)) return r;
        return Cast(e, d);
    }
    if (CompTypesNoError(d, s)) return Cast(e, d);
    return ImplicitConvert(d, e);
}

// A class reference declared with "type of" carries a negative metaclass marker.
bool AcTypeOfClassRef(TypeRecord* d) { return static_cast<std::int32_t>(AcBase(d)->ref.word) < 0; }

Node* AcClassRef(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t sf = AcForm(s);
    if (sf == kFormClassRef && IsDerived(s, d)) return e;
    if (AcIsNilConst(e)) return MakeNull(d);
    // Any pointer is accepted here, not only an untyped one, again with an operator taking
    // precedence over the cast.
    if (sf == kFormPointer) {
        if (Node* r = AcTryConversion(d, e)) return r;
        return Cast(e, d);
    }
    if (AcTypeOfClassRef(d) && (sf == kFormInterface || sf == kFormClass) && IsDerived(s, AcBase(d)->ref.classType))
        return Cast(e, d);
    if (sf == kFormTypeParam && (s->param.flags & kAcConstraintClass) && IsDerived(s, d)) {
        // A generic type reference is retyped in place rather than wrapped in a cast, so every
        // holder of this node sees the new type. A symbol leaf is returned untouched.
        if (!IsSymbolLeaf(e) && e->kind == kNodeGenericTypeRef) e->type = d;
        return e;
    }
    if (CompTypesNoError(d, s)) return Cast(e, d);
    return ImplicitConvert(d, e);
}

bool AcIsRoutineSymbol(Node* e) {
    // The range test relies on all routine kinds lying together between kSymProc and
    // kSymExternalProc; a kind added between them would count as a routine.
    return IsSymbolLeaf(e) && NodeSym(e)->kind >= kSymProc && NodeSym(e)->kind <= kSymExternalProc;
}

// Reports once and returns the error node. AssCompatEx passes that node on without a second
// message, so callers should not report again.
Node* AcIncompatible(TypeRecord* d, TypeRecord* s) {
    CompTypeError(d, s);
    return ErrorNode();
}

Node* AcProcedure(TypeRecord* d, Node* e, TypeRecord* s) {
    TypeRecord* dp = AcBase(d);
    std::uint8_t sf = AcForm(s);
    // A plain procedural type takes any untyped pointer. One marked of object takes only a
    // constant such as nil, because a single address cannot supply both the code and the instance.
    if (AcUntypedPointer(s) && (!(dp->proc.routineFlags & kAcOfObject) || AcIsConstant(e))) return Cast(e, d);
    if (CompTypesNoError(d, s)) {
        if (AcIsRoutineSymbol(e)) {
            // A routine symbol supplies just its code address, so the destination must be exactly
            // one pointer wide. A method pointer is larger and is refused.
            if (dp->size != StdType(kStdPointer)->size) return AcIncompatible(d, s);
            Symbol* routine = NodeSym(e);
            // A routine nested in another may use the variables of the enclosing call, and a bare
            // code address has no room for that frame.
            if (routine->level > 0) {
                Error(kAcMsgLocalRoutine, routine->name);
                return ErrorNode();
            }
            return TakeVarAddress(e);
        }
        if (dp->size != s->size) return AcIncompatible(d, s);
        if (AcIsConstant(e) && sf == kFormProcedure && (AcBase(s)->proc.routineFlags & kAcAnonMethod))
            return AcIncompatible(d, s);
        return e;
    }
    // A procedural source whose types CompProcTypes rejects ends in the error node, with no
    // message added here; any other source may still have a conversion operator.
    if (sf != kFormProcedure || CompProcTypes(d, s, 0)) return ImplicitConvert(d, e);
    return ErrorNode();
}

Node* AcShortString(TypeRecord* d, Node* e) {
    e = Stringize(e);
    if (e == ErrorNode()) return e;
    TypeRecord* now = NodeTypeOf(e);
    // A negative size means a destination without a fixed length, which takes any string. Values
    // that are not constant are never shortened here, since their length is unknown until run
    // time.
    if (d->size < 0 || !AcIsConstant(e) || d->size >= now->size) return e;
    // The size counts the length byte. A string[5] has size 6, so a constant whose type has size 9
    // is cut with a warning that names 5, the number of characters that fit.
    Warn(kAcWarnStringTruncated, static_cast<long>(d->size - 1));
    return Cast(e, d);
}

Node* AcInterface(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t sf = AcForm(s);
    if ((sf == kFormInterface && IsDerived(s, d)) || AcIsNilConst(e)) return e;
    if (sf == kFormTypeParam && (IsDerived(s, d) || SupportsInterface(s, d))) return MakeGenericCast(d, e);
    // The result for a class source is final: if the class cannot become this interface, no
    // conversion operator is tried afterwards.
    if (sf == kFormClass) return CastClassToInterface(e, d);
    if (sf == kFormVariant && CanCastFromVariant(d)) return Cast(e, d);
    // Routine values become method references through their own conversion.
    if (expressionHooks.convertToMethRef && IsMethodRefType(d)) return expressionHooks.convertToMethRef(d, e);
    return ImplicitConvert(d, e);
}

Node* AcVariant(TypeRecord* d, Node* e, TypeRecord* s) {
    std::uint8_t sf = AcForm(s);
    if (sf == kFormVariant) {
        // Only the step from another kind to variantKind 1 needs a cast; equal kinds and the
        // opposite direction pass unchanged.
        bool toOle = AcBase(d)->variant.variantKind == 1 && AcBase(s)->variant.variantKind != 1;
        return toOle ? Cast(e, d) : e;
    }
    if (!CanCastToVariant(s)) return AcDefault(d, e);
    // The source is brought into a form a Variant can hold before the cast: a real is normalized,
    // and a wide character becomes a Unicode string where that is the default string type.
    if (sf == kFormReal) e = NormalizeReal(e, s);
    if (sf == kFormWideChar && DefaultStringType()->form == kFormUnicodeString) e = UStringize(e, 1);
    return Cast(e, d);
}

// A constant of a nameless integer range (what a literal such as 5 is typed with) passed for a
// generic routine's type parameter is passed as an Integer, and the type argument inferred from it
// is Integer: kept in its own range, it would make the instance's parameter as narrow as the
// literal while the instance is named for the form's type, and a literal of another range would
// share that name.
Node* AcWidenConstantForTypeArg(TypeRecord* d, Node* e, int mode) {
    if (!(mode & kAssCompatInferring) || !d->param.owner || d->param.owner->form != kFormProcedure) return e;
    TypeRecord* t = NodeTypeOf(e);
    if (!t || t->form != kFormInteger || t->typeSym || !IsConstantNode(e)) return e;
    // A constant of 3000000000 lies above INT32_MAX and keeps its own type, since a cast to
    // Integer would change its value.
    if (t->ord.low < INT32_MIN || t->ord.high > INT32_MAX) return e;
    return Cast(e, StdType(kStdInteger));
}

Node* AcTypeParam(TypeRecord* d, Node* e, TypeRecord* s, int mode) {
    if (AcForm(s) == kFormTypeParam && AcIsTypeValue(e)) {
        CompTypeError(d, s);
        return e;
    }
    GenericCompat v{};
    // The verdict is reached on the original expression and then applied. Widening happens in
    // between and only for direct matches, so a conversion operator is still given the expression
    // as written.
    IsAssCompatToGenericParam(&v, d, s, e, mode);
    if (v.verdict == 1 || v.verdict == 2) e = AcWidenConstantForTypeArg(d, e, mode);
    return AssCompatToGenericParam(&v, d, e);
}

Node* AcByForm(TypeRecord* d, Node* e, TypeRecord* s, int mode) {
    // The destination's form alone picks the rule. s is passed beside e because AssCompatEx may
    // have instantiated it, so it can differ from the type stored in the node.
    switch (AcForm(d)) {
        case kFormBoolean: return AcBoolean(d, e, s);
        case kFormAnsiChar:
        case kFormWideChar: return AcChar(d, e, s);
        case kFormEnum: return AcEnum(d, e, s);
        case kFormInteger: return AcInteger(d, e, s);
        case kFormInt64: return AcInt64(d, e, s);
        case kFormPointer: return AcPointer(d, e, s);
        case kFormDynArray: return AcDynArray(d, e, s);
        case kFormClass:
        case kFormObject: return AcClassOrObject(d, e, s);
        case kFormClassRef: return AcClassRef(d, e, s);
        case kFormProcedure: return AcProcedure(d, e, s);
        case kFormReal: {
            std::uint8_t sf = AcForm(s);
            bool numeric = sf == kFormReal || sf == kFormInteger || sf == kFormInt64 || sf == kFormVariant;
            return numeric ? CastReal(e, d) : ImplicitConvert(d, e);
        }
        case kFormSet:
            if (IsUntypedListLiteral(e)) {
                // Turning the literal into a set gives it a new type, so s has to be read again
                // before the comparison.
                e = ListLiteralToSet(e);
                s = NodeTypeOf(e);
            }
            return CompTypesNoError(d, s) ? CastSet(e, d) : ImplicitConvert(d, e);
        case kFormShortString: return AcShortString(d, e);
        // The destination is passed along here because the code page is part of an AnsiString
        // type; the wide and Unicode conversions do not need it.
        case kFormAnsiString: return LStringizeWithCodePage(e, d, 1);
        case kFormWideString: return WStringize(e, 1);
        case kFormUnicodeString: return UStringize(e, 1);
        case kFormInterface: return AcInterface(d, e, s);
        case kFormArray: {
            std::uint8_t ef = AcBase(d)->arr.elementType->form;
            if (ef == kFormAnsiChar || ef == kFormWideChar) return CastToArrayOfChar(e, d);
            return AcDefault(d, e);
        }
        case kFormVariant: return AcVariant(d, e, s);
        case kFormTypeParam: return AcTypeParam(d, e, s, mode);
        default: return AcDefault(d, e);
    }
}

// ---- the yes-or-no answers ----------------------------------------------------------------------

// A constant symbol's value as a signed 64-bit number, by its type's signedness.
std::int64_t AcConstSymValue(Symbol* s) {
    if (s->type->form == kFormInt64) return static_cast<std::int64_t>(s->value);
    // The low 32 bits FFFFFFFF in hexadecimal read as -1 when bit 0x10 is set and as 4294967295
    // when it is not.
    if (s->type->ord.rangeMask & 0x10) return static_cast<std::int32_t>(s->value);
    return static_cast<std::uint32_t>(s->value);
}

bool AcIsConstSymLeaf(Node* e) {
    return e && IsSymbolLeaf(e) && NodeSym(e)->kind <= kSymTypedConst && (NodeValueFlags(e) & kValConstant);
}

int AcIsIntegerCompat(TypeRecord* d, Node* e) {
    // Without a constant symbol there is no value to test, so any integer fits by type alone; a
    // null e ends here too.
    if (!AcIsConstSymLeaf(e) || !NodeSym(e)->type) return 1;
    std::int64_t v = AcConstSymValue(NodeSym(e));
    // With bit 0x80 the bounds are compared as unsigned numbers. A high bound with its top bit set
    // would otherwise read as negative and reject ordinary values, while a constant of -1 turns
    // into 18446744073709551615 and fails against a high bound of 4294967295.
    if (d->ord.rangeMask & 0x80)
        return static_cast<std::uint64_t>(v) >= static_cast<std::uint64_t>(d->ord.low) &&
               static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(d->ord.high);
    return v >= d->ord.low && v <= d->ord.high;
}

bool AcConstOfStringForm(Node* e, bool symbolOnly) {
    if (!e) return false;
    // With symbolOnly set, a constant node does not count and only a declared constant does.
    // AcPointerCompat asks for this with wide character pointers.
    bool constant = IsSymbolLeaf(e) ? NodeSym(e)->kind == kSymConst : (!symbolOnly && e->kind == kNodeConst);
    TypeRecord* t = NodeTypeOf(e);
    return constant && t && AcIsStringLikeForm(AcForm(t));
}

int AcPointerCompat(TypeRecord* d, TypeRecord* s, Node* e) {
    if (e && IsSymbolLeaf(e) && AcIsZeroConstSym(e)) return 1;
    TypeRecord* dp = AcBase(d);
    TypeRecord* sp = AcBase(s);
    // Follows the object rule of AcPointer, but asks IsDerived instead of CheckIsDerived so that a
    // refusal stays silent.
    if (sp->form == kFormPointer && sp->ptr.baseType && dp->ptr.baseType && AcForm(sp->ptr.baseType) == kFormObject &&
        AcForm(dp->ptr.baseType) == kFormObject)
        return IsDerived(sp->ptr.baseType, dp->ptr.baseType);
    if (IsCharPointerOf(dp, kFormAnsiChar) && (AcConstOfStringForm(e, false) || IsZeroBasedCharArray(s))) return 1;
    if (IsCharPointerOf(dp, kFormWideChar) && (AcConstOfStringForm(e, true) || IsZeroBasedWCharArray(s))) return 1;
    if (AcUntypedPointer(d) && AcIsReferenceForm(sp->form)) return 1;
    return CompTypesNoError(d, s);
}

int AcStructCompat(TypeRecord* d, TypeRecord* s, Node* e) {
    std::uint8_t df = AcForm(d), sf = AcForm(s);
    // With a null e the type parameter is taken to stand for a value.
    bool typeParam = sf == kFormTypeParam && !AcIsTypeValue(e);
    if (df == kFormClass && typeParam && AcTypeParamWithConstraint(s, kAcConstraintClass)) return 1;
    if ((sf == df || typeParam) && IsDerived(s, d)) return 1;
    if (AcIsNilConst(e) && (sf == kFormUntyped || sf == kFormPointer)) return 1;
    return df == kFormClass && AcUntypedPointer(s);
}

TypeRecord* AcResultTypeIfRoutine(TypeRecord* d, TypeRecord* s) {
    // A routine used where no procedural type is wanted is judged by what it returns. One without
    // a result type keeps its own type, and the rules then judge that.
    if (AcForm(d) == kFormProcedure || AcForm(s) != kFormProcedure) return s;
    TypeRecord* r = ExprGetProcResultType(s);
    return r ? r : s;
}

// Answers in the order of the destination's form as AcByForm does, but builds no nodes and gives
// no warnings. Several callers have types only, so e may be null, and rules that depend on a
// constant must allow for that.
int AcIsAssCompatRows(TypeRecord* d, TypeRecord* s, Node* e) {
    std::uint8_t sf = AcForm(s);
    switch (AcForm(d)) {
        case kFormBoolean: return sf == kFormBoolean || sf == kFormVariant;
        case kFormAnsiChar:
        case kFormWideChar: {
            if (sf == d->form) return 1;
            if (!e || !AcIsConstant(e)) return 0;
            return sf == kFormAnsiChar || sf == kFormWideChar;
        }
        case kFormEnum: return (sf == kFormEnum && AcEnumBase(s) == AcEnumBase(d)) || sf == kFormVariant;
        case kFormInteger:
            if (sf == kFormInteger || sf == kFormInt64) return AcIsIntegerCompat(d, e);
            return sf == kFormVariant;
        case kFormInt64: return sf == kFormInt64 || sf == kFormInteger || sf == kFormVariant;
        case kFormReal: return sf == kFormReal || sf == kFormInteger || sf == kFormInt64 || sf == kFormVariant;
        case kFormPointer: return AcPointerCompat(d, s, e);
        case kFormDynArray:
            if (IsUntypedListLiteral(e)) return IsAssCompatDynArrayListLiteral(d, e);
            if (e && ((AcIsNilConst(e) && sf == kFormPointer) || (IsSymbolLeaf(e) && AcIsZeroConstSym(e)))) return 1;
            return CompTypesNoError(d, s);
        case kFormClass:
        case kFormObject:
        case kFormHelper: return AcStructCompat(d, s, e);
        case kFormClassRef:
            if (sf == kFormClassRef && IsDerived(s, d)) return 1;
            if (AcIsNilConst(e) && (sf == kFormUntyped || sf == kFormPointer)) return 1;
            if (sf == kFormPointer) return 1;
            if (sf == kFormTypeParam && (s->param.flags & kAcConstraintClass) && IsDerived(s, d)) return 1;
            // A class reference of the "type of" kind also accepts whatever its class type would
            // accept, so the question is asked again for that type.
            if (AcTypeOfClassRef(d)) return IsAssCompat(AcBase(d)->ref.classType, s, e);
            return 0;
        case kFormProcedure:
            if (AcUntypedPointer(s) && (!(AcBase(d)->proc.routineFlags & kAcOfObject) || (e && AcIsConstant(e))))
                return 1;
            return CompTypesNoError(d, s);
        case kFormSet: {
            if (sf == kFormVariant) return 1;
            if (sf != kFormSet) return 0;
            TypeRecord* de = AcBase(d)->set.elementType;
            TypeRecord* se = AcBase(s)->set.elementType;
            // A set without an element type, on either side, matches every other set. With both
            // known, subranges are first taken back to their base types.
            if (!de || !se) return 1;
            return CompTypesNoError(AcEnumBase(de), AcEnumBase(se));
        }
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString: return sf == kFormVariant || StringLike(s);
        case kFormInterface:
            if (sf == kFormInterface && IsDerived(s, d)) return 1;
            if (sf == kFormPointer && AcIsNilConst(e)) return 1;
            if (sf == kFormTypeParam && (IsDerived(s, d) || SupportsInterface(s, d))) return 1;
            if (e && sf == kFormClass && CanCastClassToInterface(s, d, nullptr)) return 1;
            return sf == kFormVariant && CanCastFromVariant(d);
        case kFormArray: {
            TypeRecord* da = AcBase(d);
            std::uint8_t ef = da->arr.elementType->form;
            if ((ef == kFormAnsiChar || ef == kFormWideChar) && e && IsSymbolLeaf(e) && NodeSym(e)->kind == kSymConst &&
                StringLike(s))
                return 1;
            // A negative size marks an array without fixed bounds. It accepts a dynamic or fixed
            // array with identical elements, and also one value of the element type. For dynamic
            // arrays the element type is the one held in dyn.arrayType.
            if (da->size < 0) {
                TypeRecord* se = nullptr;
                if (sf == kFormDynArray) se = AcBase(s)->dyn.arrayType;
                if (sf == kFormArray) se = AcBase(s)->arr.elementType;
                if (se && IdenticalTypes(se, da->arr.elementType)) return 1;
                if (IdenticalTypes(s, da->arr.elementType)) return 1;
            }
            return IdenticalTypes(d, s);
        }
        case kFormVariant: return CanCastToVariant(s);
        case kFormTypeParam: {
            if (sf == kFormTypeParam && AcIsTypeValue(e)) return 0;
            // The verdict is dropped, as only yes or no is wanted, and mode 0 means that no type
            // argument is being inferred.
            GenericCompat v{};
            return IsAssCompatToGenericParam(&v, d, s, e, 0);
        }
        default: return CompTypesNoError(d, s);
    }
}

// Whether the type parameter is one of the routine being compiled or of a routine around it.
bool AcParamOfRoutineInScope(const TypeRecord* d) {
    const TypeRecord* owner = d->param.owner;
    if (!owner || owner->form != kFormProcedure) return false;
    // Walks outward from the current scope, so a parameter of an enclosing generic routine is
    // found from within a nested one.
    for (const Scope* scope = symtabState.curScope; scope; scope = scope->outer)
        if (scope->owner && scope->owner->type == owner) return true;
    return false;
}

// Type parameters owned by generic routines (not of object, a method or class method, unnamed).
bool AcOwnedByGenericRoutine(TypeRecord* t) {
    TypeRecord* owner = t->param.owner;
    return owner && owner->form == kFormProcedure && !(owner->proc.routineFlags & kAcOfObject) &&
           (owner->proc.routineFlags & 5) && !owner->typeSym;
}

}  // namespace

Node* MakeNil() { return MakeNull(StdType(kStdPointer)); }

Node* MakeNull(TypeRecord* t) {
    Node* n = MakeConstNode(t, nullptr);
    // The flags are assigned as a whole rather than added, so nothing set by MakeConstNode
    // remains. A null built this way is a constant that yields a value.
    n->valueFlags = kValYields | kValConstant;
    return n;
}

Node* ImplicitConvert(TypeRecord* d, Node* e) {
    // This is the last step of the conversion rules: either an operator supplies the node, or the
    // mismatch is reported here.
    if (Node* r = AcTryConversion(d, e)) return r;
    // The message names a real type, not the void of an untyped list.
    if (IsUntypedListLiteral(e)) {
        TypeRecord* dt = HookInstantiate(d);
        // An empty literal bound for a dynamic array becomes that array's null, and any other
        // literal becomes a set, so NodeTypeOf below has a type worth naming.
        e = dt && dt->form == kFormDynArray && !e->op1 ? MakeNull(d) : ListLiteralToSet(e);
    }
    CompTypeError(d, NodeTypeOf(e));
    // With an error type as the destination the expression is kept, so that one bad declaration
    // does not spoil it as well.
    return d == errorType ? e : ErrorNode();
}

Node* AssCompatEx(TypeRecord* d, Node* e, int mode) {
    TypeRecord* s = NodeTypeOf(e);
    // Error types and error nodes leave silently before any rule runs, since their cause has been
    // reported already; reaching the rules would produce follow-up messages.
    if (d == errorType) return e;
    if (e == ErrorNode() || !s || s == errorType) return ErrorNode();
    // While a type section is being processed the types stay as they are, and the rules then work
    // on uninstantiated records.
    if (!symtabState.typeSectionState) {
        d = HookInstantiate(d);
        s = HookInstantiate(s);
    }
    return AcByForm(d, e, s, mode);
}

Node* AssCompat(TypeRecord* d, Node* e) { return AssCompatEx(d, e, 0); }

int IsAssCompat2(TypeRecord* d, TypeRecord* s, Node* e) {
    if (!d || !s) return 0;
    s = AcResultTypeIfRoutine(d, s);
    // The built-in rules come first and conversion operators are consulted only after a refusal,
    // the same precedence AcDefault uses.
    if (AcIsAssCompatRows(d, s, e)) return 1;
    return expressionHooks.hasImplicitConversion && expressionHooks.hasImplicitConversion(d, s) ? 1 : 0;
}

// The routine's result type is taken here and once more in IsAssCompat2, so a function that
// returns a function is judged by the innermost of the two results.
int IsAssCompat(TypeRecord* d, TypeRecord* s, Node* e) { return IsAssCompat2(d, AcResultTypeIfRoutine(d, s), e); }

int IdenticalTypes(TypeRecord* a, TypeRecord* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    // The name must exist before it is compared; otherwise any two nameless types would count as
    // identical because both symbols are null.
    if (a->typeSym && a->typeSym == b->typeSym) return 1;
    if (a->form == kFormTypeParam && b->form == kFormTypeParam && AcOwnedByGenericRoutine(a) &&
        AcOwnedByGenericRoutine(b))
        return typeCheckServices.identicalGenericMethodParam ? typeCheckServices.identicalGenericMethodParam(a, b) : 0;
    // Instances of generics can have separate records for the same type arguments, so they are
    // compared by structure through the service. Without it they count as different.
    if ((IsGenericShaped(a) || IsGenericShaped(b)) && typeCheckServices.identicalInstantiatedTypes)
        return typeCheckServices.identicalInstantiatedTypes(a, b, nullptr, nullptr);
    return 0;
}

int IsAssCompatToGenericParam(GenericCompat* v, TypeRecord* d, TypeRecord* s, Node* e, int mode) {
    // Verdict 1 means the same parameter, 2 a derived type or one the constraints admit, 4 a
    // conversion operator and 0 no match. v is reset first, so a caller may reuse it.
    v->verdict = 0;
    v->conversionOperator = nullptr;
    if (d->form != kFormTypeParam || !d->param.owner) return 0;
    if (s->form == kFormTypeParam) {
        if (IdenticalTypes(d, s))
            v->verdict = 1;
        else if (IsDerived(s, d))
            v->verdict = 2;
    } else if (expressionHooks.constraintRating) {
        int rating = expressionHooks.constraintRating(s, d, e, mode);
        // While inferring, the bare rating does not settle a parameter of the routine being
        // compiled or of one around it: that parameter stands for an argument not yet known.
        if (rating > 1 || (rating == 1 && (mode & kAssCompatInferring) && !AcParamOfRoutineInScope(d))) v->verdict = 2;
    }
    // An operator is considered only when nothing matched directly, so it can never displace
    // verdict 1 or 2.
    if (v->verdict == 0 && expressionHooks.hasImplicitConversion && expressionHooks.hasImplicitConversion(d, s))
        v->verdict = 4;
    return v->verdict != 0;
}

Node* AssCompatToGenericParam(GenericCompat* v, TypeRecord* d, Node* e) {
    // Acts on the verdict left by IsAssCompatToGenericParam, which must have run on the same v for
    // the same destination.
    switch (v->verdict) {
        case 0: return AcIncompatible(d, NodeTypeOf(e));
        case 3: return Cast(e, d);
        case 4: {
            // The verdict says only that an operator exists between the types. The conversion of
            // this expression can still yield nothing, and is then reported as a mismatch.
            Node* r = AcTryConversion(d, e);
            return r ? r : AcIncompatible(d, NodeTypeOf(e));
        }
        case 1:
        case 2: {
            TypeRecord* t = NodeTypeOf(e);
            // Real values are normalized even on a direct match; everything else passes unchanged.
            return t && t->form == kFormReal ? NormalizeRealForTypeArg(e, t) : e;
        }
        default: return e;
    }
}

namespace {

// The bottom of a designator: through field access, indirection and elements to their base.
Node* AcDesignatorBottom(Node* e, bool throughSequence, bool throughGenericMember) {
    for (;;) {
        if (IsSymbolLeaf(e)) return e;
        // The range covers every kind from kNodeField to kNodeElement, whose base is in op2, while
        // kNodeElementVarSize keeps it in op1. For rec.list[i] the walk ends at rec. A missing
        // operand stops it, so the result need not be a symbol.
        if (e->kind >= kNodeField && e->kind <= kNodeElement && e->op2)
            e = e->op2;
        else if (e->kind == kNodeElementVarSize && e->op1)
            e = e->op1;
        else if (throughSequence && e->kind == kNodeSeq && e->op2)
            e = e->op2;
        else if (throughGenericMember && e->kind == kNodeGenericMember && e->op1) {
            e = e->op1;
            // The object of a generic member may be wrapped in an address-of node, which is taken
            // off so that the walk can go on from the variable itself.
            if (!IsSymbolLeaf(e) && e->kind == kNodeAddressOf && e->op1) e = e->op1;
        } else
            return e;
    }
}

// An ordinal variable whose assignable flag was taken away: a for-loop control variable, marked
// so by the loop statement while its body is parsed.
bool AcIsLoopVariable(Node* bottom) {
    std::uint8_t kind = bottom->kind;
    // A variable that is still assignable cannot be a running loop's control variable, so this
    // flag is what tells the two apart.
    if (NodeValueFlags(bottom) & kValAssignable) return false;
    if (kind != kSymVar && kind != kSymClassVarStorage) return false;
    TypeRecord* t = NodeTypeOf(bottom);
    // The comparison relies on the ordinal forms being numbered up to kFormInteger; a form placed
    // before it would be taken for one that can control a loop.
    return t && t->form <= kFormInteger;
}

}  // namespace

void NotAssignable(Node* e) {
    // The walk goes through sequences but not generic members; NotVarPassable chooses the
    // opposite. Only the wording of the report depends on where it ends, as the target has already
    // been refused by the caller.
    Node* bottom = AcDesignatorBottom(e, true, false);
    if (AcIsLoopVariable(bottom))
        Error(kAcMsgForVarAssigned, NodeSym(bottom)->name);
    else
        Error(kAcMsgLeftSide);
}

void NotVarPassable(Node* e) {
    Node* bottom = AcDesignatorBottom(e, false, true);
    // A loop variable passed by reference draws only a warning that names it, so compilation goes
    // on, whereas assigning to it in NotAssignable is an error. Anything else that cannot be
    // passed is an error here too.
    if (AcIsLoopVariable(bottom))
        Warn(kAcWarnForVarPassed, NodeSym(bottom)->name);
    else
        Error(kAcMsgConstantVarParam);
}
