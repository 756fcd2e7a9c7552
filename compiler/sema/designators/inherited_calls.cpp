// Bare inherited calls: the ancestor's method found and checked against the current one, its
// implementation called with the current parameters; message handlers by number or the root
// class's DefaultHandler; helper methods when the parameters fit.

#include "inherited_calls.h"

#include "assignment_compatibility.h"
#include "attributes.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_services.h"
#include "expression_state.h"
#include "members.h"
#include "message_ids.h"
#include "method_binding_kinds.h"
#include "method_calls.h"
#include "overload_sets.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "type_conversions.h"
#include "unit_symbols.h"
#include "variable_addresses.h"

namespace {

// Builds the call for an inherited that names no method, starting from the routine being compiled.
// CallInherited maps that routine back to its class member, sends message methods down their own
// path and looks up the name of other methods from the direct ancestor on. A candidate then has to
// agree in kind, parameters, result and Self handling, and goes to CallThisInherited or, for
// helpers, to CallThisHelperMethod. Both forward the parameters through PassArgsToInherited and
// call the implementing routine, so the choice is fixed at compile time.
constexpr std::int32_t kIcMsgInheritedForm = ErrId(157);  // E2075
constexpr std::int32_t kIcMsgNoOverload = ErrId(332);     // E2250
constexpr std::uint32_t kIcClassAndSelf = kProcFlagClassMethod | kProcFlagHasSelf;

bool IcIsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }

// Gives 0 for null and for symbols whose type is no routine, so the flag tests below need no check
// of their own.
std::uint32_t IcFlags(const Symbol* s) { return s && IcIsRoutineType(s->type) ? s->type->proc.routineFlags : 0; }

bool IcIsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

// A method member keeps a pointer to its implementing routine in value; while that is zero the
// member itself stands in. Calling the routine instead of the member is what makes the inherited
// call static.
Symbol* IcImplementation(Symbol* s) {
    if (!IcIsMethodKind(s->kind)) return s;
    auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(s->value));
    return impl ? impl : s;
}

std::int32_t IcLine() { return expressionServices.scannerLine ? expressionServices.scannerLine() : 0; }

// The method member the routine being compiled implements.
Symbol* IcCurrentMethod() {
    Symbol* routine = symtabState.curMethod;
    if (!routine || !IcIsRoutineType(routine->type)) return nullptr;
    TypeRecord* owner = GetContainerType(routine);
    // A routine without a container type is tried by the outer type of its routine type; if that
    // is not structured either, there is no current method and CallInherited reports E2075.
    if (!owner) owner = routine->type->outerType;
    if (!owner || !(typeDesc[owner->form] & kTdStructured)) return nullptr;
    return MethodOfRoutine(owner, routine);
}

bool IcOverloaded(const Symbol* s) { return s->kind == kSymOverloadSet || (IcFlags(s) & kProcFlagOverload); }

Node* IcCall(Symbol* callee, Node* arguments) {
    TypeRecord* result = ExprGetProcResultType(callee->type);
    Node* call = MakeOp(kNodeCall, result ? result : VoidType(), SymNode(callee), arguments);
    call->valueFlags = result ? kValYields : 0;
    call->line = IcLine();
    return call;
}

// A message handler: the nearest ancestor's handler of the number, else DefaultHandler of the
// root class, dispatched.
Node* IcMessageHandler(Symbol* current) {
    // Both slots are cut to 16 bits before they are compared, so differing upper bits do not
    // prevent a match.
    auto number = static_cast<std::uint16_t>(current->slot);
    TypeRecord* owner = current->type->outerType;
    Symbol* callee = nullptr;
    // Follows the walk upwards: when no handler is found it ends at the topmost ancestor, or stays
    // the owner when there is no ancestor.
    TypeRecord* root = owner;
    for (TypeRecord* t = owner ? owner->st.ancestor : nullptr; t && !callee; t = t->st.ancestor) {
        root = t;
        for (Symbol* m = t->st.members; m; m = m->next) {
            if (IcIsMethodKind(m->kind) && (m->flags & kBindKinds) == kBindMessage &&
                static_cast<std::uint16_t>(m->slot) == number) {
                callee = ImportMethodOrVMT(IcImplementation(m));
                // Leaves only the member list; the outer loop stops because callee is now set.
                break;
            }
        }
    }
    // The member is used as found, not exchanged for its implementation, so the call can still
    // reach an override.
    if (!callee && root) callee = ObjFldLookup(root, defHdlrHash, defHdlrName, symtabState.curUnit);
    Symbol* routine = symtabState.curMethod;
    Symbol* self = routine->type->proc.params;
    Symbol* message = self ? self->next : nullptr;
    // The message is passed on by address whether the current method took it by value or by
    // reference, so the symbol after Self must be a real parameter.
    if (!callee || !message || (message->kind != kSymValParam && message->kind != kSymVarParam)) return ErrorNode();
    Node* call =
        MakeOp(kNodeCall, VoidType(), SymNode(callee), MakeArgList2(SymNode(self), TakeVarAddress(SymNode(message))));
    call->valueFlags = 0;
    call->line = IcLine();
    return call;
}

}  // namespace

