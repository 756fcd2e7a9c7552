// Class and interface casts: derivation seen through generic ancestors with the derived
// instance's type arguments, interfaces by the exact entry a class lists, and is / as decided
// while compiling wherever the types alone tell the answer.

#include "class_casts.h"

#include <string_view>
#include <vector>

#include "class_types.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "interface_entries.h"
#include "memory.h"
#include "message_ids.h"
#include "operator_typing.h"
#include "overload_sets.h"
#include "symbol.h"
#include "symbol_names.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgNoInterfaceIdentification = ErrId(314);  // E2232
constexpr std::uint8_t kIntfHasGuid = 0x01;
constexpr std::uint32_t kParamClassConstraint = 0x04;
constexpr int kCcWalkLimit = 256;

// A class reference stands for its class.
TypeRecord* CcUnref(TypeRecord* t) {
    if (!t) return t;
    TypeRecord* r = t->form == kFormInstantiated ? HookInstantiate(t) : t;
    return r && r->form == kFormClassRef ? r->ref.classType : t;
}

// The declaration of a type: an instance by its generic type.
TypeRecord* CcDecl(TypeRecord* t) { return GenericOfInstance(t); }

std::uint8_t CcForm(TypeRecord* t) { return t ? CcDecl(t)->form : static_cast<std::uint8_t>(kFormUntyped); }

bool CcClassParam(TypeRecord* t) { return t && t->form == kFormTypeParam && (t->param.flags & kParamClassConstraint); }

bool CcSameType(TypeRecord* a, TypeRecord* b) { return a == b || (a && b && a->typeSym && a->typeSym == b->typeSym); }

// A type with its generic type and type arguments (a plain type: itself and none).
struct CcDescription {
    TypeRecord* generic;
    std::vector<TypeRecord*> args;
};

using CcMap = std::vector<std::pair<TypeRecord*, TypeRecord*>>;

TypeRecord* CcReplace(const CcMap& map, TypeRecord* t) {
    for (const auto& [param, arg] : map)
        if (param == t) return arg;
    return t;
}

CcDescription CcDescribe(TypeRecord* t, const CcMap& map) {
    CcDescription d{t, {}};
    if (t->form == kFormInstantiated || (possibleGenericType[t->form] && t->gen.typeArgs)) {
        if (t->gen.genericType) d.generic = t->gen.genericType;
        for (TypeList* a = t->gen.typeArgs; a; a = a->next) d.args.push_back(CcReplace(map, a->type));
    }
    return d;
}

bool CcSameArgs(const std::vector<TypeRecord*>& a, const std::vector<TypeRecord*>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!CcSameType(a[i], b[i]) && !HookIdenticalTypes(a[i], b[i])) return false;
    return true;
}

// The ancestor walk while compiling: a generic ancestor is seen with the arguments of the
// derived instance, so TDerived<Integer> reaches TBase<Integer> and never TBase<String>.
int CcCompileWalk(TypeRecord* a, TypeRecord* b) {
    CcMap map;
    CcDescription target = CcDescribe(b, map);
    for (int depth = 0; a && depth < kCcWalkLimit; ++depth) {
        if (CcSameType(a, b)) return 1;
        CcDescription own = CcDescribe(a, map);
        if (!own.args.empty() && CcSameType(own.generic, target.generic) && CcSameArgs(own.args, target.args)) return 1;
        CcMap next;
        if (possibleGenericType[own.generic->form]) {
            std::size_t i = 0;
            for (Symbol* p = own.generic->gen.typeParams; p && i < own.args.size(); p = p->next, ++i)
                next.emplace_back(p->type, own.args[i]);
        }
        map = std::move(next);
        TypeRecord* decl = own.generic;
        if (!(typeDesc[decl->form] & kTdStructured)) return 0;
        a = decl->st.ancestor;
    }
    return 0;
}

// The evaluator's walk: instances have their concrete types by now.
int CcEvaluatorWalk(TypeRecord* a, TypeRecord* b) {
    for (int depth = 0; a && depth < kCcWalkLimit; ++depth) {
        if (CcSameType(a, b)) return 1;
        if (a->form == kFormInstantiated && a->inst.resolved) a = a->inst.resolved;
        if (CcSameType(a, b)) return 1;
        if (!(typeDesc[a->form] & kTdStructured)) return 0;
        a = a->st.ancestor;
    }
    return 0;
}

int CcConstraintsDerive(TypeRecord* param, TypeRecord* b) {
    for (TypeList* c = param->param.constraints; c; c = c->next)
        if (CcSameType(c->type, b) || IsDerived(c->type, b)) return 1;
    return 0;
}

bool CcHasGuid(TypeRecord* i) {
    TypeRecord* d = CcDecl(i);
    return d->form == kFormInterface && (d->st.intf.intfFlags & kIntfHasGuid);
}

