// Method calls: the raw call of the method through its instance, made static or left dispatched,
// the instance turned into the class reference a class method wants or passed by address, the
// hidden constructor and destructor flags, the redirections through helper interfaces and
// dispatch interfaces; methods after a dot and through type names; the side effects an instance
// keeps; and the result variable of a function named inside its own body.

#include "method_calls.h"

#include "attributes.h"
#include "call_building.h"
#include "call_hooks.h"
#include "designators.h"
#include "diagnostics.h"
#include "expression_hooks.h"
#include "expression_state.h"
#include "field_access.h"
#include "member_selection.h"
#include "member_correspondence.h"
#include "members.h"
#include "method_binding_kinds.h"
#include "method_redirection.h"
#include "abstract_methods.h"
#include "inherited_calls.h"
#include "assignment_compatibility.h"
#include "enumerable_methods.h"
#include "expression_parser.h"
#include "name_hash.h"
#include "routine_blocks.h"
#include "routine_flags.h"
#include "scanner.h"
#include "statement_parser.h"
#include "symbol.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "overload_sets.h"
#include "unit_symbols.h"
#include "helped_types.h"
#include "variable_addresses.h"

// Builds calls of methods from an instance or type, a method symbol, a static mark and a hidden
// flag. MakeMethodCall does the work in numbered steps; ParseDotMethod, MakeClassMethodCall,
// MakeInheritedMethodCall and McInheritedMember only choose its inputs. Arguments are prepended,
// so the hidden flag goes in before Self to leave Self first in the list. FixSelfSideEffects then
// rescues an instance that the callee does not receive. ReturnValue separately answers which
// enclosing function's result a name stands for, and InstallMethodCalls connects these routines to
// the parser's hooks.
MethodCallServices methodCallServices{};

namespace {

constexpr std::int32_t kMcMsgClassMethodForm = ErrId(158);      // E2076
constexpr std::int32_t kMcMsgInheritedForm = ErrId(157);        // E2075
constexpr std::int32_t kMcMsgTooComplicated = ErrId(238);       // E2156
constexpr std::int32_t kMcMsgConstructorInstance = ErrId(464);  // E2382
constexpr std::uint8_t kMcNodeExprStatement = 175;
constexpr std::uint8_t kMcNodeSeqAlt = 204;
// Set in the nodeFlags of the constructor calls and the temporary assignments built here.
constexpr std::uint8_t kMcImplicitMark = 0x10;
constexpr std::uint32_t kMcConstraintClass = 0x04;
constexpr std::uint32_t kMcConstraintRecord = 0x08;
constexpr std::uint32_t kMcClassAbstract = 0x04;
constexpr std::uint8_t kMcIntfDispatch = 0x02;

// Relies on the method, constructor and destructor kinds lying next to each other; a kind inserted
// between them would count as a method.
bool McIsMethodKind(std::uint8_t kind) { return kind >= kSymMethod && kind <= kSymDestructor; }

bool McIsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }

// The symbol must not be null; a type that is no routine gives 0.
std::uint32_t McFlags(const Symbol* s) { return McIsRoutineType(s->type) ? s->type->proc.routineFlags : 0; }

bool McIsRoutineLike(const Symbol* s) {
    return s->kind == kSymOverloadSet || s->kind == kSymProc || s->kind == kSymForwardProc;
}

// A class member; the declaration parser marks only static class methods with the member flag,
// so a method's class bit counts as well.
bool McClassMember(const Symbol* m) {
    if (McIsMethodKind(m->kind))
        return (m->memberFlags & kMemberClass) || (m->kind == kSymMethod && (McFlags(m) & kProcFlagClassMethod));
    return McIsRoutineLike(m) && (McFlags(m) & kProcFlagClassMethod);
}

// An instance member: a method without the class-member mark, or a routine without the class bit.
bool McInstanceMember(const Symbol* m) {
    // Not the plain opposite of McClassMember: for a symbol that is neither method nor routine
    // both tests are false.
    if (McIsMethodKind(m->kind)) return !McClassMember(m);
    return McIsRoutineLike(m) && !(McFlags(m) & kProcFlagClassMethod);
}

