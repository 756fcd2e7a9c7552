// The standard routine Slice, which stands only for an open-array argument: Slice(array, count)
// becomes a call node whose arguments the open-array passing takes apart again.

#include "assignment_compatibility.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_parser.h"
#include "expression_state.h"
#include "helped_types.h"
#include "name_hash.h"
#include "parameter_passing.h"
#include "scanner.h"
#include "scanner_state.h"
#include "symbol.h"
#include "symbol_table.h"
#include "tree_nodes.h"
#include "type_records.h"
#include "with_scopes.h"

namespace {

constexpr std::int32_t kMsgSliceArrayRequired = ErrId(98);  // E2016
constexpr std::int32_t kMsgSliceNoCount = ErrId(117);       // E2035

// The standard routine the current identifier names when it is Slice: members of the open with
// scopes hide it.
Symbol* SliceRoutineAtToken() {
    if (token.code != tIdent || NameCmp(token.text, "Slice") != 0) return nullptr;
    for (WithScope* w = InnermostWithScope(); w; w = w->next)
        if (w->type && ExprObjFldLookup(w->type, token.hash, token.text, symtabState.curUnit)) return nullptr;
    Symbol* s = ExprTrySymLookup(token.hash, token.text, nullptr);
    if (!s || s->kind != kSymStdProc || s->value != static_cast<std::uint64_t>(kStdRoutineSlice)) return nullptr;
    return s;
}

}  // namespace

Node* ParseSliceIntoFakeCall() {
    Symbol* slice = SliceRoutineAtToken();
    if (!slice) return nullptr;
    Scan();
    if (token.code == tLParen)
        Scan();
    else
        Skip(tLParen, cExprStart);
    Node* array = Expr(ctxExpr);
    TypeRecord* at = NodeTypeOf(array);
    if (at != errorType && (!at || at->form != kFormArray)) {
        Error(kMsgSliceArrayRequired);
        array = ErrorNode();
    }
    if (token.code != tComma) {
        Error(kMsgSliceNoCount);
        SkipTo(0, cComma | cRParen);
    }
    if (token.code == tComma) Scan();
    Node* count = AssCompat(StdType(kStdInteger), Expr(ctxExpr));
    if (token.code == tRParen)
        Scan();
    else if (Skip(tRParen, cRParen | cComma) & cRParen)
        Scan();
    Node* call = MakeOp(kNodeCall, NodeTypeOf(array), SymNode(slice), MakeArgList2(array, count));
    return call;
}