bool CcInterfaceParam(TypeRecord* t) {
    if (!t || t->form != kFormTypeParam) return false;
    for (TypeList* c = t->param.constraints; c; c = c->next)
        if (CcForm(c->type) == kFormInterface) return true;
    return false;
}

// A generic with its own parameters, or an instance with open arguments.
bool CcIsOpenGeneric(TypeRecord* t) {
    if (!t) return false;
    if (t->form == kFormTypeParam) return true;
    if (t->form == kFormInstantiated) {
        if (typeCheckServices.isOpenInstantiatedType && typeCheckServices.isOpenInstantiatedType(t)) return true;
        for (TypeList* a = t->gen.typeArgs; a; a = a->next)
            if (CcIsOpenGeneric(a->type)) return true;
        return false;
    }
    return possibleGenericType[t->form] && t->gen.typeParams;
}

Node* CcError(std::int32_t id, const char* name = nullptr) {
    if (name)
        Error(id, name);
    else
        Error(id);
    return ErrorNode();
}

// The type an is / as names: a type symbol's type, or the class of a class reference.
TypeRecord* CcOperandType(Node* t) {
    if (IsSymbolLeaf(t) && NodeSym(t)->kind == kSymType) return NodeSym(t)->type;
    return NodeTypeOf(t);
}

// Both types instantiated; a class reference on the right replaced by its class (and the type
// operand by the class's type symbol).
Node* CcPrepareOperands(Node* e, Node* t, TypeRecord** source, TypeRecord** target) {
    TypeRecord* tt = HookInstantiate(CcOperandType(t));
    if (tt && tt->form == kFormClassRef && tt->ref.classType) {
        tt = tt->ref.classType;
        if (IsSymbolLeaf(t) && tt->typeSym) t = SymNode(tt->typeSym);
    }
    *target = tt;
    *source = HookInstantiate(NodeTypeOf(e));
    return t;
}

bool CcDependsOnTypeParams(TypeRecord* t) { return CcIsOpenGeneric(t); }

Node* CcBuildIsAs(std::uint8_t kind, Node* e, Node* t) {
    TypeRecord* target = CcOperandType(t);
    TypeRecord* decl = HookInstantiate(target);
    Node* operand = t;
    if (decl && decl->form == kFormTypeParam) {
        Node* classValue = expressionHooks.classTypeValue ? expressionHooks.classTypeValue(decl) : t;
        operand = kind == kNodeIs ? MakeWeakReference(classValue) : classValue;
    } else if (decl && decl->form == kFormClass && decl->st.cls.vmtSym) {
        operand = SymNode(decl->st.cls.vmtSym);
        if (kind == kNodeIs) operand = MakeWeakReference(operand);
    }
    Node* n = MakeOp(kind, kind == kNodeIs ? StdType(kStdBoolean) : target, e, operand);
    n->valueFlags =
        static_cast<std::uint8_t>(NodeValueFlags(e) & NodeValueFlags(operand) & (kValYields | kValConstant));
    if (CcDependsOnTypeParams(NodeTypeOf(e)) || CcDependsOnTypeParams(target)) n->spare |= kNodeDecidedAtInstantiation;
    return n;
}

}  // namespace

int IsDerived(TypeRecord* a, TypeRecord* b) {
    a = CcUnref(a);
    b = CcUnref(b);
    if (!a || !b) return 0;
    std::uint8_t fa = CcForm(a), fb = CcForm(b);
    bool classOrIntf = (fa == kFormClass || fa == kFormInterface) && (fb == kFormClass || fb == kFormInterface);
    if (classOrIntf || (fa == kFormObject && fb == kFormObject))
        return dbugExprFlag ? CcEvaluatorWalk(a, b) : CcCompileWalk(a, b);
    if (fa != kFormTypeParam) return 0;
    // A class-constrained parameter derives from the root class.
    if (fb == kFormClass && CcClassParam(a) && !CcDecl(b)->st.ancestor) return 1;
    if (fb == kFormClass || fb == kFormInterface || fb == kFormRecord || fb == kFormObject || fb == kFormTypeParam)
        return CcConstraintsDerive(a, b);
    return 0;
}

int CheckIsDerived(TypeRecord* a, TypeRecord* b) {
    if (IsDerived(a, b)) return 1;
    CompTypeError(a, b);
    return 0;
}