bool McIsLeafOfKind(Node* n, std::uint8_t kind) { return n && IsSymbolLeaf(n) && NodeSym(n)->kind == kind; }

// Only the bare Self symbol counts; Self inside a cast or a selection does not.
bool McIsSelf(Node* instance) {
    return instance && IsSymbolLeaf(instance) && symtabState.selfParam && NodeSym(instance) == symtabState.selfParam;
}

// A type parameter whose argument is a class or an interface.
bool McInstanceConstraint(const TypeRecord* t) {
    if (t->param.flags & kMcConstraintClass) return true;
    for (TypeList* c = t->param.constraints; c; c = c->next)
        if (c->type && (c->type->form == kFormClass || c->type->form == kFormInterface)) return true;
    return false;
}

bool McClassRefConstraint(const TypeRecord* t) {
    for (TypeList* c = t->param.constraints; c; c = c->next)
        if (c->type && c->type->form == kFormClassRef) return true;
    return false;
}

// Forms passed by value that have no instance of their own to dispatch on.
bool McValueForm(std::uint8_t form) {
    // The ranges rest on the order of the form constants, so a form added inside one becomes a
    // value form here.
    return (form >= kFormBoolean && form <= kFormDynArray) || (form >= kFormInt64 && form <= kFormUnicodeString) ||
           form == kFormRecord || (form >= kFormVariant && form <= kFormText);
}

// Step 3: the member kind the callee stands for.
std::uint8_t McEffectiveKind(Symbol* m) {
    // Overload resolution can yield the implementing routine instead of the member. Its kind alone
    // would hide that it is a constructor or destructor, which the later steps depend on.
    if (m->kind != kSymProc && m->kind != kSymForwardProc) return m->kind;
    // A method made from a generic is judged by the generic's own method, whose member is looked
    // up in the generic's owner.
    if (Symbol* generic = GetOrgGenericMethod(m)) {
        if (McIsMethodKind(generic->kind)) return generic->kind;
        TypeRecord* owner = McIsRoutineType(generic->type) ? generic->type->outerType : nullptr;
        Symbol* member = MethodOfRoutine(owner, generic);
        return member ? member->kind : m->kind;
    }
    TypeRecord* owner = GetContainerType(m);
    if (!owner && McIsRoutineType(m->type)) owner = m->type->outerType;
    Symbol* member = MethodOfRoutine(owner, m);
    return member ? member->kind : m->kind;
}

// The type of a class's VMT symbol serves as its class reference type.
TypeRecord* McClassRefOf(TypeRecord* classType) {
    Symbol* vmt = ImportVMTSym(classType);
    return vmt ? vmt->type : nullptr;
}

// Null when the System symbol is missing or no class; the caller then leaves the instance
// unchanged.
TypeRecord* McTObjectClassRef() {
    Symbol* tObject = ImportFromSystem(tObjectHash, tObjectName);
    return tObject && tObject->type && tObject->type->form == kFormClass ? McClassRefOf(tObject->type) : nullptr;
}

// The hidden flag of the destructor being compiled, its two low bits cleared.
Node* McOwnDestructorFlag() {
    Symbol* routine = symtabState.curMethod;
    Symbol* self = routine && McIsRoutineType(routine->type) ? routine->type->proc.params : nullptr;
    Symbol* flag = self ? self->next : nullptr;
    if (!flag || flag->name[0] != '.') InternalError("E", kEMethodDestructorFlag);
    // Passes the flag on with bits 0 and 1 cleared: 1 becomes 0 and -1 becomes -4.
    // PassArgsToInherited builds the same expression.
    return MakeOp(kNodeAnd, StdType(kStdShortInt), SymNode(flag), MakeConst(StdType(kStdShortInt), -4));
}