Node* PassArgsToInherited(Symbol* currentMethod) {
    Symbol* routine = IcImplementation(currentMethod);
    TypeRecord* rt = routine->type;
    Node* head = nullptr;
    // Points at the link to fill next, which keeps the arguments in declaration order without a
    // special case for the first.
    Node** tail = &head;
    bool constructor = currentMethod->kind == kSymConstructor || (IcFlags(routine) & kProcFlagConstructor);
    bool destructor = currentMethod->kind == kSymDestructor || (IcFlags(routine) & kProcFlagDestructor);
    Symbol* self = (rt->proc.routineFlags & kProcFlagHasSelf) ? rt->proc.params : nullptr;
    // The walk ends at the first symbol that is no parameter, so whatever is linked behind the
    // parameters is not passed.
    for (Symbol* p = rt->proc.params; p && (p->kind == kSymValParam || p->kind == kSymVarParam); p = p->next) {
        Node* argument;
        // The hidden flag is recognised by place and name: directly after Self, with a name that
        // starts with a dot.
        bool hiddenFlag = self && p == self->next && p->name[0] == '.';
        if (hiddenFlag && constructor) {
            argument = StdConst(kStdBoolean, 0);
        } else if (hiddenFlag && destructor) {
            // The mask -4 clears bits 0 and 1 and keeps the others: 1 becomes 0, while -1 becomes
            // -4 and stays negative.
            argument = MakeOp(kNodeAnd, StdType(kStdShortInt), SymNode(p), MakeConst(StdType(kStdShortInt), -4));
        } else if (p->kind == kSymValParam) {
            argument = SymNode(p);
        } else {
            argument = MakeOp(kNodeAddressOf, StdType(kStdPointer), SymNode(p), nullptr);
        }
        *tail = MakeArgNode(argument, nullptr);
        tail = &(*tail)->op2;
    }
    return head;
}

Node* CallThisIdenticalMethod(Symbol* ancestorMethod, Symbol* currentMethod) {
    Node* arguments = PassArgsToInherited(currentMethod);
    if (IcOverloaded(ancestorMethod)) MarkMethodUsed(ancestorMethod, IcLine());
    Symbol* callee = ImportMethodOrProc(IcImplementation(ancestorMethod));
    return IcCall(callee, arguments);
}

Node* CallThisInherited(Symbol* ancestorMethod, Symbol* currentMethod) {
    return CallThisIdenticalMethod(ancestorMethod, currentMethod);
}

Node* CallThisHelperMethod(Symbol* helperMethod, Symbol* currentMethod) {
    Node* arguments = PassArgsToInherited(currentMethod);
    // The ancestor path compares two parameter lists; here the arguments already built are tested
    // one by one, since a helper method need only accept them.
    if (!CompatibleCall(helperMethod->type, arguments)) {
        Error(kMsgIncompatible);
        return ErrorNode();
    }
    if (IcOverloaded(helperMethod)) MarkMethodUsed(helperMethod, IcLine());
    return IcCall(ImportMethodOrProc(IcImplementation(helperMethod)), arguments);
}

bool CompatibleArrayParam(TypeRecord* argumentType, TypeRecord* paramType) {
    // A negative size marks the open forms; an array or short string of fixed size is refused
    // here.
    if (!paramType || paramType->size >= 0) return false;
    if (paramType->form != kFormArray && paramType->form != kFormShortString) return false;
    TypeRecord* a = HookInstantiate(argumentType);
    if (!a) return false;
    // A dynamic array is judged by its array type, so its elements can be compared with those of
    // an open array.
    if (a->form == kFormDynArray) a = a->dyn.arrayType;
    if (!a || a->form != paramType->form) return false;
    TypeRecord* ae = a->arr.elementType;
    TypeRecord* pe = paramType->arr.elementType;
    if (ae && pe && IdenticalTypes(ae, pe)) return true;
    // Two AnsiChar types that are not identical still fit when their bounds agree.
    return ae && pe && ae->form == kFormAnsiChar && pe->form == kFormAnsiChar && ae->ord.low == pe->ord.low &&
           ae->ord.high == pe->ord.high;
}