int SupportsInterface(TypeRecord* t, TypeRecord* i) {
    if (!t || !i) return 0;
    std::uint8_t f = CcForm(t);
    bool members = f == kFormClass || f == kFormInterface || f == kFormRecord || f == kFormObject || f == kFormHelper;
    if (!members && f != kFormTypeParam) return 0;
    if (f == kFormInterface && IsDerived(t, i)) return 1;
    // The list lives in the heap zone only while it is searched.
    std::int32_t mark = heapZone ? HZSize(heapZone) : 0;
    InterfaceList* list = nullptr;
    MakeInterfaceList(&list, t, nullptr);
    int found = 0;
    for (InterfaceList* l = list; l && !found; l = l->next)
        if (CcSameType(l->type, i) || HookIdenticalTypes(l->type, i) || IsDerived(l->type, i)) found = 1;
    if (heapZone) HZShrink(heapZone, mark);
    return found;
}

InterfaceEntry* SupportsIUnknownInterface(TypeRecord* k) {
    for (TypeRecord* c = CcDecl(HookInstantiate(k)); c; c = c->st.ancestor ? CcDecl(c->st.ancestor) : nullptr) {
        if (!(typeDesc[c->form] & kTdStructured)) return nullptr;
        for (InterfaceEntry* e = c->st.interfaces; e; e = e->next)
            if (e->interfaceType && !CcDecl(e->interfaceType)->st.ancestor) return e;
    }
    return nullptr;
}

int CanCastClassToInterface(TypeRecord* k, TypeRecord* i, InterfaceEntry** out) {
    k = HookInstantiate(k);
    if ((k->form != kFormClass && k->form != kFormHelper) || CcForm(i) != kFormInterface)
        InternalError("E", kEClassToInterfaceForms);
    for (TypeRecord* c = k; c; c = c->st.ancestor ? HookInstantiate(c->st.ancestor) : nullptr) {
        if (!(typeDesc[c->form] & kTdStructured)) break;
        for (InterfaceEntry* e = c->st.interfaces; e; e = e->next) {
            if (!e->interfaceType || (!CcSameType(e->interfaceType, i) && !HookIdenticalTypes(e->interfaceType, i)))
                continue;
            if (out) *out = e;
            return 1;
        }
    }
    return 0;
}

Node* MakeInterfaceCast(Node* e, TypeRecord* i, InterfaceEntry* entry) {
    std::int32_t offset = InterfaceSlotOffsetOf(entry);
    if (offset == 0) {
        Symbol* property = ImplementsPropertyOf(entry);
        if (!property) InternalError("E", kEInterfaceEntryWithoutProperty);
        if (expressionHooks.accessProperty) return expressionHooks.accessProperty(e, property, 12);
        return MakeCastExpr(e, i);
    }
    if (InGenericParsePath() || CcIsOpenGeneric(NodeTypeOf(e)) || CcIsOpenGeneric(i)) return MakeCastExpr(e, i);
    // The interface value is the instance's address plus the slot's offset.
    return BuildOperatorNode(kNodeSub, HookInstantiate(i), e, MakeIntConst(StdType(kStdInteger), -offset));
}

Node* CastClassToInterface(Node* e, TypeRecord* i) {
    i = HookInstantiate(i);
    TypeRecord* s = NodeTypeOf(e);
    if (!s || s == errorType || i == errorType) return ErrorNode();
    InterfaceEntry* entry = nullptr;
    if (CcForm(s) == kFormClass && CanCastClassToInterface(s, i, &entry)) return MakeInterfaceCast(e, i, entry);
    CompTypeError(i, s);
    return ErrorNode();
}

namespace {

// The forms a Variant converts both to and from.
bool CcVariantValueForm(std::uint8_t f) {
    switch (f) {
        case kFormBoolean:
        case kFormEnum:
        case kFormInteger:
        case kFormDynArray:
        case kFormInt64:
        case kFormReal:
        case kFormShortString:
        case kFormAnsiString:
        case kFormWideString:
        case kFormUnicodeString:
        case kFormVariant: return true;
        default: return false;
    }
}

}  // namespace

int CanCastFromVariant(TypeRecord* t) {
    std::uint8_t f = CcForm(t);
    if (CcVariantValueForm(f)) return 1;
    if (f != kFormInterface) return 0;
    TypeRecord* d = CcDecl(t);
    bool dispatch = d->typeSym && std::string_view(d->typeSym->name) == iDispatchName;
    return !d->st.ancestor || dispatch ? 1 : 0;
}

int CanCastToVariant(TypeRecord* t) {
    std::uint8_t f = CcForm(t);
    return CcVariantValueForm(f) || f == kFormAnsiChar || f == kFormWideChar || f == kFormInterface ? 1 : 0;
}

