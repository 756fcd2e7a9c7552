/*
 * Builds call nodes: arguments are parsed, the routine is chosen, and the argument cells are
 * converted in place to its parameters. MakeRawCall sends an overloaded callee through
 * OverloadedCall and OverloadedArgs, and another callee to argumentPassing.parseParameters.
 * Overloaded arguments are parsed before the routine is known, so GetArgFlags supplies hints per
 * position and CbCoalesceFrom converts afterwards. Argument cells are chained through op2 and
 * handled by link, the address of the slot holding the next cell, so that cells can be replaced or
 * appended without a special case for the head.
 */
#include "call_building.h"

#include "argument_flags.h"
#include "assignment_compatibility.h"
#include "call_hooks.h"
#include "constant_expressions.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_hooks.h"
#include "expression_insight.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "generic_routine_calls.h"
#include "helped_types.h"
#include "name_hash.h"
#include "overload_resolution.h"
#include "overload_sets.h"
#include "parameter_passing.h"
#include "routine_flags.h"
#include "routine_values.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "tamblor_context.h"
#include "symbol_access.h"
#include "symbol_table.h"
#include "system_imports.h"
#include "tree_nodes.h"
#include "type_conversions.h"
#include "type_insight.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kMsgTooManyActuals = ErrId(116);      // E2034
constexpr std::int32_t kMsgNotEnoughActuals = ErrId(117);    // E2035
constexpr std::int32_t kMsgNeedsTypeArgs = ErrId(613);       // E2531
constexpr std::int32_t kMsgConstructorAddress = ErrId(629);  // E2547
// Assignment compatibility as arguments are converted (the mode the passing rules use).
constexpr int kCbParameterMode = 1;
// The member-lookup flags for the Invoke method of a method-reference interface.
constexpr std::uint16_t kCbInvokeLookup = 131;

std::int32_t CbLine() { return expressionServices.scannerLine ? expressionServices.scannerLine() : 0; }

bool CbIsMethodRef(TypeRecord* t) { return t && t->form == kFormInterface && IsRoutineValueType(t); }

// The routine type of a callee, generic instances instantiated.
TypeRecord* CbCalleeType(Node* callee) {
    // A symbol leaf is asked for its symbol's declared type, not for the type of the node.
    TypeRecord* t = IsSymbolLeaf(callee) ? NodeSym(callee)->type : NodeTypeOf(callee);
    return HookInstantiate(t);
}

bool CbIsRoutineType(const TypeRecord* t) { return t && t->form == kFormProcedure; }

bool CbIsOverloaded(Node* callee, const TypeRecord* t) {
    if (IsSymbolLeaf(callee) && NodeSym(callee)->kind == kSymOverloadSet) return true;
    return CbIsRoutineType(t) && (t->proc.routineFlags & kProcFlagOverload);
}

bool CbIsValueOrVar(const Symbol* p) { return p && (p->kind == kSymValParam || p->kind == kSymVarParam); }

// A by-reference parameter whose argument is passed as its address: var, out, or untyped const.
bool CbPassesAddress(const Symbol* p) {
    // A typed const parameter passed by reference gives false here: its argument is first
    // converted to the parameter's type and then goes through passAsConstParam.
    return p->kind == kSymVarParam && ((p->flags & kParamNotConst) || !p->type || p->type->form == kFormUntyped);
}

// The code-insight context of a call's arguments (kind 3), in code-insight mode, from the
// routine's name to the end of the call.
class CbArgumentInsightScope {
public:
    CbArgumentInsightScope(Node* callee, TypeRecord* contextType)
        : frame_(kArgumentInsightKind, 0, nullptr, CodeInsightMode()) {
        if (!frame_.Installed()) return;
        TamblorContext& c = frame_.Record();
        c.argIndex = 1;
        c.instanceType = contextType;
        // Without a type to reach the routine through, the current Self's type.
        if (!c.instanceType && symtabState.selfParam) c.instanceType = HookInstantiate(symtabState.selfParam->type);
        if (IsSymbolLeaf(callee)) {
            c.overloads = NodeSym(callee);
        } else if (TypeRecord* t = NodeTypeOf(callee)) {
            c.overloads = t->typeSym;
        }
        c.argPos[0].line = static_cast<std::uint16_t>(scannerState.line);
        c.argPos[0].column = static_cast<std::uint16_t>(ArgumentInsightColumn());
    }

private:
    TamblorContextFrame frame_;
};

