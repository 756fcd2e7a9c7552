// Inc, Dec, Include and Exclude: a variable changed in place, through the operators its type
// declares when it has members.

#include <cstdint>

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "expression_state.h"
#include "memory.h"
#include "message_ids.h"
#include "operator_overloads.h"
#include "options.h"
#include "ordinal_lowering.h"
#include "overload_resolution.h"
#include "standard_routine_calls.h"
#include "standard_routine_ids.h"
#include "statement_parser.h"
#include "string_pointer_operators.h"
#include "lowering/string_routines.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_conversions.h"
#include "type_records.h"

namespace {

constexpr int kIpOpAddition = 78;  // "&op_Addition" in the standard names
constexpr int kIpOpSubtraction = 79;
constexpr int kIpOpIncrement = 96;
constexpr int kIpOpDecrement = 97;
constexpr int kIpOpInclude = 108;
constexpr int kIpOpExclude = 109;
constexpr std::uint8_t kIpVariantAddTo = 170;
constexpr std::uint8_t kIpVariantSubFrom = 171;
constexpr std::uint8_t kIpExprStatement = 175;
constexpr std::uint8_t kIpSetInclude = 189;
constexpr std::uint8_t kIpSetExclude = 190;
constexpr std::uint8_t kIpRangeChecked = 0x10;

TypeRecord* IpType(Node* e) {
    TypeRecord* t = NodeTypeOf(e);
    return t ? t : StdType(kStdUntyped);
}

bool IpHasMembers(const TypeRecord* t) {
    return t->form == kFormRecord || t->form == kFormClass || t->form == kFormObject || t->form == kFormInstantiated;
}

bool IpOrdinal(const TypeRecord* t) { return t->form >= kFormBoolean && t->form <= kFormInteger; }

bool IpSigned(const TypeRecord* t) { return (t->form == kFormInteger || t->form == kFormInt64) && t->ord.low < 0; }

bool IpConstantOne(Node* e) {
    if (!IsConstantNode(e) || IsSymbolLeaf(e) || e->kind != kNodeConst) return false;
    TypeRecord* t = IpType(e);
    if (t->form == kFormInteger) return e->ivalue == 1;
    return t->form == kFormInt64 && e->value && *static_cast<const std::int64_t*>(e->value) == 1;
}

// The variable assigned the operator's value on a copy of it; E2015 or the ambiguity otherwise.
Node* IpOperator(Node* variable, Node* amount, int unaryName, int binaryName) {
    OverloadCandidate* candidates = nullptr;
    Symbol* op = nullptr;
    int name = binaryName;
    if (unaryName >= 0 && (!amount || IpConstantOne(amount))) {
        op = ResolveOperatorEx(unaryName, variable, nullptr, &candidates);
        if (op || candidates) name = unaryName;
    }
    if (!op && !candidates) {
        Node* right = amount ? amount : MakeIntConst(StdType(kStdInteger), 1);
        op = ResolveOperatorEx(binaryName, variable, right, &candidates);
        if (op) return MakeAssign(variable, MakeOperatorCall(op, CloneExpr(variable, &ExprAllocator), right));
    }
    if (op) return MakeAssign(variable, MakeOperatorCall(op, CloneExpr(variable, &ExprAllocator), nullptr));
    if (candidates)
        AmbiguousOverloadedOperatorError(candidates, name);
    else
        Error(kMsgNotApplicable);
    return ErrorNode();
}

// The amount in a form the variable's type adds.
Node* IpFitAmount(Node* amount, TypeRecord* vt) {
    TypeRecord* at = IpType(amount);
    if (vt->form == kFormVariant) return at->form == kFormVariant ? amount : Cast(amount, vt);
    if (vt->form == kFormPointer) {
        TypeRecord* target = at->size < 5 ? StdType(kStdInteger) : StdType(kStdNativeInt);
        return at == target ? amount : Cast(amount, target);
    }
    if (at->size == vt->size && IpSigned(at) == IpSigned(vt)) return amount;
    if (vt->size >= at->size || compOptions.switches['Q' - 'A']) return Cast(amount, vt);
    return NarrowOrd(amount, vt);
}

Node* IpIncDec(StdProcCall* call) {
    bool inc = call->id == kStdRoutineInc;
    Node* variable = OrdArg(call, 0);
    if (!variable) return ErrorNode();
    if (!(NodeValueFlags(variable) & kValAssignable)) {
        NotAssignable(variable);
        return ErrorNode();
    }
    if (!IsSymbolLeaf(variable) && NeedsToFixAssignmentIntoString(variable))
        variable = FixAssignmentIntoString(variable);
    TypeRecord* vt = IpType(variable);
    Node* amount = OrdArg(call, 1);
    if (IpHasMembers(vt))
        return IpOperator(variable, amount, inc ? kIpOpIncrement : kIpOpDecrement,
                          inc ? kIpOpAddition : kIpOpSubtraction);
    if (!amount) amount = MakeIntConst(StdType(kStdInteger), 1);
    amount = IpFitAmount(amount, vt);
    if (vt->form == kFormPointer) {
        TypeRecord* target = vt->ptr.baseType;
        if (!target || target->form == kFormUntyped) {
            Error(kMsgOrdinalRequired);
            return ErrorNode();
        }
        amount = MakeElemSizeExpr(target, amount);
    }
    std::uint8_t kind = inc ? kNodeAddTo : kNodeSubFrom;
    Node* n = nullptr;
    if (vt->form == kFormVariant) {
        n = MakeOp(inc ? kIpVariantAddTo : kIpVariantSubFrom, VoidType(), variable, amount);
    } else {
        if (vt->form == kFormInt64) kind = inc ? kNodeAddTo64 : kNodeSubFrom64;
        n = MakeOvfOp(kind, VoidType(), variable, amount);
    }
    if (!compOptions.switches['R' - 'A'] || !(IpOrdinal(vt) || vt->form == kFormInt64)) return n;
    TypeRecord* full = StdType(kStdInt64);
    for (int slot = kStdShortInt; slot <= kStdUInt64; ++slot) {
        TypeRecord* s = StdType(slot);
        if ((s->ord.rangeMask & vt->ord.rangeMask) == s->ord.rangeMask) {
            full = s;
            break;
        }
    }
    if (full->ord.low >= vt->ord.low && full->ord.high <= vt->ord.high) return n;
    n->nodeFlags |= kIpRangeChecked;
    n->type = vt;
    Node* checked = CheckBounds(n, vt);
    Node* statement = MakeOp(kIpExprStatement, VoidType(), checked ? checked : n, nullptr);
    return statement;
}

Node* IpIncludeExclude(StdProcCall* call) {
    bool include = call->id == kStdRoutineInclude;
    Node* set = OrdArg(call, 0);
    Node* element = OrdArg(call, 1);
    if (!set || !element) return ErrorNode();
    if (!(NodeValueFlags(set) & kValAssignable)) {
        NotAssignable(set);
        return ErrorNode();
    }
    TypeRecord* st = IpType(set);
    if (IpHasMembers(st)) {
        int name = include ? kIpOpInclude : kIpOpExclude;
        OverloadCandidate* candidates = nullptr;
        Symbol* op = ResolveOperatorEx(name, set, element, &candidates);
        if (op) return MakeAssign(set, MakeOperatorCall(op, CloneExpr(set, &ExprAllocator), element));
        if (candidates)
            AmbiguousOverloadedOperatorError(candidates, name);
        else
            Error(kMsgNotApplicable);
        return ErrorNode();
    }
    if (st->form != kFormSet) {
        Error(kMsgIncompatible);
        return ErrorNode();
    }
    if (TypeRecord* base = st->set.elementType) {
        if (base->form == kFormAnsiChar && IpType(element)->form == kFormWideChar && IsConstantNode(element))
            element = NarrowChar(element, base);
        if (!CompTypes(base, IpType(element))) CompTypeError(base, IpType(element));
    }
    return MakeOp(include ? kIpSetInclude : kIpSetExclude, VoidType(), set, element);
}

}  // namespace

Node* LowerStepRoutine(StdProcCall* call) {
    switch (call->id) {
        case kStdRoutineInc:
        case kStdRoutineDec: return IpIncDec(call);
        case kStdRoutineInclude:
        case kStdRoutineExclude: return IpIncludeExclude(call);
        default: return nullptr;
    }
}