int ClassOpKind(std::uint8_t op, TypeRecord* l, TypeRecord* r) {
    std::uint8_t lf = CcForm(l), rf = CcForm(r);
    if (rf == kFormClass || CcClassParam(r)) {
        if (lf == kFormInterface || CcInterfaceParam(l)) return 4;
        if (IsDerived(l, r)) return 1;
        if (rf != kFormTypeParam && !IsDerived(r, l) && !CcClassParam(l)) return 0;
        return 4;
    }
    if (op != kNodeAs || rf != kFormInterface) return 5;
    bool marked = lf == kFormClass && (CcDecl(l)->st.cls.classFlags & kClassFlagHasInterfaces);
    if (lf != kFormInterface && !marked) return 5;
    if (lf == kFormClass) {
        if (CcHasGuid(r)) return SupportsIUnknownInterface(l) ? 7 : 5;
        return CanCastClassToInterface(l, r, nullptr) ? 8 : 5;
    }
    return CcHasGuid(r) ? 6 : 9;
}

Node* MakeStaticIsExpr(Node* e, Node* t, int report) {
    TypeRecord* target = nullptr;
    TypeRecord* source = nullptr;
    t = CcPrepareOperands(e, t, &source, &target);
    switch (ClassOpKind(kNodeIs, source, target)) {
        case 0:
            if (!report) return MakeBoolConst(0);
            CompTypeError(source, target);
            return ErrorNode();
        case 1: return BuildOperatorNode(115, StdType(kStdBoolean), e, MakeConst(StdType(kStdPointer), 0));
        case 4:
        case 9: return BuildStaticIsExpr(e, t);
        case 5: return report ? MakeErr() : MakeBoolConst(0);
        case 2:
        case 3:
        case 8: return MakeBoolConst(1);
        default: InternalError("E", kEClassOpKind);
    }
}

Node* MakeStaticAsExpr(Node* e, Node* t, int report) {
    TypeRecord* target = nullptr;
    TypeRecord* source = nullptr;
    t = CcPrepareOperands(e, t, &source, &target);
    switch (ClassOpKind(kNodeAs, source, target)) {
        case 0:
            if (!report) return BuildStaticAsExpr(e, t);
            CompTypeError(source, target);
            return ErrorNode();
        case 1:
        case 8: return Cast(e, target);
        case 4: return BuildStaticAsExpr(e, t);
        case 5: return report ? MakeErr() : BuildStaticAsExpr(e, t);
        case 6: return MakeCastExpr(e, target);
        case 7: {
            // Through the class's root interface, then the run-time query.
            InterfaceEntry* root = SupportsIUnknownInterface(source);
            return MakeCastExpr(CastClassToInterface(e, root->interfaceType), target);
        }
        case 9:
            if (!report) return BuildStaticAsExpr(e, t);
            return CcError(kMsgNoInterfaceIdentification, GetTypeName(target));
        default: InternalError("E", kEClassOpKind);
    }
}

Node* BuildStaticIsExpr(Node* e, Node* t) { return CcBuildIsAs(kNodeIs, e, t); }
Node* BuildStaticAsExpr(Node* e, Node* t) { return CcBuildIsAs(kNodeAs, e, t); }

Node* MakeWeakReference(Node* e) {
    Node* n = MakeOp(kNodeWeakRef, NodeTypeOf(e), e, nullptr);
    n->valueFlags = kValYields;
    return n;
}

int IsGenericParamCastable(TypeRecord* p, TypeRecord* t) {
    TypeRecord* base = CcDecl(t);
    if (base->form == kFormHelper && base->st.cls.extendedType) base = CcDecl(base->st.cls.extendedType);
    std::uint8_t f = base->form;
    int bySize = base->size == StdType(kStdPointer)->size ? 3 : 2;
    if (CcClassParam(p)) {
        if (f == kFormClass || f == kFormClassRef) return 1;
        if (f == kFormInterface) return 2;
        if (f <= kFormInt64) return bySize;
    }
    if (!p->param.constraints) return 0;
    if (f == kFormClass) {
        bool related = false;
        for (TypeList* c = p->param.constraints; c; c = c->next) {
            std::uint8_t cf = CcForm(c->type);
            if (cf == kFormClass) {
                if (!IsDerived(c->type, base) && !IsDerived(base, c->type)) return 1;
                related = true;
            } else if (cf != kFormInterface || !SupportsInterface(base, c->type)) {
                return 0;
            }
        }
        return related ? 3 : 2;
    }
    if (f == kFormInterface) {
        for (TypeList* c = p->param.constraints; c; c = c->next) {
            std::uint8_t cf = CcForm(c->type);
            bool fits = (cf == kFormInterface && (IsDerived(c->type, base) || IsDerived(base, c->type))) ||
                        (cf == kFormClass && SupportsInterface(c->type, base));
            if (!fits) return 0;
        }
        return 2;
    }
    if (f <= kFormInt64) {
        for (TypeList* c = p->param.constraints; c; c = c->next)
            if (CcForm(c->type) == kFormClass) return bySize;
    }
    return 0;
}
