// Checks of type arguments against the constraints of the parameters they are given for.

#include "generic_constraint_checks.h"

#include "assignment_compatibility.h"
#include "call_hooks.h"
#include "class_casts.h"
#include "declaration_types.h"
#include "display_names.h"
#include "expression_hooks.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "generic_type_args.h"
#include "memory.h"
#include "reference_constraints.h"
#include "string_buffers.h"
#include "symbol.h"
#include "temporary_type_lists.h"
#include "tree_nodes.h"
#include "type_queries.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// The form a constraint judges an argument by: an instance's is its generic type's.
std::uint8_t GccForm(const TypeRecord* t) {
    // An instance of a generic class is thus judged as a class. Without a generic type the
    // instance keeps its own form.
    if (t->form == kFormInstantiated && t->gen.genericType) return t->gen.genericType->form;
    return t->form;
}

bool GccVoidPointer(const TypeRecord* t) {
    return t->form == kFormPointer && (!t->ptr.baseType || t->ptr.baseType->form == kFormUntyped);
}

// An untyped pointer, or the nil constant itself, meets every reference constraint.
bool GccNilLike(const TypeRecord* arg, const Node* argExpr) {
    // With no argument expression, as when only types are checked, just an untyped pointer counts.
    return GccVoidPointer(arg) || (argExpr && IsNil(argExpr));
}

bool GccIsTypeParam(const TypeRecord* t) { return t->form == kFormTypeParam; }

bool GccRecordForm(std::uint8_t form) {
    // Ordinals and reals count as value types along with records. A form not listed fails the
    // record constraint.
    switch (form) {
        case kFormBoolean:
        case kFormAnsiChar:
        case kFormWideChar:
        case kFormEnum:
        case kFormInteger:
        case kFormInt64:
        case kFormReal:
        case kFormRecord:
        case kFormObject: return true;
        default: return false;
    }
}

bool GccHasMembers(std::uint8_t form) {
    return form == kFormClass || form == kFormInterface || form == kFormRecord || form == kFormObject ||
           form == kFormHelper;
}

bool GccHasConstraints(const TypeRecord* param) {
    // Decides whether a check without failures ends as kConstraintMet or as kConstraintNone.
    return (param->param.flags & (kTypeParamClassFlag | kTypeParamRecordFlag | kTypeParamCtorFlag)) ||
           param->param.constraints;
}

const char* GccParamName(const TypeRecord* param) { return param->typeSym ? param->typeSym->name : ""; }

bool GccMeetsConstructor(TypeRecord* arg) {
    // A type parameter has no constructor to search for yet, so its own constructor constraint is
    // taken as the promise of one.
    if (GccIsTypeParam(arg)) return (arg->param.flags & kTypeParamCtorFlag) != 0;
    // Forms without members, such as integers, have nothing to look up and pass.
    if (!GccHasMembers(GccForm(arg))) return true;
    return FindPublicParameterlessConstructor(arg, nullptr) != nullptr;
}

// The constraint type a listed one stands for under the instantiation's arguments; null when a
// parameter has no argument.
TypeRecord* GccEffectiveConstraint(TypeRecord* c, TypeList* args) {
    if (!c) return nullptr;
    // For <T; U: T> given <TBase, TDerived>, the T listed for U becomes TBase. Other constraints
    // may still mention parameters in their own arguments, which the call below fills in.
    if (GccIsTypeParam(c))
        return c->typeSym ? GetNthGenericTypeArgInList(args, GetGenericParamIndex(c->typeSym)) : nullptr;
    return InstantiateOpenConstructedConstraint(c, args);
}

// The arguments of a type parameter's owner; an owner without arguments is seen from inside its
// own definition, with its parameters standing for themselves.
TypeList* GccOwnerArgs(TypeRecord* typeParam) {
    TypeRecord* owner = typeParam->param.owner;
    // The gen fields are read only for forms that can be generic.
    if (!owner || (owner->form != kFormInstantiated && !possibleGenericType[owner->form])) return nullptr;
    if (owner->gen.typeArgs) return owner->gen.typeArgs;
    // For TBox<T> without arguments this gives the list {T}, so a constraint that names a sibling
    // parameter resolves to that parameter.
    TypeList* head = nullptr;
    TypeList** tail = &head;
    for (Symbol* p = owner->gen.typeParams; p; p = p->next) {
        *tail = NewTempTypeList(p->type, nullptr);
        tail = &(*tail)->next;
    }
    return head;
}