bool CompatibleCall(TypeRecord* routineType, Node* arguments) {
    if (!IcIsRoutineType(routineType)) return false;
    Symbol* p = routineType->proc.params;
    Node* a = arguments;
    // Self is stepped over on both sides and not compared; an argument list without it cannot fit.
    if (routineType->proc.routineFlags & kProcFlagHasSelf) {
        if (!a) return false;
        if (p) p = p->next;
        a = a->op2;
    }
    for (; p && (p->kind == kSymValParam || p->kind == kSymVarParam) && a; p = p->next, a = a->op2) {
        Node* argument = a->op1;
        TypeRecord* at = HookInstantiate(NodeTypeOf(argument));
        if (!at) InternalError("E", kEInheritedArgumentType);
        TypeRecord* pt = HookInstantiate(p->type);
        // A by-reference parameter without kParamNotConst counts as const: it needs only
        // assignment compatibility, not an assignable argument of the same type.
        bool var = p->kind == kSymVarParam && (p->flags & kParamNotConst);
        bool assignable = (NodeValueFlags(argument) & kValAssignable) != 0;
        bool typed = pt && pt->form != kFormUntyped;
        if (typed && !var) {
            if (!IsAssCompat(pt, at, argument)) return false;
        } else if (typed) {
            if (!assignable || (!IdenticalTypes(at, pt) && !CompatibleArrayParam(at, pt))) return false;
        } else if (!CanPassAsVarParameter(argument) || (var && !assignable)) {
            return false;
        }
    }
    // Arguments left over after the last parameter make the call unfit.
    return a == nullptr;
}

Node* CallInherited() {
    Symbol* current = IcCurrentMethod();
    if (!current) {
        Error(kIcMsgInheritedForm);
        return ErrorNode();
    }
    if ((current->flags & kBindKinds) == kBindMessage) return IcMessageHandler(current);
    TypeRecord* owner = current->type->outerType;
    TypeRecord* ancestor = owner ? owner->st.ancestor : nullptr;
    Symbol* found = ancestor ? ObjFldLookup(ancestor, current->hash, current->name, symtabState.curUnit) : nullptr;
    Symbol* candidate = nullptr;
    bool failed = false;
    if (found) {
        if (found->kind == current->kind) {
            candidate = found;
        } else if (IcIsRoutineType(found->type) && (IcFlags(found) & kProcFlagInHelper)) {
            // A helper's member may differ in kind from the current method; for an ancestor's own
            // member that is an error.
            candidate = found;
        } else {
            Error(kMsgIncompatible);
            failed = true;
        }
    }
    if (failed) return ErrorNode();
    // When no overload matches, the candidate stays as found and the parameter comparison below
    // decides.
    if (candidate && IcOverloaded(candidate))
        if (Symbol* match = FindMatchingMethodDeep(candidate, current->type)) candidate = match;
    // Tested after the overload is chosen, because another overload of the same name may be the
    // abstract one.
    if (!candidate || (IcFlags(candidate) & kProcFlagAbstract)) return EmptyStatement();
    if ((IcFlags(candidate) & kProcFlagInHelper) && current->kind != kSymConstructor)
        return CallThisHelperMethod(candidate, current);
    TypeRecord* ct = candidate->type;
    TypeRecord* mt = current->type;
    if (IcIsRoutineType(ct) && MatchingParLists(ct, mt)) {
        std::uint32_t cf = ct->proc.routineFlags;
        std::uint32_t mf = mt->proc.routineFlags;
        // Equal parameters are not enough: a procedure does not match a function, two functions
        // need the same result type, and both must agree on being class methods and on taking
        // Self.
        bool differs = ((cf ^ mf) & kProcFlagFunction) ||
                       ((cf & mf & kProcFlagFunction) && !IdenticalResultType(ct, mt)) || ((cf ^ mf) & kIcClassAndSelf);
        if (!differs) return CallThisInherited(candidate, current);
        Error(kMsgIncompatible);
        return ErrorNode();
    }
    if (IcOverloaded(candidate))
        Error(kIcMsgNoOverload, current->name);
    else
        Error(kMsgIncompatible);
    return ErrorNode();
}
