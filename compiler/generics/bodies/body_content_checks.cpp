// What a recorded body may refer to: no variable of an enclosing routine, no routine nested deeper
// than the recorded one, no assembler code, and from a routine visible to other units nothing private
// to the implementation section; with the messages an explicitly inline or generic routine receives.

#include <cstdint>

#include "attributes.h"
#include "body_encoder.h"
#include "diagnostics.h"
#include "generic_instance_registry.h"
#include "generic_instances.h"
#include "portable_bodies.h"
#include "routine_flags.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgOuterVar = ErrId(531);            // E2449
constexpr std::int32_t kMsgNestedCall = ErrId(583);          // E2501
constexpr std::int32_t kMsgFragmentNestedCall = ErrId(584);  // E2502
constexpr std::int32_t kMsgFragmentLocal = ErrId(582);       // E2500
constexpr std::int32_t kMsgGenericTypeLocal = ErrId(588);    // E2506
constexpr std::int32_t kMsgInlineLocal = ErrId(523);         // E2441
constexpr std::int32_t kMsgGenericMethodAsm = ErrId(693);    // E2611
constexpr std::int32_t kMsgGenericTypeAsm = ErrId(692);      // E2610
constexpr std::int32_t kMsgInlineAsm = ErrId(508);           // E2426

// The form table is asked before gen is read. Null gives false, and typeArgs alone do not count.
bool HasTypeParams(const TypeRecord* t) { return t && possibleGenericType[t->form] && t->gen.typeParams; }

// The routine whose body is being recorded, or null for a constant expression.
Symbol* RecordedRoutine(const EncodeContext* ctx) {
    Symbol* owner = ctx->body->ownerSym;
    return ctx->body->bodyKind == kBodyRoutine ? owner : nullptr;
}

TypeRecord* RoutineType(const Symbol* routine) {
    TypeRecord* t = routine ? routine->type : nullptr;
    return t && t->form == kFormProcedure ? t : nullptr;
}

// The declaring type of the recorded symbol: a routine's outer type, a constant's container.
TypeRecord* RecordedDeclaringType(const EncodeContext* ctx) {
    Symbol* owner = ctx->body->ownerSym;
    if (!owner) return nullptr;
    if (TypeRecord* t = RoutineType(owner)) return t->outerType;
    return GetContainerType(owner);
}

// EncodeStmt sets currentNode on entry and does not restore it on return, so a message about an
// expression carries the line of the statement entered last, or 0 before the first one.
std::int32_t CurrentLine(const EncodeContext* ctx) { return ctx->currentNode ? ctx->currentNode->line : 0; }

// The symbol standing for a generic instance type: the generic type's (for a class reference
// without a symbol, its class's VMT symbol).
Symbol* GenericSymbolOf(TypeRecord* instance) {
    TypeRecord* generic = instance->gen.genericType;
    if (!generic) return instance->typeSym;
    if (generic->typeSym) return generic->typeSym;
    if (generic->form == kFormClassRef && generic->ref.classType && generic->ref.classType->form == kFormClass)
        return generic->ref.classType->st.cls.vmtSym;
    return nullptr;
}

// Relies on the routine kinds being numbered without a gap from kSymProc to kSymExternalProc; a
// routine kind outside that span would pass the nested-call check unseen.
bool IsRoutineSym(const Symbol* s) { return s->kind >= kSymProc && s->kind <= kSymExternalProc; }

}  // namespace

int EncodeCheckVis(EncodeContext*) { return 0; }

int EncIsCurrentLocalSym(const EncodeContext* ctx, const Symbol* symbol) {
    if (!ctx->scope || !symbol) return 0;
    for (const Symbol* s = ctx->scope->symList; s; s = s->next)
        if (s == symbol) return 1;
    return 0;
}

// An instance is visible outside the unit only when every type argument and the generic type are.
// With arguments A from the interface section and B private, the loop stops at B with 0 and the
// generic type is not consulted.
int IsReallyInterfacedType(TypeRecord* type) {
    if (!type) return 0;
    if (PBIsGenericInstance(type)) {
        for (TypeList* a = type->gen.typeArgs; a; a = a->next)
            if (!IsReallyInterfacedType(a->type)) return 0;
        return IsReallyInterfacedType(type->gen.genericType);
    }
    if (type->form == kFormTypeParam) return IsReallyInterfacedType(type->param.owner);
    return type->typeSym && (type->typeSym->flags & kSymFlagInterface) ? 1 : 0;
}