// A Boolean of Integer size, the result of an object constructor.
TypeRecord* McObjectConstructorResult() {
    TypeRecord* t = NewOrdRecord();
    // Four bytes wide with the bounds 0 and 1, aligned like Integer, and its own base type.
    InitOrdType(t, kFormBoolean, 4, StdType(kStdInteger)->align, 0, 1);
    t->ord.baseType = t;
    return t;
}

// The instance by address: directly when it may be passed as a var parameter, else through a
// temporary assigned first.
Node* McByAddress(Node* instance, TypeRecord* q) {
    TypeRecord* pointer = MakePointerType(q, nullptr);
    if (CanPassAsVarParameter(instance)) return TakeVarAddressWithType(instance, pointer);
    Symbol* temp = NewTemp(NodeTypeOf(instance));
    Node* assign = MakeAssign(SymNode(temp), instance);
    assign->nodeFlags |= kMcImplicitMark;
    // Either way the assignment runs before the address is used; the form only decides whether the
    // sequence encloses the address or the address encloses the sequence.
    if (q->form < kFormInt64) return NewSeqNode(assign, TakeVarAddressWithType(SymNode(temp), pointer));
    return TakeVarAddressWithType(NewSeqNode(assign, SymNode(temp)), pointer);
}

// The new cell becomes the head of the list, so the argument prepended last is passed first.
void McPrependArg(Node* call, Node* argument) { call->op2 = MakeArgNode(argument, call->op2); }

bool McInConstructor() { return CurrentMethodKind() == kSymConstructor; }

bool McInsideRoutine() {
    // A scope owned by anything but a unit counts as being inside a routine; failing that, a
    // current block does.
    for (Scope* s = symtabState.curScope; s; s = s->outer)
        if (s->owner && s->owner->kind != kSymUnit) return true;
    return currBlock != nullptr;
}

}  // namespace

Symbol* MethodOfRoutine(TypeRecord* owner, Symbol* routine) {
    if (!owner || !routine || !(typeDesc[owner->form] & kTdStructured)) return nullptr;
    // A symbol that already is a member is returned without checking that it belongs to owner.
    if (McIsMethodKind(routine->kind)) return routine;
    // The search runs over owner's own members only, comparing the implementing routine kept in
    // value; ancestors are not searched.
    for (Symbol* m = owner->st.members; m; m = m->next)
        if (McIsMethodKind(m->kind) && reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value)) == routine)
            return m;
    return nullptr;
}

std::uint8_t CurrentMethodKind() {
    Symbol* routine = symtabState.curMethod;
    if (!routine || !McIsRoutineType(routine->type)) return 0;
    std::uint32_t flags = routine->type->proc.routineFlags;
    // The constructor and destructor bits are tested before the method bit, so a routine that
    // carries both gets the more specific kind. 0 means no method is being compiled.
    if (flags & kProcFlagConstructor) return kSymConstructor;
    if (flags & kProcFlagDestructor) return kSymDestructor;
    return (flags & kProcFlagMethod) ? kSymMethod : 0;
}

