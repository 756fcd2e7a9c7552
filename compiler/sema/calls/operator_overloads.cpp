// Operators declared by the operand types, their calls, and the passing of operator and
// conversion arguments.

#include "operator_overloads.h"

#include "assignment_compatibility.h"
#include "call_building.h"
#include "conversion_operators.h"
#include "diagnostics.h"
#include "expression_parser.h"
#include "expression_services.h"
#include "expression_state.h"
#include "generic_routine_calls.h"
#include "list_literals.h"
#include "message_ids.h"
#include "name_hash.h"
#include "operator_names.h"
#include "overload_ranking.h"
#include "overload_resolution.h"
#include "overload_sets.h"
#include "parameter_passing.h"
#include "routine_flags.h"
#include "routine_values.h"
#include "standard_names.h"
#include "statement_parser.h"
#include "string_conversions.h"
#include "symbol.h"
#include "symbol_access.h"
#include "temporaries.h"
#include "tree_nodes.h"
#include "type_compatibility.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

// Lookup flags of operator and ToString lookups; resolution flags of operators: quiet, class
// operators only.
constexpr std::uint16_t kOpLookupFlags = 131;
// A standard-routine call node whose routine number code emission fills (High of a dynamic array).
constexpr std::uint8_t kOpStdCallNode = 172;
constexpr std::uint32_t kOpResolveFlags = kResolveQuiet | kResolveClassOperators;

// Yields no bits outside generic parsing, so the result can be ORed into any set of resolution
// flags.
std::uint32_t OpGenericFlag() { return InGenericParsePath() ? std::uint32_t{kResolveInGeneric} : std::uint32_t{0}; }

std::int32_t OpLine() { return expressionServices.scannerLine ? expressionServices.scannerLine() : 0; }

// Accepts both a list cell, whose expression sits in op1, and a bare expression.
Node* OpValue(Node* a) { return a->kind == kNodeArg ? a->op1 : a; }

bool OpIsUntyped(const TypeRecord* t) { return !t || t->form == kFormUntyped; }

// One argument converted for its formal parameter.
Node* OpPassOne(Node* call, Symbol* formal, Node* e) {
    // A value parameter only needs the conversion to its type; the two by-reference cases below
    // also depend on how the argument is addressed.
    if (formal->kind == kSymValParam) return AssCompatEx(formal->type, e, 1);
    if (formal->kind != kSymVarParam) InternalError("OV", kOvConvParamKind);
    // kSymVarParam covers var, out and const by reference, told apart by kParamNotConst. An
    // untyped const joins the var path because it has no type to convert to.
    if ((formal->flags & kParamNotConst) || OpIsUntyped(formal->type)) return PassAsVarOrUntypedConstParam(formal, e);
    return PassAsConstParam(call, formal, AssCompatEx(formal->type, e, 1));
}

}  // namespace

int OperatorStdNameIndex(const char* name) {
    // Both ends are included, 76 to 110, so ToString at 128 is never matched. The result is the
    // table index itself, 78 for "&op_Addition", which is what ResolveOperatorEx takes.
    for (int i = kStdNameOpExplicit; i <= kStdNameOpIn; ++i)
        if (NameCmp(stdNameList[i], name) == 0) return i;
    return -1;
}

// Walks parameters and argument cells in step and rewrites the cells in place. link points at the
// slot holding the next cell, so the same pointer serves to append defaults, even to an empty
// list.
Node* PassOperatorArguments(Symbol* op, Node* call, Node* args) {
    TypeRecord* t = op->type;
    Node** link = &args;
    Symbol* p = FirstFormalArg(t);
    for (; p && *link; p = NextFormalArg(p)) {
        Node* cell = *link;
        if (IsOpenArrayType(p->type)) {
            OverloadPassOpenArray(p, cell);
            link = &cell->op2->op2;  // past the inserted high bound
        } else {
            cell->op1 = OpPassOne(call, p, OpValue(cell));
            cell->type = p->type;
            link = &cell->op2;
        }
    }
    // A parameter left over means the arguments ran out, and link is then the empty tail slot
    // where the defaults are hung.
    if (t->proc.defaultParams && p) FillInDefaultParameters(t->proc.defaultParams, link, p);
    // With no arguments at all, link still pointed at args, so the list must be returned and not
    // taken from the caller's old pointer.
    return args;
}