// Code insight is told the routine whose name the insight point followed.
void CbTellCallee(bool atInsightPoint, Node* callee) {
    if (!atInsightPoint || !parameterPassingServices.calleeInsight) return;
    Node* c = callee;
    // For a method-value pair the routine is the first operand, the instance the second.
    if (!IsSymbolLeaf(c) && c->kind == kNodeArg) c = c->op1;
    if (IsSymbolLeaf(c)) parameterPassingServices.calleeInsight(NodeSym(c));
}

Node* CbNewCall(Node* callee, TypeRecord* resultType) {
    Node* call = MakeOp(kNodeCall, resultType, callee, nullptr);
    call->line = CbLine();
    return call;
}

// The position's flags of the argument at index; beyond the last position the terminator's.
std::uint8_t CbFlagsAt(const std::uint8_t* flags, std::int32_t length, std::int32_t index) {
    // With length 2, index 1 reads its own byte, while index 2 and index 5 both read flags[2], the
    // terminator.
    return flags[index < length ? index : length];
}

// One argument, parsed the way the candidates expect at its position.
Node* CbParseArgument(std::uint8_t flags, bool* listLiterals) {
    if (token.code == tLBracket) {
        // The bracket is ambiguous between a set and a list, and the candidates decide. Open array
        // with or without set (0x04 or 0x06) goes to the literal hook; a dynamic array bit, as in
        // 0x46, takes the list context; a set alone (0x02) or no bit is read as an ordinary
        // expression.
        std::uint8_t kind = flags & (kArgDynArray | kArgOpenArray | kArgSet);
        if (kind == kArgOpenArray || kind == (kArgOpenArray | kArgSet)) {
            *listLiterals = true;
            if (callHooks.parseListLiteral) return callHooks.parseListLiteral(flags);
            return Expr(ctxListExpr | ctxKeepList);
        }
        if (kind & kArgDynArray) {
            *listLiterals = true;
            return Expr(ctxListExpr | ctxKeepList);
        }
        return Expr(ctxExpr);
    }
    // This test comes before the one for Slice, so a position with both bits, such as an open
    // array of procedural values (0x0C), is parsed as a procedural value and Slice is not tried.
    if (flags & kArgProcValue) return Expr(ctxProcValue);
    if ((flags & kArgOpenArray) && argumentPassing.parseSliceIntoFakeCall) {
        // A null answer has consumed nothing, so the expression parser below starts at the same
        // token.
        if (Node* slice = argumentPassing.parseSliceIntoFakeCall()) return slice;
    }
    return Expr(ctxExpr);
}

// Where a parsed list ends.
Node** CbListEnd(Node** link) {
    while (*link) link = &(*link)->op2;
    return link;
}

// The argument of an untyped value parameter: passed as a TObject.
Node* CbPassUntypedValue(Node* e) {
    if (IsSymbolLeaf(e)) {
        Symbol* s = NodeSym(e);
        if ((s->kind == kSymProc || s->kind == kSymForwardProc || s->kind == kSymExternalProc) &&
            CbIsRoutineType(s->type) && (s->type->proc.routineFlags & kProcFlagConstructor))
            Error(kMsgConstructorAddress);
    }
    Symbol* tObject = ImportFromSystem(tObjectHash, tObjectName);
    // When TObject cannot be imported the expression is passed on without a cast.
    return tObject && tObject->type ? Cast(e, tObject->type) : e;
}

// The constant of a default value. The declarations keep a default that is not real untyped,
// its value in the representation of the parameter's type: it is read as that type.
Node* CbDefaultValue(const DefaultParam* d, TypeRecord* paramType) {
    Symbol* c = d->constant;
    if (!paramType || (c->type && c->type->form != kFormUntyped)) return ConstOfConstSymbol(c);
    // The type is set on a local copy, so the declaration's own symbol stays untyped for later
    // uses of the default.
    Symbol typed = *c;
    typed.type = paramType;
    return ConstOfConstSymbol(&typed);
}

