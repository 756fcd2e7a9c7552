// The argument parsers of standard routines.

#include "standard_arguments.h"

#include "argument_type_check.h"
#include "diagnostics.h"
#include "error_recovery.h"
#include "expression_parser.h"
#include "parameter_passing.h"
#include "scanner.h"
#include "scanner_state.h"
#include "standard_argument_check.h"
#include "tamblor_context.h"
#include "tamblor_recording.h"
#include "token_codes.h"
#include "tree_nodes.h"
#include "type_records.h"

namespace {

constexpr std::int32_t kSaMsgTooManyActuals = ErrId(116);    // E2034
constexpr std::int32_t kSaMsgNotEnoughActuals = ErrId(117);  // E2035
// Stop sets of the argument list: after "(" the declarations, statements, expressions, ";" and
// ")"; after a wrong separator the same without ";"; after the last argument ";" and the starts.
constexpr std::uint32_t kSaAfterLParen = cDeclStart | cExprStart | cStatStart | cSemicolon | cRParen;  // 0x28B
constexpr std::uint32_t kSaAfterSeparator = cDeclStart | cExprStart | cStatStart | cRParen;            // 0x20B
constexpr std::uint32_t kSaAfterLast = cDeclStart | cExprStart | cStatStart | cSemicolon;              // 0x8B

constexpr std::uint8_t kSaContextList = 11;
constexpr std::uint8_t kSaContextTypeId = 0x1C;
constexpr std::uint8_t kSaContextTypeIdList = 0x1D;

TamblorContext* SaContext() { return ActiveTamblorContext(kStdArgumentInsightKind); }

void SaRecordPlace(TamblorContext* c, std::int32_t place) {
    if (!c || place >= kTamblorArgPlaces) return;
    c->argPos[place].line = static_cast<std::uint16_t>(scannerState.line);
    c->argPos[place].column = static_cast<std::uint16_t>(ArgumentInsightColumn());
}

// The argument counted and its mask offered; code insight before or after the value ends here.
Node* SaParse(std::uint32_t mask, std::uint8_t context) {
    TamblorContext* c = SaContext();
    if (c) {
        ++c->argIndex;
        c->filter = static_cast<std::int32_t>(mask);
    }
    if (token.code == tTamblorPoint) TamblorStdArg();
    Node* e = Expr(context);
    if (token.code == tTamblorPoint) TamblorStdArg();
    return e;
}

bool SaListMask(std::uint32_t mask) { return (mask & kStdArgDynArray) && !(mask & kStdArgVariable); }

}  // namespace

void SkipLParen() {
    TamblorContext* c = SaContext();
    SaRecordPlace(c, 0);
    SaRecordPlace(c, 1);
    if (token.code == tLParen)
        Scan();
    else
        Skip(tLParen, kSaAfterLParen);
}

Node* GetAnyArg(std::uint32_t mask) { return SaParse(mask, SaListMask(mask) ? kSaContextList : std::uint8_t{ctxExpr}); }

Node* GetAnyArgIn(std::uint32_t mask, std::uint8_t context) { return SaParse(mask, context); }

Node* GetArg(std::uint32_t mask) { return CheckArgType(GetAnyArg(mask), mask); }

Node* GetTypeIdArg(std::uint32_t mask) {
    Node* e = SaParse(mask, (mask & kStdArgDynArray) ? kSaContextTypeIdList : kSaContextTypeId);
    if (TamblorContext* c = SaContext()) c->filter = 0;
    return e;
}

Node* FirstArg(std::uint32_t mask) {
    SkipLParen();
    return GetArg(mask);
}

void SkipComma() {
    TamblorContext* c = SaContext();
    if (c && c->argIndex <= 31) SaRecordPlace(c, c->argIndex + 1);
    if (token.code == tComma) {
        Scan();
        return;
    }
    Error(token.code == tColon ? kSaMsgTooManyActuals : kSaMsgNotEnoughActuals);
    SkipTo(0, cComma | kSaAfterSeparator);
    if (token.code == tComma) Scan();
}

Node* NextArg(std::uint32_t mask) {
    SkipComma();
    return GetArg(mask);
}

void NoMoreArgs() {
    if (token.code == tRParen)
        Scan();
    else
        Skip(tRParen, kSaAfterLast);
}

Node* LastArg(std::uint32_t mask) {
    Node* e = NextArg(mask);
    NoMoreArgs();
    return e;
}

Node* OneArg(std::uint32_t mask) {
    Node* e = FirstArg(mask);
    NoMoreArgs();
    return e;
}
