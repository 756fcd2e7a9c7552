// Parsing the arguments of a call against its formals, and what each kind of formal is passed.

#include "parameter_passing.h"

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
#include "options.h"
#include "real_types.h"
#include "routine_flags.h"
#include "scanner.h"
#include "scanner_state.h"
#include "source_columns.h"
#include "tamblor_context.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_records.h"
#include "variable_addresses.h"

ParameterPassingServices parameterPassingServices;

namespace {

constexpr std::int32_t kMsgVarTypesDiffer = ErrId(115);   // E2033
constexpr std::int32_t kMsgTooManyParams = ErrId(116);    // E2034
constexpr std::int32_t kMsgNotEnoughParams = ErrId(117);  // E2035

bool PpIsParam(const Symbol* f) { return f && (f->kind == kSymValParam || f->kind == kSymVarParam); }
// A declared formal, which an argument or a default must fill; not the varargs pseudo parameter.
bool PpIsDeclared(const Symbol* f) { return PpIsParam(f) && f != &VarargsParameter; }
bool PpIsOpen(const Symbol* f) { return f->type && f->type->size < 0; }
bool PpIsUntyped(const TypeRecord* t) { return !t || t->form == kFormUntyped; }

// The formal after f: past an open array's hidden high bound; none after the varargs pseudo
// parameter, which stands for every further argument.
Symbol* PpNextFormal(Symbol* f) {
    if (f == &VarargsParameter) return nullptr;
    Symbol* next = f->next;
    if (PpIsOpen(f) && next) next = next->next;
    return next;
}

// A value is parsed as a routine value when the formal wants one (the routine is not called),
// keeping a list literal for a dynamic array, else as a plain expression.
std::uint8_t PpValueContext(TypeRecord* t) {
    TypeRecord* f = HookInstantiate(t);
    if (IsRoutineValueType(f)) return ctxProcValue;
    if (f && f->form == kFormDynArray) return ctxListExpr | ctxKeepList;
    return ctxExpr;
}

DefaultParam* PpFindDefault(DefaultParam* defaults, const Symbol* formal) {
    for (DefaultParam* d = defaults; d; d = d->next)
        if (d->param == formal) return d;
    return nullptr;
}

// Every formal from the entry of the first left out receives its default value.
void PpFillDefaults(Node** link, DefaultParam* from) {
    for (DefaultParam* d = from; d; d = d->next) {
        Node* value = AssCompatEx(d->param->type, MakeDefValueNode(d), 1);
        link = NewArg(link, d->param, value);
    }
}

// The argument of one formal that is no open array, converted as the formal wants it.
Node* PpPassOne(Node* call, Symbol* f) {
    if (f->kind == kSymValParam) {
        Node* e = Expr(PpValueContext(f->type));
        return f == &VarargsParameter ? PassAsVarargsParam(e) : AssCompatEx(f->type, e, 1);
    }
    if (f->kind == kSymVarParam && !(f->flags & kParamNotConst) && !PpIsUntyped(f->type)) {
        Node* e = AssCompatEx(f->type, Expr(PpValueContext(f->type)), 1);
        return PassAsConstParam(call, f, e);
    }
    return PassAsVarOrUntypedConstParam(f, Expr(ctxProcValue));
}

// Whether e or the designator it accesses carries [Unsafe].
bool PpUnsafeArgument(Node* e) {
    if (IsSymbolLeaf(e)) return TestSymFlagsEx(NodeSym(e), kSymExUnsafe) != 0;
    if (e->kind == kNodeField || e->kind == kNodeIndir) return (e->nodeFlags & kAccessUnsafe) != 0;
    return false;
}

bool PpMethodPointerType(const TypeRecord* t) {
    return t && t->form == kFormProcedure && (t->proc.routineFlags & kProcFlagOfObject);
}

}  // namespace

void ArgumentInsightAtPoint() {
    if (token.code == tTamblorPoint && ActiveTamblorContext(kArgumentInsightKind) &&
        parameterPassingServices.argumentInsight)
        parameterPassingServices.argumentInsight();
}

std::int32_t ArgumentInsightColumn() {
    // The scanner works a column out only when asked.
    return token.column >= 0 || !token.start ? token.column : ScanCol(token.start);
}

void AdvanceArgumentInsight() {
    TamblorContext* c = ActiveTamblorContext(kArgumentInsightKind);
    if (!c || !CodeInsightMode()) return;
    ++c->argIndex;
    if (c->argIndex < kTamblorArgPlaces) {
        c->argPos[c->argIndex].line = static_cast<std::uint16_t>(scannerState.line);
        c->argPos[c->argIndex].column = static_cast<std::uint16_t>(ArgumentInsightColumn());
    }
}

bool IsRoutineValueType(TypeRecord* t) {
    if (!t) return false;
    if (t->form == kFormProcedure) return true;
    return t->form == kFormInterface && expressionServices.isMethodRefInterface &&
           expressionServices.isMethodRefInterface(t);
}