Node* OverloadPassOpenArray(Symbol* formal, Node* argument) {
    (void)formal;
    Node* e = OpValue(argument);
    TypeRecord* t = NodeTypeOf(e);
    Node* high = nullptr;
    if (t && (t->form == kFormArray || t->form == kFormShortString)) {
        // A negative size means the bound cannot be computed from constants: it is read through
        // the symbol of the index type, or taken as 0 when there is none.
        if (t->size < 0) {
            Symbol* bound = t->arr.indexType ? t->arr.indexType->typeSym : nullptr;
            high = bound ? SymNode(bound) : StdConst(kStdInteger, 0);
        } else {
            std::int64_t low = 0;
            std::int64_t top = 0;
            if (t->form == kFormShortString) {
                // Bytes are numbered from 0, length byte included, so a ShortString of size 11
                // gives a high bound of 10.
                top = t->size - 1;
            } else {
                TypeRecord* index = t->arr.indexType;
                low = index ? index->ord.low : 0;
                top = index ? index->ord.high : 0;
            }
            // The callee sees the array as starting at 0, so the bound is the distance between the
            // limits: an index range of 3..7 passes 4.
            high = StdConst(kStdInteger, static_cast<std::int32_t>(top - low));
        }
        argument->op1 = TakeVarAddress(e);
    } else if (t && t->form == kFormDynArray) {
        // Naming a plain symbol twice repeats no work, so it needs no temporary.
        if (IsSymbolLeaf(e)) {
            high = parameterPassingServices.callDynArrayHigh ? parameterPassingServices.callDynArrayHigh(e) : nullptr;
        } else {
            // The array is computed once: the argument and its high bound read one temporary.
            Symbol* temp = MakeTempVar(StdType(kStdPointer), 0);
            temp->flags &= static_cast<std::uint8_t>(~0x01);
            auto shared = [&] {
                Node* n = MakeOp(kNodeCommonSub, StdType(kStdPointer), SymNode(temp), e);
                n->spare = kSharedSaveMark;
                return n;
            };
            argument->op1 = shared();
            high = parameterPassingServices.callDynArrayHigh ? parameterPassingServices.callDynArrayHigh(shared())
                                                             : nullptr;
        }
        if (!high) high = MakeOp(kOpStdCallNode, StdType(kStdInteger), nullptr, MakeArgList1(e));
    } else {
        // Reached for an argument without a type or of any other form; callers must have settled
        // that the argument is an array before coming here.
        InternalError("OV", kOvOpenArrayArg);
    }
    // The list grows by one cell: (arr, x) becomes (arr, high, x). Whoever walks the list must
    // step over the new cell, as PassOperatorArguments does.
    argument->op2 = MakeArgNode(high, argument->op2);
    return argument;
}