int GccConstraintRating(TypeRecord* type, TypeRecord* typeParam, Node* argExpr, int mode) {
    // Anything other than a type parameter counts as violated here, whereas the two rating
    // functions below would answer kConstraintNone.
    if (!type || !typeParam || !GccIsTypeParam(typeParam)) return kConstraintViolated;
    TypeList* args = GccOwnerArgs(typeParam);
    // The low bit of mode picks the inference rules, which judge the type as an argument;
    // otherwise the stricter rules for a value apply.
    return (mode & 1) ? CompatToParamConstraintInference(typeParam, type, args, argExpr)
                      : CompatToParamConstraint(typeParam, type, args, argExpr);
}

int GccCheckValidTypeArg(TypeRecord* typeParam, TypeRecord* typeArg, TypeList* typeArgs, int report) {
    return report ? CheckValidTypeArg(typeParam, typeArg, typeArgs)
                  : CheckValidTypeArgNoError(typeParam, typeArg, typeArgs);
}

// A type with members whose declaration is still being parsed (or only declared forward).
bool GccStillDeclared(const TypeRecord* t) {
    // The form is tested first because the st flags are meaningful only for types with members.
    return GccHasMembers(t->form) && (t->st.typeFlags & (kTypeIncomplete | kTypeOpen));
}

bool GccOpenArg(const TypeRecord* t) {
    // Instances and already instantiated types need different queries to tell whether they are
    // open.
    return t && (t->form == kFormInstantiated ? IsOpenGenericInstType(t) : IsOpenInstantiatedType(t));
}

bool GccCarriesGenerics(const TypeRecord* t) {
    return t &&
           (t->form == kFormInstantiated || (possibleGenericType[t->form] && (t->gen.typeParams || t->gen.typeArgs)));
}

// The reference a VerifyGenericConstraint is asked about: an open instance, a generic definition,
// or a type declared in generic code.
bool GccVerifiable(const TypeRecord* t) {
    if (!t) return false;
    if (t->form == kFormInstantiated) return IsOpenGenericInstType(t) != 0;
    if (possibleGenericType[t->form] && t->gen.typeParams && !t->gen.typeArgs) return true;
    // A type with no parameters of its own still qualifies when the type around it carries
    // generics.
    return GccCarriesGenerics(t->outerType);
}

}  // namespace

// Tests the flag constraints first, then the listed types. When reporting, it goes on after a
// failure so that each broken constraint gets its message; otherwise it returns at the first one.
// The result separates a parameter without constraints (kConstraintNone) from one whose
// constraints hold (kConstraintMet).
int CheckTypeConstraint(TypeRecord* param, TypeRecord* arg, TypeList* args, Node* argExpr, int report) {
    if (param == arg) return kConstraintMet;
    if (!param || !GccIsTypeParam(param)) return kConstraintNone;
    // An argument that is already in error has been reported.
    if (!arg || arg == errorType) return GccHasConstraints(param) ? kConstraintMet : kConstraintNone;
    const char* name = GccParamName(param);
    bool failed = false;
    // Returns true only when not reporting, so each "&& fail(...)" below leaves at once in a
    // silent check. When reporting it returns false, the checks go on, and failed is remembered
    // for the end: an argument that is neither a class nor supports a required interface gets two
    // messages from one call.
    auto fail = [&](std::int32_t id, TypeRecord* type) {
        failed = true;
        if (report) ConstriantError(id, name, type);
        return !report;
    };
    std::uint8_t form = GccForm(arg);
    // Narrower than GccNilLike: the type must be an untyped pointer and the expression must be nil
    // as well.
    bool untypedNil = GccVoidPointer(arg) && argExpr && IsNil(argExpr);
    if (form == kFormUntyped && fail(kMsgUntypedTypeArgument, nullptr)) return kConstraintViolated;
    std::uint32_t flags = param->param.flags;
    if (flags & kTypeParamClassFlag) {
        // A type parameter given as the argument passes through its own class constraint or an
        // instance constraint.
        bool met = form == kFormClass || untypedNil ||
                   (GccIsTypeParam(arg) && ((arg->param.flags & kTypeParamClassFlag) || HasInstanceConstraint(arg)));
        if (!met && fail(kMsgMustBeClass, nullptr)) return kConstraintViolated;
    }
    if (flags & kTypeParamRecordFlag) {
        bool met = GccRecordForm(form) || (GccIsTypeParam(arg) && (arg->param.flags & kTypeParamRecordFlag));
        if (!met && fail(kMsgMustBeValueType, nullptr)) return kConstraintViolated;
    }
    // The mask makes this test run only when the constructor flag stands without the record flag;
    // with both set it is skipped.
    if ((flags & (kTypeParamRecordFlag | kTypeParamCtorFlag)) == kTypeParamCtorFlag && !GccMeetsConstructor(arg) &&
        fail(kMsgMustHaveConstructor, nullptr))
        return kConstraintViolated;
    for (TypeList* c = param->param.constraints; c; c = c->next) {
        TypeRecord* target = GccEffectiveConstraint(c->type, args);
        // A constraint on a parameter that has no argument yet is not held against this one.
        if (!target) continue;
        switch (GccForm(target)) {
            case kFormClass:
            case kFormRecord:
            case kFormObject:
            case kFormHelper:
                if (!GccNilLike(arg, argExpr) && !IsDerived(arg, target) && fail(kMsgNotCompatibleWithType, target))
                    return kConstraintViolated;
                break;
            case kFormClassRef:
                // The argument has to be a class reference itself before derivation is asked
                // about.
                if (!GccNilLike(arg, argExpr) && !(form == kFormClassRef && IsDerived(arg, target)) &&
                    fail(kMsgNotCompatibleWithType, target))
                    return kConstraintViolated;
                break;
            case kFormInterface:
                if (!GccNilLike(arg, argExpr) && !SupportsInterface(arg, target) &&
                    fail(kMsgMustSupportInterface, target))
                    return kConstraintViolated;
                break;
            case kFormTypeParam:
                // The target is still an open parameter, so nothing but that same parameter is
                // known to match it.
                if (arg != target && fail(kMsgNotCompatibleWithType, target)) return kConstraintViolated;
                break;
            default:
                if (!IdenticalTypes(arg, target) && fail(kMsgNotCompatibleWithType, target)) return kConstraintViolated;
                break;
        }
    }
    if (failed) return kConstraintViolated;
    return GccHasConstraints(param) ? kConstraintMet : kConstraintNone;
}

