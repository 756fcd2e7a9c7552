// Finding the user conversion operator from one type to another and calling it.

#include "conversion_operators.h"

#include "argument_ranks.h"
#include "assignment_compatibility.h"
#include "expression_hooks.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "generic_routine_calls.h"
#include "list_literals.h"
#include "operator_names.h"
#include "operator_overloads.h"
#include "overload_resolution.h"
#include "routine_values.h"
#include "symbol.h"
#include "symbol_access.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

// Lookup flags of the implicit search, and the resolution flags of every conversion search:
// quiet, no conversions while ranking, class operators only.
constexpr std::uint16_t kConvLookupFlags = 163;
constexpr std::uint32_t kConvResolveFlags = kResolveQuiet | kResolveNoConversions | kResolveClassOperators;

std::uint32_t ConvGenericFlag() { return InGenericParsePath() ? std::uint32_t{kResolveInGeneric} : std::uint32_t{0}; }

// The one-argument list of the value; without one, a zero constant of the source type.
Node* ConvArgument(TypeRecord* source, Node* value) {
    // A null source is read as kFormUntyped, so the zero constant can be built even when the
    // source type is unknown. A zero of an integer, Int64 or real form is marked as a constant
    // alone; a zero of another form also gets kValYields.
    if (value) return MakeArgList1(value);
    std::uint8_t form = source ? source->form : std::uint8_t{kFormUntyped};
    Node* zero = MakeOp(kNodeConst, source, nullptr, nullptr);
    bool numeric = form == kFormInteger || form == kFormInt64 || form == kFormReal;
    zero->valueFlags = static_cast<std::uint8_t>(numeric ? kValConstant : (kValConstant | kValYields));
    return MakeArgList1(zero);
}

// The operator of the type resolved into the list, with the qualifying type and expected result.
void ConvSearch(OverloadCandidate** list, TypeRecord* owner, int stdNameIndex, Node* args, TypeRecord* expected,
                std::uint32_t flags, std::uint16_t lookupFlags) {
    // An owner that cannot declare operators, or declares none of this name, leaves the list as it
    // was. Callers can therefore try both sides unconditionally: for a record converted to
    // Integer, the target's search ends here and the source's search finds the record's operator.
    if (!IsOperatorCapable(owner)) return;
    Symbol* set = OverloadObjFldLookup(owner, stdNameIndex, lookupFlags);
    if (!set) return;
    ResolveOverloadCore(list, set, 1, args, owner, expected, nullptr, nullptr, flags);
}

// Without searchBoth, the search goes on while the list has no single winner, which covers both an
// empty list and an ambiguous one.
bool ConvUndecided(const OverloadCandidate* list, bool searchBoth) {
    return searchBoth || !IsSingleResolvedOverloadProc(list);
}

}  // namespace

bool IsOperatorCapable(TypeRecord* type) {
    if (!type) return false;
    std::uint8_t form = type->form;
    if (type->form == kFormInstantiated) {
        // An instance is judged by its generic type's form. When that is not set, the form falls
        // back to untyped for the table lookup below.
        TypeRecord* generic = type->gen.genericType;
        form = generic ? generic->form : std::uint8_t{kFormUntyped};
    }
    return (typeDesc[form] & kTdStructured) != 0;
}

void FindImplicitConvMethodCore(OverloadCandidate** list, TypeRecord* target, TypeRecord* source, Node* value,
                                bool searchBoth, unsigned extraFlags) {
    // Ranking the candidates can ask for conversions again through the installed hooks. A nested
    // search leaves its list untouched, so it reports no operator instead of recursing. The
    // counter is global, so a new return added between here and the decrement would switch off all
    // later implicit searches.
    if (recursionControl != 0) return;
    recursionControl = 1;
    Node* args = ConvArgument(source, value);
    std::uint32_t flags = kConvResolveFlags | extraFlags;
    ConvSearch(list, target, kStdNameOpImplicit, args, target, flags, kConvLookupFlags);
    if (ConvUndecided(*list, searchBoth))
        ConvSearch(list, source, kStdNameOpImplicit, args, target, flags, kConvLookupFlags);
    // A Boolean target has one more chance: the source's op_True, tried after both op_Implicit
    // searches and under the same condition as the second one.
    if (ConvUndecided(*list, searchBoth) && target && target->form == kFormBoolean)
        ConvSearch(list, source, kStdNameOpTrue, args, target, flags, kConvLookupFlags);
    --recursionControl;
}

