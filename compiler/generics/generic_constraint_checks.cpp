// Checks of type arguments against the constraints of the parameters they are given for.

#include "generic_constraint_checks.h"

#include <string>

#include "class_casts.h"
#include "diagnostics.h"
#include "generic_instances.h"
#include "name_hash.h"
#include "standard_names.h"
#include "symbol.h"
#include "type_records.h"

namespace {

enum : std::int32_t {
    kMsgMustBeClass = ErrId(593),           // E2511
    kMsgMustBeValueType = ErrId(594),       // E2512
    kMsgMustHaveConstructor = ErrId(595),   // E2513
    kMsgMustSupportInterface = ErrId(596),  // E2514
    kMsgNotCompatible = ErrId(597),         // E2515
};

// Constraint flags of a type parameter (as the parameter lists write them).
enum : std::uint32_t {
    kClassConstraint = 0x04,
    kRecordConstraint = 0x08,
    kConstructorConstraint = 0x10,
};

constexpr int kAncestorDepthLimit = 256;

TypeRecord* GenericOf(TypeRecord* t) {
    return t && t->form == kFormInstantiated && t->gen.genericType ? t->gen.genericType : t;
}

// Two class or interface types are the same when they are one record, or instances of one
// generic type over identical arguments.
bool SameType(TypeRecord* a, TypeRecord* b) {
    if (a == b) return true;
    if (!a || !b || a->form != kFormInstantiated || b->form != kFormInstantiated) return false;
    return a->gen.genericType == b->gen.genericType && IdenticalGenericTypeArgs(a->gen.typeArgs, b->gen.typeArgs);
}

bool IsClass(TypeRecord* t) { return GenericOf(t) && GenericOf(t)->form == kFormClass; }
bool IsInterface(TypeRecord* t) { return GenericOf(t) && GenericOf(t)->form == kFormInterface; }

// Name shown in the messages: the declared name without its arity suffix.
std::string NameOf(TypeRecord* t) {
    const Symbol* s = t ? t->typeSym : nullptr;
    if (!s && t && t->form == kFormInstantiated && t->gen.genericType) s = t->gen.genericType->typeSym;
    std::string name = s ? s->name : "";
    std::size_t tick = name.find('`');
    if (tick != std::string::npos) name.resize(tick);
    return name;
}

// A class that has a public constructor named Create without parameters, found first along the
// ancestors (a parameterless Create that is not public hides those of the ancestors).
bool HasParameterlessCreate(TypeRecord* type) {
    const char* create = stdNameList[kStdNameCreate];
    std::uint8_t hash = HashName(create);
    int depth = 0;
    for (TypeRecord* t = GenericOf(type); t && t->form == kFormClass && depth < kAncestorDepthLimit; ++depth) {
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (m->kind != kSymConstructor || !m->type || m->type->form != kFormProcedure) continue;
            if (m->type->proc.paramCount != 0 || m->hash != hash || NameCmp(m->name, create) != 0) continue;
            return (m->memberFlags & 0x0F) == kVisPublic;
        }
        t = GenericOf(t->st.ancestor);
    }
    return false;
}

// Value types that cannot be nil: not classes, class references, interfaces, pointers, long
// strings, dynamic arrays, routine types or type parameters without a record constraint.
bool IsNonNullableValueType(TypeRecord* t) {
    switch (GenericOf(t)->form) {
        case kFormPointer:
        case kFormDynArray:
        case kFormClass:
        case kFormClassRef:
        case kFormProcedure:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormInterface:
        case kFormHelper:
        case kFormUntyped: return false;
        case kFormTypeParam: return (t->param.flags & kRecordConstraint) != 0;
        default: return true;
    }
}

// A type parameter given as argument satisfies what its own constraints promise.
bool ParamIsClassLike(TypeRecord* p) {
    if (p->param.flags & kClassConstraint) return true;
    for (TypeList* c = p->param.constraints; c; c = c->next)
        if (IsClass(c->type)) return true;
    return false;
}

bool ParamHasConstructor(TypeRecord* p) {
    if (p->param.flags & kConstructorConstraint) return true;
    for (TypeList* c = p->param.constraints; c; c = c->next)
        if (IsClass(c->type) && HasParameterlessCreate(c->type)) return true;
    return false;
}

bool ParamSatisfiesType(TypeRecord* p, TypeRecord* target) {
    for (TypeList* c = p->param.constraints; c; c = c->next) {
        if (IsInterface(target) ? SupportsInterface(c->type, target) : DescendsFromClass(c->type, target)) return true;
    }
    return false;
}

}  // namespace

int DescendsFromClass(TypeRecord* type, TypeRecord* target) {
    int depth = 0;
    for (TypeRecord* t = type; t && depth < kAncestorDepthLimit; ++depth) {
        if (SameType(t, target)) return 1;
        TypeRecord* g = GenericOf(t);
        if (!g || (g->form != kFormClass && g->form != kFormObject)) return 0;
        t = g->st.ancestor;
    }
    return 0;
}

int VerifyGenericConstraint(Symbol* genericSym, TypeList* args) {
    TypeRecord* generic = genericSym ? genericSym->type : nullptr;
    if (!generic || !possibleGenericType[generic->form]) return 1;
    Symbol* params = generic->gen.typeParams;
    // A full argument list starts with the arguments of the generic types around.
    std::int32_t extra = CountTypeList(args) - CountGenericParamList(params);
    for (; extra > 0 && args; --extra) args = args->next;
    int ok = 1;
    for (Symbol* p = params; p && args; p = p->next, args = args->next) {
        TypeRecord* pt = p->type;
        TypeRecord* arg = args->type;
        if (!pt || pt->form != kFormTypeParam || !arg || arg == errorType) continue;
        bool argIsParam = arg->form == kFormTypeParam;
        std::uint32_t flags = pt->param.flags;
        if ((flags & kClassConstraint) && !(argIsParam ? ParamIsClassLike(arg) : IsClass(arg))) {
            Error(kMsgMustBeClass, p->name);
            ok = 0;
        }
        if ((flags & kRecordConstraint) && !IsNonNullableValueType(arg)) {
            Error(kMsgMustBeValueType, p->name);
            ok = 0;
        }
        if ((flags & kConstructorConstraint) &&
            !(argIsParam ? ParamHasConstructor(arg) : HasParameterlessCreate(arg))) {
            Error(kMsgMustHaveConstructor, p->name);
            ok = 0;
        }
        for (TypeList* c = pt->param.constraints; c; c = c->next) {
            TypeRecord* target = c->type;
            if (!target || target->form == kFormTypeParam) continue;
            bool interface = IsInterface(target);
            bool satisfied = argIsParam ? ParamSatisfiesType(arg, target)
                                        : (interface ? SupportsInterface(arg, target) : DescendsFromClass(arg, target));
            if (satisfied) continue;
            std::string name = NameOf(target);
            Error(interface ? kMsgMustSupportInterface : kMsgNotCompatible, p->name, name.c_str());
            ok = 0;
        }
    }
    return ok;
}