// The flagArg value is 1 for a constructor that allocates or an outermost destructor and 0 for a
// call on an existing instance. When negative, a destructor being compiled passes its own flag on,
// and elsewhere the value goes out as a constant.
Node* MakeMethodCall(Node* instance, int staticCall, int flagArg, Symbol* method, ArgumentStopTest stop) {
    // Step 1: the type the method is reached through.
    TypeRecord* q = instance ? HookInstantiate(NodeTypeOf(instance)) : nullptr;
    // For a pointer to an object type, the steps below test the object type itself.
    if (q && q->form == kFormPointer && q->ptr.baseType && q->ptr.baseType->form == kFormObject) q = q->ptr.baseType;
    // Tells a type parameter named as a type, as in T.Create, from a value whose type is T.
    bool typeParamBySym = q && q->form == kFormTypeParam && McIsLeafOfKind(instance, kSymType);

    // Steps 2 and 3: the raw call, overloads resolved.
    Symbol* first = McIsRoutineType(method->type) ? FirstFormalArg(method->type) : nullptr;
    Node* call = MakeRawCall(SymNode(method), first, q, McIsSelf(instance) ? 1 : 0, stop);
    // An error node, or a callee that is no plain symbol, is returned as built; the steps below
    // need a symbol to inspect.
    if (call == ErrorNode() || !IsSymbolLeaf(call->op1)) return call;
    // Overload resolution may have picked another symbol than method, so kind and flags are taken
    // from this one.
    Symbol* m = NodeSym(call->op1);
    TypeRecord* mt = HookInstantiate(m->type);
    std::uint8_t k = McEffectiveKind(m);
    std::uint32_t mflags = McIsRoutineType(mt) ? mt->proc.routineFlags : 0;

    if (!q) {
        // Step 4.
        if (McInstanceMember(m)) {
            Error(kMcMsgClassMethodForm);
            return ErrorNode();
        }
    } else {
        // Step 5.
        if (q->form == kFormObject && instance && IsSymbolLeaf(instance)) {
            std::uint8_t sk = NodeSym(instance)->kind;
            // A variable or value parameter holds exactly its declared object type, so the target
            // is known and dispatch is unnecessary. A var parameter is left out, as it may refer
            // to a descendant.
            if (sk == kSymVar || sk == kSymValParam || sk == kSymTypedConst) {
                staticCall = 1;
                if (!dbugExprFlag) MakeVarAddressable(NodeSym(instance));
            }
        }
        // Step 6.
        bool classLike =
            q->form == kFormClass || (q->form == kFormTypeParam && !typeParamBySym && McInstanceConstraint(q));
        if (classLike && McClassMember(m)) {
            // A class method wants the class reference as Self, so it is loaded through the
            // instance. For a type parameter the class is unknown here and TObject's reference
            // type is used.
            TypeRecord* ref = q->form == kFormClass ? McClassRefOf(q) : McTObjectClassRef();
            if (ref) instance = MakeIndir(instance, 0, ref);
        }
        // Step 7.
        bool valueType = McValueForm(q->form) || (q->form == kFormTypeParam && (q->param.flags & kMcConstraintRecord));
        // Reports the error but goes on building the call; with staticCall 0 the same method is
        // accepted.
        if (valueType && staticCall && k != kSymConstructor && McInstanceMember(m)) Error(kMcMsgClassMethodForm);
        // Step 8.
        bool classRef =
            q->form == kFormClassRef ||
            (q->form == kFormTypeParam && (McClassRefConstraint(q) || (typeParamBySym && McInstanceConstraint(q))));
        if (classRef) {
            // Through a class reference only constructors, class members and plain routines may be
            // called: TFoo.Create passes, while TFoo.Free gives E2076.
            if (k < kSymMethod || k == kSymConstructor || McClassMember(m)) {
                TypeRecord* cls = q->form == kFormClassRef ? q->ref.classType : nullptr;
                // Warned only when the class is named directly; a class reference variable may
                // hold a descendant that implements the methods.
                if (McIsLeafOfKind(instance, kSymClassVmt) && k == kSymConstructor && cls &&
                    (cls->st.cls.classFlags & kMcClassAbstract))
                    WarnAbstractMethods(cls);
                if (typeParamBySym && methodCallServices.makeGetClassTypeValueNode)
                    instance = methodCallServices.makeGetClassTypeValueNode(instance);
            } else {
                Error(kMcMsgClassMethodForm);
            }
        }
    }

    // Step 9.
    if (McIsMethodKind(m->kind)) {
        std::uint8_t binding = m->flags & kBindKinds;
        // These calls are bound now, so the member gives way to its implementation. With other
        // bindings the member stays as callee, which leaves the call open to dispatch.
        if (staticCall || binding == 0 || binding == kBindMessage) {
            auto* impl = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(m->value));
            if (impl) call->op1 = SymNode(ImportMethodOrVMT(impl));
        }
    }

    // Step 10.
    bool ctorMark = false;
    if (q && k == kSymConstructor && q->form == kFormObject) {
        Node* vmt = nullptr;
        if (flagArg) {
            if (instance && !IsSymbolLeaf(instance) && instance->kind == kNodeConst)
                instance->type = StdType(kStdPointer);
            // The object constructor gets the VMT as its hidden argument; nil is passed for flag 0
            // and for object types without a VMT.
            vmt = q->st.cls.vmtSym ? SymNode(ImportVMTSym(q)) : MakeNil();
        } else {
            vmt = MakeNil();
        }
        McPrependArg(call, vmt);
        call->type = McObjectConstructorResult();
        ctorMark = true;
    } else if (q && k == kSymConstructor && q->form == kFormRecord) {
        // A constant in place of the instance is retyped as Pointer, and step 11 then leaves it
        // alone instead of taking an address.
        if (flagArg == 1 && instance && !IsSymbolLeaf(instance) && instance->kind == kNodeConst)
            instance->type = StdType(kStdPointer);
        call->type = q;
        ctorMark = true;
    } else if (q && (k == kSymConstructor || k == kSymDestructor) &&
               (q->form == kFormClass || q->form == kFormClassRef || q->form == kFormTypeParam)) {
        if (k == kSymConstructor) {
            if (q->form == kFormClassRef) {
                call->type = q->ref.classType;
                // Construction through a class reference allocates whatever flag the caller gave,
                // so the -1 from ParseDotMethod becomes 1 for TFoo.Create.
                flagArg = 1;
            } else {
                call->type = q;
            }
            ctorMark = true;
        }
        // The own flag is used only while a destructor is being compiled; a negative value
        // elsewhere is passed as a constant.
        Node* flag = flagArg < 0 && CurrentMethodKind() == kSymDestructor ? McOwnDestructorFlag()
                                                                          : StdConst(kStdBoolean, flagArg);
        McPrependArg(call, flag);
    } else if (q && k == kSymConstructor && McValueForm(q->form)) {
        // A constructor of these forms must not take Self; its result is the value itself.
        if (mflags & kProcFlagHasSelf) InternalError("E", kEMethodValueTypeSelf);
        call->type = q;
        ctorMark = true;
    }
    if (ctorMark) {
        // Without kValYields the call would not count as giving a value.
        call->nodeFlags |= kMcImplicitMark;
        call->valueFlags = kValYields;
    }

    // Step 11.
    if (q && instance && q->form == kFormObject) {
        // IsSymbolLeaf comes before any look at kind, as in the other tests here. Constants are
        // passed as they stand.
        if (IsSymbolLeaf(instance) || instance->kind != kNodeConst) instance = McByAddress(instance, q);
    } else if (q && instance && McValueForm(q->form)) {
        bool isConst = !IsSymbolLeaf(instance) && instance->kind == kNodeConst;
        if (q->form == kFormRecord && k == kSymConstructor) {
            if (!(flagArg == 1 && isConst)) instance = McByAddress(instance, q);
        } else if ((mflags & kProcFlagHasSelf) ||
                   (!staticCall && McIsMethodKind(m->kind) && (m->flags & kBindKinds) == kBindVirtual &&
                    (mflags & kProcFlagInHelper) && !(mflags & kProcFlagHelperClassSelf))) {
            instance = McByAddress(instance, q);
        }
    }

    // Step 12.
    if (!staticCall && m->kind == kSymMethod && (m->flags & kBindKinds) == kBindVirtual &&
        (mflags & kProcFlagInHelper) && !(mflags & kProcFlagHelperClassSelf)) {
        // The instance is handed over here and not prepended as well, which would pass it twice.
        call = MakeVirtualHelperCall(instance, m, call);
    } else if (mflags & kProcFlagHasSelf) {
        Node* self = instance;
        if (!self) {
            // Without an instance Self comes from the type being compiled; inside a helper that is
            // the extended type. A class method of a class gets the VMT symbol, other cases the
            // type's own symbol.
            TypeRecord* current = symtabState.contextType;
            if (current && current->form == kFormHelper && current->st.cls.extendedType)
                current = current->st.cls.extendedType;
            if (current && (mflags & kProcFlagClassMethod) && current->form == kFormClass)
                self = SymNode(ImportVMTSym(current));
            else if (current && current->typeSym)
                self = SymNode(current->typeSym);
        }
        // Comes after the hidden flag of step 10, so the order is Self, flag, then the written
        // arguments.
        if (self) McPrependArg(call, self);
    }

    // Step 13.
    if (q && q->form == kFormInterface && (q->st.intf.intfFlags & kMcIntfDispatch)) call = MakeIDispatchCall(call);
    return call;
}

