/*
 * Fills the argumentPassing table with plain rules: by-reference arguments become addresses, an
 * open-array argument becomes a data cell followed by a high-bound cell, and a varargs argument
 * passes through unchanged. The slice entry is null, so CbParseArgument goes on to parse an
 * ordinary expression.
 */
#include "argument_passing.h"

#include "assignment_compatibility.h"
#include "call_building.h"
#include "expression_parser.h"
#include "routine_flags.h"
#include "symbol.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "variable_addresses.h"

namespace {

Node** ApDefaultOpenArray(Node** link, Symbol* /*formal*/, TypeRecord* type, std::uint8_t varFlags, Node* argument) {
    Node* e = argument ? argument : Expr(ctxExpr);
    TypeRecord* at = NodeTypeOf(e);
    std::int64_t high = 0;
    // The high bound passed is zero-based whatever the array's own range: an index type 3..7 gives
    // 7 - 3 = 4.
    if (at && at->form == kFormArray && at->size >= 0 && at->arr.indexType)
        high = at->arr.indexType->ord.high - at->arr.indexType->ord.low;
    Node* data = e;
    if (CanPassAsVarParameter(e)) {
        data = TakeVarAddressWithType(e, MakePointerType(type->arr.elementType, nullptr));
    } else if (varFlags & kParamNotConst) {
        NotVarPassable(e);
    }
    Node* dataCell = MakeArgNode(data, nullptr);
    if (varFlags & kParamOut) dataCell->nodeFlags |= kArgNodeOut;
    Node* highCell = MakeArgNode(StdConst(kStdInteger, static_cast<std::int32_t>(high)), nullptr);
    dataCell->op2 = highCell;
    *link = dataCell;
    // The caller hangs the rest of the argument list on this link, so it has to be empty here.
    return &highCell->op2;
}

Node* ApDefaultConstParam(Node* /*call*/, Symbol* /*formal*/, Node* argument) {
    return MakeOp(kNodeAddressOf, StdType(kStdPointer), argument, nullptr);
}

Node* ApDefaultVarParam(Symbol* formal, Node* argument) {
    if (formal->flags & kParamNotConst) {
        if (!CanPassAsVarParameter(argument)) NotVarPassable(argument);
        return TakeVarAddress(argument);
    }
    // Without kParamNotConst an argument that has no address is accepted and stays a value.
    return CanPassAsVarParameter(argument) ? TakeVarAddress(argument) : argument;
}

Node* ApDefaultVarargs(Node* argument) { return argument; }

}  // namespace

ArgumentPassing argumentPassing = {ParseArgumentsByFormals, ApDefaultOpenArray, ApDefaultConstParam,
                                   ApDefaultVarParam,       ApDefaultVarargs,   nullptr};