Node* ParseParameters(Node* call, DefaultParam* defaults, Symbol* formal, std::uint32_t flags, ArgumentStopTest stop) {
    Node* head = nullptr;
    Node** link = &head;
    Symbol* f = formal;
    bool afterComma = false;
    for (;;) {
        ArgumentInsightAtPoint();
        if (stop && stop()) return head;
        if ((flags & kParseParamsVarargs) && !PpIsParam(f)) f = &VarargsParameter;
        if (!f) {
            Error(kMsgTooManyParams);
            Expr(ctxExpr);
        } else if (token.code == tRParen && defaults && f != &VarargsParameter) {
            DefaultParam* d = PpFindDefault(defaults, f);
            if (!d) {
                if (PpIsDeclared(f)) Error(kMsgNotEnoughParams);
                return head;
            }
            if (afterComma) SkipTo(cExprStart, cNoSkip);
            PpFillDefaults(link, d);
            return head;
        } else if (PpIsParam(f) && PpIsOpen(f)) {
            std::uint8_t varFlags = f->kind == kSymVarParam ? f->flags : 0;
            link = PassOpenArray(link, f, f->type, varFlags, nullptr);
            f = PpNextFormal(f);
            if (flags & kParseParamsStopAfterOpenArray) {
                if (PpIsDeclared(f)) Error(kMsgNotEnoughParams);
                return head;
            }
        } else if (PpIsParam(f)) {
            link = NewArg(link, f, PpPassOne(call, f));
            f = PpNextFormal(f);
        } else {
            Error(kMsgTooManyParams);
            Expr(ctxExpr);
        }
        if (token.code == tComma) {
            AdvanceArgumentInsight();
            Scan();
            afterComma = true;
            continue;
        }
        // A ")" with formals left gets their defaults.
        if (token.code == tRParen && defaults && PpIsDeclared(f)) {
            afterComma = false;
            continue;
        }
        break;
    }
    if (PpIsDeclared(f)) Error(kMsgNotEnoughParams);
    return head;
}

Node** NewArg(Node** link, Symbol* formal, Node* e) {
    Node* cell = MakeArgNode(e, nullptr);
    cell->type = formal == &VarargsParameter ? NodeTypeOf(e) : formal->type;
    if (formal->flags & kParamOut) cell->nodeFlags |= kArgCellOut;
    *link = cell;
    return &cell->op2;
}

Node* MakeDefValueNode(DefaultParam* entry) {
    // The heading stores the value converted to the parameter's type; the constant keeps a type
    // of its own only for reals.
    Symbol* c = entry->constant;
    TypeRecord* t = c->type && c->type->form != kFormUntyped ? c->type : entry->param->type;
    Node* n = MakeConstNode(t, reinterpret_cast<void*>(static_cast<std::uintptr_t>(c->value)));
    n->valueFlags |= kValYields | kValConstant;
    return n;
}

Node* PassAsConstParam(Node* /*call*/, Symbol* /*formal*/, Node* e) {
    if (!dbugExprFlag && IsSymbolLeaf(e)) {
        Symbol* s = NodeSym(e);
        switch (s->kind) {
            case kSymVar:
            case kSymAbsolute:
            case kSymThreadVar:
            case kSymClassVarStorage:
            case kSymTypedConst:
            case kSymResString: MarkVarAddressTaken(s); break;
            case kSymValParam:
                if (!s->type || s->type->size >= 0) MarkVarAddressTaken(s);
                break;
            default: break;
        }
    }
    Node* n = MakeOp(kNodeAddressOf, StdType(kStdPointer), e, nullptr);
    n->valueFlags = kValYields;
    return n;
}

Node* PassAsVarOrUntypedConstParam(Symbol* formal, Node* e) {
    TypeRecord* t = HookInstantiate(formal->type);
    TypeRecord* s = HookInstantiate(NodeTypeOf(e));
    bool isVar = (formal->flags & kParamNotConst) != 0;
    bool quiet = s == errorType || t == errorType;
    if (!quiet) {
        bool same = t == s || (t && s && t->typeSym && t->typeSym == s->typeSym) || PpIsUntyped(t) ||
                    t->form == kFormTypeParam || (s && IdenticalTypes(t, s));
        if (same) {
            if (!PpMethodPointerType(t) && (TestSymFlagsEx(formal, kSymExUnsafe) != 0) != PpUnsafeArgument(e))
                Error(kMsgVarTypesDiffer);
        } else if (s && t->form == kFormShortString && s->form == kFormShortString) {
            if (isVar && compOptions.switches['V' - 'A']) Error(kMsgVarTypesDiffer);
        } else if (s && t->form == kFormObject && s->form == kFormObject) {
            if (!HookIsDerived(s, t)) Error(kMsgVarTypesDiffer);
        } else {
            Error(kMsgVarTypesDiffer);
        }
    }
    if (isVar && !(NodeValueFlags(e) & kValAssignable) && !quiet) NotVarPassable(e);
    if (IsConstantNode(e) && s && s->form >= kFormAnsiString && s->form <= kFormUnicodeString) {
        if (errCnt > 0 || !isVar) return e;
        InternalError("E", kEVarConstantNotString);
    }
    return TakeVarAddress(e);
}