// Converts the arguments at listLink to the parameters from formal on, appending the defaults
// of the parameters left over; defaults are looked for only when always is set or the routine
// type has some.
void CbCoalesceFrom(Node* call, Node** listLink, TypeRecord* routineType, Symbol* formal, bool always) {
    Node** link = listLink;
    Symbol* p = formal;
    // Parameters and arguments advance together until either runs out. The range test depends on
    // the parameter kinds lying between kSymValParam and kSymResult in the enumeration; a symbol
    // of a kind outside that range ends the parameters.
    while (p && p->kind >= kSymValParam && p->kind <= kSymResult && *link) {
        Node* cell = *link;
        TypeRecord* pt = HookInstantiate(p->type);
        Node* e = cell->op1;
        TypeRecord* at = HookInstantiate(NodeTypeOf(e));
        bool byAddress = CbPassesAddress(p);
        // An untyped parameter takes the routine itself, so that a constructor is caught below.
        bool untyped = !pt || pt->form == kFormUntyped;
        // A function value given where its result is wanted is called here, before the conversion,
        // so that AssCompatEx sees the result's type. The argument stays a routine when the
        // parameter is itself procedural, is untyped, or takes an address.
        if (IsRoutineValueType(at) && !IsRoutineValueType(pt) && !byAddress && !untyped) e = MakeIntoCall(e);
        if (pt && pt->size < 0) {
            // The pair of cells replaces this one; the hidden high bound takes no argument.
            Symbol* high = p->next;
            if (!high || high->name[0] != '.') InternalError("E", kECallOpenArrayHighBound);
            // The remainder must be saved first, because passOpenArray overwrites the slot that
            // leads to it. For arguments A, B with A going to an open array, the list becomes data
            // of A, high bound of A, B, and p moves past the hidden high bound to the parameter
            // for B.
            Node* rest = cell->op2;
            std::uint8_t varFlags = p->kind == kSymVarParam ? p->flags : 0;
            link = argumentPassing.passOpenArray(link, p, pt, varFlags, e);
            if (*link) InternalError("E", kECallOpenArrayListEnd);
            *link = rest;
            p = high->next;
            continue;
        }
        if (p->kind == kSymVarParam) {
            if (byAddress) {
                cell->op1 = argumentPassing.passAsVarOrUntypedConstParam(p, e);
                if (p->flags & kParamOut) cell->nodeFlags |= kArgNodeOut;
            } else {
                // Conversion comes first, so the passing rule receives a value already of the
                // parameter's type; the cell then keeps that type whatever node the rule returns.
                cell->op1 = argumentPassing.passAsConstParam(call, p, AssCompatEx(pt, e, kCbParameterMode));
                cell->type = pt;
            }
        } else if (p->kind == kSymResult || !untyped) {
            cell->op1 = AssCompatEx(pt, e, kCbParameterMode);
            cell->type = NodeTypeOf(cell->op1);
        } else {
            cell->op1 = CbPassUntypedValue(e);
            cell->type = NodeTypeOf(cell->op1);
        }
        link = &cell->op2;
        p = p->next;
    }
    // Arguments beyond the parameters: those of a varargs routine.
    for (; *link; link = &(*link)->op2) {
        Node* cell = *link;
        // No parameter type is there to convert to, so a routine value is called for its result,
        // and other arguments go through the varargs rule if one is set.
        if (IsRoutineValueType(HookInstantiate(NodeTypeOf(cell->op1)))) {
            cell->op1 = MakeIntoCall(cell->op1);
        } else if (argumentPassing.passAsVarargsParam) {
            cell->op1 = argumentPassing.passAsVarargsParam(cell->op1);
        }
        cell->type = NodeTypeOf(cell->op1);
    }
    // By now link is the empty slot at the end of the list and p the first parameter without an
    // argument, or null when each has one, in which case FillInDefaultParameters returns at once.
    // With always false and no defaults, a missing argument is not reported here.
    DefaultParam* defaults = CbIsRoutineType(routineType) ? routineType->proc.defaultParams : nullptr;
    if (always || defaults) FillInDefaultParameters(defaults, link, p);
}

// An overloaded routine named without arguments: its candidate that takes none is called.
void CbCallWithoutArguments(Node* call, TypeRecord* contextType) {
    std::uint32_t flags = InGenericParsePath() ? std::uint32_t{kResolveInGeneric} : 0u;
    Symbol* chosen = ResolveOverloadEx2(NodeSym(call->op1), 0, nullptr, contextType, nullptr, flags, nullptr, nullptr);
    // When resolution finds no candidate the call keeps the overload set as its callee and gets no
    // arguments.
    if (!chosen) return;
    MarkMethodUsed(chosen, CbLine());
    if (IsGenericRoutineType(chosen->type)) Error(kMsgNeedsTypeArgs, chosen->name);
    call->op1 = MakeMethodExpr(chosen);
    TypeRecord* ct = HookInstantiate(chosen->type);
    call->type = ExprGetProcResultType(ct);
    if (CbIsRoutineType(ct) && ct->proc.defaultParams)
        FillInDefaultParameters(ct->proc.defaultParams, &call->op2, FirstFormalArg(ct));
}

}  // namespace