Node* ParseDotMethod(Node* instance, Symbol* method, std::uint8_t context) {
    int flagArg = 1;
    TypeRecord* it = instance ? HookInstantiate(NodeTypeOf(instance)) : nullptr;
    if (method->kind == kSymConstructor) {
        // A constructor call outside a routine body stops compilation with E2156.
        if (!McInsideRoutine()) Fatal(kMcMsgTooComplicated);
        bool inConstructor = McInConstructor();
        bool self = McIsSelf(instance);
        if (instance && it && it->form != kFormClassRef) {
            // Self.Create is allowed only inside a constructor. Other instances are reduced from
            // generic instance or helper to the type behind them, which must be a class, record or
            // object.
            if (self && !inConstructor) {
                Error(kMcMsgConstructorInstance);
            } else if (!self || inConstructor) {
                TypeRecord* t = NodeTypeOf(instance);
                if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
                if (t && t->form == kFormHelper && t->st.cls.extendedType) t = t->st.cls.extendedType;
                if (!t || (t->form != kFormClass && t->form != kFormRecord && t->form != kFormObject))
                    Error(kMcMsgConstructorInstance);
            }
        }
        // Within a constructor, Self.Create gets 0 and reuses the instance. Otherwise -1 is
        // passed, which MakeMethodCall turns into 1 for a class reference.
        flagArg = inConstructor && self ? 0 : -1;
    }
    // The keep-list bit is masked out so that it cannot spoil the comparison with the two value
    // contexts.
    std::uint8_t level = context & static_cast<std::uint8_t>(~ctxKeepList);
    bool valueWanted = level == ctxAddrOperand || level == ctxProcValue;
    if (valueWanted && !DoCallAnyWay(context) && !(it && it->form == kFormInterface)) {
        // No call is made here: a method with Self becomes a closure, or a pair of method and
        // instance when there is no hook, and one without Self becomes its plain symbol.
        if (McFlags(method) & kProcFlagHasSelf) {
            if (callHooks.constructClosure) return callHooks.constructClosure(method, instance);
            return MakeArgNode(SymNode(method), instance);
        }
        return SymNode(ImportMethodOrProc(method));
    }
    Node* call = MakeMethodCall(instance, instance ? 0 : 1, flagArg, method, nullptr);
    // A callee without Self never receives the instance, so an instance such as a function call
    // would otherwise not be evaluated.
    if (instance && !(McFlags(method) & kProcFlagHasSelf)) call = FixSelfSideEffects(instance, call);
    return call;
}