bool CheckValidTypeArg(TypeRecord* param, TypeRecord* arg, TypeList* args) {
    // kConstraintNone is valid too. The comparison relies on kConstraintViolated being the lowest
    // result.
    return CheckTypeConstraint(param, arg, args, nullptr, 1) > kConstraintViolated;
}

bool CheckValidTypeArgNoError(TypeRecord* param, TypeRecord* arg, TypeList* args) {
    return CheckTypeConstraint(param, arg, args, nullptr, 0) > kConstraintViolated;
}

// Uses the silent form of the argument check, passing the expression along so that nil can be
// recognised.
int CompatToParamConstraintInference(TypeRecord* param, TypeRecord* arg, TypeList* args, Node* argExpr) {
    return CheckTypeConstraint(param, arg, args, argExpr, 0);
}

// Rates a value against a parameter whose real type is not known yet, so it is stricter than
// CheckTypeConstraint. For T: class, an argument of a class type is met there but violated here,
// where only nil or an untyped pointer passes. It reports nothing and stops at the first failure.
int CompatToParamConstraint(TypeRecord* param, TypeRecord* arg, TypeList* args, Node* argExpr) {
    if (param == arg) return kConstraintMet;
    if (!param || !GccIsTypeParam(param)) return kConstraintNone;
    // A missing argument type is a violation here, while CheckTypeConstraint lets it pass as
    // already reported.
    if (!arg || arg->form == kFormUntyped) return kConstraintViolated;
    std::uint8_t form = GccForm(arg);
    bool nilLike = GccNilLike(arg, argExpr);
    std::uint32_t flags = param->param.flags;
    // A value of a class or of another type parameter may not be what the argument will be.
    if ((flags & kTypeParamClassFlag) && !(GccVoidPointer(arg) || (form == kFormPointer && argExpr && IsNil(argExpr))))
        return kConstraintViolated;
    if ((flags & kTypeParamRecordFlag) && !GccRecordForm(form)) return kConstraintViolated;
    if ((flags & (kTypeParamRecordFlag | kTypeParamCtorFlag)) == kTypeParamCtorFlag && !GccMeetsConstructor(arg))
        return kConstraintViolated;
    for (TypeList* c = param->param.constraints; c; c = c->next) {
        TypeRecord* target = GccEffectiveConstraint(c->type, args);
        if (!target) continue;
        bool met;
        switch (GccForm(target)) {
            case kFormClass:
            case kFormRecord:
            case kFormObject:
            case kFormHelper: met = nilLike; break;
            case kFormClassRef: met = nilLike || (form == kFormClassRef && IsDerived(arg, target)); break;
            case kFormInterface: met = nilLike || SupportsInterface(arg, target); break;
            // Even the same parameter as the target fails here, unlike in CheckTypeConstraint;
            // only param itself was accepted at the top.
            case kFormTypeParam: met = false; break;
            default: met = IdenticalTypes(arg, target) != 0; break;
        }
        if (!met) return kConstraintViolated;
    }
    return GccHasConstraints(param) ? kConstraintMet : kConstraintNone;
}