Node* MakeRawCall(Node* callee, Symbol* firstFormal, TypeRecord* contextType, int throughSelf, ArgumentStopTest stop) {
    CbArgumentInsightScope insight(callee, contextType);
    TypeRecord* t = CbCalleeType(callee);
    Node* call = CbNewCall(callee, ExprGetProcResultType(t));
    // The insight point is consumed before the argument list, but its callee is reported only at
    // the end, when overload resolution may have replaced call->op1 by the chosen routine.
    bool atInsightPoint = token.code == tTamblorPoint;
    if (atInsightPoint) Scan();
    bool overloaded = CbIsOverloaded(callee, t);
    DefaultParam* defaults = CbIsRoutineType(t) ? t->proc.defaultParams : nullptr;
    if (token.code == tLParen) {
        Scan();
        // Empty parentheses without defaults fall through to the path for no arguments, so "F()"
        // and "F" are treated alike. With defaults the list is parsed even when empty, and the
        // argument parser supplies them.
        if (token.code != tRParen || defaults) {
            if (overloaded) {
                OverloadedCall(call, contextType, throughSelf, stop);
            } else {
                std::uint32_t flags = CbIsRoutineType(t) && (t->proc.routineFlags & kProcFlagVarargs)
                                          ? std::uint32_t{kParseParamsVarargs}
                                          : 0u;
                call->op2 = argumentPassing.parseParameters(call, defaults, firstFormal, flags, stop);
            }
            // A missing parenthesis is not an error when the stop test holds, since the caller has
            // then asked for parsing to end early.
            if (token.code == tRParen)
                Scan();
            else if (!(stop && stop()))
                Expected(tRParen);
            // The callee is read again from the call because OverloadedCall may have put the
            // chosen routine there, and that routine can be generic.
            Node* c = call->op1;
            if (IsSymbolLeaf(c)) {
                std::uint8_t k = NodeSym(c)->kind;
                bool routineKind = (k >= kSymProc && k <= kSymStdProc) || (k >= kSymMethod && k <= kSymDestructor);
                if (routineKind && IsGenericRoutineType(NodeSym(c)->type)) FixGenericMethod(call);
            }
            CbTellCallee(atInsightPoint, call->op1);
            return call;
        }
        Scan();
    }
    // No arguments given.
    if (overloaded) {
        CbCallWithoutArguments(call, contextType);
    } else {
        if (IsGenericRoutineType(t)) Error(kMsgNeedsTypeArgs, IsSymbolLeaf(callee) ? NodeSym(callee)->name : "");
        // A first formal that is null or of another kind needs no argument, so the call is
        // complete as it stands.
        if (CbIsValueOrVar(firstFormal)) {
            if (defaults)
                FillInDefaultParameters(defaults, &call->op2, firstFormal);
            else
                Error(kMsgNotEnoughActuals);
        }
    }
    CbTellCallee(atInsightPoint, call->op1);
    ArgumentInsightAtPoint();
    return call;
}

Node* OverloadedCall(Node* call, TypeRecord* contextType, int throughSelf, ArgumentStopTest stop) {
    // Taken before the arguments are parsed: they may span several lines, and the use is recorded
    // at the line where the list begins.
    std::int32_t line = CbLine();
    Symbol* chosen = nullptr;
    call->op2 = OverloadedArgs(NodeSym(call->op1), contextType, throughSelf, stop, &chosen, nullptr);
    if (!chosen) return call;
    TypeRecord* ct = HookInstantiate(chosen->type);
    // The chosen routine is put in the call before the arguments are converted, because the
    // conversion hands the call to passAsConstParam.
    call->op1 = SymNode(chosen);
    call->type = ExprGetProcResultType(ct);
    CoalesceOverloadedArgs(call, &call->op2, ct);
    MarkMethodUsed(chosen, line);
    return call;
}