Node* MakeClassMethodCall(TypeRecord* type, Symbol* method) {
    Node* instance = nullptr;
    int staticCall = 1;
    switch (type->form) {
        case kFormTypeParam:
            instance = type->typeSym ? SymNode(type->typeSym) : nullptr;
            staticCall = 0;
            break;
        case kFormClass:
            // The VMT leaf makes the type a class reference, so MakeMethodCall applies its class
            // reference rules and a virtual class method stays dispatched.
            instance = SymNode(ImportVMTSym(type));
            staticCall = 0;
            break;
        default:
            // A null value of the type lets MakeMethodCall see which type is meant although
            // nothing was written as instance.
            if (McValueForm(type->form)) instance = MakeNull(type);
            break;
    }
    return MakeMethodCall(instance, staticCall, 1, method, nullptr);
}

Node* MakeInheritedMethodCall(TypeRecord* ancestorType, Symbol* method) {
    Symbol* self = symtabState.selfParam;
    if (!self || ancestorType->form != kFormObject) {
        Error(kMcMsgInheritedForm);
        return ErrorNode();
    }
    TypeRecord* t = self->type;
    if (t && t->form == kFormPointer) t = t->ptr.baseType;
    bool found = false;
    // The walk starts at Self's own type and compares type symbols, so both that type and its
    // ancestors are accepted.
    for (; t && (typeDesc[t->form] & kTdStructured); t = t->st.ancestor)
        if (t->typeSym && t->typeSym == ancestorType->typeSym) found = true;
    if (!found) Error(kMcMsgInheritedForm);
    // Static with flag 0: an inherited object constructor gets nil for its VMT and works on the
    // existing instance.
    return MakeMethodCall(SymNode(self), 1, 0, method, nullptr);
}