void ConstriantError(std::int32_t id, const char* paramName, TypeRecord* type) {
    char storage[256];
    StrBuf sb;
    StrBufInitTemp(&sb, &ExprAllocator, storage, sizeof storage);
    // The message id must fit the call: with a type the text takes two arguments, without one just
    // the parameter name.
    if (type) {
        AppendTypeName(&sb, type);
        Error(id, paramName, sb.data);
    } else {
        Error(id, paramName);
    }
    // Freed only after Error has used sb.data.
    StrBufFree(&sb);
}

void GenericTypeTooLargeError(std::int32_t id, TypeRecord* type) {
    char storage[256];
    StrBuf sb;
    StrBufInitTemp(&sb, &ExprAllocator, storage, sizeof storage);
    AppendTypeName(&sb, type);
    Error(id, sb.data);
    StrBufFree(&sb);
}

// Checks the arguments of a generic reference against its definition's parameters, with messages.
// A failure does not end the loops, so each bad argument is reported.
bool VerifyGenericConstraint(Symbol* typeSymbol, TypeList* args) {
    TypeRecord* t = typeSymbol ? typeSymbol->type : nullptr;
    // Nothing generic to check: refusing would drop the reference without a diagnostic.
    if (!GccVerifiable(t)) return true;
    TypeRecord* g = t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
    if (!possibleGenericType[g->form]) return true;
    // Both lists begin with the parameters of the enclosing types, which are skipped. With one
    // outer and one inner parameter k is 1, so for <Integer, String> only String is checked here.
    // The full list is still passed on, since an inner constraint may name an outer parameter.
    std::int32_t k = CountTotalGenericParams(g->outerType);
    bool ok = true;
    // While the generic is still being declared, each open argument is refused as a recursive use.
    if (GccStillDeclared(g)) {
        for (TypeList* a = args; a; a = a->next) {
            if (!GccOpenArg(a->type)) continue;
            ErrorWithTypeSym(kMsgRecursiveGenericUse, typeSymbol);
            ok = false;
        }
    }
    Symbol* p = SkipParamList(g->gen.typeParams, k);
    TypeList* a = SkipTypeArgList(args, k);
    for (; p && a; p = p->next, a = a->next)
        if (!CheckValidTypeArg(p->type, a->type, args)) ok = false;
    return ok;
}

TypeRecord* InstantiateOpenConstructedConstraint(TypeRecord* constraintType, TypeList* args) {
    TypeRecord* c = constraintType;
    bool instance = c && (c->form == kFormInstantiated || (possibleGenericType[c->form] && c->gen.typeArgs));
    // A constraint that is no instance, or has no open arguments, is returned as it is.
    if (!instance || !c->gen.genericType || !IsOpenConstructedGenericTypeArgs(c->gen.typeArgs)) return c;
    // Works on a copy so that the declared constraint keeps its parameters for the next
    // instantiation. With T given as Integer, IComparer<T> yields IComparer<Integer>.
    TypeList* copy = CloneTypeList(c->gen.typeArgs);
    for (TypeList* e = copy; e; e = e->next) {
        TypeRecord* t = e->type;
        if (!t || !GccIsTypeParam(t) || !t->typeSym) continue;
        // A parameter without a given argument stays in place, leaving the result open.
        if (TypeRecord* given = GetNthGenericTypeArgInList(args, GetGenericParamIndex(t->typeSym))) e->type = given;
    }
    return MakeGenericInstType(c->gen.genericType, copy, kGenInstMade);
}

// Lets call and expression code reach these checks through their hook tables; it has to run before
// those hooks are used.
void InstallConstraintChecks() {
    callHooks.checkValidTypeArg = GccCheckValidTypeArg;
    expressionHooks.constraintRating = GccConstraintRating;
}