int IsReallyInterfacedSym(Symbol* symbol) {
    if (!symbol) return 0;
    TypeRecord* rt = RoutineType(symbol);
    // A class constructor or destructor is judged by its declaring type; for an instance that is
    // the symbol of the generic type.
    if (rt && (rt->proc.routineFlags & kProcFlagClassMethod) &&
        (rt->proc.routineFlags & (kProcFlagConstructor | kProcFlagDestructor))) {
        TypeRecord* decl = rt->outerType;
        Symbol* ds = decl ? (PBIsGenericInstance(decl) ? GenericSymbolOf(decl) : decl->typeSym) : nullptr;
        if (ds) return IsReallyInterfacedSym(ds);
    }
    if (symbol->kind == kSymType) {
        TypeRecord* t = symbol->type;
        if (t && (PBIsGenericInstance(t) || t->form == kFormTypeParam || t->typeSym)) return IsReallyInterfacedType(t);
    } else if (TypeRecord* container = GetContainerType(symbol)) {
        // A member follows its container alone. Its own interface flag is not read, so a member of
        // a private type is private.
        return IsReallyInterfacedType(container);
    }
    return (symbol->flags & kSymFlagInterface) ? 1 : 0;
}

int IsLocalAnonType(TypeRecord* type) {
    if (!type) return 0;
    if (type->form == kFormInstantiated) {
        GenInstRec* rec = FindGenInstRec(type);
        // The record found must hold this very type; one whose instance is another type record
        // gives 0.
        return rec && rec->instance == type && !IsReallyInterfacedType(type) ? 1 : 0;
    }
    GenInstRec* rec = FindGenInstRecOfConcrete(type);
    return rec && !IsReallyInterfacedType(rec->instance) ? 1 : 0;
}

void EncReportLocalSymUse(EncodeContext* ctx, Symbol* symbol) {
    MessagePlace line(CurrentLine(ctx));
    const char* name = symbol ? symbol->name : "";
    if (ctx->modeFlags & kEncModeFragmentCtor) {
        Error(kMsgFragmentLocal, name);
        return;
    }
    TypeRecord* rt = RoutineType(ctx->body->ownerSym);
    if (HasTypeParams(rt) || HasTypeParams(RecordedDeclaringType(ctx)))
        Error(kMsgGenericTypeLocal, name);
    else
        Error(kMsgInlineLocal, name);
}

// The symbol is first reduced to q, the symbol that decides for it, and q then runs through the
// rules in order. A failure is noted in failFlags even when silent holds back the message, and the
// return after it keeps one symbol to one message. Callers learn of a failure through failFlags
// alone.
void EncodeCheckSym(EncodeContext* ctx, Symbol* symbol) {
    if (!symbol) return;
    if (symbol->kind == kSymType && symbol->type && symbol->type->form == kFormTypeParam) return;
    Symbol* q = symbol;
    Symbol* member;
    TypeRecord* container;
    // A member is checked as its container: a method of class C leads to C's symbol, or to the
    // generic type's symbol when C is an instance.
    if (GetClassMember(symbol, &member, &container))
        q = PBIsGenericInstance(container) ? GenericSymbolOf(container) : container->typeSym;
    if (q && (q->kind == kSymType || q->kind == kSymClassVmt)) {
        TypeRecord* t = q->type;
        if (t && q->kind == kSymClassVmt && t->form == kFormClassRef) t = t->ref.classType;
        if (PBIsGenericInstance(t)) q = GenericSymbolOf(t);
    }
    if (!q) return;
    Symbol* routine = RecordedRoutine(ctx);
    bool routineBody = routine != nullptr;
    // The locals of a routine at level n are at level n + 1, and level 0 is the unit. With the
    // recorded routine at level 1, its own variables at 2 pass, a variable at 1 belongs to the
    // enclosing routine and fails, and a global at 0 passes. The kind test relies on the variable
    // kinds being numbered up to kSymResult.
    if (routine && q->kind <= kSymResult && q->level > 0 && q->level <= routine->level) {
        ctx->failFlags |= kEncFailOuterVar;
        if (!ctx->silent) {
            MessagePlace line(CurrentLine(ctx));
            Error(kMsgOuterVar, routine->name, q->name);
        }
        return;
    }
    // Routines at the recorded routine's own level or further out may be called, the routine
    // itself included. For a routine at level 0, one at level 1 fails.
    if (routine && IsRoutineSym(q) && q->level > routine->level) {
        ctx->failFlags |= kEncFailNestedCall;
        if (!ctx->silent) {
            MessagePlace line(CurrentLine(ctx));
            Error((ctx->modeFlags & kEncModeFragmentCtor) ? kMsgFragmentNestedCall : kMsgNestedCall, q->name);
        }
        return;
    }
    // A type of the current scope passes when its name starts above character 64, as letters and
    // the underscore do. The unsigned cast keeps bytes from 128 up on the accepted side; an empty
    // name or a leading digit goes on to the rules below.
    if (q->kind == kSymType && q->level > 0 && EncIsCurrentLocalSym(ctx, q) &&
        static_cast<unsigned char>(q->name[0]) > 64)
        return;
    if (routineBody) {
        // When q already stands for a container, this looks at the type around that container.
        TypeRecord* qContainer = q->kind == kSymType ? (q->type ? q->type->outerType : nullptr) : GetContainerType(q);
        if (qContainer && (HasTypeParams(qContainer) || IsOpenGenericInstType(qContainer))) return;
        TypeRecord* qt = RoutineType(q);
        if (IsRoutineSym(q) && qt && (qt->gen.typeParams || qt->gen.typeArgs)) return;
    }
    // An owner that other units cannot see may use private symbols, so the remaining rules do not
    // apply to it.
    if (!IsReallyInterfacedSym(ctx->body->ownerSym)) return;
    if (q->kind == kSymType && IsLocalAnonType(q->type)) return;
    // A symbol above level 0 counts as visible, but not if it is of a storage kind. A plain
    // variable at level 1 passes, a typed constant at level 1 fails, and a variable at level 0
    // fails unless it is interfaced.
    bool visible = q->level != 0 || IsReallyInterfacedSym(q);
    bool storage = q->level > 0 && (q->kind == kSymProc || q->kind == kSymTypedConst ||
                                    q->kind == kSymClassVarStorage || q->kind == kSymResString);
    if (visible && !storage) return;
    ctx->failFlags |= kEncFailLocalSym;
    if (!ctx->silent) EncReportLocalSymUse(ctx, q);
}