Node* FixSelfSideEffects(Node* instance, Node* call) {
    if (!instance || call == ErrorNode()) return call;
    // Selections and indirections are peeled off down to the expression they start from: for F.A.B
    // only the call of F is kept.
    Node* n = instance;
    while (!IsSymbolLeaf(n) && (n->kind == kNodeField || n->kind == kNodeIndir || n->kind == kNodeFieldLike) && n->op2)
        n = n->op2;
    if (IsSymbolLeaf(n) || n == ErrorNode()) return call;
    Node* callee = call->kind == kNodeCall ? call->op1 : nullptr;
    // A callee that takes Self already evaluates the instance; adding it again would run its side
    // effects twice.
    if (!callee || !IsSymbolLeaf(callee) || (McFlags(NodeSym(callee)) & kProcFlagHasSelf)) return call;
    TypeRecord* result = NodeTypeOf(call);
    // A call with a result stays an expression, as a sequence. One without becomes a statement
    // list in which the instance's value is dropped first.
    if (result && result->form != kFormUntyped) return NewSeqNode(n, call);
    Node* dropped = Drop(n);
    dropped->line = call->line;
    return StmtConcat(dropped, call);
}

namespace {

// -1 while the walk passes through, else the answer at the first node that decides it.
int McSideEffectWalk(Node* n) {
    if (!n) return -1;
    if (IsSymbolLeaf(n)) return 0;
    switch (n->kind) {
        case kNodeEmpty:
        case kNodeConst: return 0;
        case kNodeField:
        case kNodeIndir:
        case kNodeFieldLike: return McSideEffectWalk(n->op2);
        // The base is walked first, and the index only when the base leaves the question open.
        case kNodeElement: {
            int r = McSideEffectWalk(n->op2);
            return r >= 0 ? r : McSideEffectWalk(n->op3);
        }
        case kNodeAddressOf: return McSideEffectWalk(n->op1);
        case kNodeArg:
        case kNodeSeq:
        case kMcNodeSeqAlt: {
            int r = McSideEffectWalk(n->op1);
            return r >= 0 ? r : McSideEffectWalk(n->op2);
        }
        case kMcNodeExprStatement: return McSideEffectWalk(n->op1);
        case kNodeStmtList:
            for (Node* s = n->op1; s; s = s->op4) {
                int r = McSideEffectWalk(s);
                if (r >= 0) return r;
            }
            return -1;
        // Every kind not listed, calls among them, counts as having side effects, so a new node
        // kind is treated cautiously.
        default: return 1;
    }
}

}  // namespace

// Undecided (-1) and decided without effects (0) both give false.
bool HasSideEffects(Node* tree) { return McSideEffectWalk(tree) == 1; }

namespace {

bool McOwnerIs(Symbol* owner, Symbol* candidate) {
    if (!candidate) return false;
    // A member is compared by its implementing routine, since that is what owns the scope; it may
    // be null when none is set.
    if (McIsMethodKind(candidate->kind))
        candidate = reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(candidate->value));
    if (candidate == owner) return true;
    // A member of a generic type's instance stands for the generic's own member.
    if (candidate && owner && !McIsMethodKind(candidate->kind) && McIsRoutineType(candidate->type) &&
        candidate->type->outerType) {
        // The routine of a generic instance is traced to its member, then to the generic's member,
        // whose implementation is compared with the scope's owner.
        if (Symbol* member = FindMemberInAllFragments(candidate->type->outerType, candidate))
            if (Symbol* generic = FindGenericMember(member))
                return reinterpret_cast<Symbol*>(static_cast<std::uintptr_t>(generic->value)) == owner;
    }
    return false;
}