Node* OverloadedArgs(Symbol* overloadSet, TypeRecord* contextType, int throughSelf, ArgumentStopTest stop,
                     Symbol** chosen, std::int32_t* count) {
    std::int32_t length = 0;
    std::uint8_t* flags = GetArgFlags(overloadSet, &length);
    Node* list = nullptr;
    Node** link = &list;
    std::int32_t n = 0;
    bool listLiterals = false;
    // Code insight reads the arguments parsed so far through the call's context.
    TamblorContext* insight = ActiveTamblorContext(kArgumentInsightKind);
    // The context is given the address of a local, so the earlier value has to be put back before
    // returning; it also keeps an outer argument list's pointer intact.
    Node** savedInsightArguments = insight ? insight->argListHead : nullptr;
    if (insight) insight->argListHead = &list;
    if (token.code != tRParen) {
        for (;;) {
            ArgumentInsightAtPoint();
            if (stop && stop()) break;
            std::uint8_t f = CbFlagsAt(flags, length, n);
            // If no candidate has more than two parameters, a third argument reads the terminator:
            // 0x10 is reported, while 0x30 means a varargs candidate takes it. A rejected argument
            // does not raise n, so each one after it is reported as well.
            if ((f & (kArgEnd | kArgVarargs)) == kArgEnd) {
                Error(kMsgTooManyActuals);
                Expr(ctxExpr);
            } else {
                Node* e = CbParseArgument(f, &listLiterals);
                *link = MakeArgNode(e, nullptr);
                link = &(*link)->op2;
                ++n;
            }
            if (insight && CodeInsightMode()) {
                ArgumentInsightAtPoint();
                AdvanceArgumentInsight();
            }
            if (token.code != tComma) break;
            Scan();
        }
    }
    if (insight) insight->argListHead = savedInsightArguments;
    // List literals need the resolution even when the caller did not ask for the routine, because
    // their final form depends on the chosen parameter types.
    if (chosen || listLiterals) {
        int failed = 0;
        Symbol* c = ResolveOverloadEx2(overloadSet, n, list, contextType, nullptr,
                                       throughSelf ? 0u : std::uint32_t{kResolveNotThroughSelf}, flags, &failed);
        // A failed resolution may still yield a symbol, so both results are checked before its
        // type is used to normalise the literals.
        if (listLiterals && callHooks.normalizeListLiteralArgs)
            callHooks.normalizeListLiteralArgs(list, c && !failed ? c->type : nullptr);
        if (chosen) *chosen = c;
    }
    if (count) *count = n;
    return list;
}

void CoalesceOverloadedArgs(Node* call, Node** listLink, TypeRecord* routineType) {
    CbCoalesceFrom(call, listLink, routineType, FirstFormalArg(routineType), false);
}

void FillInDefaultParameters(DefaultParam* defaults, Node** tailLink, Symbol* firstUnfilled) {
    if (!CbIsValueOrVar(firstUnfilled)) return;
    // The defaults form a list in parameter order, and filling starts at the entry for the first
    // parameter left over. For (a; b = 1; c = 2) called with one argument, firstUnfilled is b, and
    // cells for 1 and 2 are appended. If that parameter has no entry, nothing is appended.
    DefaultParam* d = defaults;
    while (d && d->param != firstUnfilled) d = d->next;
    if (!d) {
        Error(kMsgNotEnoughActuals);
        return;
    }
    // The caller may pass the head of a list that already has arguments; appending starts at its
    // first empty slot.
    Node** link = CbListEnd(tailLink);
    for (; d; d = d->next) {
        Symbol* p = d->param;
        TypeRecord* pt = HookInstantiate(p->type);
        Node* value = AssCompat(pt, CbDefaultValue(d, pt));
        Node* cell = MakeArgNode(value, nullptr);
        cell->type = p->type;
        if (p->flags & kParamOut) cell->nodeFlags |= kArgNodeOut;
        *link = cell;
        link = &cell->op2;
    }
}

Node* MakeIntoCall(Node* expression) {
    Node* callee = expression;
    Node* arguments = nullptr;
    TypeRecord* t = nullptr;
    // Three forms end up as one call: a pair gives its method and instance, a procedural
    // expression is the callee itself, and a method-reference interface is called through its
    // Invoke member with the interface as the instance. A value of another type is an internal
    // error.
    if (!IsSymbolLeaf(expression) && expression->kind == kNodeArg) {
        // A method of an instance: the instance is its only argument.
        callee = expression->op1;
        arguments = MakeArgList1(expression->op2);
        t = CbCalleeType(callee);
    } else {
        t = CbCalleeType(expression);
        if (!CbIsRoutineType(t)) {
            if (!CbIsMethodRef(t)) InternalError("E", kECallFunctionValue);
            const char* invoke = "Invoke";
            Symbol* member = ExprObjFldLookupEx(t, HashName(invoke), invoke, symtabState.curUnit, kCbInvokeLookup);
            if (!member) InternalError("E", kECallFunctionValue);
            arguments = MakeArgList1(expression);
            callee = SymNode(member);
            t = CbCalleeType(callee);
        }
    }
    Node* call = CbNewCall(callee, ExprGetProcResultType(t));
    call->op2 = arguments;
    // The source gave no arguments, so a routine that still expects one is reported; the call node
    // is returned all the same, so the caller can go on.
    if (CbIsRoutineType(t) && CbIsValueOrVar(FirstFormalArg(t))) Error(kMsgNotEnoughActuals);
    return call;
}