// Candidates of both operand types gather in one list, the left type's first. The left type's
// winner is worked out before the right type's candidates join, and serves as the fallback when
// the joint list yields none.
Symbol* ResolveOperatorEx(int stdNameIndex, Node* left, Node* right, OverloadCandidate** candidates) {
    *candidates = nullptr;
    // An operand in error gives null with no candidates, so callers do not report an ambiguity for
    // it.
    if (left == ErrorNode()) return nullptr;
    std::uint32_t flags = kOpResolveFlags | OpGenericFlag();
    Node* args = right ? MakeArgNode(left, MakeArgNode(right, nullptr)) : MakeArgNode(left, nullptr);
    std::int32_t count = right ? 2 : 1;
    OverloadCandidate* list = nullptr;
    TypeRecord* lt = NodeTypeOf(left);
    if (IsOperatorCapable(lt))
        if (Symbol* set = OverloadObjFldLookup(lt, stdNameIndex, kOpLookupFlags))
            ResolveOverloadCore(&list, set, count, args, lt, nullptr, nullptr, nullptr, flags);
    Symbol* first = GetResolvedOverloadProc(list, flags);
    if (right) {
        if (right == ErrorNode()) return nullptr;
        TypeRecord* rt = NodeTypeOf(right);
        // With identical types the second lookup would add the same operators again and make each
        // compete with its own copy.
        if (!IdenticalTypes(rt, lt) && IsOperatorCapable(rt))
            if (Symbol* set = OverloadObjFldLookup(rt, stdNameIndex, kOpLookupFlags))
                ResolveOverloadCore(&list, set, 2, args, rt, nullptr, nullptr, nullptr, flags);
    }
    if (Symbol* winner = GetResolvedOverloadProc(list, flags)) return winner;
    // The joint list was undecided, but the left type alone had a clear answer, so that answer
    // stands.
    if (first) return first;
    *candidates = list;
    return nullptr;
}

Symbol* ResolveOperator(int stdNameIndex, Node* left, Node* right) {
    OverloadCandidate* list = nullptr;
    Symbol* op = ResolveOperatorEx(stdNameIndex, left, right, &list);
    // Only an ambiguity is reported here. Null with an empty list stays silent, and
    // MakeOperatorCall turns it into an error if it is passed on.
    if (!op && list) AmbiguousOverloadedOperatorError(list, stdNameIndex);
    return op;
}

Node* MakeError(TypeRecord* leftType, TypeRecord* rightType, Node* /*right*/) {
    if (leftType != errorType && rightType != errorType) Error(kMsgNotApplicable);
    return ErrorNode();
}

Node* MakeOperatorCall(Symbol* op, Node* left, Node* right) {
    if (!op) return MakeError(NodeTypeOf(left), right ? NodeTypeOf(right) : nullptr, right);
    MarkMethodUsed(op, OpLine());
    Node* callee = MakeMethodExpr(op);
    Node* args = right ? MakeArgNode(left, MakeArgNode(right, nullptr)) : MakeArgNode(left, nullptr);
    // List literals are fitted to the parameter types before PassOperatorArguments converts the
    // cells.
    NormalizeListLiteralArgs(args, op->type);
    // The node starts without arguments because passing a const parameter needs the call node
    // itself; op2 is filled in just below.
    Node* call = MakeOp(kNodeCall, ExprGetProcResultType(op->type), callee, nullptr);
    call->line = OpLine();
    call->op2 = PassOperatorArguments(op, call, args);
    // Applies both to a generic operator with its own type parameters and to one already
    // instantiated with type arguments.
    if (op->type->gen.typeParams || op->type->gen.typeArgs) FixGenericMethod(call);
    return call;
}

// Resolves the name quietly with no arguments and WideString as the expected result, then checks
// the winner, since resolution alone does not prove it has the required shape.
Symbol* FindToStringMethod(TypeRecord* type) {
    if (!IsOperatorCapable(type)) return nullptr;
    Symbol* set = OverloadObjFldLookup(type, kStdNameToString, kOpLookupFlags);
    if (!set) return nullptr;
    Symbol* r =
        ResolveOverloadEx2(set, 0, nullptr, type, WideStringType(), kResolveQuiet | OpGenericFlag(), nullptr, nullptr);
    // The answer may be a set node, which holds its routine in next.
    if (r && r->kind == kSymOverloadSet) r = r->next;
    if (!r || (r->kind != kSymMethod && r->kind != kSymProc && r->kind != kSymForwardProc)) return nullptr;
    TypeRecord* t = r->type;
    if (!t || t->form != kFormProcedure) return nullptr;
    std::uint32_t f = t->proc.routineFlags;
    if (f & (kProcFlagConstructor | kProcFlagDestructor)) return nullptr;
    constexpr std::uint32_t kRequired = kProcFlagHasSelf | kProcFlagNoParamList | kProcFlagFunction;
    // All three bits must be present, so a class method without Self, a procedure, or a function
    // declared with a parameter list is turned down.
    if ((f & kRequired) != kRequired) return nullptr;
    TypeRecord* result = t->proc.resultType;
    if (!result ||
        (result->form != kFormAnsiString && result->form != kFormWideString && result->form != kFormUnicodeString))
        return nullptr;
    return r;
}