// The symbol and the routines of its overload chain; an overload set's members and their chains.
bool McMatchesOwner(Symbol* owner, Symbol* symbol) {
    // Overload sets are followed through hashNext and each list within through nextOverload; a
    // symbol that is no set ends the walk after its own chain.
    for (Symbol* s = symbol; s; s = s->kind == kSymOverloadSet ? s->hashNext : nullptr) {
        Symbol* r = s->kind == kSymOverloadSet ? s->next : s;
        for (; r; r = McIsRoutineType(r->type) ? r->type->proc.nextOverload : nullptr)
            if (McOwnerIs(owner, r)) return true;
        if (s->kind != kSymOverloadSet) break;
    }
    return false;
}

}  // namespace

Symbol* ReturnValue(Symbol* symbol) {
    // Searched from the innermost scope outwards, so a nested routine can name the result of the
    // function around it. Scopes without a result variable are passed over.
    for (Scope* s = symtabState.curScope; s; s = s->outer)
        if (s->owner && s->resultVar && McMatchesOwner(s->owner, symbol)) return s->resultVar;
    return nullptr;
}

namespace {

Node* McReturnValueHook(Symbol* routine) {
    Symbol* r = ReturnValue(routine);
    return r ? SymNode(r) : nullptr;
}

Node* McVirtualHelperHook(Node* call, Node* instance) {
    Symbol* m = IsSymbolLeaf(call->op1) ? NodeSym(call->op1) : nullptr;
    // The callee may already be the implementing routine, so it is mapped back to its member,
    // where the binding is kept; without one it stays as it is.
    if (m && !McIsMethodKind(m->kind) && McIsRoutineType(m->type) && m->type->outerType)
        if (Symbol* member = MethodOfRoutine(m->type->outerType, m)) m = member;
    return m ? MakeVirtualHelperCall(instance, m, call) : call;
}

// inherited Name: the member through Self, static.
Node* McInheritedMember(Node* self, Symbol* member, std::uint8_t context) {
    switch (member->kind) {
        case kSymProperty: return ApplyDot(self, member, context);
        case kSymConstructor: {
            TypeRecord* t = NodeTypeOf(self);
            // An inherited constructor of a record has nothing to call and yields an empty
            // statement.
            if (t && t->form == kFormRecord) return EmptyStatement();
            return MakeMethodCall(self, 1, 0, member, nullptr);
        }
        // The -1 makes an inherited destructor receive the current destructor's flag with its low
        // bits cleared, not a fresh outermost flag.
        case kSymDestructor: return MakeMethodCall(self, 1, -1, member, nullptr);
        default: {
            Node* call = MakeMethodCall(self, 1, 0, member, nullptr);
            if (!(McFlags(member) & kProcFlagHasSelf)) call = FixSelfSideEffects(self, call);
            return call;
        }
    }
}

}  // namespace

// Must run before expressions are parsed: without parseDotMethod, for example, ApplyDot returns a
// method as a bare leaf and makes no call.
void InstallMethodCalls() {
    designatorHooks.returnValue = McReturnValueHook;
    designatorHooks.makeClassMethodCall = MakeClassMethodCall;
    designatorHooks.makeInheritedMethodCall = MakeInheritedMethodCall;
    memberSelectionHooks.parseDotMethod = ParseDotMethod;
    memberSelectionHooks.makeIDispatchCall = MakeIDispatchCall;
    enumerableServices.makeVirtualHelperCall = McVirtualHelperHook;
    exprParserHooks.callInherited = CallInherited;
    exprParserHooks.inheritedMember = McInheritedMember;
}