void EncodeCheckTypeCore(EncodeContext* ctx, const EncTypeVisit* visited, TypeRecord* type) {
    if (!type) return;
    // The chain runs through the stack frames of the callers and holds the types being walked at
    // the moment. It ends the recursion for an unnamed type that reaches itself; a type met twice
    // side by side is checked twice.
    for (const EncTypeVisit* v = visited; v; v = v->outer)
        if (v->type == type) return;
    EncTypeVisit here{type, visited};
    // A named type is judged by its symbol, and its structure is not entered.
    if (type->typeSym) {
        EncodeCheckSym(ctx, type->typeSym);
        return;
    }
    switch (type->form) {
        case kFormProcedure:
            for (Symbol* p = type->proc.params; p; p = p->next) {
                if (p->kind != kSymValParam && p->kind != kSymVarParam && p->kind != kSymResult) break;
                EncodeCheckTypeCore(ctx, &here, p->type);
                TypeRecord* pt = p->type;
                // A negative size marks an open array or open string. The symbol after such a
                // parameter is stepped over and its type is not checked.
                bool open = pt && pt->size < 0 && (pt->form == kFormArray || pt->form == kFormShortString);
                if (open && p->next) p = p->next;
            }
            EncodeCheckTypeCore(ctx, &here, type->proc.resultType);
            return;
        case kFormPointer: EncodeCheckTypeCore(ctx, &here, type->ptr.baseType); return;
        case kFormDynArray: EncodeCheckTypeCore(ctx, &here, type->dyn.arrayType); return;
        case kFormClassRef: EncodeCheckTypeCore(ctx, &here, type->ref.classType); return;
        case kFormFile:
        case kFormText: EncodeCheckTypeCore(ctx, &here, type->file.elementType); return;
        case kFormArray: EncodeCheckTypeCore(ctx, &here, type->arr.elementType); return;
        case kFormRecord:
            for (Symbol* m = type->st.members; m; m = m->next) EncodeCheckTypeCore(ctx, &here, m->type);
            return;
        // Follows the generic type; the type arguments are not visited here.
        case kFormInstantiated: EncodeCheckTypeCore(ctx, &here, type->gen.genericType); return;
        default: return;
    }
}

void EncodeCheckType(EncodeContext* ctx, TypeRecord* type) { EncodeCheckTypeCore(ctx, nullptr, type); }

void NoAsmBlockError(EncodeContext* ctx, Node* node) {
    MessagePlace line(node ? node->line : 0);
    TypeRecord* rt = RoutineType(ctx->body->ownerSym);
    std::uint32_t flags = rt ? rt->proc.routineFlags : 0;
    // The method message needs type parameters on the routine itself. A plain method of a generic
    // type gets the generic type message through its declaring type.
    bool genericMethod = rt && rt->gen.typeParams && !(flags & kProcFlagOfObject) &&
                         (flags & (kProcFlagClassMethod | kProcFlagMethod)) && !(rt->typeSym);
    if (genericMethod)
        Error(kMsgGenericMethodAsm);
    else if (HasTypeParams(rt) || HasTypeParams(RecordedDeclaringType(ctx)))
        Error(kMsgGenericTypeAsm);
    else
        Error(kMsgInlineAsm);
}