namespace {

// The form of the type, of its generic base for an instance.
std::uint8_t OpFormOf(TypeRecord* t) {
    // An instance of a generic record thus counts as a record, and TryCallToStringMethod passes
    // its address as Self.
    if (t && t->form == kFormInstantiated && t->gen.genericType) t = t->gen.genericType;
    return t ? t->form : std::uint8_t{kFormUntyped};
}

// The mark of an assignment the compiler adds itself.
constexpr std::uint8_t kOpImplicitAssign = 0x10;

// A record's Self: the value's address, through a temporary when the value has none.
Node* OpRecordSelf(Node* value) {
    TypeRecord* t = NodeTypeOf(value);
    Node* addressable = value;
    if (!CanPassAsVarParameter(value)) {
        Symbol* temp = MakeTempVar(t, 0);
        Node* assign = MakeAssign(SymNode(temp), value);
        assign->nodeFlags |= kOpImplicitAssign;
        // The sequence keeps the store ahead of the use, so the temporary is filled before its
        // address is read.
        addressable = NewSeqNode(assign, SymNode(temp));
    }
    return TakeVarAddressWithType(addressable, MakePointerType(t, nullptr));
}

}  // namespace

Node* TryCallToStringMethod(TypeRecord* type, Node* value) {
    Symbol* m = FindToStringMethod(type);
    if (!m) return nullptr;
    TypeRecord* t = m->type;
    Node* self = value;
    // Values of other forms go in as Self unchanged; only a record is passed by address.
    if (OpFormOf(type) == kFormRecord) {
        // A Self pointing at a record must go to a method that a record declares.
        if (OpFormOf(t->outerType) != kFormRecord) InternalError("OV", kOvToStringOwner);
        self = OpRecordSelf(value);
    }
    Node* args = MakeArgList1(self);
    if (Symbol* first = FirstFormalArg(t)) FillInDefaultParameters(t->proc.defaultParams, &args->op2, first);
    MarkMethodUsed(m, OpLine());
    Node* call = MakeOp(kNodeCall, ExprGetProcResultType(t), MakeMethodExpr(m), args);
    call->line = OpLine();
    if (t->gen.typeParams || t->gen.typeArgs) FixGenericMethod(call);
    // FindToStringMethod also accepts AnsiString and UnicodeString results, so the call is
    // converted to give callers one type.
    return AssCompat(WideStringType(), call);
}

// The expression parser's question: the call of the operator of that name over the operands.
namespace {
// Uses ResolveOperatorEx and not ResolveOperator because the parser must learn whether null means
// no operator or an ambiguity already reported.
Node* OpResolveForParser(const char* name, Node* left, Node* right, int* ambiguous) {
    int index = OperatorStdNameIndex(name);
    if (index < 0) return nullptr;
    OverloadCandidate* list = nullptr;
    Symbol* op = ResolveOperatorEx(index, left, right, &list);
    if (op) return MakeOperatorCall(op, left, right);
    if (list) {
        AmbiguousOverloadedOperatorError(list, index);
        // The flag is only ever set here, so the caller must clear it beforehand.
        if (ambiguous) *ambiguous = 1;
    }
    return nullptr;
}
}  // namespace

// Until this runs, the parser's hook does not lead to these operators.
void InstallOperatorOverloads() { exprParserHooks.resolveOperator = OpResolveForParser; }