Symbol* FindImplicitConvMethod(TypeRecord* target, TypeRecord* source, Node* value) {
    OverloadCandidate* list = nullptr;
    std::uint32_t flags = ConvGenericFlag();
    FindImplicitConvMethodCore(&list, target, source, value, false, flags);
    return GetResolvedOverloadProc(list, flags);
}

bool HasImplicitConversion(TypeRecord* target, TypeRecord* source) {
    OverloadCandidate* list = nullptr;
    // The null expression carries the source type into the ranking, so no real value is needed. A
    // list that is not empty is enough here, because the winner is not asked for.
    FindImplicitConvMethodCore(&list, target, source, MakeNullTypeExpr(source), false, 0);
    return list != nullptr;
}

void FindExplicitConvMethodCore(OverloadCandidate** list, TypeRecord* target, TypeRecord* source, Node* value,
                                bool searchBoth) {
    Node* args = ConvArgument(source, value);
    // This search adds the generic flag itself, whereas the implicit one takes it from its caller.
    // It also leaves recursionControl alone, so an implicit search can follow it on the same list.
    std::uint32_t flags = kConvResolveFlags | ConvGenericFlag();
    ConvSearch(list, target, kStdNameOpExplicit, args, target, flags, kConvLookupFlags);
    if (ConvUndecided(*list, searchBoth))
        ConvSearch(list, source, kStdNameOpExplicit, args, target, flags, kConvLookupFlags);
}

Symbol* FindExplicitConvMethod(TypeRecord* target, TypeRecord* source, Node* value) {
    OverloadCandidate* list = nullptr;
    FindExplicitConvMethodCore(&list, target, source, value, false);
    return GetResolvedOverloadProc(list, ConvGenericFlag());
}

Node* TryConversion(TypeRecord* target, TypeRecord* source, Node* value, int explicitConversion) {
    OverloadCandidate* list = nullptr;
    std::uint32_t flags = ConvGenericFlag();
    // With an explicit conversion, both operator kinds from both types compete in one list, and
    // searchBoth keeps an early winner from hiding the rest. Without one, the list starts empty
    // and the implicit search stops at the first single winner.
    if (explicitConversion) FindExplicitConvMethodCore(&list, target, source, value, true);
    FindImplicitConvMethodCore(&list, target, source, value, explicitConversion != 0, flags);
    Symbol* op = GetResolvedOverloadProc(list, flags);
    return op ? MakeConversionExpr(target, value, op) : nullptr;
}

Node* MakeConversionExpr(TypeRecord* target, Node* value, Symbol* op) {
    MarkMethodUsed(op, expressionServices.scannerLine ? expressionServices.scannerLine() : 0);
    Node* callee = MakeMethodExpr(op);
    Node* args = MakeArgList1(value);
    // The order matters from here on: list literals are adapted to the operator's parameters
    // before the arguments are passed, and the call must have its final argument list before a
    // generic operator is instantiated from it.
    NormalizeListLiteralArgs(args, op->type);
    Node* call = MakeOp(kNodeCall, ExprGetProcResultType(op->type), callee, nullptr);
    call->line = expressionServices.scannerLine ? expressionServices.scannerLine() : 0;
    call->op2 = PassOperatorArguments(op, call, args);
    // FixGenericMethod infers the type arguments from call->op2 and may replace both the callee
    // and the call's type, so it has to run before the result is matched to the target.
    if (op->type->gen.typeParams || op->type->gen.typeArgs) FixGenericMethod(call);
    // The operator's result may still differ from the target, so the finished call goes through
    // the assignment rules like any other value.
    return AssCompat(target, call);
}

// The hooks the ranks and the assignment rules ask.
namespace {
Symbol* ConvFindForRanks(TypeRecord* target, TypeRecord* source) {
    // The ranks know just the two types, so the null value makes ConvArgument build a zero
    // constant of the source type.
    return FindImplicitConvMethod(target, source, nullptr);
}
int ConvHasImplicit(TypeRecord* target, TypeRecord* source) { return HasImplicitConversion(target, source) ? 1 : 0; }
}  // namespace

void InstallConversionOperators() {
    // All three hooks lead back into FindImplicitConvMethodCore, which is why that search guards
    // itself against being entered twice.
    rankServices.findImplicitConvMethod = ConvFindForRanks;
    expressionHooks.hasImplicitConversion = ConvHasImplicit;
    exprParserHooks.tryConversion = TryConversion;
}
